/*
 * Swaps a monitor's picture settings between the user's values and the values last read, and turns
 * the differences into monitor writes. Two tables of member pointers drive the swap, so press and
 * release walk the same settings and the writes keep the order of the first table. swapCompared
 * touches only the model and returns plain data, so writeCompared needs no model and can run on
 * another thread. compareSettings chains the two on one thread.
 */
#include "model/compare_settings.h"

#include <array>

#include "lumora/monitor/vcp_api.h"
#include "lumora/monitor/vcp_retry.h"
#include "model/retry_limit.h"

namespace lumora::presets {

namespace {

using Model = TavoUIModeControlSettings;
using Setter = decltype(CompareWrite::setter);

// Ties a model member to the VCPAPI setter that writes it and to the text logged with that write.
struct ComparedSetting {
    sdk::Published<SettingValue> Model::*setting;
    Setter setter;
    const char* logText;
};

// The row order is the order of the writes. Keep the count equal to the rows: too many rows do not
// compile, and a count left too high adds rows of null member pointers, which press would
// dereference.
constexpr std::array<ComparedSetting, 18> kComparedSettings{{
    {&Model::sharpness, &sdk::VCPAPI::SetSharpness, "[Pellora]Set Sharpness"},
    {&Model::glidara, &sdk::VCPAPI::SetOD, "[Pellora]Set Glidara"},
    {&Model::blueLightFilter, &sdk::VCPAPI::SetBlueLightFilter, "[Pellora]Set Blue Light Filter"},
    {&Model::brightness, &sdk::VCPAPI::SetBrightness, "[Pellora]Set Brightness"},
    {&Model::contrast, &sdk::VCPAPI::SetContrast, "[Pellora]Set Contrast"},
    {&Model::saturation, &sdk::VCPAPI::SetSaturation, "[Pellora]Set Saturation"},
    {&Model::hue, &sdk::VCPAPI::SetHue, "[Pellora]Set Hue"},
    {&Model::gainR, &sdk::VCPAPI::SetRed, "[Pellora]Set GainR"},
    {&Model::gainG, &sdk::VCPAPI::SetGreen, "[Pellora]Set GainG"},
    {&Model::gainB, &sdk::VCPAPI::SetBlue, "[Pellora]Set GainB"},
    {&Model::offsetR, &sdk::VCPAPI::SetBlackLevelRed, "[Pellora]Set OffsetR"},
    {&Model::offsetG, &sdk::VCPAPI::SetBlackLevelGreen, "[Pellora]Set OffsetG"},
    {&Model::offsetB, &sdk::VCPAPI::SetBlackLevelBlue, "[Pellora]Set OffsetB"},
    {&Model::blackLevelSignal, &sdk::VCPAPI::SetBlackLevelSignal, "[Pellora]Set Black Level Signal"},
    {&Model::colorTemp, &sdk::VCPAPI::SetColorPreset, "[Pellora]Set Color Temp"},
    {&Model::gamma, &sdk::VCPAPI::SetGamma, "[Pellora]Set Gamma"},
    {&Model::backlight, &sdk::VCPAPI::SetBacklight, "[Pellora]Set Backlight"},
    {&Model::umbrex, &sdk::VCPAPI::SetUmbrex, "[Pellora]Set Umbrex"},
}};

// These texts swap along with the values but cause no write of their own.
constexpr std::array<sdk::Published<TitleSetting> Model::*, 3> kComparedTitles{
    &Model::colorTempTitle, &Model::gammaTitle, &Model::backlightTitle};

// A model value as the monitor takes it: the fraction dropped, within the 16 bits of a VCP value.
std::uint32_t wireValue(double value) {
    // The negated test also catches NaN, whose conversion to an integer would be undefined.
    if (!(value > 0)) {
        return 0;
    }
    // Clamped before the cast, so the cast stays in range: 49.9 gives 49 and 70000 gives 65535.
    return value >= 65535 ? 65535u : static_cast<std::uint32_t>(value);
}

// Parks all current values before any is overwritten: with current 70 and last read 50, temp
// becomes 70 and current 50. A release has to come before the next press, which would otherwise
// park the 50 over the user's 70.
void press(Model& model) {
    for (const auto& compared : kComparedSettings) {
        modify(model.*compared.setting, [](SettingValue& v) { v.tempValue = v.curValue; });
    }
    for (const auto title : kComparedTitles) {
        modify(model.*title, [](TitleSetting& t) { t.tempTitle = t.curTitle; });
    }
    modify(model.dnlr, [](SwitchSetting& s) { s.tempClicked = s.curClicked; });
    for (const auto& compared : kComparedSettings) {
        modify(model.*compared.setting, [](SettingValue& v) { v.curValue = v.lastValue; });
    }
    for (const auto title : kComparedTitles) {
        modify(model.*title, [](TitleSetting& t) { t.curTitle = t.lastTitle; });
    }
    modify(model.dnlr, [](SwitchSetting& s) { s.curClicked = s.lastClicked; });
}

// Relies on an earlier press having filled the temp fields. The last-read values stay as they are.
void release(Model& model) {
    for (const auto& compared : kComparedSettings) {
        modify(model.*compared.setting, [](SettingValue& v) { v.curValue = v.tempValue; });
    }
    for (const auto title : kComparedTitles) {
        modify(model.*title, [](TitleSetting& t) { t.curTitle = t.tempTitle; });
    }
    modify(model.dnlr, [](SwitchSetting& s) { s.curClicked = s.tempClicked; });
}

}  // namespace

std::vector<CompareWrite> swapCompared(TavoUIModeControlSettings& settings, bool isPress) {
    if (isPress) {
        press(settings);
    } else {
        release(settings);
    }
    std::vector<CompareWrite> writes;
    for (const auto& compared : kComparedSettings) {
        const SettingValue& value = settings.*compared.setting;
        // After a press current equals last read, so the test compares it with the parked value;
        // after a release it is the other way round. With 70 parked and 50 last read, the press
        // writes 50 and the release 70; with 50 in all three nothing is written.
        if (!value.isVisible || !value.isEnable ||
            (value.curValue == value.lastValue && value.curValue == value.tempValue)) {
            continue;
        }
        writes.push_back({compared.setter, wireValue(value.curValue), compared.logText});
    }
    const SwitchSetting& dnlr = settings.dnlr;
    if (dnlr.isVisible && dnlr.isEnable &&
        !(dnlr.curClicked == dnlr.lastClicked && dnlr.curClicked == dnlr.tempClicked)) {
        writes.push_back({&sdk::VCPAPI::SetDNLR, dnlr.curClicked ? 1u : 0u, "[Pellora]Set DNLR"});
    }
    return writes;
}

void writeCompared(const sdk::MonitorHandle& deviceHandle, const std::vector<CompareWrite>& writes,
                   sdk::ILogger* logger, platform::Clock& clock) {
    sdk::VCPAPI api(clock);
    // The result of each write is dropped, so one that fails does not keep the later ones from
    // being sent.
    for (const auto& write : writes) {
        const auto setter = write.setter;
        sdk::SetVCPValue(
            deviceHandle, kRetryLimit,
            [&api, setter](const sdk::MonitorHandle& h, std::uint32_t v) { return (api.*setter)(h, v); },
            write.value, logger, write.logText);
    }
}

void compareSettings(const sdk::MonitorHandle& deviceHandle, TavoUIModeControlSettings& settings,
                     bool isPress, sdk::ILogger* logger, platform::Clock& clock) {
    // The swap is an argument of the call, so the model is fully changed before the first write
    // starts.
    writeCompared(deviceHandle, swapCompared(settings, isPress), logger, clock);
}

}  // namespace lumora::presets
