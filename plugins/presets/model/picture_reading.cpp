#include "model/picture_reading.h"

#include <array>
#include <cctype>
#include <string>

#include "lumora/contract/logger.h"
#include "lumora/monitor/vcp_retry.h"
#include "model/retry_limit.h"

namespace lumora::presets {

namespace {

using Getter = bool (sdk::VCPAPI::*)(const sdk::MonitorHandle&, std::uint32_t&, std::uint32_t&);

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

void readInto(const sdk::MonitorHandle& handle, sdk::ILogger* logger, vcpStatusValue& field,
              const sdk::VCPGetFunction& getter, const char* logText) {
    sdk::GetVCPValue(
        handle, kRetryLimit, getter,
        [&field](double value) {
            field.curValue = value;
            field.wasRead = true;
        },
        [&field](double value) { field.maxValue = value; }, logger, logText);
}

void readInto(sdk::VCPAPI& api, const sdk::MonitorHandle& handle, sdk::ILogger* logger, vcpStatusValue& field,
              Getter getter, const char* logText) {
    readInto(
        handle, logger, field,
        [&api, getter](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            return (api.*getter)(h, current, max);
        },
        logText);
}

}  // namespace

std::uint8_t pictureModeCode(sdk::ProductLine line) {
    return line == sdk::ProductLine::Velmor ? sdk::vcp::kVelmorPictureMode : sdk::vcp::kPictureMode;
}

ListedCodes listedCodesOf(const std::optional<VCPCodeMap>& codes) {
    if (!codes) {
        return std::nullopt;
    }
    std::set<std::uint8_t> listed;
    for (const auto& [code, values] : *codes) {
        if (code.size() == 2 && std::isxdigit(static_cast<unsigned char>(code[0])) &&
            std::isxdigit(static_cast<unsigned char>(code[1]))) {
            listed.insert(static_cast<std::uint8_t>(std::stoul(code, nullptr, 16)));
        }
    }
    return listed;
}

vcpParameterValue readVCPParameterValue(sdk::ILogger* logger, const sdk::MonitorHandle& deviceHandle,
                                        sdk::ProductLine deviceSeries, platform::Clock& clock,
                                        ReadUntil until, const ListedCodes& listed) {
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
    if (asksFor(listed, pictureMode)) {
        readInto(
            deviceHandle, logger, reading.presetMode,
            [&api, deviceSeries](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
                return api.GetTavrin(h, current, max, deviceSeries);
            },
            "[Pellora]get presetMode");
        if (until == ReadUntil::monitorIsSilent && !reading.presetMode.wasRead) {
            return reading;
        }
    }
    for (const auto& row : kCommonReads) {
        if (offered(row.code)) {
            readInto(api, deviceHandle, logger, reading.*row.field, row.getter, row.logText);
        }
    }
    switch (deviceSeries) {
        case sdk::ProductLine::MainStream:
        case sdk::ProductLine::Portable:
            if (!offered(sdk::vcp::kFeatureBits)) {
                break;
            }
            sdk::GetVCPStatusValue(
                deviceHandle, kRetryLimit,
                [&api](const sdk::MonitorHandle& h, std::uint32_t& status) { return api.GetDNLR(h, status); },
                [&reading](double status) {
                    reading.dnlr = (static_cast<std::uint64_t>(status) & 0x02) != 0;
                    reading.dnlrWasRead = true;
                },
                logger, "[Pellora]get dnlr");
            break;
        case sdk::ProductLine::Gaming:
            if (offered(sdk::vcp::kUmbrex)) {
                readInto(api, deviceHandle, logger, reading.umbrex, &sdk::VCPAPI::GetUmbrex,
                         "[Pellora]get umbrex");
            }
            break;
        case sdk::ProductLine::Velmor:
            if (offered(sdk::vcp::kInputRange)) {
                readInto(api, deviceHandle, logger, reading.inputRange, &sdk::VCPAPI::GetVelmorInputRange,
                         "[Pellora]get inputRange");
            }
            break;
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::LightBar:
            break;
    }
    return reading;
}

}  // namespace lumora::presets
