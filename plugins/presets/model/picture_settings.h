#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "lumora/contract/observable.h"
#include "lumora/monitor/vcp_api.h"
#include "model/capability_parser.h"

namespace lumora::sdk {
class ILogger;
}

namespace lumora::presets {

class PelloraContext;

// One numeric setting of the page.
struct SettingValue {
    double maxValue = 0;
    double curValue = 0;   // shown, edited and written
    double lastValue = 0;  // as last read from the monitor
    bool isVisible = false;
    bool isEnable = false;
    std::uint32_t vcpCode = 0;
    double tempValue = 0;  // held while Compare is pressed

    friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

// One on/off setting.
struct SwitchSetting {
    bool curClicked = false;
    bool lastClicked = false;
    bool isVisible = false;
    bool isEnable = false;
    std::uint32_t vcpCode = 0;
    bool tempClicked = false;

    friend bool operator==(const SwitchSetting&, const SwitchSetting&) = default;
};

// The label a dropdown shows for a setting.
struct TitleSetting {
    std::string curTitle;
    std::string lastTitle;
    std::string tempTitle;

    friend bool operator==(const TitleSetting&, const TitleSetting&) = default;
};

// One setting as read; `wasRead` tells a value the monitor gave from a read that failed.
struct vcpStatusValue {
    double curValue = 0;
    double maxValue = 0;
    bool wasRead = false;
};

// One complete reading of a monitor.
struct vcpParameterValue {
    vcpStatusValue presetMode;
    vcpStatusValue sharpness;
    vcpStatusValue glidara;
    vcpStatusValue blueLightFilter;
    vcpStatusValue brightness;
    vcpStatusValue contrast;
    vcpStatusValue saturation;
    vcpStatusValue hue;
    vcpStatusValue gainR;
    vcpStatusValue gainG;
    vcpStatusValue gainB;
    vcpStatusValue offsetR;
    vcpStatusValue offsetG;
    vcpStatusValue offsetB;
    vcpStatusValue blackLevelSignal;
    vcpStatusValue colorTemp;
    vcpStatusValue gamma;
    vcpStatusValue backlight;
    vcpStatusValue inputRange;
    vcpStatusValue umbrex;
    vcpStatusValue inputAutoRotation;
    bool dnlr = false;
    bool dnlrWasRead = false;
    // The code the reading stopped at because the monitor left it unanswered; none when it got through.
    std::optional<std::uint8_t> unansweredCode;
    // The monitor answered at least one code of the reading (a value or "unsupported").
    bool answeredAny = false;
};

// The VCP codes a monitor's capability string lists; none when no capability string with a "vcp"
// entry was parsed, so nothing can be told about what the monitor offers.
using ListedCodes = std::optional<std::set<std::uint8_t>>;

// What a page says under its strip about the last exchange with its monitor that ended.
enum class MonitorNotice {
    none = 0,
    didNotAnswer = 1,      // nothing of the exchange was answered: DDC/CI may be off
    stoppedAnswering = 2,  // the monitor answered, then left a code unanswered
    didNotTakeChange = 3,  // a write the monitor refused: it reports another value afterwards
    capabilitiesCut = 4,   // the monitor's capability string came cut short: its settings are unknown
};

// Replaces a published record with a changed copy, so observers see whole records.
template <typename T, typename Change>
void modify(sdk::Published<T>& field, Change change) {
    T value = field.get();
    change(value);
    field.set(std::move(value));
}

// The picture settings of one page's monitor; every control binds to it. Main thread only.
class TavoUIModeControlSettings {
public:
    explicit TavoUIModeControlSettings(std::shared_ptr<PelloraContext> context);

    sdk::Published<bool> velmorHDR_isVisible{false};
    sdk::Published<bool> velmorP3_isVisible{false};
    sdk::Published<SettingValue> presetMode;
    sdk::Published<SettingValue> sharpness;
    sdk::Published<SettingValue> glidara;
    sdk::Published<SettingValue> blueLightFilter;
    sdk::Published<SettingValue> brightness;
    sdk::Published<SettingValue> contrast;
    sdk::Published<SettingValue> saturation;
    sdk::Published<SettingValue> hue;
    sdk::Published<SettingValue> gainR;
    sdk::Published<SettingValue> gainG;
    sdk::Published<SettingValue> gainB;
    sdk::Published<SettingValue> offsetR;
    sdk::Published<SettingValue> offsetG;
    sdk::Published<SettingValue> offsetB;
    sdk::Published<SettingValue> blackLevelSignal;
    sdk::Published<SettingValue> colorTemp;
    sdk::Published<SettingValue> gamma;
    sdk::Published<SettingValue> backlight;
    sdk::Published<SettingValue> inputRange;
    sdk::Published<SettingValue> umbrex;
    sdk::Published<SettingValue> inputAutoRotation;
    sdk::Published<TitleSetting> colorTempTitle;
    sdk::Published<TitleSetting> gammaTitle;
    sdk::Published<TitleSetting> backlightTitle;
    sdk::Published<TitleSetting> inputRangeTitle;
    sdk::Published<TitleSetting> umbrexTitle;
    sdk::Published<TitleSetting> inputAutoRotationTitle;
    sdk::Published<SwitchSetting> dnlr;

    // Whether this page's monitor has reported its picture mode: until it has, `presetMode` holds no
    // value of it and no preset is shown selected.
    sdk::Published<bool> presetModeWasRead{false};
    // The codes this page's monitor lists, from the page's load; every later read of the page asks only
    // these.
    ListedCodes listedCodes;
    // The page's one notice, from whichever exchange of the page ended last.
    sdk::Published<MonitorNotice> notice{MonitorNotice::none};

    // Enables each setting from the line's mode row of that mode; without a row it logs
    // "[Pellora]Invalid modeIndex: <n>" and changes nothing. On MainStream the gains keep their state
    // (the colour-temperature dropdown governs them there).
    void updateEnableState(sdk::ILogger* logger, std::uint32_t modeIndex, sdk::ProductLine deviceSeries);

    // Visibility from the monitor's VCP codes, one operation per line.
    void updateVisibilityVelmor(const VCPCodeMap& vcpCodes);
    void updateVisibilityMainStream(const VCPCodeMap& vcpCodes);
    void updateVisibilityPortable(const VCPCodeMap& vcpCodes);
    void updateVisibilityGaming(const VCPCodeMap& vcpCodes);
    // The fixed set for monitors of no supported line.
    void updateVisibilityDefault();
    // The operation of the line (the default one for NONE and LightBar).
    void updateVisibility(sdk::ProductLine line, const VCPCodeMap& vcpCodes);

    // Copies a reading into the settings. A field whose read failed is left as it was, rather than
    // shown as 0 of 0 as if the monitor had said so.
    void updateValues(const vcpParameterValue& vcpParameter);

    PelloraContext& context() const { return *context_; }

private:
    void updateVisibilityForLine(int column, const VCPCodeMap& vcpCodes);

    std::shared_ptr<PelloraContext> context_;
};

}  // namespace lumora::presets
