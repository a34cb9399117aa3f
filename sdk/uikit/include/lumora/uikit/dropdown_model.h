#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/uikit/binding.h"
#include "lumora/uikit/dropdown_option.h"

namespace lumora::sdk {

// Where the open list lies, in points from the head's top-left corner.
struct DropdownListGeometry {
    double visibleRows = 0;  // rowNumber, or the number of options when there are fewer
    double top = 0;          // 4 points below the head
    double width = 0;
    double height = 0;         // the head's height times visibleRows
    double contentHeight = 0;  // all rows together
    bool scrolls() const { return contentHeight > height; }
};

// The dropdown's behaviour apart from drawing: the head text, the rows, and what a tap on the head or
// on a row writes into the owner's bindings. Main thread only.
class DropdownModelBase {
public:
    DropdownModelBase(double width, double height, std::string placeholder, Binding<bool> isDropdownVisible,
                      bool multipleSelection, double rowNumber);
    virtual ~DropdownModelBase() = default;

    virtual std::size_t optionCount() const = 0;
    virtual std::string rowTitle(std::size_t index) const = 0;
    virtual bool rowIsSelected(std::size_t index) const = 0;
    // The selected option's title verbatim, else the placeholder.
    virtual std::string headText() const = 0;

    bool isDropdownVisible() const { return isDropdownVisible_.get(); }
    // The view's own open flag: what the last tap wrote.
    bool isToggle() const { return isToggle_; }

    // Opens a closed list and closes an open one. The own flag is first brought in line with the bound
    // flag, so a list the owner closed (or created open) answers the next tap as it looks.
    void tapHead();
    // Picks the row (single selection: exactly that option flagged and selected) and closes the list.
    virtual void tapRow(std::size_t index) = 0;
    // On each appearance with no selection, selects the first option without flagging it.
    virtual void appear() = 0;

    // Below the head; a dropdown that opens elsewhere (above the head) gives its own place.
    virtual DropdownListGeometry listGeometry() const;

    double width() const { return width_; }
    double height() const { return height_; }
    bool multipleSelection() const { return multipleSelection_; }

    // Calls `onChange` after any of the owner's bound values changes.
    [[nodiscard]] virtual std::vector<Connection> observe(const std::function<void()>& onChange) const = 0;

protected:
    // Flips the own flag from the bound one and returns what to write into the bound flag.
    bool nextOpenFlag();
    const std::string& placeholder() const { return placeholder_; }
    const Binding<bool>& openBinding() const { return isDropdownVisible_; }

private:
    double width_;
    double height_;
    std::string placeholder_;
    Binding<bool> isDropdownVisible_;
    bool multipleSelection_;
    double rowNumber_;
    bool isToggle_ = false;
};

template <BaseDropdownOption Option>
class DropdownModel final : public DropdownModelBase {
public:
    DropdownModel(double width, double height, std::string placeholder, Binding<std::vector<Option>> options,
                  Binding<std::optional<Option>> selectedOption, Binding<bool> isDropdownVisible,
                  bool multipleSelection, double rowNumber)
        : DropdownModelBase(width, height, std::move(placeholder), std::move(isDropdownVisible),
                            multipleSelection, rowNumber),
          options_(std::move(options)),
          selectedOption_(std::move(selectedOption)) {}

    std::size_t optionCount() const override { return options_.get().size(); }
    std::string rowTitle(std::size_t index) const override { return options_.get().at(index).title(); }
    bool rowIsSelected(std::size_t index) const override { return options_.get().at(index).isSelected(); }
    std::string headText() const override {
        const std::optional<Option> selected = selectedOption_.get();
        return selected ? std::string(selected->title()) : placeholder();
    }

    void tapRow(std::size_t index) override {
        std::vector<Option> copy = options_.get();
        if (index >= copy.size()) {
            return;
        }
        const bool open = nextOpenFlag();
        if (!multipleSelection()) {
            for (std::size_t j = 0; j < copy.size(); ++j) {
                copy[j].setIsSelected(j == index);
                if (j == index) {
                    selectedOption_.set(copy[j]);
                }
            }
        }
        openBinding().set(open);
        options_.set(std::move(copy));
    }

    void appear() override {
        if (!selectedOption_.get()) {
            const std::vector<Option> options = options_.get();
            if (!options.empty()) {
                selectedOption_.set(options.front());
            }
        }
    }

    std::vector<Connection> observe(const std::function<void()>& onChange) const override {
        std::vector<Connection> connections;
        connections.push_back(options_.observe(onChange));
        connections.push_back(selectedOption_.observe(onChange));
        connections.push_back(openBinding().observe(onChange));
        return connections;
    }

private:
    Binding<std::vector<Option>> options_;
    Binding<std::optional<Option>> selectedOption_;
};

}  // namespace lumora::sdk
