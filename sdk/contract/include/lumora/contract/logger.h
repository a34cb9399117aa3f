#pragma once

#include <memory>
#include <optional>
#include <string>

namespace lumora::sdk {

// Lower values are more severe.
enum class LoggerLevel : int { Error = 0, Warning = 1, Information = 2, Debug = 3, Trace = 4 };

std::optional<LoggerLevel> loggerLevelFromRaw(int raw);

// The one logging interface of the suite. Implementations are thread-safe.
class ILogger {
public:
    virtual ~ILogger() = default;

    // The least severe level still written ("minium" is the interface's own spelling).
    virtual LoggerLevel miniumLogLevel() const = 0;
    virtual void setMiniumLogLevel(LoggerLevel level) = 0;

    virtual void log(LoggerLevel logLevel, const std::string& logMessage) = 0;
    virtual void log(LoggerLevel logLevel, const std::string& tag, const std::string& logMessage) = 0;
    // True when the log is ready in that folder.
    virtual bool initLogFile(const std::string& folderPath) = 0;

    void logError(const std::string& logMessage) { log(LoggerLevel::Error, logMessage); }
    void logWarning(const std::string& logMessage) { log(LoggerLevel::Warning, logMessage); }
    void logInformation(const std::string& logMessage) { log(LoggerLevel::Information, logMessage); }
    void logDebug(const std::string& logMessage) { log(LoggerLevel::Debug, logMessage); }
    void logTrace(const std::string& logMessage) { log(LoggerLevel::Trace, logMessage); }
};

using LoggerPtr = std::shared_ptr<ILogger>;

}  // namespace lumora::sdk
