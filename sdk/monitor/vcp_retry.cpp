/*
 * Runs monitor reads and writes supplied by the caller, repeating them while they fail and a retry
 * limit allows. The public helpers wrap the caller's function in a lambda and hand it to one
 * shared loop, which logs each try and ends early on success, on a null handle, or when the
 * monitor left a request unanswered. Values that were read reach the caller through sinks, which
 * run inside a successful try, so a failed read leaves them uncalled.
 */
#include "lumora/monitor/vcp_retry.h"

#include "lumora/contract/logger.h"
#include "lumora/monitor/monitor_answers.h"

namespace lumora::sdk {

namespace {

// The loop the three helpers share: `attempt` runs once per try and says whether it succeeded.
bool retry(const MonitorHandle& handle, int retryLimit, const char* name, ILogger* logger,
           const std::string& logMessage, const std::function<bool()>& attempt) {
    // A null handle ends the call before the first try, so the attempt lambdas can pass the handle
    // on without testing it. The logger may be null throughout.
    if (!handle) {
        if (logger) {
            logger->logWarning(std::string(name) + ": Device handle is nil. " + logMessage);
        }
        return false;
    }
    // Counting starts at 1, so a limit of 3 allows three tries in all. A limit of zero or less
    // makes no try and returns false.
    for (int tried = 1; tried <= retryLimit; ++tried) {
        if (logger) {
            logger->logInformation(std::string(name) + ": " + logMessage);
        }
        const auto channel = handle->channel();
        // The count is read before the try and compared afterwards, so only requests left
        // unanswered during this try end the loop, not earlier ones on the same channel.
        const auto unansweredBefore = MonitorAnswers::unansweredRequests(channel.get());
        if (attempt()) {
            return true;
        }
        // The transport retried that request itself: a second layer of retries would only repeat its
        // waits (ten tries of ten cycles for a code the monitor ignores).
        if (MonitorAnswers::unansweredRequests(channel.get()) != unansweredBefore) {
            if (logger) {
                logger->logWarning("Retry " + std::to_string(tried) + " to " + logMessage +
                                   " failed: the monitor did not answer");
            }
            return false;
        }
        if (logger) {
            logger->logWarning("Retry " + std::to_string(tried) + " to " + logMessage +
                               " failed, retrying...");
        }
    }
    return false;
}

}  // namespace

void GetVCPValue(const MonitorHandle& deviceHandle, int retryLimit, const VCPGetFunction& getValueFunction,
                 const VCPValueSink& getCurrentValue, const VCPValueSink& getMaxValue, ILogger* logger,
                 const std::string& logMessage) {
    // The loop's result is dropped here: a caller of this overload learns of failure only by its
    // sinks not being called.
    retry(deviceHandle, retryLimit, "GetVCPValue", logger, logMessage, [&] {
        std::uint32_t current = 0;
        std::uint32_t max = 0;
        if (!getValueFunction(deviceHandle, current, max)) {
            return false;
        }
        getCurrentValue(static_cast<double>(current));
        getMaxValue(static_cast<double>(max));
        return true;
    });
}

SiliconDDC::VCPReadResult GetVCPValue(const MonitorHandle& deviceHandle, int retryLimit,
                                      const VCPGetResultFunction& getValueFunction,
                                      const VCPValueSink& getCurrentValue, const VCPValueSink& getMaxValue,
                                      ILogger* logger, const std::string& logMessage) {
    // This starting value is what the caller gets when no try runs at all, as with a null handle.
    // Otherwise the result of the last try is returned.
    auto outcome = SiliconDDC::VCPReadResult::NoAnswer;
    retry(deviceHandle, retryLimit, "GetVCPValue", logger, logMessage, [&] {
        std::uint32_t current = 0;
        std::uint32_t max = 0;
        outcome = getValueFunction(deviceHandle, current, max);
        if (outcome == SiliconDDC::VCPReadResult::Read) {
            getCurrentValue(static_cast<double>(current));
            getMaxValue(static_cast<double>(max));
        }
        // A refusal is the monitor's answer: asking again would only be refused again.
        return outcome != SiliconDDC::VCPReadResult::NoAnswer;
    });
    return outcome;
}

void GetVCPStatusValue(const MonitorHandle& deviceHandle, int retryLimit,
                       const VCPStatusFunction& getValueFunction, const VCPValueSink& getStatusValue,
                       ILogger* logger, const std::string& logMessage) {
    // The status helper logs under the value helper's name, as the plug-ins' log readers expect.
    retry(deviceHandle, retryLimit, "GetVCPValue", logger, logMessage, [&] {
        std::uint32_t status = 0;
        if (!getValueFunction(deviceHandle, status)) {
            return false;
        }
        getStatusValue(static_cast<double>(status));
        return true;
    });
}

bool SetVCPValueChecked(const MonitorHandle& deviceHandle, int retryLimit,
                        const VCPSetFunction& setValueFunction, std::uint32_t value, ILogger* logger,
                        const std::string& logMessage) {
    // True means that one of the tries had its setter return true; no value is read back here.
    return retry(deviceHandle, retryLimit, "SetVCPValue", logger, logMessage,
                 [&] { return setValueFunction(deviceHandle, value); });
}

void SetVCPValue(const MonitorHandle& deviceHandle, int retryLimit, const VCPSetFunction& setValueFunction,
                 std::uint32_t value, ILogger* logger, const std::string& logMessage) {
    // For callers that do not need to know whether the write succeeded.
    SetVCPValueChecked(deviceHandle, retryLimit, setValueFunction, value, logger, logMessage);
}

}  // namespace lumora::sdk
