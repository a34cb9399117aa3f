/*
 * Manages the per-user folder where update installers are downloaded: checks and opens it, names
 * files in it, records stored installers, removes leftovers and turns listed sizes into byte
 * limits. File work goes through the descriptor of a checked PrivateFolder, so a path swapped
 * later does not redirect it. A shared FolderLock marks a running download, and tidying proceeds
 * only with an exclusive one. Tidying deletes by two signs, the partial-name pattern and the
 * record file, so the code that writes those names and the code that recognizes them must change
 * together.
 */
#include "download_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <tuple>
#include <vector>

#include "lumora/contract/file_logger.h"
#include "lumora/platform/hex_digits.h"
#include "lumora/update/update_error.h"

namespace lumora::sdk {

// Keeps the raw errno as the code, which folderFailureText later uses to choose its sentence.
UpdateError UpdateError::posix(int error, const std::string& what) {
    return {kPOSIXErrorDomain, error, what + ": " + std::strerror(error)};
}

namespace update_detail {
namespace {

// Shared by partialDownloadPath, which writes it, and isPartialName, which looks for it; after a
// change, files with the old ending are no longer tidied.
constexpr std::string_view kPartialSuffix = ".part";

}  // namespace

std::optional<std::string> installerFileName(const std::string& encodedPath) {
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // taken.
    const std::string encoded = encodedPath.substr(encodedPath.find_last_of('/') + 1);
    std::string name;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            name.push_back(encoded[i]);
            continue;
        }
        // Both digits must exist: for "%2" the size is 2 and i + 2 is 2, so the name is refused.
        if (i + 2 >= encoded.size() || platform::hexDigitValue(encoded[i + 1]) < 0 ||
            platform::hexDigitValue(encoded[i + 2]) < 0) {
            return std::nullopt;
        }
        // "%20" gives 2 * 16 + 0 = 32, a space.
        name.push_back(static_cast<char>(platform::hexDigitValue(encoded[i + 1]) * 16 +
                                         platform::hexDigitValue(encoded[i + 2])));
        i += 2;
    }
    // Checked after decoding, since "%2F" becomes a slash and "%2e%2e" becomes ".." only then.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

std::string folderFailureText(int error, const std::filesystem::path& folder) {
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) on a literal prefixed to a string temporary.
    std::string quoted = folder.string();
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "There is not enough free disk space for the update in " + quoted + ".";
        // PrivateFolder reports a link or another user's folder as ENOTDIR, so those cases land
        // here as well.
        case ENOTDIR:
        case EEXIST:
        case ELOOP:
            return "The update cannot be stored: " + quoted +
                   " is not a folder of yours (a file or a link is in its place). Move it away and try "
                   "again.";
        case EACCES:
        case EPERM:
        case EROFS:
            return "The update cannot be stored: " + quoted + " may not be written to.";
        default:
            return "The update could not be stored in " + quoted + ".";
    }
}

PrivateFolder::PrivateFolder(const std::filesystem::path& folder, bool create) : path_(folder) {
    if (create) {
        std::error_code error;
        // A failure here is not examined, because the mkdir below then fails and reports its own
        // errno.
        std::filesystem::create_directories(folder.parent_path(), error);
        // EEXIST is accepted at this point; whether the existing entry is a proper folder is
        // decided by the lstat check below.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            throw UpdateError::posix(errno, "cannot create " + folder.string());
        }
    }
    // The folder itself, never what a link in its place leads to; its parents may be links.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT && !create) {
            return;  // none yet: nothing in it
        }
        throw UpdateError::posix(errno, "cannot examine " + folder.string());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        throw UpdateError::posix(ENOTDIR, folder.string() + " is no private folder of this user");
    }
    // O_NOFOLLOW and O_DIRECTORY make the open fail if a link or a file took the folder's place
    // after lstat.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        throw UpdateError::posix(errno == ELOOP ? ENOTDIR : errno, "cannot open " + folder.string());
    }
    // What was opened is what was examined: a folder put in its place meanwhile is refused too.
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        ::close(std::exchange(fd_, -1));
        throw UpdateError::posix(ENOTDIR, folder.string() + " is no private folder of this user");
    }
    // The mask covers the set-id and sticky bits too, so 01700 is also reset to 0700. Working on
    // the descriptor changes exactly the folder that was checked.
    if ((opened.st_mode & 07777) != 0700 && ::fchmod(fd_, 0700) != 0) {
        // Saved first, as close may overwrite errno. The descriptor is closed by hand because a
        // constructor that throws never gets its destructor run.
        const int error = errno;
        ::close(std::exchange(fd_, -1));
        throw UpdateError::posix(error, "cannot make " + folder.string() + " private");
    }
}

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The temporary closes its descriptor at once; what remains is the folder with its mode set.
void preparePrivateFolder(const std::filesystem::path& folder) { PrivateFolder(folder, true); }

std::filesystem::path partialDownloadPath(const std::filesystem::path& target) {
    // One generator per thread, so concurrent callers need no lock around its state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // Sixteen digits and the terminating NUL. The zero padding matters, since isPartialName
    // expects exactly sixteen digits.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "." + string.
    std::string name(1, '.');
    name += suffix;
    name += kPartialSuffix;
    return target.parent_path() / name;
}

std::optional<FolderLock> FolderLock::shared(const PrivateFolder& folder) {
    const int fd = ::openat(folder.fd(), kFolderLockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        tempLog(LoggerLevel::Warning,
                "[SoftwareUpdate] No lock on " + folder.path().string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // Blocks while a tidy holds the lock exclusively; a signal only interrupts the wait, so EINTR
    // tries again.
    while (::flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    return FolderLock(fd);
}

std::optional<FolderLock> FolderLock::exclusiveIfFree(const PrivateFolder& folder) {
    const int fd = ::openat(folder.fd(), kFolderLockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    // LOCK_NB returns at once instead of waiting, so one running download is enough to make the
    // tidy give up.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return FolderLock(fd);
}

FolderLock::~FolderLock() {
    // A moved-from lock holds -1 and must not close the descriptor its successor now owns.
    if (fd_ >= 0) {
        ::close(fd_);  // ends the hold
    }
}

namespace {

// ".<16 hexadecimal digits>.part", and the older form with the installer's name before the digits.
bool isPartialName(std::string_view name) {
    constexpr std::size_t kDigits = 16;
    // The shortest match has 1 + 16 + 5 = 22 characters. This check also keeps the subtraction and
    // the index digits - 1 below from going under zero.
    if (name.size() < 1 + kDigits + kPartialSuffix.size() || name.front() != '.' ||
        !name.ends_with(kPartialSuffix)) {
        return false;
    }
    // For a 22-character name this is 22 - 5 - 16 = 1, so the dot tested at the end is the leading
    // one; in the older form it is the dot after the installer's name.
    const std::size_t digits = name.size() - kPartialSuffix.size() - kDigits;
    for (const char c : name.substr(digits, kDigits)) {
        if (platform::hexDigitValue(c) < 0) return false;
    }
    return name[digits - 1] == '.';
}

// The names in the folder's record of the installers stored there.
std::vector<std::string> recordedInstallers(int folder) {
    std::vector<std::string> names;
    const int fd = ::openat(folder, kInstallerRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Without a readable record no installer counts as ours, so the tidy then removes partial
    // files only.
    if (fd < 0) {
        return names;
    }
    std::string text;
    char buffer[4096];
    // The size test stops a huge record from filling memory: reading ends once about a mebibyte is
    // held.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1 << 20);) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a newline ends at the text's end, as min replaces npos.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Accepts only lines that decoding leaves unchanged, so empty lines, ".." and names with a
        // slash never reach the list of deletable files.
        if (const std::string name = text.substr(start, end - start); installerFileName(name) == name) {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        // write may take only part of the text or be interrupted before taking any; both cases
        // continue from what is done.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

void recordInstaller(const std::filesystem::path& folder, const std::string& name) {
    const PrivateFolder opened(folder, true);
    // O_APPEND adds to earlier names. A name recorded twice does no harm, as the list is only
    // searched.
    const int fd = ::openat(opened.fd(), kInstallerRecordName,
                            O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !writeAll(fd, name + "\n")) {
        // writeAll tells only success or failure, so a failed write is reported as EIO.
        const int error = fd < 0 ? errno : EIO;
        if (fd >= 0) ::close(fd);
        throw UpdateError::posix(error, "cannot record " + name + " in " + folder.string());
    }
    ::close(fd);
}

void tidyDownloadFolder(const std::filesystem::path& folder,
                        const std::optional<std::filesystem::path>& keep) {
    std::optional<PrivateFolder> opened;
    try {
        opened.emplace(folder, false);
    } catch (const UpdateError& error) {
        tempLog(LoggerLevel::Warning,
                "[SoftwareUpdate] Not tidied: " + folderFailureText(error.code(), folder) + " (" +
                    error.message() + ")");
        return;
    }
    if (!opened->isOpen()) {
        return;  // no folder yet
    }
    // Held until the function returns, so listing, deletion and the rewrite of the record all
    // happen under the one lock.
    const auto alone = FolderLock::exclusiveIfFree(*opened);
    if (!alone) {
        return;  // a download is running; the next start or hand-over tidies
    }
    // Only what this program writes there: its partial files and the installers it stored.
    const std::vector<std::string> recorded = recordedInstallers(opened->fd());
    struct Entry {
        std::string name;
        bool partial;
        std::timespec modified;
    };
    std::vector<Entry> files;
    // fdopendir takes over the descriptor it is given and closedir closes it; the duplicate leaves
    // the folder's own descriptor usable for the calls below.
    const int listing = ::dup(opened->fd());
    DIR* directory = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!directory) {
        // A failed fdopendir has not taken ownership, so the duplicate is still ours to close.
        if (listing >= 0) ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(directory)) {
        // Copied, because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        const bool partial = isPartialName(name);
        if (!partial && std::find(recorded.begin(), recorded.end(), name) == recorded.end()) {
            continue;
        }
        struct stat info {};
        // Links are not followed, so a link or directory with a matching name is skipped and
        // stays.
        if (::fstatat(opened->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        files.push_back({name, partial, info.st_mtim});
    }
    ::closedir(directory);
    std::optional<std::string> kept;
    if (keep) {
        // Only the file name counts; the directory part of keep is not compared with the folder.
        kept = keep->filename().string();
    } else {
        const Entry* newest = nullptr;
        for (const auto& file : files) {
            // Seconds are compared first, then nanoseconds: 100 s 9 ns beats 100 s 5 ns. On an
            // exact tie the one listed first stays. Partial files never qualify, however new.
            if (!file.partial &&
                (!newest || std::tie(file.modified.tv_sec, file.modified.tv_nsec) >
                                std::tie(newest->modified.tv_sec, newest->modified.tv_nsec))) {
                newest = &file;
            }
        }
        // With no installer found, kept stays empty and every collected file is removed.
        if (newest) {
            kept = newest->name;
        }
    }
    for (const auto& file : files) {
        if (kept && file.name == *kept) {
            continue;
        }
        if (::unlinkat(opened->fd(), file.name.c_str(), 0) == 0) {
            tempLog(LoggerLevel::Information, "[SoftwareUpdate] Removed " + (folder / file.name).string() +
                                                  (file.partial ? " (unverified)" : " (older installer)"));
        }
    }
    // The record names what is left of ours: the kept installer, if it is still there.
    struct stat info {};
    // Looked up again, since keep may name a file that is not there. A file named by keep enters
    // the record even if it was not listed before.
    const bool keptThere = kept && ::fstatat(opened->fd(), kept->c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(info.st_mode) &&
                           (std::find(recorded.begin(), recorded.end(), *kept) != recorded.end() || keep);
    const std::string rest = keptThere ? *kept + "\n" : std::string();
    // Written beside the record and renamed over it, so a reader finds either the old list or the
    // new one, never half of one. O_TRUNC clears what an interrupted run left under this name.
    const std::string fresh = std::string(kInstallerRecordName) + ".new";
    const int fd =
        ::openat(opened->fd(), fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const bool written = writeAll(fd, rest);
    ::close(fd);
    // On failure the old record stays in force and the unfinished one is removed.
    if (!written || ::renameat(opened->fd(), fresh.c_str(), opened->fd(), kInstallerRecordName) != 0) {
        ::unlinkat(opened->fd(), fresh.c_str(), 0);
    }
}

std::optional<std::uint64_t> listedSize(const std::string& fileSize) {
    std::size_t i = 0;
    const auto skipSpaces = [&] {
        while (i < fileSize.size() && (fileSize[i] == ' ' || fileSize[i] == '\t')) ++i;
    };
    skipSpaces();
    const std::size_t start = i;
    while (i < fileSize.size() && ((fileSize[i] >= '0' && fileSize[i] <= '9') || fileSize[i] == '.')) ++i;
    if (i == start) {
        return std::nullopt;
    }
    // Not stod: that reads the decimal point of the user's locale.
    double value = 0;
    const auto [end, failure] = std::from_chars(fileSize.data() + start, fileSize.data() + i, value);
    // from_chars must use up the whole run of digits and dots: "1.2.3" stops at the second dot and
    // gives no size.
    if (failure != std::errc{} || end != fileSize.data() + i) {
        return std::nullopt;
    }
    skipSpaces();
    std::string unit;
    for (; i < fileSize.size() && fileSize[i] != ' '; ++i) {
        unit.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(fileSize[i]))));
    }
    skipSpaces();
    // Text after the unit, as in "5 MB each", makes the whole entry unreadable.
    if (i != fileSize.size()) {
        return std::nullopt;
    }
    static constexpr std::pair<const char*, double> kUnits[] = {
        {"", 1.0},          {"B", 1.0},          {"BYTES", 1.0},       {"K", 1024.0},
        {"KB", 1024.0},     {"KIB", 1024.0},     {"M", 1048576.0},     {"MB", 1048576.0},
        {"MIB", 1048576.0}, {"G", 1073741824.0}, {"GB", 1073741824.0}, {"GIB", 1073741824.0}};
    for (const auto& [name, factor] : kUnits) {
        if (unit == name) {
            // "1.4 MB" gives 1.4 * 1048576 = 1468006.4, cut to 1468006.
            const double size = value * factor;
            // Beyond any disk: no size worth the name, but still a number.
            return size >= 4.0e18 ? std::numeric_limits<std::uint64_t>::max() / 4
                                  : static_cast<std::uint64_t>(size);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> listedSizeLimit(const std::string& fileSize) {
    constexpr std::uint64_t kMargin = 1 << 20;
    const auto size = listedSize(fileSize);
    if (!size) {
        return std::nullopt;
    }
    // For "1.4 MB" this is 2 * 1468006 + 1048576 = 3984588 bytes; a listed size of 0 still allows
    // one mebibyte.
    return 2 * *size + kMargin;
}

}  // namespace update_detail
}  // namespace lumora::sdk
