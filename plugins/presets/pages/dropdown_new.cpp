/*
 * Serves a dropdown's rows from bindings and turns a tap on a row into changes of the records
 * behind them. The model keeps no copy of the options, the value or the title, so outside changes
 * show through the same getters. A tap in single-selection mode updates value, title, open flag
 * and options in that order, and only then signals the pick.
 */
#include "pages/dropdown_new.h"

namespace lumora::presets {

DropdownNewModel::DropdownNewModel(double width, double height, std::string placeholder,
                                   sdk::Binding<std::vector<DropdownNewOption>> options,
                                   sdk::Binding<bool> isDropdownVisible, bool multipleSelection,
                                   DropdownDirection direction, double rowNumber,
                                   sdk::Binding<SettingValue> settings,
                                   sdk::Binding<TitleSetting> titleString)
    : DropdownModelBase(width, height, std::move(placeholder), std::move(isDropdownVisible),
                        multipleSelection, rowNumber),
      options_(std::move(options)),
      direction_(direction),
      settings_(std::move(settings)),
      titleString_(std::move(titleString)) {}

std::optional<DropdownNewOption> DropdownNewModel::selectedOption() const {
    for (const auto& option : options_.get()) {
        if (option.isSelected()) {
            return option;
        }
    }
    return std::nullopt;
}

// Edits a copy and sets it once at the end, so observers of the options never see a half-moved
// selection. An index past the end changes nothing.
void DropdownNewModel::tapRow(std::size_t index) {
    std::vector<DropdownNewOption> copy = options_.get();
    if (index >= copy.size()) {
        return;
    }
    // Taken before the records change, because their observers can themselves close the list.
    const bool open = nextOpenFlag();
    if (!multipleSelection()) {
        for (std::size_t j = 0; j < copy.size(); ++j) {
            copy[j].setIsSelected(j == index);
        }
        const DropdownNewOption& chosen = copy[index];
        SettingValue setting = settings_.get();
        // With curValue 5, picking an option of value 8 leaves lastValue 5 and curValue 8. Picking
        // the current value again makes both equal.
        setting.lastValue = setting.curValue;
        setting.curValue = chosen.vcpValue();
        settings_.set(setting);
        TitleSetting title = titleString_.get();
        title.lastTitle = title.curTitle;
        title.curTitle = chosen.title();
        titleString_.set(title);
    }
    openBinding().set(open);
    options_.set(std::move(copy));
    // Comes after every record is set, so a listener that ignores the index can find the pick by
    // its selected flag.
    if (!multipleSelection()) {
        picked.emit(index);
    }
}

sdk::DropdownListGeometry DropdownNewModel::listGeometry() const {
    sdk::DropdownListGeometry g = DropdownModelBase::listGeometry();
    // Shifts the list up by its own height plus the gap: a height of 100 gives a top of -104.
    if (direction_ == DropdownDirection::drop_up) {
        g.top = -(g.height + kListGap);
    }
    return g;
}

// The value record is not observed, since the head text comes from the title.
std::vector<sdk::Connection> DropdownNewModel::observe(const std::function<void()>& onChange) const {
    std::vector<sdk::Connection> connections;
    connections.push_back(options_.observe(onChange));
    connections.push_back(titleString_.observe(onChange));
    connections.push_back(openBinding().observe(onChange));
    return connections;
}

DropdownNewView::DropdownNewView(sdk::ThemeEnvironment& theme, std::unique_ptr<DropdownNewModel> model,
                                 sdk::BundlePtr bundle, QWidget* parent)
    : DropdownView(theme, std::unique_ptr<sdk::DropdownModelBase>(std::move(model)), std::move(bundle), false,
                   parent) {}

}  // namespace lumora::presets
