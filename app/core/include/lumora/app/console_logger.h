/*
 * Satisfies the logger interface without producing output: a level can be set and read back, but
 * neither log overload consults it.
 */
#pragma once

#include <atomic>

#include "lumora/contract/logger.h"

namespace lumora::app {

// A logger that discards everything; its threshold is only stored.
class ConsoleLogger final : public sdk::ILogger {
public:
    sdk::LoggerLevel miniumLogLevel() const override { return miniumLogLevel_.load(); }
    void setMiniumLogLevel(sdk::LoggerLevel level) override { miniumLogLevel_.store(level); }
    void log(sdk::LoggerLevel, const std::string&) override {}
    void log(sdk::LoggerLevel, const std::string&, const std::string&) override {}
    // Reports success though no file is opened, and ignores the folder.
    bool initLogFile(const std::string&) override { return true; }

private:
    // Atomic, so one thread may set the level while another reads it, without a lock.
    std::atomic<sdk::LoggerLevel> miniumLogLevel_{sdk::LoggerLevel::Information};
};

}  // namespace lumora::app
