/*
 * Writes log records as encrypted text lines to a time-stamped file. The free functions at the end
 * pass their calls to one process-wide FileLogger; a record is filtered by level, prefixed with a
 * UTC time, encrypted, Base64-encoded and appended as one line. initLogFile must have opened a
 * file first, otherwise records are dropped and the system log is told once. The same call clears
 * out old log files before it opens the new one. The mutex guards the file handle, the folder,
 * name and path texts and the dropped-record flag, while the level threshold is read and set
 * without it.
 */
#include "lumora/contract/file_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "lumora/contract/local_time_text.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/crypto.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"
#include "lumora_log_keys.h"

namespace lumora::sdk {
namespace {

constexpr const char* kCategory = "FileLogger";

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        text += part;
    }
    return text;
}

// Local time in whole seconds, so 14:07:09 ends the stamp with 140709. Two calls within one second
// give the same stamp, and so the same file name.
std::string localFileStamp(std::chrono::system_clock::time_point time) {
    return localTimeText(time, "%Y%m%d%H%M%S");
}

// The moment a file came to be: its birth time where the file system keeps one, but never later
// than its last change (a copied or restored file may carry an older modification time).
std::optional<std::chrono::system_clock::time_point> creationDate(const std::string& path) {
    struct statx info {};
    // AT_SYMLINK_NOFOLLOW asks about the entry itself, not the file a link leads to. On failure
    // errno stays set for the caller, which puts its text in the system log.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0) {
        return std::nullopt;
    }
    auto toTime = [](const statx_timestamp& t) {
        return std::chrono::system_clock::time_point{std::chrono::seconds{t.tv_sec} +
                                                     std::chrono::nanoseconds{t.tv_nsec}};
    };
    auto date = toTime(info.stx_mtime);
    // The bit is set only when a birth time was filled in. Without this check a zero birth time
    // could win the min and make a new file look decades old.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        date = std::min(date, toTime(info.stx_btime));
    }
    return date;
}

// Same clock time `days` calendar days earlier, in local time.
std::chrono::system_clock::time_point calendarDaysBefore(std::chrono::system_clock::time_point time,
                                                         int days) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The day may drop to zero or below; mktime carries it into the month before. With 7 days, 3
    // March becomes day -4, which is 24 February in a common year.
    local.tm_mday -= days;
    // A negative value makes mktime work out daylight saving for the new date; keeping the old
    // flag could shift the result by an hour when a clock change lies between.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Loops because write may take fewer bytes than asked: of 100 bytes, a first write of 60 leaves
// data 60 further on and 40 still to go. Empty text succeeds without a write.
bool writeWhole(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            // A signal cut in before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

// The key and IV are kept as pieces and joined in this order whenever their text is asked for.
// Changing the order changes the key, and records written before could no longer be decrypted.
KavoCryptKeys::KavoCryptKeys()
    : keyParts{LUMORA_LOG_KEY_PART_0, LUMORA_LOG_KEY_PART_1, LUMORA_LOG_KEY_PART_2, LUMORA_LOG_KEY_PART_3},
      ivParts{LUMORA_LOG_IV_PART_0, LUMORA_LOG_IV_PART_1, LUMORA_LOG_IV_PART_2} {}

std::string KavoCryptKeys::keyText() const { return joined(keyParts); }
std::string KavoCryptKeys::ivText() const { return joined(ivParts); }

bool KavoCryptKeys::buildUsesDevelopmentPieces() { return LUMORA_LOG_KEY_IS_DEVELOPMENT != 0; }

FileLogger::FileLogger() : FileLogger(KavoCryptKeys{}, platform::systemClock(), sdkSystemLog()) {}

// Opens no file; that is left to initLogFile. The clock and system log are passed by reference, so
// they must outlive the logger. The folder name is appended without a separator, which relies on
// the temporary folder text ending in one.
FileLogger::FileLogger(KavoCryptKeys keys, platform::Clock& clock, platform::SystemLog& systemLog)
    : keys_(std::move(keys)),
      clock_(clock),
      systemLog_(systemLog),
      logFolderPath_(platform::Paths::temporaryFolderText() + "LumoraCenter") {}

FileLogger::~FileLogger() {
    // Zero is a valid descriptor, so only a negative value stands for no open file.
    if (fileHandle_ >= 0) {
        ::close(fileHandle_);
    }
}

LoggerLevel FileLogger::miniumLogLevel() const { return miniumLogLevel_.load(); }
void FileLogger::setMiniumLogLevel(LoggerLevel level) { miniumLogLevel_.store(level); }

std::string FileLogger::logFolderPath() const {
    std::lock_guard lock(mutex_);
    return logFolderPath_;
}

// Changes only the remembered text. An open file stays in use, and initLogFile takes its folder as
// an argument and overwrites this value.
void FileLogger::setLogFolderPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    logFolderPath_ = path;
}

std::string FileLogger::fileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

// Returned as a copy made under the lock, since initLogFile may replace the text from another
// thread.
std::string FileLogger::filePath() const {
    std::lock_guard lock(mutex_);
    return filePath_;
}

std::string FileLogger::isoTimestamp(std::chrono::system_clock::time_point time) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    long fraction = static_cast<long>(milliseconds % 1000);
    // Division rounds toward zero, so times before 1970 need a borrow: -1 ms gives 0 s and -1 ms,
    // which becomes -1 s and 999 ms, printed as 23:59:59.999.
    if (fraction < 0) {
        fraction += 1000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
    return text;
}

// Empty text is the one sign of failure, both for unusable key material and for a cipher error;
// writeRecord relies on it to drop the record.
std::string FileLogger::encryptRecord(const KavoCryptKeys& keys, const std::string& plaintext) {
    const std::string key = keys.keyText();
    const std::string iv = keys.ivText();
    // AES takes a 16-byte key for AES-128 or a 32-byte key for AES-256, and CBC needs an IV of one
    // 16-byte block. A joined key of 24 bytes is refused here, although AES itself has such a
    // size.
    if ((key.size() != 16 && key.size() != 32) || iv.size() != 16) {
        return {};
    }
    auto cipher =
        platform::aesCbcEncrypt(platform::asBytes(key), platform::asBytes(iv), platform::asBytes(plaintext));
    return cipher ? platform::base64Encode(*cipher) : std::string{};
}

// Undoes encryptRecord for one line: Base64 first, then the cipher. The result still carries the
// timestamp and the newline that writeRecord put inside the encrypted text. nullopt means failure,
// which keeps it apart from an empty plaintext.
std::optional<std::string> FileLogger::decryptRecord(const KavoCryptKeys& keys, const std::string& line) {
    const std::string key = keys.keyText();
    const std::string iv = keys.ivText();
    auto cipher = platform::base64Decode(line);
    if (!cipher) {
        return std::nullopt;
    }
    auto plain = platform::aesCbcDecrypt(platform::asBytes(key), platform::asBytes(iv), *cipher);
    if (!plain) {
        return std::nullopt;
    }
    return std::string(plain->begin(), plain->end());
}

void FileLogger::log(LoggerLevel logLevel, const std::string& logMessage) {
    writeRecord(logLevel, logMessage);
}

// The tag becomes a field of its own, so the decrypted record reads timestamp;tag;message.
void FileLogger::log(LoggerLevel logLevel, const std::string& tag, const std::string& logMessage) {
    writeRecord(logLevel, tag + ";" + logMessage);
}

void FileLogger::writeRecord(LoggerLevel level, const std::string& plaintextBody) {
    // A larger number means a more detailed level: with the threshold at 2, records of level 3 are
    // skipped and those of level 2 pass. Testing first spares skipped records the cost of
    // encryption.
    if (static_cast<int>(miniumLogLevel_.load()) < static_cast<int>(level)) {
        return;
    }
    // Done before the lock is taken, so threads wait for each other only during the write itself.
    const std::string line = encryptRecord(keys_, isoTimestamp(clock_.now()) + ";" + plaintextBody + "\n");
    if (line.empty()) {
        return;  // no key material or a cipher failure: dropped without a message
    }
    std::lock_guard lock(mutex_);
    if (fileHandle_ < 0) {
        // The flag turns a run of dropped records into a single system log entry; initLogFile
        // clears it, so a later failed start is reported again.
        if (!std::exchange(droppedNoted_, true)) {
            systemLog_.write(platform::SystemLogType::Error, kCategory, "File handle is not initialized.");
        }
        return;
    }
    // One write of the whole line on an O_APPEND handle: lines of other threads and of other
    // handles on the same file land after it, never inside or over it.
    writeWhole(fileHandle_, line + "\n");
}

// Can be called again to move on to a new file. The folder work and the open happen outside the
// lock; only the swap of the handle and its texts is done under it, so a concurrent record goes
// wholly to the old file or wholly to the new one.
bool FileLogger::initLogFile(const std::string& folderPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::exists(folderPath, error)) {
        fs::create_directories(folderPath, error);
        if (error) {
            systemLog_.write(platform::SystemLogType::Error, kCategory,
                             "Failed to create log folder: " + error.message());
            return false;
        }
    }
    // Returns nothing, so an old file that cannot be deleted does not keep the new log from
    // opening.
    removeOldLogFiles(folderPath);

    const std::string name = std::string(kLogFilePrefix) + localFileStamp(clock_.now()) + ".txt";
    const std::string path = folderPath + "/" + name;
    // A link where the log file belongs would have the lines written wherever it points, and a pipe
    // planted there would hold the start until someone read it: only a regular file is opened.
    std::error_code openError;
    const int fd = platform::openOwnFileForAppending(path, true, openError, 0600);

    std::lock_guard lock(mutex_);
    // Set even when the open failed, so filePath() then names the file that was tried.
    logFolderPath_ = folderPath;
    fileName_ = name;
    filePath_ = path;
    if (fileHandle_ >= 0) {
        ::close(fileHandle_);
    }
    // A failed open stores its negative descriptor here. The former file is already closed by
    // then, so records are dropped until a later call succeeds.
    fileHandle_ = fd;
    droppedNoted_ = false;
    if (fd < 0 && openError == std::errc::too_many_symbolic_link_levels) {
        systemLog_.write(platform::SystemLogType::Error, kCategory,
                         "Log file is a link, left alone: " + path);
        return false;
    }
    if (fd < 0 && openError == std::errc::invalid_argument) {
        systemLog_.write(platform::SystemLogType::Error, kCategory,
                         "Log file is not a regular file, left alone: " + path);
        return false;
    }
    if (fd < 0) {
        systemLog_.write(platform::SystemLogType::Error, kCategory,
                         "Failed to open log file: " + openError.message());
        return false;
    }
    return true;
}

// Compares each log file's creation time with the same clock time kKeepDays calendar days ago. A
// problem with one file is reported and the loop goes on to the next.
void FileLogger::removeOldLogFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    const auto cutOff = calendarDaysBefore(clock_.now(), kKeepDays);
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        systemLog_.write(platform::SystemLogType::Error, kCategory,
                         "Error while cleaning up files: " + error.message());
        return;
    }
    const std::string prefix = kLogFilePrefix;
    for (const auto& entry : entries) {
        // The size test below keeps size() - 4 from wrapping around on short names and stops the
        // prefix and the extension from sharing characters. Links are tested separately because
        // is_regular_file looks at the target.
        const std::string name = entry.path().filename().string();
        // Only our own log files: a folder or another file that happens to share the prefix stays.
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 4 ||
            name.compare(name.size() - 4, 4, ".txt") != 0 || !entry.is_regular_file(error) ||
            entry.is_symlink(error)) {
            continue;
        }
        const auto created = creationDate(entry.path().string());
        if (!created) {
            systemLog_.write(platform::SystemLogType::Error, kCategory,
                             "Error while cleaning up files: " + std::string(std::strerror(errno)));
            continue;
        }
        // remove also returns false when the file is already gone, without setting an error, so
        // only a real failure is reported.
        if (*created < cutOff && !fs::remove(entry.path(), error) && error) {
            systemLog_.write(platform::SystemLogType::Error, kCategory,
                             "Error while cleaning up files: " + error.message());
        }
    }
}

FileLogger& sharedFileLogger() {
    static FileLogger* logger = new FileLogger();  // never destroyed: lines may come until exit
    return *logger;
}

// The result is dropped, so callers of this function learn of a failure only through the system
// log.
void initLogFile(const std::string& folderPath) { (void)sharedFileLogger().initLogFile(folderPath); }
void setLogFolderPath(const std::string& logFolderPath) {
    sharedFileLogger().setLogFolderPath(logFolderPath);
}
void setLogLevel(LoggerLevel level) { sharedFileLogger().setMiniumLogLevel(level); }
void logError(const std::string& logMessage) { sharedFileLogger().log(LoggerLevel::Error, logMessage); }
void logWarning(const std::string& logMessage) { sharedFileLogger().log(LoggerLevel::Warning, logMessage); }
void logInformation(const std::string& logMessage) {
    sharedFileLogger().log(LoggerLevel::Information, logMessage);
}
void logDebug(const std::string& logMessage) { sharedFileLogger().log(LoggerLevel::Debug, logMessage); }
void logTrace(const std::string& logMessage) { sharedFileLogger().log(LoggerLevel::Trace, logMessage); }
void tempLog(LoggerLevel logLevel, const std::string& logMessage) {
    sharedFileLogger().log(logLevel, logMessage);
}
std::string getLogFilePath() { return sharedFileLogger().filePath(); }

}  // namespace lumora::sdk
