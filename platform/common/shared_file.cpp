/*
 * Reads and rewrites files that several writers may share, and moves damaged ones aside instead of
 * overwriting them. Loading first tries without the lock and takes it only when that read gives no
 * clear answer. Merging holds the lock from the read to the write, so changes by others who take
 * the same lock are not lost. Outcomes of saving and keeping aside also go to the shared notices.
 */
#include "lumora/platform/shared_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

#include "lumora/platform/paths.h"
#include "lumora/platform/stored_file_notices.h"

namespace lumora::platform {

std::optional<FileStamp> fileStampOf(const std::filesystem::path& file) {
    // lstat() describes a link itself, not its target. Any failure gives no stamp, a missing file
    // included.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

namespace {

SharedFileState keepAside(const std::filesystem::path& file, Clock& clock, const SharedFileLog& log) {
    std::error_code error;
    if (const auto aside = keepDamagedFileAside(file, clock, error)) {
        log("damaged " + file.filename().string() + " kept as " + aside->filename().string());
        StoredFileNotices::shared().keptAside(file, *aside);
        return SharedFileState::keptAside;
    }
    log("damaged " + file.string() + " cannot be kept aside: " + error.message());
    return SharedFileState::unusable;
}

}  // namespace

SharedFileState readSharedFile(const std::filesystem::path& file, Clock& clock,
                               const SharedFileAccept& accept, const SharedFileLog& log,
                               std::uintmax_t sizeLimit) {
    std::error_code error;
    // Never through a link planted where the file belongs: such a file is left alone, not kept aside.
    const auto bytes = readOwnFile(file, error, sizeLimit);
    if (!bytes) {
        if (error == std::errc::no_such_file_or_directory) {
            return SharedFileState::missing;
        }
        // Larger than anything we write: damaged, and kept aside without being read.
        if (error != std::errc::file_too_large) {
            log("cannot read " + file.string() + ": " + error.message());
            return SharedFileState::unusable;
        }
    } else if (accept(*bytes)) {
        return SharedFileState::read;
    }
    // Reached both by a file over the size limit and by one whose bytes accept() refused.
    return keepAside(file, clock, log);
}

SharedFileState loadSharedFile(const std::filesystem::path& file, Clock& clock,
                               const SharedFileAccept& accept, const SharedFileLog& log,
                               std::uintmax_t sizeLimit) {
    std::error_code error;
    // Taken before the read. If the file is replaced between the two, the stamps differ later and
    // the new file is read again; a stamp taken after the read could match a file that was never
    // judged.
    const auto before = fileStampOf(file);
    bool refused = false;
    if (const auto bytes = readOwnFile(file, error, sizeLimit)) {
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
    if (refused && before && fileStampOf(file) == before) {
        return keepAside(file, clock, log);
    }
    // Also the way for other read errors: they are tried once more under the lock, and only then
    // logged.
    return readSharedFile(file, clock, accept, log, sizeLimit);
}

bool mergeIntoSharedFile(const std::filesystem::path& file, Clock& clock, const SharedFileAccept& accept,
                         const std::function<std::string()>& merge, const SharedFileLog& log,
                         const SharedFileWrite& write, std::uintmax_t sizeLimit) {
    const auto failed = [&file, &log](const std::string& why) {
        log(why);
        StoredFileNotices::shared().notSaved(file, why);
        return false;
    };
    const FileLock lock(file);
    if (!lock.locked()) {
        return failed("cannot lock " + file.string() + ": " + lock.error().message());
    }
    // Gives accept() the current contents before merge() builds the new ones. A missing file or
    // one just kept aside goes on to be written, possibly without accept() having been called;
    // only an unusable one stops the save.
    if (readSharedFile(file, clock, accept, log, sizeLimit) == SharedFileState::unusable) {
        return failed(file.string() + " cannot be read and is not written over");
    }
    const std::string bytes = merge();
    if (!(write ? write(file, bytes) : writeFileAtomically(file, bytes))) {
        return failed("cannot write " + file.string() + ": " + std::strerror(errno));
    }
    // Withdraws the notice of an earlier failed save of this file.
    StoredFileNotices::shared().saved(file);
    return true;
}

}  // namespace lumora::platform
