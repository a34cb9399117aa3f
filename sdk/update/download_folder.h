#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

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

// Removes the partial downloads in `folder` that no download has written to for longer than
// `staleAfter`: those left by a program that ended while it downloaded. Other files stay.
void removeStalePartials(const std::filesystem::path& folder, std::chrono::seconds staleAfter);

// The most bytes a download of an installer of the listed size may bring: sizes in lists are rounded
// ("1.4 MB", "2 GB"), so twice the size read, and a mebibyte more. Units are read as powers of 1024.
// Nothing when the text gives no size.
std::optional<std::uint64_t> listedSizeLimit(const std::string& fileSize);

}  // namespace lumora::sdk::update_detail
