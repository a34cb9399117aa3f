#include "lumora/platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "lumora/platform/clock.h"

namespace lumora::platform {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under home.
std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& underHome) {
    std::filesystem::path base = environment(variable);
    if (base.empty() || !base.is_absolute()) {
        base = Paths::homeFolder() / underHome;
    }
    return base;
}

}  // namespace

std::filesystem::path Paths::homeFolder() {
    if (auto home = environment("HOME"); !home.empty()) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path Paths::dataFolder() {
    if (auto overridden = environment("LUMORA_DATA_DIR"); !overridden.empty()) {
        return overridden;
    }
    return xdgFolder("XDG_DATA_HOME", ".local/share") / "Kavo" / "LumoraCenter";
}

std::filesystem::path Paths::cacheFolder() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path Paths::configFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path Paths::desktopFolder() {
    if (auto desktop = environment("XDG_DESKTOP_DIR"); !desktop.empty()) {
        return desktop;
    }
    const auto home = homeFolder();
    std::filesystem::path desktop = home / "Desktop";
    // The session's own name for it, as xdg-user-dirs writes it: XDG_DESKTOP_DIR="$HOME/Schreibtisch".
    std::ifstream dirs(configFolder() / "user-dirs.dirs");
    for (std::string line; std::getline(dirs, line);) {
        constexpr std::string_view key = "XDG_DESKTOP_DIR=\"";
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            value = home.string() + value.substr(5);
        }
        // An absolute folder only; "$HOME/" is how xdg-user-dirs says there is no desktop folder but home.
        if (!value.empty() && value.front() == '/') {
            desktop = value;
        }
    }
    // Made when missing, so that a file said to be on the desktop is there.
    std::error_code error;
    std::filesystem::create_directories(desktop, error);
    if (std::filesystem::is_directory(desktop, error)) {
        return desktop;
    }
    return home;
}

std::string Paths::temporaryFolderText() {
    std::string folder = environment("TMPDIR");
    if (folder.empty()) {
        folder = "/tmp/";
    }
    if (folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = Paths::temporaryFolderText() + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

namespace {

void logLinkLeftAlone(const std::string& path) {
    const int saved = errno;  // callers report errno of the failed call
    std::fprintf(stderr, "[Files] %s is a link where our file belongs; it is left alone\n", path.c_str());
    errno = saved;
}

bool writeAllToFile(int fd, const std::string& contents) {
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

constexpr char kTemporaryLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kTemporaryLetterCount = 6;
// Older than this, a temporary of ours is a leftover of a killed writer, never one still being written.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(1);

// "<target>.tmp-" and six random letters: a name for the finished file before it replaces the target.
std::string temporaryName(const std::filesystem::path& target) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kTemporaryLetters - 2);
    std::string name = target.string() + std::string(kTemporaryInfix);
    for (std::size_t i = 0; i < kTemporaryLetterCount; ++i) {
        name.push_back(kTemporaryLetters[pick(random)]);
    }
    return name;
}

// Whether `name` is one temporaryName() gives for a file named `targetName`.
bool isTemporaryNameOf(const std::string& name, const std::string& targetName) {
    const std::string prefix = targetName + std::string(kTemporaryInfix);
    if (name.size() != prefix.size() + kTemporaryLetterCount || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const std::string_view letters(kTemporaryLetters, sizeof kTemporaryLetters - 1);
    return name.find_first_not_of(letters, prefix.size()) == std::string::npos;
}

// A writer killed between naming its finished file and renaming it leaves the temporary behind:
// removes those of `target` that are stale. Links and other files are left alone.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::filesystem::path& target) {
    const std::string targetName = target.filename().string();
    std::error_code error;
    const auto now = std::chrono::system_clock::now();
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::filesystem::path path = entries->path();
        struct stat info {};
        if (!isTemporaryNameOf(path.filename().string(), targetName) || ::lstat(path.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (now - modified > kStaleTemporaryAge) {
            ::unlink(path.c_str());
        }
    }
}

constexpr int kNameAttempts = 100;

// Gives the unnamed file open at `fd` a fresh temporary name; empty when it cannot be linked.
std::string linkUnnamed(int fd, const std::filesystem::path& target) {
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = temporaryName(target);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return {};
}

// A new named temporary file beside the target, for file systems without unnamed files.
int createNamed(const std::filesystem::path& target, std::string& name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryName(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Renames the finished temporary file over the target; removes it when that fails.
bool replaceWith(const std::string& temporary, const std::filesystem::path& target) {
    if (std::rename(temporary.c_str(), target.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& target, const std::string& contents) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    // The rename would put our file in the link's place; a link there was put by someone else.
    if (struct stat info{}; ::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        logLinkLeftAlone(target.string());
        errno = ELOOP;
        return false;
    }
    removeStaleTemporaries(folder, target);
    // Files are created with mode 0666, which the kernel narrows by the umask as for any new file: the
    // process umask is never changed, since another thread's file created meanwhile would take it.
    // The unnamed file gets a name only once it is whole, so a process killed mid-write leaves nothing.
    if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); fd >= 0) {
        const bool written = writeAllToFile(fd, contents) && ::fsync(fd) == 0;
        // A link cannot replace a file, so the whole file is linked under a fresh name and renamed.
        const std::string temporary = written ? linkUnnamed(fd, target) : std::string();
        const bool closed = ::close(fd) == 0;
        if (!temporary.empty() && closed) {
            return replaceWith(temporary, target);
        }
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
            return false;
        }
        if (!written) {
            return false;
        }
        // The file could not be linked (no /proc): a named temporary file instead.
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return false;
    }
    std::string temporary;
    const int fd = createNamed(target, temporary);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAllToFile(fd, contents) && ::fsync(fd) == 0;
    if ((::close(fd) == 0) && written) {
        return replaceWith(temporary, target);
    }
    ::unlink(temporary.c_str());
    return false;
}

std::optional<std::string> readOwnFile(const std::filesystem::path& file, std::error_code& error,
                                       std::uintmax_t sizeLimit) {
    error.clear();
    // Non-blocking, so that a pipe planted at the name cannot hold the reader; a regular file reads
    // as always.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        ::close(fd);
        return std::nullopt;
    }
    // Read whole, a planted file of gigabytes would hold the caller for a minute and its memory.
    if (static_cast<std::uintmax_t>(info.st_size) > sizeLimit) {
        error = std::make_error_code(std::errc::file_too_large);
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (bytes.size() > sizeLimit) {  // grown while being read
                error = std::make_error_code(std::errc::file_too_large);
                ::close(fd);
                return std::nullopt;
            }
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error.assign(errno, std::generic_category());
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

int openOwnFileForAppending(const std::filesystem::path& file, bool create, std::error_code& error,
                            unsigned mode) {
    error.clear();
    // Opening a pipe to write waits for a reader; non-blocking, it fails at once or opens and is
    // refused below.
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    const int fd = ::open(file.c_str(), flags, static_cast<mode_t>(mode));
    if (fd < 0) {
        error.assign(errno == ENXIO || errno == EISDIR ? EINVAL : errno, std::generic_category());
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        ::close(fd);
        return -1;
    }
    // Writes to a regular file never wait; the flag goes so that they are whole, as callers expect.
    if (const int status = ::fcntl(fd, F_GETFL); status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

std::filesystem::path damagedFilePath(const std::filesystem::path& file, Clock& clock) {
    const auto now = clock.now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
    char full[48];
    std::snprintf(full, sizeof full, "%s.%03dZ", stamp, static_cast<int>(millis));
    return std::filesystem::path(file.string() + "." + full + ".damaged");
}

std::optional<std::filesystem::path> keepDamagedFileAside(const std::filesystem::path& file, Clock& clock,
                                                          std::error_code& error) {
    const auto aside = damagedFilePath(file, clock);
    std::filesystem::rename(file, aside, error);
    if (error) {
        return std::nullopt;
    }
    return aside;
}

// A lock file moved away from its name while a holder waited locks nothing any more: tried again.
constexpr int kLockAttempts = 10;

namespace {

// Whatever stands at a lock's name and is no lock file of ours (a folder, a pipe, a link, a file of
// another user's or one we may not open) would stop every save for good: it is moved aside as a damaged
// file is, so that a new lock can be made. True when it was.
bool keepAsideWhatIsNoLockFile(const std::string& name) {
    if (struct stat info{}; ::lstat(name.c_str(), &info) != 0) {
        return false;
    }
    const int saved = errno;
    std::error_code error;
    if (const auto aside = keepDamagedFileAside(name, systemClock(), error)) {
        std::fprintf(stderr, "[Files] %s is no lock file; kept as %s\n", name.c_str(),
                     aside->filename().c_str());
        return true;
    }
    std::fprintf(stderr, "[Files] %s is no lock file and cannot be kept aside: %s\n", name.c_str(),
                 error.message().c_str());
    errno = saved;
    return false;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& file, Mode mode) {
    const std::string name = file.string() + ".lock";
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // Non-blocking: a pipe planted at the name is refused below instead of waited on.
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd_ < 0) {
            const int reason = errno;
            const bool planted =
                reason == ELOOP || reason == EISDIR || reason == ENXIO || reason == EACCES || reason == EPERM;
            if (planted && keepAsideWhatIsNoLockFile(name)) {
                continue;
            }
            error_.assign(reason == EISDIR || reason == ENXIO ? EINVAL : reason, std::generic_category());
            return;
        }
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
            ::close(fd_);
            fd_ = -1;
            if (keepAsideWhatIsNoLockFile(name)) {
                continue;
            }
            error_ = std::make_error_code(std::errc::invalid_argument);
            return;
        }
        const int operation = mode == Mode::tryOnce ? LOCK_EX | LOCK_NB : LOCK_EX;
        int result = 0;
        do {
            result = ::flock(fd_, operation);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            heldElsewhere_ = errno == EWOULDBLOCK;
            error_.assign(errno, std::generic_category());
            return;
        }
        struct stat named {};
        if (::lstat(name.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            locked_ = true;
            return;
        }
        ::close(fd_);
        fd_ = -1;
    }
    error_ = std::make_error_code(std::errc::resource_unavailable_try_again);
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace lumora::platform
