#include "lumora/app/file_logger.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"

namespace lumora::app {
namespace {

constexpr const char* kCategory = "FileLogger";

}  // namespace

FileLogger::FileLogger()
    : FileLogger(sdk::KavoCryptKeys{}, sdk::sharedFileLogger(), platform::systemClock(),
                 sdk::sdkSystemLog()) {}

FileLogger::FileLogger(sdk::KavoCryptKeys keys, sdk::FileLogger& sdkLogger, platform::Clock& clock,
                       platform::SystemLog& osLogger)
    : keys_(std::move(keys)), sdkLogger_(sdkLogger), clock_(clock), osLogger_(osLogger) {}

FileLogger::~FileLogger() {
    if (fileHandle_ >= 0) {
        ::close(fileHandle_);
    }
}

void FileLogger::log(sdk::LoggerLevel logLevel, const std::string& logMessage) {
    // The SDK logger's threshold decides, not ours.
    sdkLogger_.log(logLevel, logMessage);
}

void FileLogger::log(sdk::LoggerLevel logLevel, const std::string& tag, const std::string& logMessage) {
    const std::size_t keyLength = keys_.keyText().size();
    if ((keyLength != 16 && keyLength != 32) || keys_.ivText().size() != 16) {
        return;
    }
    if (static_cast<int>(miniumLogLevel_.load()) < static_cast<int>(logLevel)) {
        return;
    }
    const std::string line = sdk::FileLogger::encryptRecord(
        keys_, sdk::FileLogger::isoTimestamp(clock_.now()) + ";" + tag + ";" + logMessage + "\n");
    if (line.empty()) {
        return;  // a cipher failure drops the line without a message
    }
    const std::string record = line + "\n";
    std::lock_guard lock(mutex_);
    if (fileHandle_ < 0) {
        if (!std::exchange(droppedNoted_, true)) {
            osLogger_.write(platform::SystemLogType::Error, kCategory, "File handle is not initialized.");
        }
        return;
    }
    // One write on an O_APPEND handle: the SDK logger's lines on its own handle land before or after
    // this one, never inside it.
    ssize_t written;
    do {
        written = ::write(fileHandle_, record.data(), record.size());
    } while (written < 0 && errno == EINTR);
}

bool FileLogger::initLogFile(const std::string& folderPath) {
    (void)folderPath;
    const std::string path = sdkLogger_.filePath();
    // The SDK logger refuses a link or a pipe at this name, and says so in the system log; one put
    // there since is refused here too, without a second line.
    std::error_code error;
    const int fd = path.empty() ? -1 : platform::openOwnFileForAppending(path, false, error);
    std::lock_guard lock(mutex_);
    if (fileHandle_ >= 0) {
        ::close(fileHandle_);
    }
    fileHandle_ = fd;
    droppedNoted_ = false;
    return true;
}

}  // namespace lumora::app
