#pragma once

#include <string_view>
#include <vector>

#include "lumora/monitor/vcp_api.h"
#include "model/picture_settings.h"
#include "pages/dropdown_cards.h"
#include "pages/slider_row_model.h"

namespace lumora::presets {

// One entry of a card's column, as data: the cards build their rows from these plans.
struct CardRowPlan {
    using Setting = sdk::Published<SettingValue> TavoUIModeControlSettings::*;

    enum class Kind { slider, rgbSlider, dropdown, heading, switchRow };
    enum class Channel { none, red, green, blue };

    Kind kind;
    std::string_view label;
    Setting setting = nullptr;      // the bound setting (none for a heading or the switch row)
    VCPSetMethod setter = nullptr;  // the slider's or the switch's monitor command
    DropdownType dropdown = DropdownType::gamma;
    double scale = 1;                 // the slider value text's multiplier
    double bottomPadding = 0;         // empty space after the entry
    Channel channel = Channel::none;  // the colours of an RGB slider
    std::vector<Setting> headingOf;   // a heading is shown while any of these is visible
};

// The image card's entries for a line, top to bottom, before each row's own visibility.
std::vector<CardRowPlan> imageCardRows(sdk::ProductLine line);
// The colour card's entries for a line; the "Gain:" heading belongs to the Velmor line only.
std::vector<CardRowPlan> colorCardRows(sdk::ProductLine line);

// Whether a heading plan is shown with the model as it is.
bool headingShown(const CardRowPlan& plan, const TavoUIModeControlSettings& settings);

// Knob colour and fill gradient of a slider row.
struct SliderColors {
    sdk::Color knob;
    std::vector<sdk::Color> gradient;
};
SliderColors sliderColors(CardRowPlan::Channel channel);

}  // namespace lumora::presets
