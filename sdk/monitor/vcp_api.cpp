/*
 * Carries DDC/CI requests for monitor settings between callers and a monitor's I2C channel. Raw
 * codes go through writeVCP and readVCPResult, which check ranges, choose between a single try and
 * the retrying form, and record in MonitorAnswers whether the monitor answered; that record steers
 * how the next request is made. The named setters and getters mostly pair one code with setCode or
 * getCode, while a few convert values or pick the code by product line. Capability strings take a
 * path of their own: read from the monitor, trimmed, checked for completeness, and then kept
 * either through CapabilityCache or, when cut short, in a list that lasts as long as the process.
 */
#include "lumora/monitor/vcp_api.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "lumora/contract/file_logger.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/product_settings.h"
#include "lumora/monitor/capability_cache.h"
#include "lumora/monitor/monitor_answers.h"
#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/system_log.h"

namespace lumora::sdk {

// One value for the whole process, not one per monitor. The SetTavrin and GetTavrin overloads
// without a line argument and IsLustrelValueOverRange load it at each call, so a change takes
// effect from the next call on.
std::atomic<ProductLine> DeviceStatus::Series{ProductLine::NONE};
std::atomic<LustrelGroup> VCPAPI::PreviousSetMode{LustrelGroup::None};

// Turns an untrusted number into a ProductLine, with nullopt for a number outside the range: -1
// and 4 are accepted, -2 and 5 are not. The cast itself checks nothing, so the bounds have to be
// kept in step with the enum.
std::optional<ProductLine> productLineFromRaw(int raw) {
    if (raw < -1 || raw > 4) {
        return std::nullopt;
    }
    return static_cast<ProductLine>(raw);
}

// Accepts 0 to 32 and the lone value 99; 33 to 98, negative numbers and 100 upwards give nullopt.
// A group added to the enum outside these values is refused here until the condition is widened.
std::optional<LustrelGroup> lustrelGroupFromRaw(int raw) {
    if ((raw >= 0 && raw <= 32) || raw == 99) {
        return static_cast<LustrelGroup>(raw);
    }
    return std::nullopt;
}

// The argument is unsigned, so the upper bound is the only one needed: 11 is the last number
// accepted and 12 gives nullopt.
std::optional<VCPAPI::OSDOperate> VCPAPI::osdOperateFromRaw(std::uint32_t raw) {
    if (raw >= 12) {
        return std::nullopt;
    }
    return static_cast<OSDOperate>(raw);
}

// Gives the register value for a picture mode. A value already in one of three register ranges is
// passed through, so 0x0F01 stays 0x0F01; a plain mode number moves to the high byte, so 5 becomes
// 0x0500. A value such as 0x0F03, just past a range, is treated as a mode number, shifts to
// 0x0F0300 and is refused.
std::optional<std::uint32_t> velmorPictureModeValue(std::uint32_t value) {
    const bool asIs = (value >= 0x0F00 && value <= 0x0F02) || (value >= 0x1000 && value <= 0x1002) ||
                      (value >= 0x1400 && value <= 0x1402);
    // Tested before the shift, since shifting a value that is already in register form would push
    // it past 16 bits and have it refused.
    if (asIs) {
        return value;
    }
    const std::uint64_t shifted = static_cast<std::uint64_t>(value & 0xFFFFFF) << 8;
    if (shifted > 0xFFFF) {
        return std::nullopt;  // a mode number above 255 would lose its high bits on the wire
    }
    return static_cast<std::uint32_t>(shifted);
}

std::string inputSourceName(std::uint32_t value) {
    // The position in the table is the input source value itself: 17 (0x11) gives "HDMI 1". The
    // empty entries at 0 and 25 hold the places of values without a name; taking one out would
    // shift each name after it.
    static constexpr std::array<const char*, 30> kNames = {
        "",
        "Analog video (R/G/B) 1",
        "Analog video (R/G/B) 2",
        "Digital video (TMDS) 1 DVI 1",
        "Digital video (TMDS) 2 DVI 2",
        "Composite video 1",
        "Composite video 2",
        "S-video 1",
        "S-video 2",
        "Tuner 1",
        "Tuner 2",
        "Tuner 3",
        "Component video 1",
        "Component video 2",
        "Component video 3",
        "DisplayPort 1",
        "DisplayPort 2",
        "HDMI 1",
        "HDMI 2",
        "HDMI 3",
        "HDMI 4",
        "Thunderbolt 1",
        "Thunderbolt 2",
        "Thunderbolt 3",
        "Thunderbolt 4",
        "",
        "USB Type-C 1",
        "USB Type-C 2",
        "USB Type-C 3",
        "USB Type-C 4",
    };
    // A value of 30 or more gives the same empty string as the unnamed entries, so a caller cannot
    // tell the two apart.
    return value < kNames.size() ? kNames[value] : "";
}

// Decides whether a request is made once or with retries. A monitor known to be silent gets one
// try; one nothing is known of gets one try only when askUnknownOnce_ is set; any other gets the
// retries, as it may merely have dropped a request.
bool VCPAPI::asksOnce(const platform::I2CChannel* channel) const {
    const auto known = MonitorAnswers::known(channel);
    return known == MonitorAnswers::Known::silent ||
           (known == MonitorAnswers::Known::unknown && askUnknownOnce_);
}

namespace {

// What a request told of the monitor. One code left unanswered does not make the monitor silent: it
// may ignore that code alone. An exchange whose every write was refused through all its retries does:
// nothing on the bus took the request, and until the monitor answers again (a request asked once, the
// check at a monitor event) each request ends at its first refused write, as for one silent from the
// start.
void noteOutcome(const std::shared_ptr<platform::I2CChannel>& channel, bool answered,
                 const SiliconDDC::Refusal& refusal = {}) {
    if (answered) {
        MonitorAnswers::noteAnswered(channel);
        return;
    }
    MonitorAnswers::noteUnanswered(channel);
    // The single-try calls are given no refusal to fill in, so for them it is still as
    // constructed; only the retrying calls can report a full refusal here.
    if (refusal.everyWrite) MonitorAnswers::noteSilent(channel);
}

}  // namespace

// Sends one value to one code and returns whether the write succeeded. A null handle, a code wider
// than a byte or a value wider than 16 bits returns false before anything is sent or recorded;
// without that check the casts below would cut 0x110 down to 0x10 and write to another code.
bool VCPAPI::writeVCP(const MonitorHandle& hMonitor, std::uint32_t code, std::uint32_t value) {
    if (!hMonitor || code > 0xFF || value > 0xFFFF) {
        return false;
    }
    std::this_thread::yield();
    // A reading kept from the start's check would be out of date after this write, and the next
    // readVCPResult would return it instead of asking the monitor. It is dropped even if the write
    // then fails, which costs no more than one extra read.
    hMonitor->dropHandedOver(static_cast<std::uint8_t>(code));
    // Held in a local for the whole call, so the exchange and the note of its outcome concern the
    // same channel.
    const auto channel = hMonitor->channel();
    const auto byte = static_cast<std::uint8_t>(code);
    const auto word = static_cast<std::uint16_t>(value);
    const bool once = asksOnce(channel.get());
    SiliconDDC::Refusal refusal;
    // Both forms send the same byte and word. Only the retrying one reports how the writes were
    // refused, which is what lets noteOutcome mark a monitor silent.
    const bool written = once ? SiliconDDC::probeWriteVCP(channel.get(), byte, word, clock_)
                              : SiliconDDC::writeVCP(channel.get(), byte, word, clock_, &refusal);
    noteOutcome(channel, written, refusal);
    return written;
}

// Folds three results into two: false stands both for a monitor that did not answer and for one
// that answered that it lacks the code. lastReadResult_ still tells them apart afterwards.
bool VCPAPI::readVCP(const MonitorHandle& hMonitor, std::uint32_t code, std::uint32_t& current,
                     std::uint32_t& max) {
    return readVCPResult(hMonitor, code, current, max) == SiliconDDC::VCPReadResult::Read;
}

// Reads one code and says whether it was read, is unsupported or got no answer. The outputs are
// assigned only when a value was read; otherwise the caller's variables keep what they held, which
// readVCPBits relies on.
SiliconDDC::VCPReadResult VCPAPI::readVCPResult(const MonitorHandle& hMonitor, std::uint32_t code,
                                                std::uint32_t& current, std::uint32_t& max) {
    // Set before the checks, so that a call refused for its arguments does not leave the result of
    // an earlier read behind.
    lastReadResult_ = SiliconDDC::VCPReadResult::NoAnswer;
    // The two outputs are checked on the way in as well: a caller must start them at 0xFFFF or
    // less, usually zero, as an uninitialised variable can make the read fail before the monitor
    // is asked.
    if (!hMonitor || code > 0xFF || current > 0xFFFF || max > 0xFFFF) {
        return SiliconDDC::VCPReadResult::NoAnswer;
    }
    // What the start's check has just read is not asked again.
    if (const auto reading = hMonitor->takeHandedOver(static_cast<std::uint8_t>(code))) {
        // No exchange takes place on this path, so nothing is recorded in MonitorAnswers either.
        current = reading->current;
        max = reading->maximum;
        lastReadResult_ = SiliconDDC::VCPReadResult::Read;
        return SiliconDDC::VCPReadResult::Read;
    }
    std::this_thread::yield();
    const auto channel = hMonitor->channel();
    // The exchange fills 16-bit locals, and they are copied out only after a successful read, so a
    // failed exchange cannot leave half a result with the caller.
    std::uint16_t readCurrent = 0;
    std::uint16_t readMax = 0;
    const auto byte = static_cast<std::uint8_t>(code);
    // Fixed before the exchange, because noteOutcome may change what is known of the channel; the
    // silence check further down needs to know how this very request was made.
    const bool once = asksOnce(channel.get());
    SiliconDDC::Refusal refusal;
    const auto result = once ? SiliconDDC::probeVCPFeature(channel.get(), byte, readCurrent, readMax, clock_)
                             : SiliconDDC::readVCPFeature(channel.get(), byte, readCurrent, readMax, clock_,
                                                          &refusal);
    // Unsupported counts as an answer: the monitor replied, if only to turn the code down, and
    // must not be taken for silent.
    noteOutcome(channel, result != SiliconDDC::VCPReadResult::NoAnswer, refusal);
    // A brightness read asked once and left unanswered is the start's check itself: the monitor is
    // silent, and a detect after it need not ask again.
    if (once && byte == vcp::kBrightness && result == SiliconDDC::VCPReadResult::NoAnswer) {
        MonitorAnswers::noteSilent(channel);
    }
    if (result == SiliconDDC::VCPReadResult::Unsupported) {
        // The range check above keeps the code to two hex digits, so a name such as "0x12" with
        // its terminator takes five of the eight bytes.
        char name[8];
        std::snprintf(name, sizeof name, "0x%02X", static_cast<unsigned>(code));
        sdkSystemLog().write(platform::SystemLogType::Info, "VCPAPI",
                             std::string("[VCPAPI] VCP ") + name + " is not supported by this monitor");
    }
    if (result == SiliconDDC::VCPReadResult::Read) {
        current = readCurrent;
        max = readMax;
    }
    lastReadResult_ = result;
    return result;
}

bool VCPAPI::readVCPBits(const MonitorHandle& hMonitor, std::uint32_t code, std::uint32_t mask,
                         std::uint32_t& status) {
    status = 0;
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    const bool ok = readVCP(hMonitor, code, current, max);
    // After a failed read current is still the zero it started with, so status comes out as 0;
    // only the return value tells that from bits that are really clear. The bits keep their place
    // and are not shifted down.
    status = current & mask;
    return ok;
}

bool VCPAPI::SetVCPFeatureInternal(const MonitorHandle& hMonitor, std::uint32_t dwVCPCode,
                                   std::uint32_t dwNewValue) {
    return writeVCP(hMonitor, dwVCPCode, dwNewValue);
}

bool VCPAPI::GetVCPFeatureInternal(const MonitorHandle& hMonitor, std::uint32_t dwVCPCode,
                                   std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return readVCP(hMonitor, dwVCPCode, currentValue, maxValue);
}

void VCPAPI::TestAdd(int, std::uint32_t) {}

// For callers that bring their own code. The limits of writeVCP apply: one byte for the code, two
// for the value.
bool VCPAPI::SetVCP(const MonitorHandle& hMonitor, std::uint32_t dwVCPCode, std::uint32_t dwNewValue) {
    return writeVCP(hMonitor, dwVCPCode, dwNewValue);
}

bool VCPAPI::GetVCP(const MonitorHandle& hMonitor, std::uint32_t dwVCPCode, std::uint32_t& currentValue,
                    std::uint32_t& maxValue) {
    return readVCP(hMonitor, dwVCPCode, currentValue, maxValue);
}

// From here to SetShortcuts each setter names one code and passes the value on unchanged. None of
// them checks whether the value makes sense for that code, so a new one needs only its constant.
bool VCPAPI::SetBrightness(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kBrightness, dwNewValue);
}
bool VCPAPI::SetContrast(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kContrast, dwNewValue);
}
bool VCPAPI::SetColorPreset(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kColorPreset, dwNewValue);
}
bool VCPAPI::SetRed(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kRed, dwNewValue);
}
bool VCPAPI::SetGreen(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kGreen, dwNewValue);
}
bool VCPAPI::SetBlue(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kBlue, dwNewValue);
}
bool VCPAPI::SetBacklight(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kBacklight, dwNewValue);
}
bool VCPAPI::SetBlackLevelRed(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kBlackLevelRed, dwNewValue);
}
bool VCPAPI::SetBlackLevelGreen(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kBlackLevelGreen, dwNewValue);
}
bool VCPAPI::SetBlackLevelBlue(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kBlackLevelBlue, dwNewValue);
}
bool VCPAPI::SetSharpness(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kSharpness, dwNewValue);
}
bool VCPAPI::SetGamma(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kGamma, dwNewValue);
}
bool VCPAPI::SetSaturation(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kSaturation, dwNewValue);
}
bool VCPAPI::SetHue(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kHue, dwNewValue);
}
bool VCPAPI::SetOrientation(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kOrientation, dwNewValue);
}
bool VCPAPI::SetOD(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kOD, dwNewValue);
}
bool VCPAPI::SetVelmorInputRange(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kInputRange, dwNewValue);
}
// SetDynamicDimming ends up here too, so the two names change the same setting and the later call
// wins.
bool VCPAPI::SetUmbrex(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kUmbrex, dwNewValue);
}
bool VCPAPI::SetBlueLightFilter(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kBlueLightFilter, dwNewValue);
}
bool VCPAPI::SetDisplayAlignment(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kDisplayAlignment, dwNewValue);
}
bool VCPAPI::SetReset(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kReset, dwNewValue);
}
bool VCPAPI::SetBlackLevelSignal(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kBlackLevelSignal, dwNewValue);
}
bool VCPAPI::SetKVMMode(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kKVMMode, dwNewValue);
}
bool VCPAPI::SetPIPPBPMode(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kPIPPBPMode, dwNewValue);
}
bool VCPAPI::SetPIPPBPSource(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kPIPPBPSource, dwNewValue);
}
bool VCPAPI::SetPIPPBPColorSetting(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kPIPPBPColorSetting, dwNewValue);
}
bool VCPAPI::SetChromasetControlMode(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kChromasetControlMode, dwNewValue);
}
bool VCPAPI::SetShortcuts(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return setCode(hMonitor, vcp::kShortcuts, dwNewValue);
}

// Takes the line from the process-wide Series. With monitors of different lines connected, the
// overload with a line argument is the one that can address each correctly.
bool VCPAPI::SetTavrin(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return SetTavrin(hMonitor, dwNewValue, DeviceStatus::Series.load());
}

// The Velmor line has a picture mode code of its own and expects the mode in the high byte, so
// mode 3 goes out as 0x0300; for other lines the number is sent as it is to kPictureMode.
bool VCPAPI::SetTavrin(const MonitorHandle& hMonitor, std::uint32_t dwNewValue, ProductLine line) {
    if (line != ProductLine::Velmor) {
        return setCode(hMonitor, vcp::kPictureMode, dwNewValue);
    }
    const auto value = velmorPictureModeValue(dwNewValue);
    // A value that cannot be converted returns false here, and the short circuit keeps anything
    // from being sent.
    return value && setCode(hMonitor, vcp::kVelmorPictureMode, *value);
}

// Changes bit 1 of a register shared with other features, by reading it, changing the one bit and
// writing the whole back. With 0x05 in the register, 1 writes 0x07 and a later 0 writes 0x05
// again.
bool VCPAPI::SetDNLR(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    // Without the register's other bits a write would clear them: nothing is written after a failed read.
    if (!readVCP(hMonitor, vcp::kFeatureBits, current, max)) {
        return false;
    }
    // A value other than 0 or 1 changes no bit, and the register is written back as it was read.
    if (dwNewValue == 1) {
        current |= 2u;
    } else if (dwNewValue == 0) {
        current &= ~2u;
    }
    return setCode(hMonitor, vcp::kFeatureBits, current);
}

bool VCPAPI::SetDynamicDimming(const MonitorHandle& hMonitor, std::uint32_t dwNewValue) {
    return SetUmbrex(hMonitor, dwNewValue);
}

// The enum value is sent without a range check; a raw number should first pass through
// osdOperateFromRaw, which lets through 0 to 11 only.
bool VCPAPI::SetOSDInstruction(const MonitorHandle& hMonitor, OSDOperate behavior) {
    return setCode(hMonitor, vcp::kOSDInstruction, static_cast<std::uint32_t>(behavior));
}

// The getters down to GetShortcuts mirror the setters: each names one code and hands the caller's
// two variables to getCode. Start both at zero, as readVCPResult refuses large starting values.
bool VCPAPI::GetBrightness(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                           std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kBrightness, currentValue, maxValue);
}
bool VCPAPI::GetContrast(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                         std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kContrast, currentValue, maxValue);
}
bool VCPAPI::GetColorPreset(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                            std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kColorPreset, currentValue, maxValue);
}
bool VCPAPI::GetRed(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kRed, currentValue, maxValue);
}
bool VCPAPI::GetGreen(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kGreen, currentValue, maxValue);
}
bool VCPAPI::GetBlue(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kBlue, currentValue, maxValue);
}
bool VCPAPI::GetInputSelect(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                            std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kInputSelect, currentValue, maxValue);
}
bool VCPAPI::GetBacklight(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                          std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kBacklight, currentValue, maxValue);
}
bool VCPAPI::GetBlackLevelRed(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                              std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kBlackLevelRed, currentValue, maxValue);
}
bool VCPAPI::GetBlackLevelGreen(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kBlackLevelGreen, currentValue, maxValue);
}
bool VCPAPI::GetBlackLevelBlue(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                               std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kBlackLevelBlue, currentValue, maxValue);
}
bool VCPAPI::GetGamma(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kGamma, currentValue, maxValue);
}
bool VCPAPI::GetSharpness(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                          std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kSharpness, currentValue, maxValue);
}
bool VCPAPI::GetSaturation(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                           std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kSaturation, currentValue, maxValue);
}
bool VCPAPI::GetOrientation(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                            std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kOrientation, currentValue, maxValue);
}
bool VCPAPI::GetOD(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kOD, currentValue, maxValue);
}
bool VCPAPI::GetVelmorInputRange(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                 std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kInputRange, currentValue, maxValue);
}
bool VCPAPI::GetUmbrex(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kUmbrex, currentValue, maxValue);
}
bool VCPAPI::GetBlueLightFilter(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kBlueLightFilter, currentValue, maxValue);
}
bool VCPAPI::GetDisplayAlignment(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                 std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kDisplayAlignment, currentValue, maxValue);
}
bool VCPAPI::GetMonitorSupport(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                               std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kMonitorSupport, currentValue, maxValue);
}
bool VCPAPI::GetBlackLevelSignal(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                 std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kBlackLevelSignal, currentValue, maxValue);
}
bool VCPAPI::GetKVMMode(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kKVMMode, currentValue, maxValue);
}
bool VCPAPI::GetPIPPBPMode(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                           std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kPIPPBPMode, currentValue, maxValue);
}
bool VCPAPI::GetPIPPBPSource(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                             std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kPIPPBPSource, currentValue, maxValue);
}
bool VCPAPI::GetPIPPBPColorSetting(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                   std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kPIPPBPColorSetting, currentValue, maxValue);
}
bool VCPAPI::GetChromasetControlMode(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                                     std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kChromasetControlMode, currentValue, maxValue);
}
bool VCPAPI::GetShortcuts(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                          std::uint32_t& maxValue) {
    return getCode(hMonitor, vcp::kShortcuts, currentValue, maxValue);
}

// Replaces a maximum of zero with 100, so a caller that scales by it does not divide by zero. This
// happens after a failed read too, if maxValue is still zero then, so the maximum is no sign of
// success; the return value is.
bool VCPAPI::GetHue(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    const bool ok = getCode(hMonitor, vcp::kHue, currentValue, maxValue);
    if (maxValue == 0) {
        maxValue = 100;
    }
    return ok;
}

bool VCPAPI::GetDynamicDimming(const MonitorHandle& hMonitor, std::uint32_t& currentValue,
                               std::uint32_t& maxValue) {
    return GetUmbrex(hMonitor, currentValue, maxValue);
}

// The firmware register uses the two fields of a reply in its own way: the maximum carries the
// version and the low byte of the current value the panel ID. A reply with current 0x1234 and
// maximum 0x0105 gives version 261 and panel 0x34. Both outputs are zero after a failed read.
bool VCPAPI::GetFWVersion(const MonitorHandle& hMonitor, std::uint32_t& fwVersion, std::uint32_t& panelID) {
    std::uint32_t current = 0;
    std::uint32_t max = 0;
    const bool ok = readVCP(hMonitor, vcp::kFirmware, current, max);
    fwVersion = ok ? max : 0;
    panelID = ok ? (current & 0xFF) : 0;
    return ok;
}

bool VCPAPI::GetTavrin(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue) {
    return GetTavrin(hMonitor, currentValue, maxValue, DeviceStatus::Series.load());
}

// Picks the code by the same rule as SetTavrin, but nothing here moves a Velmor mode back out of
// the high byte: a mode set as 3 is written as 0x0300, and a caller comparing the two has to allow
// for that.
bool VCPAPI::GetTavrin(const MonitorHandle& hMonitor, std::uint32_t& currentValue, std::uint32_t& maxValue,
                       ProductLine line) {
    const auto code = line == ProductLine::Velmor ? vcp::kVelmorPictureMode : vcp::kPictureMode;
    return getCode(hMonitor, code, currentValue, maxValue);
}

// Reads the bit that SetDNLR sets. The mask leaves it in place, so statusValue is 0 or 2 and never
// 1; test it for nonzero.
bool VCPAPI::GetDNLR(const MonitorHandle& hMonitor, std::uint32_t& statusValue) {
    return readVCPBits(hMonitor, vcp::kFeatureBits, 2, statusValue);
}

// The answer comes from the product settings, so which codes count is decided there and not in
// this class.
bool VCPAPI::IsKAVOVendor(std::uint32_t vCode) { return productSettings().isMonitorSeriesCode(vCode); }

// Returns true when a value lies outside the range of the current product line: 10 is in range for
// Gaming but over it for MainStream and Portable, and for Velmor only 0 is out. The maximum
// matters only in the first check.
bool VCPAPI::IsLustrelValueOverRange(std::uint32_t value, std::uint32_t max) {
    // Zero for both is what a caller's zeroed variables still hold after a failed readVCP, so it
    // is not reported as out of range. It has to come before the switch, where a value of 0 would
    // count as over range for four of the lines.
    if (value == 0 && max == 0) {
        return false;
    }
    switch (DeviceStatus::Series.load()) {
        case ProductLine::Gaming:
            return !(value >= 1 && value <= 10);
        case ProductLine::MainStream:
        case ProductLine::Portable:
            return !(value >= 1 && value <= 9);
        case ProductLine::Velmor:
            return value == 0;
        case ProductLine::NONE:
        case ProductLine::LightBar:
            return false;
    }
    // Needed for a Series value that matches no case. With no default label, a compiler can warn
    // when a new product line is left out of the switch.
    return false;
}

std::uint32_t VCPAPI::CheckAndSetSRGBMode(std::uint32_t currentLocal) { return currentLocal; }

std::string VCPAPI::GetSourceTypeFromTable(std::uint32_t currentLocal) {
    return inputSourceName(currentLocal);
}

void VCPAPI::ResetPreviousSetMode() { PreviousSetMode.store(LustrelGroup::None); }

// Drops the whole flag, so a caller cannot see from the result that the string was cut short;
// readTrimmedCapabilityText keeps it.
std::string VCPAPI::readTrimmedCapabilities(const MonitorHandle& handle) {
    return readTrimmedCapabilityText(handle).text;
}

CapabilityText VCPAPI::readTrimmedCapabilityText(const MonitorHandle& handle) {
    const auto channel = handle ? handle->channel() : nullptr;
    // Chunk by chunk with the retries, as a monitor that answers may drop a chunk now and then; once
    // known silent, one request each.
    const bool silent = MonitorAnswers::known(channel.get()) == MonitorAnswers::Known::silent;
    const auto read = SiliconDDC::readCapabilityString(channel.get(), clock_, silent);
    // Three outcomes: a refused read is noted as unanswered, any text or a terminator as answered,
    // and a read that gave neither leaves the record as it was. Refusal is tested first, so it
    // decides even if some text had arrived.
    if (read.refused) {
        // The true stands for every write refused, which makes noteOutcome mark the monitor silent
        // and not just this request unanswered.
        noteOutcome(channel, false, {true});
    } else if (read.terminated || !read.text.empty()) {
        MonitorAnswers::noteAnswered(channel);
    }
    CapabilityText text{trimControlCharacters(read.text), false};
    // Both signs are needed: a terminator shows that the end arrived, and balanced parentheses
    // that nothing is missing in between. "(prot(monitor)" ends one parenthesis short, so it is
    // not whole even when terminated.
    text.whole = read.terminated && parenthesesBalanced(text.text);
    return text;
}

std::string VCPAPI::GetCapabilitiesString(const LumoraDevice& device, const std::string& dataFolder,
                                          ILogger* logger) {
    return GetCapabilities(device, dataFolder, logger).text;
}

namespace {

// The cut capability strings this process read, by the channel of the monitor that sent them.
struct CutCapabilities {
    // Weak, so that remembering a cut string does not keep the channel of an unplugged monitor
    // alive; once the channel is gone the entry is expired and can be removed.
    std::weak_ptr<platform::I2CChannel> channel;
    // Compared together with the channel, so a string kept for one model is not returned for
    // another name on the same channel.
    std::string modelName;
    CapabilityText text;
};

// Never destroyed, as the list: a monitor queue's exchange in progress at exit reads it while the
// process's static objects go.
std::mutex& cutCapabilitiesMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<CutCapabilities>& cutCapabilities() {
    // The reference is handed out without a lock: the caller must hold cutCapabilitiesMutex for as
    // long as it uses the list, as knownCut and rememberCut do.
    static auto* known = new std::vector<CutCapabilities>;
    return *known;
}

std::optional<CapabilityText> knownCut(const std::shared_ptr<platform::I2CChannel>& channel,
                                       const std::string& modelName) {
    std::lock_guard lock(cutCapabilitiesMutex());
    auto& known = cutCapabilities();
    // Entries are cleared out at each lookup, so channels that are gone do not pile up. It also
    // keeps a dead entry, whose lock() gives null, from matching a null channel.
    std::erase_if(known, [](const CutCapabilities& cut) { return cut.channel.expired(); });
    for (const auto& cut : known) {
        // Returns a copy, so the caller can use the text after the lock is released and the list
        // has changed.
        if (cut.channel.lock() == channel && cut.modelName == modelName) return cut.text;
    }
    return std::nullopt;
}

void rememberCut(const std::shared_ptr<platform::I2CChannel>& channel, const std::string& modelName,
                 const CapabilityText& text) {
    std::lock_guard lock(cutCapabilitiesMutex());
    // Adds without looking for an earlier entry, as GetCapabilities has already searched; should
    // two calls add the same monitor, knownCut returns the first.
    cutCapabilities().push_back({channel, modelName, text});
}

}  // namespace

// Finds the capability string in order of cost: a cut string remembered from this run, then
// CapabilityCache if a data folder is given, or else the monitor itself. A cut string is returned
// with whole set to false, and a null handle gives an empty result with a warning if there is a
// logger.
CapabilityText VCPAPI::GetCapabilities(const LumoraDevice& device, const std::string& dataFolder,
                                       ILogger* logger) {
    const MonitorHandle& handle = device.handle();
    if (!handle) {
        if (logger) {
            logger->logWarning("[VCPAPI] GetCapabilitiesString deviceHandle is nil");
        }
        return {};
    }
    const auto channel = handle->channel();
    // Without a channel there is no key to remember a cut string by, so the lookup is skipped here
    // and the storing at the end.
    if (channel) {
        if (auto cut = knownCut(channel, device.deviceName())) {
            if (logger) {
                logger->logInformation("[VCPAPI] Capability string of " + device.deviceName() +
                                       " was cut short when read in this run; not asked again");
            }
            return *cut;
        }
    }
    CapabilityText result{{}, true};
    // Set by readText through its reference capture. It stays false when the cache returns a text
    // without calling readText, and that is how a stored string is told from one just read and
    // found cut.
    bool cut = false;
    const auto readText = [&] {
        auto read = readTrimmedCapabilityText(handle);
        // An empty string is a monitor that did not answer, asked again next time; a cut one is kept.
        cut = !read.whole && !read.text.empty();
        return read;
    };
    if (dataFolder.empty()) {
        result = readText();
    } else {
        result.text = CapabilityCache::capabilities(
            dataFolder, device.deviceName(), device.serialNumber(),
            [&] {
                // Gives the cache the firmware version as decimal text, such as "261" for 0x0105.
                // A failed read and a version of zero both give "0".
                std::uint32_t version = 0;
                std::uint32_t panel = 0;
                return GetFWVersion(handle, version, panel) && version != 0 ? std::to_string(version)
                                                                            : std::string("0");
            },
            readText, logger, clock_);
        // The cache returns only text, so the flag is worked out again: a non-empty string counts
        // as whole unless this call read it and found it cut, and an empty one never does.
        result.whole = !cut && !result.text.empty();
    }
    // Done after whole is settled, so later calls get the same text and flag. The entry is valid
    // only for this channel object: after a reconnect that makes a new one, the monitor is asked
    // again.
    if (cut && channel) {
        rememberCut(channel, device.deviceName(), result);
    }
    return result;
}

}  // namespace lumora::sdk
