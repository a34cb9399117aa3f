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

// Makes `folder` a private folder of this user: created with mode 0700 when missing, tightened to
// 0700 when it exists. Throws UpdateError when it is no folder of this user (or a link).
void preparePrivateFolder(const std::filesystem::path& folder);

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
    static std::optional<FolderLock> shared(const std::filesystem::path& folder);
    // A hold of its own, only when no other holder is there at this moment.
    static std::optional<FolderLock> exclusiveIfFree(const std::filesystem::path& folder);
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

// Leaves in `folder` only the installer `keep` (the one just handed to the desktop) or, without it, the
// newest installer: partial downloads and unverified files left by a program that ended meanwhile go,
// and so do older installers. Does nothing while a download holds the folder. Links and folders stay.
void tidyDownloadFolder(const std::filesystem::path& folder,
                        const std::optional<std::filesystem::path>& keep = std::nullopt);

// The size a list gives in its free text ("1.4 MB", "2 GB", "1048576"), in bytes, units read as powers
// of 1024; nothing when the text gives no size.
std::optional<std::uint64_t> listedSize(const std::string& fileSize);

// The most bytes a download of an installer of the listed size may bring: sizes in lists are rounded,
// so twice the size read, and a mebibyte more. Nothing when the text gives no size.
std::optional<std::uint64_t> listedSizeLimit(const std::string& fileSize);

}  // namespace lumora::sdk::update_detail
