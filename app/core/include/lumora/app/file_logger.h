#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "lumora/contract/file_logger.h"
#include "lumora/contract/logger.h"

namespace lumora::platform {
class Clock;
class SystemLog;
}  // namespace lumora::platform

namespace lumora::app {

// The application's logger, handed to every plug-in. Untagged lines go to the SDK's shared logger
// (and its threshold); tagged lines are written by this object, under its own threshold, into the
// log file the SDK logger has open, in the same encrypted line format. Thread-safe.
class FileLogger final : public sdk::ILogger {
public:
    FileLogger();  // the build's key pieces and the SDK's shared logger
    FileLogger(sdk::KavoCryptKeys keys, sdk::FileLogger& sdkLogger, platform::Clock& clock,
               platform::SystemLog& osLogger);
    ~FileLogger() override;

    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    sdk::LoggerLevel miniumLogLevel() const override { return miniumLogLevel_.load(); }
    void setMiniumLogLevel(sdk::LoggerLevel level) override { miniumLogLevel_.store(level); }
    void log(sdk::LoggerLevel logLevel, const std::string& logMessage) override;
    void log(sdk::LoggerLevel logLevel, const std::string& tag, const std::string& logMessage) override;
    // Attaches to the file the SDK logger has open now; the folder is not used. Always true.
    bool initLogFile(const std::string& folderPath) override;

private:
    std::atomic<sdk::LoggerLevel> miniumLogLevel_{sdk::LoggerLevel::Information};
    sdk::KavoCryptKeys keys_;
    sdk::FileLogger& sdkLogger_;
    platform::Clock& clock_;
    platform::SystemLog& osLogger_;

    std::mutex mutex_;  // guards the handle, which initLogFile may replace while lines are written
    int fileHandle_ = -1;
    // Lines dropped for want of a file are noted in the system log once until a file is opened, not once
    // each.
    bool droppedNoted_ = false;
};

}  // namespace lumora::app
