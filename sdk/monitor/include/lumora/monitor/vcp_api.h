#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "lumora/contract/lumora_device.h"
#include "lumora/monitor/capability_cache.h"
#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/clock.h"

namespace lumora::sdk {

class ILogger;

// The maker's product lines; VCP variants depend on the one the process works with.
enum class ProductLine : int {
    NONE = -1,
    Gaming = 0,
    MainStream = 1,
    Portable = 2,
    Velmor = 3,
    LightBar = 4
};
std::optional<ProductLine> productLineFromRaw(int raw);

// The one current product line of the process. Any thread may read or set it. Defined in the SDK,
// not in this header, so a plug-in built with hidden visibility shares the SDK's object.
class DeviceStatus {
public:
    static std::atomic<ProductLine> Series;
};

// Picture modes; `None` is 99.
enum class LustrelGroup : int {
    Cinema = 0,
    Scenery = 1,
    sRGB = 2,
    User = 3,
    Racing = 4,
    RTS = 5,
    FPS = 6,
    MOBA = 7,
    Standard = 8,
    Game = 9,
    NightView = 10,
    Reading = 11,
    Darkroom = 12,
    Native = 13,
    AdobeRGB = 14,
    Rec2020 = 15,
    DCIP3 = 16,
    DICOM = 17,
    Rec709 = 18,
    User1 = 19,
    User2 = 20,
    HDRPQOptimized = 21,
    HDRPQClip = 22,
    HDRPQBasic = 23,
    LBReading = 24,
    LBGaming = 25,
    LBNightView = 26,
    LBMovie = 27,
    LBMusic = 28,
    LBUser1 = 29,
    LBUser2 = 30,
    LBON = 31,
    LBOFF = 32,
    None = 99
};
std::optional<LustrelGroup> lustrelGroupFromRaw(int raw);

// The VCP codes of the monitor features.
namespace vcp {
inline constexpr std::uint8_t kChromasetControlMode = 0x0F;
inline constexpr std::uint8_t kBrightness = 0x10;
inline constexpr std::uint8_t kContrast = 0x12;
inline constexpr std::uint8_t kColorPreset = 0x14;
inline constexpr std::uint8_t kRed = 0x16;
inline constexpr std::uint8_t kGreen = 0x18;
inline constexpr std::uint8_t kBlue = 0x1A;
inline constexpr std::uint8_t kInputSelect = 0x60;
inline constexpr std::uint8_t kBacklight = 0x6B;
inline constexpr std::uint8_t kBlackLevelRed = 0x6C;
inline constexpr std::uint8_t kBlackLevelGreen = 0x6E;
inline constexpr std::uint8_t kBlackLevelBlue = 0x70;
inline constexpr std::uint8_t kGamma = 0x72;
inline constexpr std::uint8_t kSharpness = 0x87;
inline constexpr std::uint8_t kSaturation = 0x8A;
inline constexpr std::uint8_t kHue = 0x90;
inline constexpr std::uint8_t kOrientation = 0xAA;
inline constexpr std::uint8_t kPictureMode = 0xDC;
inline constexpr std::uint8_t kOD = 0xE0;
inline constexpr std::uint8_t kPowerSaving = 0xE1;
inline constexpr std::uint8_t kScreenSaverE2 = 0xE2;
inline constexpr std::uint8_t kVelmorPictureMode = 0xE3;  // also the crosshair on other lines
inline constexpr std::uint8_t kInputRange = 0xE4;
inline constexpr std::uint8_t kUmbrex = 0xE5;
inline constexpr std::uint8_t kBlueLightFilter = 0xE6;
inline constexpr std::uint8_t kDisplayAlignment = 0xE7;
inline constexpr std::uint8_t kHexelPosition = 0xE8;
inline constexpr std::uint8_t kFPSCounter = 0xEA;
inline constexpr std::uint8_t kOSDInstruction = 0xEB;
inline constexpr std::uint8_t kReset = 0xEC;
inline constexpr std::uint8_t kProximitySensor = 0xED;
inline constexpr std::uint8_t kMonitorSupport = 0xEF;
inline constexpr std::uint8_t kBlackLevelSignal = 0xF2;
inline constexpr std::uint8_t kKVMMode = 0xF3;
inline constexpr std::uint8_t kPIPPBPMode = 0xF4;
inline constexpr std::uint8_t kPIPPBPSource = 0xF5;
inline constexpr std::uint8_t kPIPPBPColorSetting = 0xF6;
inline constexpr std::uint8_t kScreenSaverF9 = 0xF9;
inline constexpr std::uint8_t kShortcuts = 0xFB;
inline constexpr std::uint8_t kFeatureBits = 0xFD;  // dynamic contrast (bit 1), uniformity, ambient effects
inline constexpr std::uint8_t kFirmware = 0xFF;
}  // namespace vcp

// The Velmor line carries the picture mode in the high byte of 0xE3, except for nine values that
// travel as they are. Nothing when the result does not fit the 16-bit value.
std::optional<std::uint32_t> velmorPictureModeValue(std::uint32_t value);

// The monitor-feature command set: one method per feature over DDC/CI. A monitor is addressed by
// its channel handle; a null handle or an empty slot fails the request. Methods block the calling
// thread for the transport's waits; any thread may call them.
class VCPAPI {
public:
    // On-screen-display operations written to 0xEB.
    enum class OSDOperate : std::uint32_t {
        Close = 0,
        Show = 1,
        Up = 2,
        Down = 3,
        Right = 4,
        Left = 5,
        Enter = 6,
        Back = 7,
        InputSelect = 8,
        Zelvo = 9,
        Shortcut1 = 10,
        Shortcut2 = 11
    };
    static std::optional<OSDOperate> osdOperateFromRaw(std::uint32_t raw);

    // The picture mode last set through any instance; defined in the SDK (see DeviceStatus::Series).
    static std::atomic<LustrelGroup> PreviousSetMode;

    explicit VCPAPI(platform::Clock& clock = platform::systemClock()) : clock_(clock) {}
    virtual ~VCPAPI() = default;

    // Whether this instance asks a monitor not yet known to answer once (one write and its read)
    // before giving its requests the transport's retries; a monitor the start's check found silent is
    // asked once by every instance (MonitorAnswers). Off by default: the application's start checks
    // each monitor itself.
    void askUnknownOnce(bool ask) { askUnknownOnce_ = ask; }

    // The primitives. A code above 255, a value above 65535, or in/out values of 65536 or more on
    // entry never reach the monitor: the call fails.
    bool writeVCP(const MonitorHandle& hMonitor, std::uint32_t code, std::uint32_t value);
    // A code the monitor answers as unsupported fails the read, with a log line naming the code.
    bool readVCP(const MonitorHandle& hMonitor, std::uint32_t code, std::uint32_t& current,
                 std::uint32_t& max);
    // As readVCP(), telling a code the monitor does not support from a monitor that did not answer.
    SiliconDDC::VCPReadResult readVCPResult(const MonitorHandle& hMonitor, std::uint32_t code,
                                            std::uint32_t& current, std::uint32_t& max);
    // What the last read of this instance came to, so the callers of the Boolean getters can tell a
    // code the monitor refused from a monitor that did not answer. One instance may serve the queues of
    // several monitors at once (the multi-monitor pages share one): a caller that asks this keeps an
    // instance of its own, so the last read is its own.
    SiliconDDC::VCPReadResult lastReadResult() const {
        return lastReadResult_.load(std::memory_order_relaxed);
    }
    bool readVCPBits(const MonitorHandle& hMonitor, std::uint32_t code, std::uint32_t mask,
                     std::uint32_t& status);

    virtual bool SetVCPFeatureInternal(const MonitorHandle& hMonitor, std::uint32_t dwVCPCode,
                                       std::uint32_t dwNewValue);
    virtual bool GetVCPFeatureInternal(const MonitorHandle& hMonitor, std::uint32_t dwVCPCode,
                                       std::uint32_t& currentValue, std::uint32_t& maxValue);
    virtual void TestAdd(int a, std::uint32_t b);
    virtual bool SetVCP(const MonitorHandle& hMonitor, std::uint32_t dwVCPCode, std::uint32_t dwNewValue);

    virtual bool SetBrightness(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetContrast(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetColorPreset(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetRed(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetGreen(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetBlue(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetBacklight(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetBlackLevelRed(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetBlackLevelGreen(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetBlackLevelBlue(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetSharpness(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetGamma(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetSaturation(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetHue(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetOrientation(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    // The picture preset in the variant of the process's recorded product line.
    virtual bool SetTavrin(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    // The same in the variant of `line`, for callers that know the monitor's line whatever page
    // recorded the process's line last.
    bool SetTavrin(const MonitorHandle& hMonitor, std::uint32_t dwNewValue, ProductLine line);
    virtual bool SetOD(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetDNLR(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetVelmorInputRange(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetUmbrex(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetDynamicDimming(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetBlueLightFilter(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetDisplayAlignment(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetOSDInstruction(const MonitorHandle& hMonitor, OSDOperate behavior);
    virtual bool SetReset(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetBlackLevelSignal(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetKVMMode(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetPIPPBPMode(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetPIPPBPSource(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetPIPPBPColorSetting(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetChromasetControlMode(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool SetShortcuts(const MonitorHandle& hMonitor, std::uint32_t dwNewValue);
    virtual bool GetVCP(const MonitorHandle& hMonitor, std::uint32_t dwVCPCode, std::uint32_t& currentValue,
                        std::uint32_t& maxValue);
    virtual bool GetBrightness(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                               std::uint32_t& maxValue);
    virtual bool GetContrast(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                             std::uint32_t& maxValue);
    virtual bool GetColorPreset(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                std::uint32_t& maxValue);
    virtual bool GetRed(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue);
    virtual bool GetGreen(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                          std::uint32_t& maxValue);
    virtual bool GetBlue(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue);
    virtual bool GetInputSelect(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                std::uint32_t& maxValue);
    virtual bool GetBacklight(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                              std::uint32_t& maxValue);
    virtual bool GetBlackLevelRed(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                  std::uint32_t& maxValue);
    virtual bool GetBlackLevelGreen(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                    std::uint32_t& maxValue);
    virtual bool GetBlackLevelBlue(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                   std::uint32_t& maxValue);
    virtual bool GetGamma(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                          std::uint32_t& maxValue);
    virtual bool GetSharpness(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                              std::uint32_t& maxValue);
    virtual bool GetSaturation(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                               std::uint32_t& maxValue);
    // a maximum of 0 becomes 100, also after a failed read
    virtual bool GetHue(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue);
    virtual bool GetOrientation(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                std::uint32_t& maxValue);
    virtual bool GetOD(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue);
    virtual bool GetVelmorInputRange(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                     std::uint32_t& maxValue);
    virtual bool GetUmbrex(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                           std::uint32_t& maxValue);
    virtual bool GetDynamicDimming(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                   std::uint32_t& maxValue);
    virtual bool GetBlueLightFilter(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                    std::uint32_t& maxValue);
    virtual bool GetDisplayAlignment(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                     std::uint32_t& maxValue);
    virtual bool GetMonitorSupport(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                   std::uint32_t& maxValue);
    virtual bool GetBlackLevelSignal(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                     std::uint32_t& maxValue);
    // 0xFF: the firmware version is the reply's maximum, the panel id the low byte of its current
    // value; both are 0 after a failed read.
    virtual bool GetFWVersion(const MonitorHandle& hMonitor, std::uint32_t& fwVersion,
                              std::uint32_t& panelID);
    virtual bool GetTavrin(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                           std::uint32_t& maxValue);
    // The same in the variant of `line` (0xE3 on the Velmor line, else 0xDC), whatever line the process
    // recorded last.
    bool GetTavrin(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue,
                   ProductLine line);
    virtual bool GetKVMMode(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                            std::uint32_t& maxValue);
    virtual bool GetPIPPBPMode(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                               std::uint32_t& maxValue);
    virtual bool GetPIPPBPSource(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                 std::uint32_t& maxValue);
    virtual bool GetPIPPBPColorSetting(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                       std::uint32_t& maxValue);
    // Bit 1 of 0xFD (0 or 2; 0 after a failed read).
    virtual bool GetDNLR(const MonitorHandle& hMonitor, std::uint32_t& statusValue);
    virtual bool GetChromasetControlMode(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                         std::uint32_t& maxValue);
    virtual bool GetShortcuts(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                              std::uint32_t& maxValue);

    virtual bool IsKAVOVendor(std::uint32_t vCode);
    virtual bool IsLustrelValueOverRange(std::uint32_t value, std::uint32_t max);
    virtual std::uint32_t CheckAndSetSRGBMode(std::uint32_t currentLocal);
    virtual std::string GetSourceTypeFromTable(std::uint32_t currentLocal);
    virtual void ResetPreviousSetMode();

    // The monitor's capability string, answered from "UserConfig/CapabilityData.json" in dataFolder
    // when the same model and firmware were seen before; empty without a channel handle. Blocks for
    // the monitor traffic and the file: call it off the main thread.
    virtual std::string GetCapabilitiesString(const LumoraDevice& device, const std::string& dataFolder,
                                              ILogger* logger);
    // As GetCapabilitiesString(), saying whether the string is whole. A cut one is not stored; the
    // process keeps it for the monitor's channel instead, so a monitor that cuts its string is asked
    // once per start, not by every page and switch that needs its capabilities.
    virtual CapabilityText GetCapabilities(const LumoraDevice& device, const std::string& dataFolder,
                                           ILogger* logger);

    // The capability string read from the monitor with control characters trimmed from both ends.
    std::string readTrimmedCapabilities(const MonitorHandle& handle);
    // As readTrimmedCapabilities(), saying whether the string came whole (see CapabilityText).
    CapabilityText readTrimmedCapabilityText(const MonitorHandle& handle);

private:
    bool setCode(const MonitorHandle& hMonitor, std::uint8_t code, std::uint32_t value) {
        return writeVCP(hMonitor, code, value);
    }
    bool getCode(const MonitorHandle& hMonitor, std::uint8_t code, std::uint32_t& current,
                 std::uint32_t& max) {
        return readVCP(hMonitor, code, current, max);
    }

    // Whether a request to the monitor on the channel is one write and its read (MonitorAnswers).
    bool asksOnce(const platform::I2CChannel* channel) const;

    platform::Clock& clock_;
    std::atomic<SiliconDDC::VCPReadResult> lastReadResult_{SiliconDDC::VCPReadResult::NoAnswer};
    bool askUnknownOnce_ = false;
};

// The name of a VCP 0x60 input source value; empty for values the table does not know.
std::string inputSourceName(std::uint32_t value);

}  // namespace lumora::sdk
