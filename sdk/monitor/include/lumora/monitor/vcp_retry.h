#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lumora/contract/lumora_device.h"
#include "lumora/monitor/silicon_ddc.h"

namespace lumora::sdk {

class ILogger;

using VCPGetFunction = std::function<bool(const MonitorHandle&, std::uint32_t& current, std::uint32_t& max)>;
using VCPStatusFunction = std::function<bool(const MonitorHandle&, std::uint32_t& status)>;
using VCPSetFunction = std::function<bool(const MonitorHandle&, std::uint32_t value)>;
using VCPValueSink = std::function<void(double)>;
// A getter that says what the monitor's reply came to.
using VCPGetResultFunction = std::function<SiliconDDC::VCPReadResult(
    const MonitorHandle&, std::uint32_t& current, std::uint32_t& max)>;

// Calls a VCPAPI getter up to retryLimit times until it succeeds, then hands the current value and
// the maximum to the sinks; after only failures nothing is delivered. Each attempt and each failure
// is logged when a logger is given. Blocks for the attempts.
void GetVCPValue(const MonitorHandle& deviceHandle, int retryLimit, const VCPGetFunction& getValueFunction,
                 const VCPValueSink& getCurrentValue, const VCPValueSink& getMaxValue, ILogger* logger,
                 const std::string& logMessage);

// As GetVCPValue, passing on what the reply came to: Read once an attempt read the code, Unsupported
// at once when the monitor answers that it does not support the code (it answered, so it is not asked
// again), NoAnswer after retryLimit attempts the monitor left unanswered (or without a handle).
SiliconDDC::VCPReadResult GetVCPValue(const MonitorHandle& deviceHandle, int retryLimit,
                                      const VCPGetResultFunction& getValueFunction,
                                      const VCPValueSink& getCurrentValue, const VCPValueSink& getMaxValue,
                                      ILogger* logger, const std::string& logMessage);

// As GetVCPValue with one status value.
void GetVCPStatusValue(const MonitorHandle& deviceHandle, int retryLimit,
                       const VCPStatusFunction& getValueFunction, const VCPValueSink& getStatusValue,
                       ILogger* logger, const std::string& logMessage);

// Calls a VCPAPI setter up to retryLimit times until it succeeds; true when an attempt succeeded
// (false without a handle or after only failures). Logs as SetVCPValue.
bool SetVCPValueChecked(const MonitorHandle& deviceHandle, int retryLimit,
                        const VCPSetFunction& setValueFunction, std::uint32_t value, ILogger* logger,
                        const std::string& logMessage);

// Calls a VCPAPI setter up to retryLimit times until it succeeds.
void SetVCPValue(const MonitorHandle& deviceHandle, int retryLimit, const VCPSetFunction& setValueFunction,
                 std::uint32_t value, ILogger* logger, const std::string& logMessage);

}  // namespace lumora::sdk
