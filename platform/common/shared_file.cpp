#include "lumora/platform/shared_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>
#include <tuple>

#include "lumora/platform/paths.h"

namespace lumora::platform {

namespace {

// Which file stands at the name, with its size and time of change: the same stamp, the same bytes, since
// writers replace the file with a new one.
using FileStamp = std::tuple<dev_t, ino_t, off_t, std::int64_t, long>;

std::optional<FileStamp> stampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

SharedFileState keepAside(const std::filesystem::path& file, Clock& clock, const SharedFileLog& log) {
    std::error_code error;
    if (const auto aside = keepDamagedFileAside(file, clock, error)) {
        log("damaged " + file.filename().string() + " kept as " + aside->filename().string());
        return SharedFileState::keptAside;
    }
    log("damaged " + file.string() + " cannot be kept aside: " + error.message());
    return SharedFileState::unusable;
}

}  // namespace

SharedFileState readSharedFile(const std::filesystem::path& file, Clock& clock,
                               const SharedFileAccept& accept, const SharedFileLog& log) {
    std::error_code error;
    // Never through a link planted where the file belongs: such a file is left alone, not kept aside.
    const auto bytes = readOwnFile(file, error);
    if (!bytes) {
        if (error == std::errc::no_such_file_or_directory) {
            return SharedFileState::missing;
        }
        // Far larger than anything we write: damaged, and kept aside without being read.
        if (error != std::errc::file_too_large) {
            log("cannot read " + file.string() + ": " + error.message());
            return SharedFileState::unusable;
        }
    } else if (accept(*bytes)) {
        return SharedFileState::read;
    }
    return keepAside(file, clock, log);
}

SharedFileState loadSharedFile(const std::filesystem::path& file, Clock& clock,
                               const SharedFileAccept& accept, const SharedFileLog& log) {
    std::error_code error;
    const auto before = stampOf(file);
    bool refused = false;
    if (const auto bytes = readOwnFile(file, error)) {
        if (accept(*bytes)) {
            return SharedFileState::read;
        }
        refused = true;
    } else if (error == std::errc::no_such_file_or_directory) {
        return SharedFileState::missing;
    } else if (error == std::errc::file_too_large) {
        refused = true;
    }
    const FileLock lock(file);
    // Read again only when a writer replaced it meanwhile: what it refused stays refused, and a file of
    // megabytes is not read twice.
    if (refused && before && stampOf(file) == before) {
        return keepAside(file, clock, log);
    }
    return readSharedFile(file, clock, accept, log);
}

bool mergeIntoSharedFile(const std::filesystem::path& file, Clock& clock, const SharedFileAccept& accept,
                         const std::function<std::string()>& merge, const SharedFileLog& log,
                         const SharedFileWrite& write) {
    const FileLock lock(file);
    if (!lock.locked()) {
        log("cannot lock " + file.string() + ": " + lock.error().message());
        return false;
    }
    if (readSharedFile(file, clock, accept, log) == SharedFileState::unusable) {
        log(file.string() + " cannot be read and is not written over");
        return false;
    }
    const std::string bytes = merge();
    if (!(write ? write(file, bytes) : writeFileAtomically(file, bytes))) {
        log("cannot write " + file.string() + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace lumora::platform
