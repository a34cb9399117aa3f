#include "model/picture_reading.h"

#include <array>

#include "lumora/contract/logger.h"
#include "lumora/monitor/vcp_retry.h"
#include "model/retry_limit.h"

namespace lumora::presets {

namespace {

using Getter = bool (sdk::VCPAPI::*)(const sdk::MonitorHandle&, std::uint32_t&, std::uint32_t&);

struct ReadRow {
    vcpStatusValue vcpParameterValue::*field;
    Getter getter;
    const char* logText;
};

// After the picture mode, which is read in the variant of the monitor's line.
constexpr std::array<ReadRow, 17> kCommonReads{{
    {&vcpParameterValue::sharpness, &sdk::VCPAPI::GetSharpness, "[Pellora]get sharpness"},
    {&vcpParameterValue::glidara, &sdk::VCPAPI::GetOD, "[Pellora]get glidaraValue"},
    {&vcpParameterValue::blueLightFilter, &sdk::VCPAPI::GetBlueLightFilter,
     "[Pellora]get blueLightFilterValue"},
    {&vcpParameterValue::brightness, &sdk::VCPAPI::GetBrightness, "[Pellora]get brightness"},
    {&vcpParameterValue::contrast, &sdk::VCPAPI::GetContrast, "[Pellora]get contrast"},
    {&vcpParameterValue::saturation, &sdk::VCPAPI::GetSaturation, "[Pellora]get saturation"},
    {&vcpParameterValue::hue, &sdk::VCPAPI::GetHue, "[Pellora]get hue"},
    {&vcpParameterValue::gainR, &sdk::VCPAPI::GetRed, "[Pellora]get gainR"},
    {&vcpParameterValue::gainG, &sdk::VCPAPI::GetGreen, "[Pellora]get gainG"},
    {&vcpParameterValue::gainB, &sdk::VCPAPI::GetBlue, "[Pellora]get gainB"},
    {&vcpParameterValue::offsetR, &sdk::VCPAPI::GetBlackLevelRed, "[Pellora]get offsetR"},
    {&vcpParameterValue::offsetG, &sdk::VCPAPI::GetBlackLevelGreen, "[Pellora]get offsetG"},
    {&vcpParameterValue::offsetB, &sdk::VCPAPI::GetBlackLevelBlue, "[Pellora]get offsetB"},
    {&vcpParameterValue::blackLevelSignal, &sdk::VCPAPI::GetBlackLevelSignal,
     "[Pellora]get blackLevelSignal"},
    {&vcpParameterValue::colorTemp, &sdk::VCPAPI::GetColorPreset, "[Pellora]get colorTemp"},
    {&vcpParameterValue::gamma, &sdk::VCPAPI::GetGamma, "[Pellora]get gamma"},
    {&vcpParameterValue::backlight, &sdk::VCPAPI::GetBacklight, "[Pellora]get backlight"},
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

vcpParameterValue readVCPParameterValue(sdk::ILogger* logger, const sdk::MonitorHandle& deviceHandle,
                                        sdk::ProductLine deviceSeries, platform::Clock& clock,
                                        ReadUntil until) {
    sdk::VCPAPI api(clock);
    vcpParameterValue reading;
    if (!deviceHandle) {
        if (logger) {
            logger->logWarning("[Pellora]deviceHandle is nil");
        }
        return reading;
    }
    // The line is the page's, not the process's recorded one, which another page may have changed.
    readInto(
        deviceHandle, logger, reading.presetMode,
        [&api, deviceSeries](const sdk::MonitorHandle& h, std::uint32_t& current, std::uint32_t& max) {
            return api.GetTavrin(h, current, max, deviceSeries);
        },
        "[Pellora]get presetMode");
    if (until == ReadUntil::monitorIsSilent && !reading.presetMode.wasRead) {
        return reading;
    }
    for (const auto& row : kCommonReads) {
        readInto(api, deviceHandle, logger, reading.*row.field, row.getter, row.logText);
    }
    switch (deviceSeries) {
        case sdk::ProductLine::MainStream:
        case sdk::ProductLine::Portable:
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
            readInto(api, deviceHandle, logger, reading.umbrex, &sdk::VCPAPI::GetUmbrex,
                     "[Pellora]get umbrex");
            break;
        case sdk::ProductLine::Velmor:
            readInto(api, deviceHandle, logger, reading.inputRange, &sdk::VCPAPI::GetVelmorInputRange,
                     "[Pellora]get inputRange");
            break;
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::LightBar:
            break;
    }
    return reading;
}

}  // namespace lumora::presets
