#include "download_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

UpdateError UpdateError::posix(int error, const std::string& what) {
    return {kPOSIXErrorDomain, error, what + ": " + std::strerror(error)};
}

namespace update_detail {
namespace {

constexpr std::string_view kPartialSuffix = ".part";

}  // namespace

std::optional<std::string> installerFileName(const std::string& encodedPath) {
    const std::string encoded = encodedPath.substr(encodedPath.find_last_of('/') + 1);
    std::string name;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            name.push_back(encoded[i]);
            continue;
        }
        if (i + 2 >= encoded.size() || platform::hexDigitValue(encoded[i + 1]) < 0 ||
            platform::hexDigitValue(encoded[i + 2]) < 0) {
            return std::nullopt;
        }
        name.push_back(static_cast<char>(platform::hexDigitValue(encoded[i + 1]) * 16 +
                                         platform::hexDigitValue(encoded[i + 2])));
        i += 2;
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

void preparePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw UpdateError::posix(errno, "cannot create " + folder.string());
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        throw UpdateError::posix(errno, "cannot examine " + folder.string());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        throw UpdateError::posix(ENOTDIR, folder.string() + " is no private folder of this user");
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        throw UpdateError::posix(errno, "cannot make " + folder.string() + " private");
    }
}

std::filesystem::path partialDownloadPath(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for "." + string.
    std::string name(1, '.');
    name += suffix;
    name += kPartialSuffix;
    return target.parent_path() / name;
}

std::optional<FolderLock> FolderLock::shared(const std::filesystem::path& folder) {
    const int fd =
        ::open((folder / kFolderLockName).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        tempLog(LoggerLevel::Warning,
                "[SoftwareUpdate] No lock on " + folder.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    while (::flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    return FolderLock(fd);
}

std::optional<FolderLock> FolderLock::exclusiveIfFree(const std::filesystem::path& folder) {
    const int fd =
        ::open((folder / kFolderLockName).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return FolderLock(fd);
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // ends the hold
    }
}

void tidyDownloadFolder(const std::filesystem::path& folder,
                        const std::optional<std::filesystem::path>& keep) {
    const auto alone = FolderLock::exclusiveIfFree(folder);
    if (!alone) {
        return;  // a download is running; the next start or hand-over tidies
    }
    struct Entry {
        std::filesystem::path path;
        bool partial;
        std::timespec modified;
    };
    std::vector<Entry> files;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::filesystem::path path = entries->path();
        const std::string name = path.filename().string();
        struct stat info {};
        if (name == kFolderLockName || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        const bool partial =
            name.size() > 1 + kPartialSuffix.size() && name.front() == '.' && name.ends_with(kPartialSuffix);
        files.push_back({path, partial, info.st_mtim});
    }
    std::optional<std::filesystem::path> kept = keep;
    if (!kept) {
        const Entry* newest = nullptr;
        for (const auto& file : files) {
            if (!file.partial &&
                (!newest || std::tie(file.modified.tv_sec, file.modified.tv_nsec) >
                                std::tie(newest->modified.tv_sec, newest->modified.tv_nsec))) {
                newest = &file;
            }
        }
        if (newest) {
            kept = newest->path;
        }
    }
    for (const auto& file : files) {
        if (kept && file.path.filename() == kept->filename()) {
            continue;
        }
        if (::unlink(file.path.c_str()) == 0) {
            tempLog(LoggerLevel::Information, "[SoftwareUpdate] Removed " + file.path.string() +
                                                  (file.partial ? " (unverified)" : " (older installer)"));
        }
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
    if (failure != std::errc{} || end != fileSize.data() + i) {
        return std::nullopt;
    }
    skipSpaces();
    std::string unit;
    for (; i < fileSize.size() && fileSize[i] != ' '; ++i) {
        unit.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(fileSize[i]))));
    }
    skipSpaces();
    if (i != fileSize.size()) {
        return std::nullopt;
    }
    static constexpr std::pair<const char*, double> kUnits[] = {
        {"", 1.0},          {"B", 1.0},          {"BYTES", 1.0},       {"K", 1024.0},
        {"KB", 1024.0},     {"KIB", 1024.0},     {"M", 1048576.0},     {"MB", 1048576.0},
        {"MIB", 1048576.0}, {"G", 1073741824.0}, {"GB", 1073741824.0}, {"GIB", 1073741824.0}};
    for (const auto& [name, factor] : kUnits) {
        if (unit == name) {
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
    return 2 * *size + kMargin;
}

}  // namespace update_detail
}  // namespace lumora::sdk
