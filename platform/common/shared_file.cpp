#include "lumora/platform/shared_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "lumora/platform/paths.h"

namespace lumora::platform {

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
    if (const auto aside = keepDamagedFileAside(file, clock, error)) {
        log("damaged " + file.filename().string() + " kept as " + aside->filename().string());
        return SharedFileState::keptAside;
    }
    log("damaged " + file.string() + " cannot be kept aside: " + error.message());
    return SharedFileState::unusable;
}

SharedFileState loadSharedFile(const std::filesystem::path& file, Clock& clock,
                               const SharedFileAccept& accept, const SharedFileLog& log) {
    std::error_code error;
    if (const auto bytes = readOwnFile(file, error)) {
        if (accept(*bytes)) {
            return SharedFileState::read;
        }
    } else if (error == std::errc::no_such_file_or_directory) {
        return SharedFileState::missing;
    }
    const FileLock lock(file);
    return readSharedFile(file, clock, accept, log);
}

bool mergeIntoSharedFile(const std::filesystem::path& file, Clock& clock, const SharedFileAccept& accept,
                         const std::function<std::string()>& merge, const SharedFileLog& log,
                         const SharedFileWrite& write) {
    const FileLock lock(file);
    if (!lock.locked()) {
        log("cannot lock " + file.string() + ": " + std::strerror(errno));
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
