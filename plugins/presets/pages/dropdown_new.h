#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/contract/uuid.h"
#include "lumora/uikit/binding.h"
#include "lumora/uikit/dropdown_model.h"
#include "lumora/uikit/dropdown_view.h"
#include "model/picture_settings.h"

namespace lumora::presets {

// One option of a setting's dropdown: its title, whether it is the chosen one, a tag of the card's
// table and the value that choosing it stores as the setting's value.
class DropdownNewOption {
public:
    DropdownNewOption(sdk::Uuid id, std::string title, bool isSelected, std::int64_t deviceType,
                      double vcpValue)
        : id_(id),
          title_(std::move(title)),
          isSelected_(isSelected),
          deviceType_(deviceType),
          vcpValue_(vcpValue) {}
    // A new option with a random id.
    DropdownNewOption(std::string title, double vcpValue, std::int64_t deviceType = 0)
        : DropdownNewOption(sdk::Uuid::random(), std::move(title), false, deviceType, vcpValue) {}

    const sdk::Uuid& id() const { return id_; }
    const std::string& title() const { return title_; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }
    std::int64_t deviceType() const { return deviceType_; }
    double vcpValue() const { return vcpValue_; }

    friend bool operator==(const DropdownNewOption&, const DropdownNewOption&) = default;

private:
    sdk::Uuid id_;
    std::string title_;
    bool isSelected_;
    std::int64_t deviceType_;
    double vcpValue_;
};

static_assert(sdk::BaseDropdownOption<DropdownNewOption>);

// Where the open list lies: above the head or below it, 4 points away either way.
enum class DropdownDirection { drop_up, drop_down };

// A setting's dropdown apart from drawing. A pick marks the option, stores its value and title in the
// setting's records (the former ones become the last ones) and closes the list; it then reports the
// pick on `picked`, which a programmatic change of the bound records never does: the card writes the
// monitor on that signal only. Main thread only.
class DropdownNewModel final : public sdk::DropdownModelBase {
public:
    static constexpr double kListGap = 4;

    DropdownNewModel(double width, double height, std::string placeholder,
                     sdk::Binding<std::vector<DropdownNewOption>> options,
                     sdk::Binding<bool> isDropdownVisible, bool multipleSelection,
                     DropdownDirection direction, double rowNumber, sdk::Binding<SettingValue> settings,
                     sdk::Binding<TitleSetting> titleString);

    std::size_t optionCount() const override { return options_.get().size(); }
    std::string rowTitle(std::size_t index) const override { return options_.get().at(index).title(); }
    bool rowIsSelected(std::size_t index) const override { return options_.get().at(index).isSelected(); }
    // The setting's current title, also when it is empty: the placeholder is never shown.
    std::string headText() const override { return titleString_.get().curTitle; }

    void tapRow(std::size_t index) override;
    void appear() override {}

    sdk::DropdownListGeometry listGeometry() const override;
    DropdownDirection direction() const { return direction_; }

    // The first option flagged selected, as of the last change of the options.
    std::optional<DropdownNewOption> selectedOption() const;

    std::vector<sdk::Connection> observe(const std::function<void()>& onChange) const override;

    // The index of the option the user picked.
    sdk::Signal<std::size_t> picked;

private:
    sdk::Binding<std::vector<DropdownNewOption>> options_;
    DropdownDirection direction_;
    sdk::Binding<SettingValue> settings_;
    sdk::Binding<TitleSetting> titleString_;
};

// The dropdown widget: the kit's head and rows drawn over a DropdownNewModel, the open list raised
// above the page.
class DropdownNewView : public sdk::DropdownView {
public:
    static constexpr double kWidth = 314;
    static constexpr double kHeight = 32;
    static constexpr const char* kPlaceholder = "Select an option";

    DropdownNewView(sdk::ThemeEnvironment& theme, std::unique_ptr<DropdownNewModel> model,
                    sdk::BundlePtr bundle, QWidget* parent = nullptr);

    DropdownNewModel& dropdown() { return static_cast<DropdownNewModel&>(model()); }
};

}  // namespace lumora::presets
