#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace lumora::platform {

class Clock;

// The folders the suite uses on this machine. Each reads the environment on every call, so tests
// can point them elsewhere.
struct Paths {
    // LUMORA_DATA_DIR, else $XDG_DATA_HOME (default ~/.local/share) + "/Kavo/LumoraCenter".
    static std::filesystem::path dataFolder();
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::filesystem::path configFolder();
    // $XDG_CACHE_HOME, else ~/.cache: files that can be fetched again, such as downloads.
    static std::filesystem::path cacheFolder();
    // $XDG_DESKTOP_DIR, else the one $XDG_CONFIG_HOME/user-dirs.dirs names, else ~/Desktop; made when
    // missing (the home folder when it cannot be).
    static std::filesystem::path desktopFolder();
    // The user's temporary folder as text ending with a separator ($TMPDIR, else "/tmp/").
    static std::string temporaryFolderText();
    static std::filesystem::path homeFolder();
};

// A fresh folder under the temporary folder, removed with everything in it when the object goes.
// For tests and scratch work.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "lumora");
    ~TemporaryFolder();

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `contents` to a temporary file beside `target` and renames it over `target`, so a reader
// sees either the old or the new file, never a part of one. Returns false (and leaves `target`
// untouched) on any failure.
bool writeFileAtomically(const std::filesystem::path& target, const std::string& contents);

// The files we store hold kilobytes: one larger than this is damaged (or planted) and is never read.
inline constexpr std::uintmax_t kOwnFileSizeLimit = 16 * 1024 * 1024;

// The bytes of a file in our folders, opened without following a link at its name and without waiting
// on a pipe planted there. Nothing when it cannot be read, with the reason in `error`:
// std::errc::no_such_file_or_directory when it is missing, std::errc::too_many_symbolic_link_levels when
// a link stands where the file belongs, std::errc::invalid_argument for anything else that is not a
// regular file, std::errc::file_too_large (nothing read) for a file over `sizeLimit` bytes.
std::optional<std::string> readOwnFile(const std::filesystem::path& file, std::error_code& error,
                                       std::uintmax_t sizeLimit = kOwnFileSizeLimit);

// A descriptor for appending to a file in our folders, created (with `mode`, narrowed by the umask) when
// missing: never through a link at its name, never blocking on a pipe planted there, and only for a
// regular file. -1 with the reason in `error` (std::errc::invalid_argument: not a regular file).
int openOwnFileForAppending(const std::filesystem::path& file, bool create, std::error_code& error,
                            unsigned mode = 0600);

// The name a file that could not be read is kept under: "<name>.<yyyyMMddTHHmmss.SSSZ>.damaged" beside
// it, in UTC.
std::filesystem::path damagedFilePath(const std::filesystem::path& file, Clock& clock);

// Moves a file that could not be read to damagedFilePath(), so nothing writes over it. The new path,
// or nothing with the reason in `error`.
std::optional<std::filesystem::path> keepDamagedFileAside(const std::filesystem::path& file, Clock& clock,
                                                          std::error_code& error);

// An exclusive lock on "<file>.lock", held until the object goes. Processes and threads that lock the
// same file take turns, so each can read the file, merge its change in and write it back whole.
// Anything at the lock's name that is no lock file of ours (a folder, a pipe, a link, another user's
// file or one we may not open) is kept aside as a damaged file is, with a line on standard error, and a
// new lock is made.
class FileLock {
public:
    // `wait` takes its turn; `tryOnce` gives up at once when another holder has the lock.
    enum class Mode { wait, tryOnce };

    explicit FileLock(const std::filesystem::path& file, Mode mode = Mode::wait);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file could not be opened or locked (a read-only folder, say), or when tried
    // once while another holder had it.
    bool locked() const { return locked_; }
    // Tried once and another process (or another lock of this one) holds it.
    bool heldElsewhere() const { return heldElsewhere_; }
    // Why it is not locked: std::errc::invalid_argument when something other than a regular file of
    // ours (a folder, a pipe) stands at the lock file's name and cannot be kept aside,
    // too_many_symbolic_link_levels for such a link.
    std::error_code error() const { return error_; }

private:
    int fd_ = -1;
    bool locked_ = false;
    bool heldElsewhere_ = false;
    std::error_code error_;
};

}  // namespace lumora::platform
