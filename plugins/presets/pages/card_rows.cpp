/*
 * Describes the image and colour cards as lists of plain row plans, chosen by product line,
 * without creating a widget. Small helpers fill in a plan for each kind of row, and the two list
 * functions push them in display order. Plans hold pointers to members of the settings and of the
 * monitor API, so they belong to no particular monitor until a caller applies them. The remaining
 * functions answer what a built row needs: whether a heading is visible and which colours a slider
 * uses.
 */
#include "pages/card_rows.h"

#include "pages/preset_tile_look.h"

namespace lumora::presets {

namespace {

using Kind = CardRowPlan::Kind;
using Channel = CardRowPlan::Channel;
using S = TavoUIModeControlSettings;

// The helpers fill CardRowPlan by position, so a field added or moved in the struct must be
// matched in each of them and in the switch row below. The dropdown type here is a filler.
CardRowPlan slider(std::string_view label, CardRowPlan::Setting setting, VCPSetMethod setter,
                   double scale = 1) {
    return {Kind::slider, label, setting, setter, DropdownType::gamma, scale, 0, Channel::none, {}};
}
CardRowPlan rgb(std::string_view label, CardRowPlan::Setting setting, VCPSetMethod setter, Channel channel) {
    return {Kind::rgbSlider, label, setting, setter, DropdownType::gamma, 1, 0, channel, {}};
}
// The setter is null because a dropdown's command is chosen from its type, not from the plan.
CardRowPlan dropdown(std::string_view label, CardRowPlan::Setting setting, DropdownType type,
                     double bottom = 0) {
    return {Kind::dropdown, label, setting, nullptr, type, 1, bottom, Channel::none, {}};
}
// A heading binds no setting of its own; its visibility comes from the members given here, through
// headingShown().
CardRowPlan heading(std::string_view label, std::vector<CardRowPlan::Setting> of) {
    return {Kind::heading, label, nullptr, nullptr, DropdownType::gamma, 1, 0, Channel::none, std::move(of)};
}

}  // namespace

// For the Velmor line brightness and contrast are left out here because colorCardRows() puts them
// first on the colour card, so each line has them on one card.
std::vector<CardRowPlan> imageCardRows(sdk::ProductLine line) {
    const bool velmor = line == sdk::ProductLine::Velmor;
    std::vector<CardRowPlan> rows;
    if (!velmor) {
        rows.push_back(slider("Brightness", &S::brightness, &sdk::VCPAPI::SetBrightness));
        rows.push_back(slider("Contrast", &S::contrast, &sdk::VCPAPI::SetContrast));
    }
    // The scale multiplies the shown text, not the stored value: a sharpness of 5 reads 50 on the
    // Velmor line and 5 on the others.
    rows.push_back(slider("Sharpness", &S::sharpness, &sdk::VCPAPI::SetSharpness, velmor ? 10 : 1));
    rows.push_back(slider("Glidara", &S::glidara, &sdk::VCPAPI::SetOD, 20));
    rows.push_back(slider("Blue Light Filter", &S::blueLightFilter, &sdk::VCPAPI::SetBlueLightFilter));
    if (velmor) {
        rows.push_back(dropdown("Input Range", &S::inputRange, DropdownType::inputRange));
    }
    if (line == sdk::ProductLine::Gaming) {
        // The last argument is the empty space after the row, here 200, and not a limit of the
        // value.
        rows.push_back(dropdown("Umbrex", &S::umbrex, DropdownType::umbrex, 200));
    }
    if (line == sdk::ProductLine::Portable || velmor) {
        rows.push_back(dropdown("Rotation", &S::inputAutoRotation, DropdownType::autoRotation, 200));
    }
    if (line == sdk::ProductLine::MainStream || line == sdk::ProductLine::Portable) {
        // Written out in full as no helper covers a switch: it has a setter but no bound setting,
        // so code walking the plans must expect a null setting here.
        rows.push_back({Kind::switchRow,
                        "DNLR",
                        nullptr,
                        &sdk::VCPAPI::SetDNLR,
                        DropdownType::gamma,
                        1,
                        0,
                        Channel::none,
                        {}});
    }
    return rows;
}

// The gain sliders exist for all lines, but their heading is added for Velmor only. Gain and
// offset rows share the labels R, G and B, so a label does not identify a row; the bound setting
// does.
std::vector<CardRowPlan> colorCardRows(sdk::ProductLine line) {
    const bool velmor = line == sdk::ProductLine::Velmor;
    std::vector<CardRowPlan> rows;
    if (velmor) {
        rows.push_back(slider("Brightness", &S::brightness, &sdk::VCPAPI::SetBrightness));
        rows.push_back(slider("Contrast", &S::contrast, &sdk::VCPAPI::SetContrast));
    }
    rows.push_back(slider("Saturation", &S::saturation, &sdk::VCPAPI::SetSaturation));
    rows.push_back(slider("Hue", &S::hue, &sdk::VCPAPI::SetHue));
    rows.push_back(dropdown("Gamma", &S::gamma, DropdownType::gamma));
    rows.push_back(dropdown("Color Temp.", &S::colorTemp, DropdownType::colorTemp));
    if (velmor) {
        rows.push_back(heading("Gain:", {&S::gainR, &S::gainG, &S::gainB}));
    }
    rows.push_back(rgb("R", &S::gainR, &sdk::VCPAPI::SetRed, Channel::red));
    rows.push_back(rgb("G", &S::gainG, &sdk::VCPAPI::SetGreen, Channel::green));
    rows.push_back(rgb("B", &S::gainB, &sdk::VCPAPI::SetBlue, Channel::blue));
    rows.push_back(heading("Offset:", {&S::offsetR, &S::offsetG, &S::offsetB}));
    rows.push_back(rgb("R", &S::offsetR, &sdk::VCPAPI::SetBlackLevelRed, Channel::red));
    rows.push_back(rgb("G", &S::offsetG, &sdk::VCPAPI::SetBlackLevelGreen, Channel::green));
    rows.push_back(rgb("B", &S::offsetB, &sdk::VCPAPI::SetBlackLevelBlue, Channel::blue));
    // Lists the settings of the two rows that follow, so the heading stays while either one is
    // visible. A row added to the group has to be added here too.
    rows.push_back(heading("Black Level:", {&S::blackLevelSignal, &S::backlight}));
    rows.push_back(slider("Signal", &S::blackLevelSignal, &sdk::VCPAPI::SetBlackLevelSignal, 10));
    // The label is the maker's as written.
    rows.push_back(dropdown("Blacklight", &S::backlight, DropdownType::backlight));
    return rows;
}

// An empty member list gives false, so this is meaningful for heading plans alone; the other
// helpers leave the list empty.
bool headingShown(const CardRowPlan& plan, const TavoUIModeControlSettings& settings) {
    for (const auto member : plan.headingOf) {
        if ((settings.*member).get().isVisible) {
            return true;
        }
    }
    return false;
}

SliderColors sliderColors(CardRowPlan::Channel channel) {
    switch (channel) {
        case Channel::red:
            return {colorFromHexText("#FF0000"), {colorFromHexText("#AF0000"), colorFromHexText("#FF0000")}};
        case Channel::green:
            return {colorFromHexText("#00D800"), {colorFromHexText("#00A500"), colorFromHexText("#00FF00")}};
        case Channel::blue:
            return {colorFromHexText("#0000FF"), {colorFromHexText("#004EFF"), colorFromHexText("#00B1FF")}};
        case Channel::none:
            break;
    }
    // Reached for a plain slider. The gradient equals the red channel's, since 175 is hexadecimal
    // AF, so a change to one does not carry over to the other.
    return {colorFromHexText("#FF0000"), {sdk::Color::rgb(175, 0, 0), sdk::Color::rgb(255, 0, 0)}};
}

}  // namespace lumora::presets
