#pragma once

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

// A fresh name beside `target` for a partial download.
std::filesystem::path partialDownloadPath(const std::filesystem::path& target);

}  // namespace lumora::sdk::update_detail
