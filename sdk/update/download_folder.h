#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace lumora::sdk::update_detail {

// The installer's file name: the last component of an address's (percent-encoded) path, decoded.
// Nothing when the name could leave its folder or is no plain name: empty, ".", "..", a "/" or a
// NUL after decoding, or a broken percent escape.
std::optional<std::string> installerFileName(const std::string& encodedPath);

// The sentence the user reads about a file error (errno) in the download folder, which it names.
std::string folderFailureText(int error, const std::filesystem::path& folder);

// The download folder, opened for use once it passed the check every use makes first: examined with
// lstat, a directory of this user (never a link in its place), tightened to mode 0700; a descriptor
// (O_NOFOLLOW | O_DIRECTORY) that the files in it are reached through. With `create` it is made
// (mode 0700) when missing; without, a missing folder is no error and is not open. Throws UpdateError
// (ENOTDIR) when it is a link or no folder of this user.
class PrivateFolder {
public:
    PrivateFolder(const std::filesystem::path& folder, bool create);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// Makes `folder` a private folder of this user: created with mode 0700 when missing, tightened to
// 0700 when it exists. Throws UpdateError when it is no folder of this user (or a link).
void preparePrivateFolder(const std::filesystem::path& folder);

// Adds an installer's name to the folder's record of the installers this program stored there, before
// its download starts: the tidy removes no other file but partial downloads.
void recordInstaller(const std::filesystem::path& folder, const std::string& name);

// A fresh name beside `target` for a partial download: ".<16 hexadecimal digits>.part", whatever the
// length of the target's name (a name of up to 255 bytes leaves no room for more).
std::filesystem::path partialDownloadPath(const std::filesystem::path& target);

// A hold on the download folder's lock file ".downloads.lock" (flock, so it ends with the process that
// held it, also one killed). Every download holds it shared from its start until its installer is
// verified and stored under its own name; tidying takes it alone, so it never removes a file that a
// download or verification of any process is still working on.
class FolderLock {
public:
    // Waits for a shared hold; nothing (with a log line) when the lock file cannot be opened.
    static std::optional<FolderLock> shared(const PrivateFolder& folder);
    // A hold of its own, only when no other holder is there at this moment.
    static std::optional<FolderLock> exclusiveIfFree(const PrivateFolder& folder);
    FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FolderLock& operator=(FolderLock&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FolderLock();

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

inline constexpr const char* kFolderLockName = ".downloads.lock";
// The names of the installers stored in the folder, one a line.
inline constexpr const char* kInstallerRecordName = ".installers";

// Leaves in `folder` only the installer `keep` (the one just handed to the desktop) or, without it, the
// newest installer: partial downloads and unverified files left by a program that ended meanwhile go,
// and so do older installers this program stored (named in its record). Any other file, link or folder
// stays. Does nothing while a download holds the folder; a folder that fails the check of
// PrivateFolder is left untouched, and the log says why.
void tidyDownloadFolder(const std::filesystem::path& folder,
                        const std::optional<std::filesystem::path>& keep = std::nullopt);

// The size a list gives in its free text ("1.4 MB", "2 GB", "1048576"), in bytes, units read as powers
// of 1024; nothing when the text gives no size.
std::optional<std::uint64_t> listedSize(const std::string& fileSize);

// The most bytes a download of an installer of the listed size may bring: sizes in lists are rounded,
// so twice the size read, and a mebibyte more. Nothing when the text gives no size.
std::optional<std::uint64_t> listedSizeLimit(const std::string& fileSize);

}  // namespace lumora::sdk::update_detail
