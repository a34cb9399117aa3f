/*
 * Reads a monitor's picture settings over DDC/CI, one code after another, into a single
 * vcpParameterValue. The picture mode comes first, then the table of common reads, then at most
 * one code that belongs to the line; the listed codes decide which of them are asked for. Both
 * forms of readInto end in the same retried read, and a false from it makes the reading return
 * early with what it has gathered so far.
 */
#include "model/picture_reading.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>

#include "lumora/contract/logger.h"
#include "lumora/monitor/vcp_retry.h"
#include "model/retry_limit.h"

namespace lumora::presets {

namespace {

using Getter = bool (sdk::VCPAPI::*)(const sdk::MonitorHandle&, std::uint32_t&, std::uint32_t&);

// Pointers to members let one loop serve every row. `code` is what the filter and the warning go
// by, so it has to be the code that `getter` really reads; the compiler cannot check that the two
// belong together.
struct ReadRow {
    vcpStatusValue vcpParameterValue::*field;
    Getter getter;
    std::uint8_t code;
    const char* logText;
};

// After the picture mode, which is read in the variant of the monitor's line.
constexpr std::array<ReadRow, 17> kCommonReads{{
    {&vcpParameterValue::sharpness, &sdk::VCPAPI::GetSharpness, sdk::vcp::kSharpness,
     "[Pellora]get sharpness"},
    {&vcpParameterValue::glidara, &sdk::VCPAPI::GetOD, sdk::vcp::kOD, "[Pellora]get glidaraValue"},
    {&vcpParameterValue::blueLightFilter, &sdk::VCPAPI::GetBlueLightFilter, sdk::vcp::kBlueLightFilter,
     "[Pellora]get blueLightFilterValue"},
    {&vcpParameterValue::brightness, &sdk::VCPAPI::GetBrightness, sdk::vcp::kBrightness,
     "[Pellora]get brightness"},
    {&vcpParameterValue::contrast, &sdk::VCPAPI::GetContrast, sdk::vcp::kContrast, "[Pellora]get contrast"},
    {&vcpParameterValue::saturation, &sdk::VCPAPI::GetSaturation, sdk::vcp::kSaturation,
     "[Pellora]get saturation"},
    {&vcpParameterValue::hue, &sdk::VCPAPI::GetHue, sdk::vcp::kHue, "[Pellora]get hue"},
    {&vcpParameterValue::gainR, &sdk::VCPAPI::GetRed, sdk::vcp::kRed, "[Pellora]get gainR"},
    {&vcpParameterValue::gainG, &sdk::VCPAPI::GetGreen, sdk::vcp::kGreen, "[Pellora]get gainG"},
    {&vcpParameterValue::gainB, &sdk::VCPAPI::GetBlue, sdk::vcp::kBlue, "[Pellora]get gainB"},
    {&vcpParameterValue::offsetR, &sdk::VCPAPI::GetBlackLevelRed, sdk::vcp::kBlackLevelRed,
     "[Pellora]get offsetR"},
    {&vcpParameterValue::offsetG, &sdk::VCPAPI::GetBlackLevelGreen, sdk::vcp::kBlackLevelGreen,
     "[Pellora]get offsetG"},
    {&vcpParameterValue::offsetB, &sdk::VCPAPI::GetBlackLevelBlue, sdk::vcp::kBlackLevelBlue,
     "[Pellora]get offsetB"},
    {&vcpParameterValue::blackLevelSignal, &sdk::VCPAPI::GetBlackLevelSignal, sdk::vcp::kBlackLevelSignal,
     "[Pellora]get blackLevelSignal"},
    {&vcpParameterValue::colorTemp, &sdk::VCPAPI::GetColorPreset, sdk::vcp::kColorPreset,
     "[Pellora]get colorTemp"},
    {&vcpParameterValue::gamma, &sdk::VCPAPI::GetGamma, sdk::vcp::kGamma, "[Pellora]get gamma"},
    {&vcpParameterValue::backlight, &sdk::VCPAPI::GetBacklight, sdk::vcp::kBacklight,
     "[Pellora]get backlight"},
}};

// One read of a reading; false when the monitor left it unanswered, which ends the reading.
bool readInto(sdk::VCPAPI& api, const sdk::MonitorHandle& handle, sdk::ILogger* logger,
              vcpParameterValue& reading, vcpStatusValue& field, std::uint8_t code,
              const std::function<bool(const sdk::MonitorHandle&, std::uint32_t&, std::uint32_t&)>& getter,
              const char* logText) {
    // The getter reports only success or failure, while the caller needs to know why a read
    // failed, so the first callback turns its bool into a read result. The other two callbacks are
    // the only places where `field` is written.
    const auto result = sdk::GetVCPValue(
        handle, kRetryLimit,
        [&api, &getter](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            if (getter(h, current, max)) {
                return sdk::SiliconDDC::VCPReadResult::Read;
            }
            // Asked right after the failed getter and on the same `api`, because it describes that
            // object's last read. Any failure other than Unsupported counts as NoAnswer and so
            // ends the whole reading.
            return api.lastReadResult() == sdk::SiliconDDC::VCPReadResult::Unsupported
                       ? sdk::SiliconDDC::VCPReadResult::Unsupported
                       : sdk::SiliconDDC::VCPReadResult::NoAnswer;
        },
        [&field](double value) {
            field.curValue = value;
            // updateValues goes by this flag: a field that stays unread leaves the page's old
            // value in place, where a plain 0 could pass for a real value.
            field.wasRead = true;
        },
        [&field](double value) { field.maxValue = value; }, logger, logText);
    if (result == sdk::SiliconDDC::VCPReadResult::NoAnswer) {
        reading.unansweredCode = code;
        if (logger) {
            // An eight-bit code needs five characters with the terminator, such as "0x6B", so
            // eight are enough.
            char name[8];
            std::snprintf(name, sizeof name, "0x%02X", static_cast<unsigned>(code));
            logger->logWarning(std::string("[Pellora]The monitor did not answer ") + name +
                               "; the rest of the reading is left out");
        }
        return false;
    }
    // Reached for an unsupported code too: a refusal is still an answer, so the reading goes on
    // with the next code.
    reading.answeredAny = true;
    return true;
}

// Binds a plain VCPAPI getter to `api` and passes it on. The lambda converts to std::function but
// not to a member pointer, so this call picks the form above and does not recurse.
bool readInto(sdk::VCPAPI& api, const sdk::MonitorHandle& handle, sdk::ILogger* logger,
              vcpParameterValue& reading, vcpStatusValue& field, std::uint8_t code, Getter getter,
              const char* logText) {
    return readInto(
        api, handle, logger, reading, field, code,
        [&api, getter](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            return (api.*getter)(h, current, max);
        },
        logText);
}

}  // namespace

// Every line except Velmor shares one code, NONE and LightBar included.
std::uint8_t pictureModeCode(sdk::ProductLine line) {
    return line == sdk::ProductLine::Velmor ? sdk::vcp::kVelmorPictureMode : sdk::vcp::kPictureMode;
}

ListedCodes listedCodesOf(const std::optional<VCPCodeMap>& codes) {
    // No map and an empty map differ: nullopt switches the filter off, so every code is asked for,
    // while an empty set lets none through.
    if (!codes) {
        return std::nullopt;
    }
    std::set<std::uint8_t> listed;
    for (const auto& [code, values] : *codes) {
        // Keys that are not exactly two hexadecimal digits are skipped, so std::stoul cannot throw
        // and the result fits a byte: "6B" gives 107, "6" and "6BX" give nothing. The casts are
        // needed because std::isxdigit is undefined for negative char values.
        if (code.size() == 2 && std::isxdigit(static_cast<unsigned char>(code[0])) &&
            std::isxdigit(static_cast<unsigned char>(code[1]))) {
            listed.insert(static_cast<std::uint8_t>(std::stoul(code, nullptr, 16)));
        }
    }
    return listed;
}

vcpParameterValue readVCPParameterValue(sdk::ILogger* logger, const sdk::MonitorHandle& deviceHandle,
                                        sdk::ProductLine deviceSeries, platform::Clock& clock,
                                        const ListedCodes& listed) {
    sdk::VCPAPI api(clock);
    vcpParameterValue reading;
    if (!deviceHandle) {
        if (logger) {
            logger->logWarning("[Pellora]deviceHandle is nil");
        }
        return reading;
    }
    const auto offered = [&listed](std::uint8_t code) { return asksFor(listed, code); };
    // The line is the page's, not the process's recorded one, which another page may have changed.
    const auto pictureMode = pictureModeCode(deviceSeries);
    // A mode code that is not listed is passed over and the reading continues; only one that was
    // asked for and left unanswered returns here.
    if (offered(pictureMode) &&
        !readInto(
            api, deviceHandle, logger, reading, reading.presetMode, pictureMode,
            [&api, deviceSeries](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
                // This getter also takes the line, so it does not fit the Getter type and needs a
                // lambda of its own.
                return api.GetTavrin(h, current, max, deviceSeries);
            },
            "[Pellora]get presetMode")) {
        return reading;
    }
    // Rows are read in table order, so an unanswered code leaves its own row and those after it
    // unread, and the line's extra code is not asked for.
    for (const auto& row : kCommonReads) {
        if (offered(row.code) && !readInto(api, deviceHandle, logger, reading, reading.*row.field, row.code,
                                           row.getter, row.logText)) {
            return reading;
        }
    }
    switch (deviceSeries) {
        case sdk::ProductLine::MainStream:
        case sdk::ProductLine::Portable: {
            if (!offered(sdk::vcp::kFeatureBits)) {
                break;
            }
            // Read into a local because only one bit of the value belongs in the reading. The
            // result of readInto can be ignored: no read follows, and an unanswered code is
            // already noted in `reading`.
            vcpStatusValue bits;
            readInto(
                api, deviceHandle, logger, reading, bits, sdk::vcp::kFeatureBits,
                [&api](const sdk::MonitorHandle& h, std::uint32_t& status, std::uint32_t&) {
                    return api.GetDNLR(h, status);
                },
                "[Pellora]get dnlr");
            if (bits.wasRead) {
                // The value is held as a double and must become an integer before it can be
                // masked. Bit 1 is the switch: 3 (binary 11) gives on, 5 (binary 101) gives off.
                reading.dnlr = (static_cast<std::uint64_t>(bits.curValue) & 0x02) != 0;
                reading.dnlrWasRead = true;
            }
            break;
        }
        case sdk::ProductLine::Gaming:
            if (offered(sdk::vcp::kUmbrex)) {
                readInto(api, deviceHandle, logger, reading, reading.umbrex, sdk::vcp::kUmbrex,
                         &sdk::VCPAPI::GetUmbrex, "[Pellora]get umbrex");
            }
            break;
        case sdk::ProductLine::Velmor:
            if (offered(sdk::vcp::kInputRange)) {
                readInto(api, deviceHandle, logger, reading, reading.inputRange, sdk::vcp::kInputRange,
                         &sdk::VCPAPI::GetVelmorInputRange, "[Pellora]get inputRange");
            }
            break;
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::LightBar:
            break;
    }
    return reading;
}

}  // namespace lumora::presets
