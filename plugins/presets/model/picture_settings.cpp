/*
 * Holds the state of the picture controls and updates it from three sources: a reading brings the
 * values, the row of the current picture mode says what is enabled, and the monitor's listed codes
 * say what is visible. Two tables of member pointers drive this, so a numeric setting is normally
 * added by a table row, not by new code. The preset rows belong to the shared context, so changes
 * made to them here are seen by every holder of that context. The enable state depends on the
 * picture mode, so after a load the values have to be applied first.
 */
#include "model/picture_settings.h"

#include <array>

#include "lumora/contract/logger.h"
#include "lumora/monitor/display_listing.h"
#include "model/pellora_context.h"

namespace lumora::presets {

namespace {

using Model = TavoUIModeControlSettings;

// The maximum given here holds until a reading brings the monitor's own; fields not set here keep
// the defaults of SettingValue.
SettingValue initialSetting(double maxValue, std::uint32_t vcpCode) {
    SettingValue value;
    value.maxValue = maxValue;
    value.vcpCode = vcpCode;
    return value;
}

// The twenty numeric settings that a reading fills and a mode row enables, in the order both run.
struct NumericSetting {
    // The three pointers of a row must name the same setting in the model, the reading and the
    // mode row. Within a column all have the same type, so a mixed-up row would compile and feed
    // one control from another's value. The picture mode and the dynamic-contrast switch are not
    // in the table and are handled by hand.
    sdk::Published<SettingValue> Model::*setting;
    vcpStatusValue vcpParameterValue::*reading;
    bool UIModeControlAbleByConfig::*flag;
};

constexpr std::array<NumericSetting, 20> kNumericSettings{{
    {&Model::sharpness, &vcpParameterValue::sharpness, &UIModeControlAbleByConfig::sharpness},
    {&Model::glidara, &vcpParameterValue::glidara, &UIModeControlAbleByConfig::glidara},
    {&Model::blueLightFilter, &vcpParameterValue::blueLightFilter,
     &UIModeControlAbleByConfig::blueLightFilter},
    {&Model::brightness, &vcpParameterValue::brightness, &UIModeControlAbleByConfig::brightness},
    {&Model::contrast, &vcpParameterValue::contrast, &UIModeControlAbleByConfig::contrast},
    {&Model::saturation, &vcpParameterValue::saturation, &UIModeControlAbleByConfig::saturation},
    {&Model::hue, &vcpParameterValue::hue, &UIModeControlAbleByConfig::hue},
    {&Model::gainR, &vcpParameterValue::gainR, &UIModeControlAbleByConfig::gainR},
    {&Model::gainG, &vcpParameterValue::gainG, &UIModeControlAbleByConfig::gainG},
    {&Model::gainB, &vcpParameterValue::gainB, &UIModeControlAbleByConfig::gainB},
    {&Model::offsetR, &vcpParameterValue::offsetR, &UIModeControlAbleByConfig::offsetR},
    {&Model::offsetG, &vcpParameterValue::offsetG, &UIModeControlAbleByConfig::offsetG},
    {&Model::offsetB, &vcpParameterValue::offsetB, &UIModeControlAbleByConfig::offsetB},
    {&Model::blackLevelSignal, &vcpParameterValue::blackLevelSignal,
     &UIModeControlAbleByConfig::blackLevelSignal},
    {&Model::colorTemp, &vcpParameterValue::colorTemp, &UIModeControlAbleByConfig::colorTemp},
    {&Model::gamma, &vcpParameterValue::gamma, &UIModeControlAbleByConfig::gamma},
    {&Model::backlight, &vcpParameterValue::backlight, &UIModeControlAbleByConfig::backlight},
    {&Model::inputRange, &vcpParameterValue::inputRange, &UIModeControlAbleByConfig::inputRange},
    {&Model::umbrex, &vcpParameterValue::umbrex, &UIModeControlAbleByConfig::umbrex},
    {&Model::inputAutoRotation, &vcpParameterValue::inputAutoRotation,
     &UIModeControlAbleByConfig::inputAutoRotation},
}};

// What a line does with a listed code: nothing, show the setting, or hide it.
enum class Cell : std::uint8_t { ignored, shown, hidden };

// Columns of the visibility table.
constexpr int kVelmor = 0;
constexpr int kMainStream = 1;
constexpr int kPortable = 2;
constexpr int kGaming = 3;

// `cells` is indexed with the column constants above, so its order must follow them. `code` is
// compared as text with the keys of the code map, so case matters: "6C" does not match "6c".
struct VisibilityRow {
    std::string_view code;
    sdk::Published<SettingValue> Model::*setting;
    std::array<Cell, 4> cells;  // Velmor, MainStream, Portable, Gaming
};

constexpr Cell S = Cell::shown;
constexpr Cell H = Cell::hidden;
constexpr Cell I = Cell::ignored;

// Hidden and ignored are not the same: hidden sets the setting invisible, ignored leaves it as it
// was. When "87" is listed, sharpness is shown on Velmor and switched off on the other three
// lines; "6C" shows offsetR on Velmor and does nothing elsewhere.
constexpr std::array<VisibilityRow, 20> kVisibilityRows{{
    {"87", &Model::sharpness, {S, H, H, H}},
    {"E0", &Model::glidara, {S, S, S, S}},
    {"E6", &Model::blueLightFilter, {S, S, S, S}},
    {"10", &Model::brightness, {S, S, S, S}},
    {"12", &Model::contrast, {S, S, S, S}},
    {"8A", &Model::saturation, {S, S, S, S}},
    {"90", &Model::hue, {S, S, S, S}},
    {"16", &Model::gainR, {S, S, S, S}},
    {"18", &Model::gainG, {S, S, S, S}},
    {"1A", &Model::gainB, {S, S, S, S}},
    {"6C", &Model::offsetR, {S, I, I, I}},
    {"6E", &Model::offsetG, {S, I, I, I}},
    {"70", &Model::offsetB, {S, I, I, I}},
    {"F2", &Model::blackLevelSignal, {S, I, I, I}},
    {"14", &Model::colorTemp, {S, S, S, S}},
    {"72", &Model::gamma, {S, S, S, S}},
    {"6B", &Model::backlight, {S, I, I, I}},
    {"E4", &Model::inputRange, {S, I, I, I}},
    {"E5", &Model::umbrex, {I, I, I, S}},
    {"AA", &Model::inputAutoRotation, {S, I, S, I}},
}};

// The presets the default visibility offers, in order.
constexpr std::array<LustrelPreset, 8> kDefaultPresets{
    LustrelPreset::theater, LustrelPreset::scenery,   LustrelPreset::sRGB,    LustrelPreset::standard,
    LustrelPreset::game,    LustrelPreset::nightView, LustrelPreset::reading, LustrelPreset::darkroom};

// A preset value of a capability list: the raw value as two upper-case hexadecimal digits.
std::string presetValueText(std::uint32_t raw) {
    // Only the low eight bits count, and the leading zero is kept: 5 gives "05", 0x1F gives "1F".
    // The braces build a string from the two characters.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(raw >> 4) & 0xF], kDigits[raw & 0xF]};
}

// Makes visible each row of T's presets whose raw value is in `values`. It never hides a row, so
// the caller has to reset the rows first. The match is by exact text: "0B" finds a preset with raw
// value 11, while "0b" or "B" does not.
template <typename T>
void showListedPresets(const TavoUIPresetVisible& rows, const std::vector<std::string>& values) {
    for (const auto& row : rows.rows<T>()) {
        const auto text = presetValueText(rawValue(row->vcpCode));
        for (const auto& value : values) {
            if (value == text) {
                row->isVisible = true;
                break;
            }
        }
    }
}

// An "FD" value with bit 1 set announces the dynamic-contrast switch.
bool announcesDNLR(const std::string& value) {
    // Text that does not parse, or a number above one byte, announces nothing. "03" has bit 1 set
    // and counts, "05" does not, and "102" is refused for its size although its bit 1 is set.
    const auto number = sdk::parseUnsigned32(value, 16);
    return number && *number <= 0xFF && (*number & 0x02) != 0;
}

}  // namespace

// `context` must not be null: the update methods use it without a check.
TavoUIModeControlSettings::TavoUIModeControlSettings(std::shared_ptr<PelloraContext> context)
    : presetMode(initialSetting(0, sdk::vcp::kVelmorPictureMode)),
      sharpness(initialSetting(10, sdk::vcp::kSharpness)),
      glidara(initialSetting(5, sdk::vcp::kOD)),
      blueLightFilter(initialSetting(100, sdk::vcp::kBlueLightFilter)),
      brightness(initialSetting(100, sdk::vcp::kBrightness)),
      contrast(initialSetting(100, sdk::vcp::kContrast)),
      saturation(initialSetting(100, sdk::vcp::kSaturation)),
      hue(initialSetting(100, sdk::vcp::kHue)),
      gainR(initialSetting(100, sdk::vcp::kRed)),
      gainG(initialSetting(100, sdk::vcp::kGreen)),
      gainB(initialSetting(100, sdk::vcp::kBlue)),
      offsetR(initialSetting(100, sdk::vcp::kBlackLevelRed)),
      offsetG(initialSetting(100, sdk::vcp::kBlackLevelGreen)),
      offsetB(initialSetting(100, sdk::vcp::kBlackLevelBlue)),
      blackLevelSignal(initialSetting(10, sdk::vcp::kBlackLevelSignal)),
      colorTemp(initialSetting(5, sdk::vcp::kColorPreset)),
      gamma(initialSetting(5, sdk::vcp::kGamma)),
      backlight(initialSetting(10, sdk::vcp::kBacklight)),
      inputRange(initialSetting(4, sdk::vcp::kInputRange)),
      umbrex(initialSetting(4, sdk::vcp::kUmbrex)),
      inputAutoRotation(initialSetting(0, sdk::vcp::kOrientation)),
      // The switch carries the value 2, not a VCP code: it is read and written through its own
      // operations.
      dnlr(SwitchSetting{false, false, false, false, 2, false}),
      context_(std::move(context)) {}

void TavoUIModeControlSettings::updateEnableState(sdk::ILogger* logger, std::uint32_t modeIndex,
                                                  sdk::ProductLine deviceSeries) {
    // A copy that lives for the whole call: `row` points into it, so a load that replaces the
    // context's rows meanwhile cannot leave that pointer dangling.
    const auto rows = context_->modeRows(deviceSeries);
    const UIModeControlAbleByConfig* row = nullptr;
    for (const auto& candidate : rows) {
        if (candidate.modeIndex == modeIndex) {
            row = &candidate;
            break;
        }
    }
    // Without a row for this mode, as when the line's rows are empty, every control keeps the
    // enable state it had.
    if (!row) {
        if (logger) {
            logger->logError("[Pellora]Invalid modeIndex: " + std::to_string(modeIndex));
        }
        return;
    }
    for (const auto& setting : kNumericSettings) {
        // On MainStream the mode row has no say over the three gains; their enable state stays as
        // it is.
        const bool isGain = setting.setting == &Model::gainR || setting.setting == &Model::gainG ||
                            setting.setting == &Model::gainB;
        if (isGain && deviceSeries == sdk::ProductLine::MainStream) {
            continue;
        }
        modify(this->*setting.setting, [&](SettingValue& value) { value.isEnable = row->*setting.flag; });
    }
    modify(dnlr, [&](SwitchSetting& value) { value.isEnable = row->dnlr; });
}

// Walks the monitor's codes, not the table, so a setting whose code is not listed keeps the
// visibility it had. `column` indexes the cells unchecked and must be one of the four column
// constants.
void TavoUIModeControlSettings::updateVisibilityForLine(int column, const VCPCodeMap& vcpCodes) {
    auto& presets = context_->presetRows();
    // Has to come before the loop, which only turns presets on: those of the monitor shown before
    // would otherwise stay on offer.
    presets.resetPresetVisibility();
    for (const auto& [code, values] : vcpCodes) {
        for (const auto& row : kVisibilityRows) {
            if (row.code != code || row.cells[column] == Cell::ignored) {
                continue;
            }
            const bool visible = row.cells[column] == Cell::shown;
            modify(this->*row.setting, [visible](SettingValue& value) { value.isVisible = visible; });
        }
        // Velmor lists its presets under "E3", the other lines under "DC". The column also picks
        // the preset type, since the same raw value may stand for a different row in each. "DC" on
        // Velmor or "E3" on another line changes no preset.
        if (column == kVelmor && code == "E3") {
            showListedPresets<VelmorPreset>(presets, values);
        } else if (column != kVelmor && code == "DC") {
            if (column == kMainStream) {
                showListedPresets<LustrelPreset>(presets, values);
            } else if (column == kPortable) {
                showListedPresets<PortablePreset>(presets, values);
            } else {
                showListedPresets<GamingPreset>(presets, values);
            }
        } else if (column != kVelmor && code == "FD") {
            // One announcing value is enough. The loop only ever shows the switch; when no value
            // announces it, its visibility is left alone.
            for (const auto& value : values) {
                if (announcesDNLR(value)) {
                    modify(dnlr, [](SwitchSetting& setting) { setting.isVisible = true; });
                }
            }
        }
    }
}

void TavoUIModeControlSettings::updateVisibilityVelmor(const VCPCodeMap& vcpCodes) {
    updateVisibilityForLine(kVelmor, vcpCodes);
}
void TavoUIModeControlSettings::updateVisibilityMainStream(const VCPCodeMap& vcpCodes) {
    updateVisibilityForLine(kMainStream, vcpCodes);
}
void TavoUIModeControlSettings::updateVisibilityPortable(const VCPCodeMap& vcpCodes) {
    updateVisibilityForLine(kPortable, vcpCodes);
}
void TavoUIModeControlSettings::updateVisibilityGaming(const VCPCodeMap& vcpCodes) {
    updateVisibilityForLine(kGaming, vcpCodes);
}

void TavoUIModeControlSettings::updateVisibilityDefault() {
    // The list holds addresses so that the settings themselves change. Nothing is hidden here:
    // settings outside the list, such as gamma and the offsets, keep their visibility.
    for (auto* setting : {&sharpness, &glidara, &blueLightFilter, &brightness, &contrast, &saturation, &hue,
                          &gainR, &gainG, &gainB, &colorTemp}) {
        modify(*setting, [](SettingValue& value) { value.isVisible = true; });
    }
    // Shown but not selectable: without capability rules these are the presets to offer.
    const auto& presets = context_->presetRows();
    // The result of row() is used unchecked, so each default preset must have a row in the
    // context.
    for (const auto preset : kDefaultPresets) {
        presets.row(preset)->isVisible = true;
    }
    for (const auto preset : kDefaultPresets) {
        presets.row(preset)->isEnabled = false;
    }
}

// NONE and LightBar ignore the code map. The page controller passes NONE when the support check
// fails, which is how an unsupported monitor gets the default controls.
void TavoUIModeControlSettings::updateVisibility(sdk::ProductLine line, const VCPCodeMap& vcpCodes) {
    switch (line) {
        case sdk::ProductLine::Velmor:
            return updateVisibilityVelmor(vcpCodes);
        case sdk::ProductLine::MainStream:
            return updateVisibilityMainStream(vcpCodes);
        case sdk::ProductLine::Portable:
            return updateVisibilityPortable(vcpCodes);
        case sdk::ProductLine::Gaming:
            return updateVisibilityGaming(vcpCodes);
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::LightBar:
            return updateVisibilityDefault();
    }
}

// Applies a reading in passes: current values, then maxima, then last values. Fields that were not
// read are skipped in each pass, so a reading cut short still updates what it got. With brightness
// read as 70 of 100 and contrast unread, brightness ends with current and last value 70 and
// maximum 100, and contrast keeps all three of its old numbers.
void TavoUIModeControlSettings::updateValues(const vcpParameterValue& vcpParameter) {
    if (vcpParameter.presetMode.wasRead) {
        // The process-wide value stays for the colour-sync fan-out; the page selects from its own.
        context_->setCurrentPresetValue(vcpParameter.presetMode.curValue);
        // Set by the first reading that has a mode and not cleared here, so a later reading
        // without one leaves it true.
        presetModeWasRead.set(true);
        modify(presetMode, [&](SettingValue& value) { value.curValue = vcpParameter.presetMode.curValue; });
    }
    for (const auto& setting : kNumericSettings) {
        const auto& read = vcpParameter.*setting.reading;
        if (read.wasRead) {
            modify(this->*setting.setting, [&](SettingValue& value) { value.curValue = read.curValue; });
        }
    }
    if (vcpParameter.dnlrWasRead) {
        modify(dnlr, [&](SwitchSetting& value) { value.curClicked = vcpParameter.dnlr; });
    }
    // Replaces the maximum set at construction with the monitor's own: glidara starts with 5, and
    // a reading that reports 4 makes it 4.
    for (const auto& setting : kNumericSettings) {
        const auto& read = vcpParameter.*setting.reading;
        if (read.wasRead) {
            modify(this->*setting.setting, [&](SettingValue& value) { value.maxValue = read.maxValue; });
        }
    }
    // Must follow the first pass, because it copies the current value just stored there. After a
    // reading, current and last value are therefore equal for every numeric setting that was read.
    for (const auto& setting : kNumericSettings) {
        if ((vcpParameter.*setting.reading).wasRead) {
            modify(this->*setting.setting, [](SettingValue& value) { value.lastValue = value.curValue; });
        }
    }
    // The same step for the switch, which has its own type and so cannot be a row of the table.
    if (vcpParameter.dnlrWasRead) {
        modify(dnlr, [](SwitchSetting& value) { value.lastClicked = value.curClicked; });
    }
}

}  // namespace lumora::presets
