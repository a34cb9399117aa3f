#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/contract/logger.h"

namespace lumora::platform {
class Clock;
class SystemLog;
}  // namespace lumora::platform

namespace lumora::sdk {

// The service log's key material: four key pieces and three IV pieces, joined at run time. The
// default pieces are the build's settings; every writer of one log file must use the same.
struct KavoCryptKeys {
    KavoCryptKeys();  // the build's pieces
    KavoCryptKeys(std::vector<std::string> keys, std::vector<std::string> ivs)
        : keyParts(std::move(keys)), ivParts(std::move(ivs)) {}

    std::vector<std::string> keyParts;
    std::vector<std::string> ivParts;

    std::string keyText() const;
    std::string ivText() const;

    // True when the build's pieces are the published development ones, which must not ship.
    static bool buildUsesDevelopmentPieces();
};

// The encrypted service log: one file per start in the given folder, "LCX-Log-yyyyMMddHHmmss.txt",
// one base64 line of an AES-CBC record per log line. Thread-safe: a line reaches the file whole, as
// one append, and lines never overwrite each other, also across loggers writing the same file.
class FileLogger final : public ILogger {
public:
    static constexpr const char* kLogFilePrefix = "LCX-Log-";
    static constexpr int kKeepDays = 14;

    FileLogger();
    FileLogger(KavoCryptKeys keys, platform::Clock& clock, platform::SystemLog& systemLog);
    ~FileLogger() override;

    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    LoggerLevel miniumLogLevel() const override;
    void setMiniumLogLevel(LoggerLevel level) override;
    void log(LoggerLevel logLevel, const std::string& logMessage) override;
    void log(LoggerLevel logLevel, const std::string& tag, const std::string& logMessage) override;
    bool initLogFile(const std::string& folderPath) override;

    std::string logFolderPath() const;
    void setLogFolderPath(const std::string& path);
    std::string fileName() const;
    std::string filePath() const;

    // The encrypted line (base64 text without the line feed) of one plaintext record, or empty when
    // the key material or the cipher fails. Exposed for the application's tagged loggers and tools.
    static std::string encryptRecord(const KavoCryptKeys& keys, const std::string& plaintext);
    // The inverse, for tests and the log tool: nothing when the line does not decrypt.
    static std::optional<std::string> decryptRecord(const KavoCryptKeys& keys, const std::string& line);
    // "yyyy-MM-ddTHH:mm:ss.SSSZ" in UTC.
    static std::string isoTimestamp(std::chrono::system_clock::time_point time);

private:
    void writeRecord(LoggerLevel level, const std::string& plaintextBody);
    void removeOldLogFiles(const std::string& folder);

    std::atomic<LoggerLevel> miniumLogLevel_{LoggerLevel::Information};
    KavoCryptKeys keys_;
    platform::Clock& clock_;
    platform::SystemLog& systemLog_;

    mutable std::mutex mutex_;  // guards the fields below and orders appends
    std::string logFolderPath_;
    std::string fileName_;
    std::string filePath_;
    int fileHandle_ = -1;
    // Lines dropped for want of a file are noted in the system log once until a file is opened, not once
    // each.
    bool droppedNoted_ = false;
};

// The process's one file logger, created on first use and never destroyed.
FileLogger& sharedFileLogger();

// Free functions on the shared file logger.
void initLogFile(const std::string& folderPath);
void setLogFolderPath(const std::string& logFolderPath);
void setLogLevel(LoggerLevel level);
void logError(const std::string& logMessage);
void logWarning(const std::string& logMessage);
void logInformation(const std::string& logMessage);
void logDebug(const std::string& logMessage);
void logTrace(const std::string& logMessage);
void tempLog(LoggerLevel logLevel, const std::string& logMessage);
std::string getLogFilePath();

// The system log of the SDK, under the product's subsystem identifier.
platform::SystemLog& sdkSystemLog();

}  // namespace lumora::sdk
