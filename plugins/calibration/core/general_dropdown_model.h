#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/contract/theme_key.h"
#include "lumora/contract/uuid.h"

namespace lumora::calibration {

// Where the open list of a dropdown lies.
enum class DropdownType { drop_up, drop_down };

// One dropdown row that may carry an icon. Equal by id alone: the same ids in the same order are the
// same options, whatever their flags say.
class OSDDropdownOption {
public:
    OSDDropdownOption(sdk::Uuid id, std::string title, std::optional<sdk::ImageRef> icon, bool isSelected,
                      std::any args)
        : id_(id),
          title_(std::move(title)),
          icon_(std::move(icon)),
          isSelected_(isSelected),
          args_(std::move(args)) {}

    const sdk::Uuid& id() const { return id_; }
    const std::string& title() const { return title_; }
    const std::optional<sdk::ImageRef>& icon() const { return icon_; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }
    const std::any& args() const { return args_; }

    friend bool operator==(const OSDDropdownOption& a, const OSDDropdownOption& b) { return a.id_ == b.id_; }

private:
    sdk::Uuid id_;
    std::string title_;
    std::optional<sdk::ImageRef> icon_;
    bool isSelected_;
    std::any args_;
};

// The icon a row of an option type shows: only OSDDropdownOption carries one.
template <typename Option>
std::optional<sdk::ImageRef> dropdownIcon(const Option&) {
    return std::nullopt;
}
inline std::optional<sdk::ImageRef> dropdownIcon(const OSDDropdownOption& option) { return option.icon(); }

struct DropdownSetup {
    double rowNumber = 5;  // the most rows shown without scrolling
    double width = 0;      // of the head, the list and each row
    double height = 0;     // of the head and each row
    std::string placeholder;
    bool isModelTitleOnly = false;
    bool multipleSelection = false;
    DropdownType dropdownType = DropdownType::drop_down;
};

// The owner's state the dropdown reads and writes (the bindings of the options, the open flag and the
// head hover flag).
template <typename Option>
struct DropdownOwner {
    std::function<std::vector<Option>()> options;
    std::function<void(std::vector<Option>)> setOptions;
    std::function<bool()> isDropdownVisible;
    std::function<void(bool)> setDropdownVisible;
    std::function<void(bool)> setHovering;
};

// The open list relative to the head's top-left corner, in points.
struct DropdownListFrame {
    double top = 0;
    double width = 0;
    double height = 0;         // rows shown times the row height
    double contentHeight = 0;  // every row
    bool scrolls() const { return contentHeight > height; }
};

// The dropdown's behaviour apart from drawing: the head, the list's frame, and what taps and hovering
// write into the owner's state and report through the callbacks. Main thread only.
template <typename Option>
class GeneralDropdownModel {
public:
    using OnOptionChange = std::function<void(std::int64_t index, const Option& option)>;
    using OnOptionHovering = std::function<void(bool hovering, std::int64_t index, const Option& option)>;

    GeneralDropdownModel(DropdownOwner<Option> owner, DropdownSetup setup, OnOptionChange onOptionChange,
                         OnOptionHovering onOptionHovering)
        : owner_(std::move(owner)),
          setup_(std::move(setup)),
          onOptionChange_(std::move(onOptionChange)),
          onOptionHovering_(std::move(onOptionHovering)),
          lastOptions_(owner_.options()),
          selectedOption_(firstSelected(lastOptions_)) {}

    const DropdownSetup& setup() const { return setup_; }
    const std::optional<Option>& selectedOption() const { return selectedOption_; }
    bool isToggle() const { return isToggle_; }
    bool isDropdownVisible() const { return owner_.isDropdownVisible(); }
    std::vector<Option> options() const { return owner_.options(); }

    // The selected option's title verbatim, else the placeholder.
    std::string headText() const {
        return selectedOption_ ? std::string(selectedOption_->title()) : setup_.placeholder;
    }
    std::optional<sdk::ImageRef> headIcon() const {
        return selectedOption_ ? dropdownIcon(*selectedOption_) : std::nullopt;
    }

    DropdownListFrame listFrame() const {
        const double count = static_cast<double>(owner_.options().size());
        const double shown = setup_.rowNumber > count ? count : setup_.rowNumber;
        DropdownListFrame frame;
        frame.width = setup_.width;
        frame.height = setup_.height * shown;
        frame.contentHeight = setup_.height * count;
        // 4 points below the head, or ending 4 points above it.
        frame.top = setup_.dropdownType == DropdownType::drop_down ? setup_.height + 4 : -frame.height - 4;
        return frame;
    }

    // Opens a closed list, closes an open one. The own flag follows the owner's first, so a list the
    // owner closed or opened answers the tap as it looks.
    void tapHead() { owner_.setDropdownVisible(nextOpenFlag()); }

    void tapRow(std::size_t index) {
        std::vector<Option> copy = owner_.options();
        if (index >= copy.size()) {
            return;
        }
        const bool open = nextOpenFlag();
        if (!setup_.multipleSelection) {
            for (std::size_t j = 0; j < copy.size(); ++j) {
                copy[j].setIsSelected(j == index);
            }
            selectedOption_ = copy[index];
        }
        const Option tapped = copy[index];
        lastOptions_ = copy;
        owner_.setOptions(std::move(copy));
        owner_.setDropdownVisible(open);
        // Told last, so the owner already holds the new flags; in multiple selection the tapped option.
        if (onOptionChange_) {
            onOptionChange_(static_cast<std::int64_t>(index), tapped);
        }
    }

    // To be called whenever the owner's options may have changed: new ids (or a new order) choose the
    // head anew from the flags; the same ids with other flags leave it.
    void optionsChanged() {
        std::vector<Option> current = owner_.options();
        if (current == lastOptions_) {
            return;
        }
        selectedOption_ = firstSelected(current);
        lastOptions_ = std::move(current);
    }

    void hoverHead(bool hovering) {
        if (owner_.setHovering) {
            owner_.setHovering(hovering);
        }
    }
    void hoverRow(std::size_t index, bool hovering) {
        const std::vector<Option> current = owner_.options();
        if (onOptionHovering_ && index < current.size()) {
            onOptionHovering_(hovering, static_cast<std::int64_t>(index), current[index]);
        }
    }

private:
    static std::optional<Option> firstSelected(const std::vector<Option>& options) {
        for (const Option& option : options) {
            if (option.isSelected()) {
                return option;
            }
        }
        return std::nullopt;
    }
    bool nextOpenFlag() {
        isToggle_ = !owner_.isDropdownVisible();
        return isToggle_;
    }

    DropdownOwner<Option> owner_;
    DropdownSetup setup_;
    OnOptionChange onOptionChange_;
    OnOptionHovering onOptionHovering_;
    std::vector<Option> lastOptions_;
    std::optional<Option> selectedOption_;
    bool isToggle_ = false;
};

}  // namespace lumora::calibration
