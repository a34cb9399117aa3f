#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace lumora::multimonitor {

// The "multi_frame" section: window snapping and the favourite layouts.
struct MultiFrame {
    bool enable = false;
    std::set<std::int64_t> selected_items;
    friend bool operator==(const MultiFrame&, const MultiFrame&) = default;
};

// The "pip_pbp" section: PIP/PBP on and the chosen layout (-1: none).
struct PIPPBP {
    bool enable = false;
    std::int64_t selected_items = -1;
    friend bool operator==(const PIPPBP&, const PIPPBP&) = default;
};

// The "kvm" section: automatic switching and the raw value of the switch hotkey.
struct KVM {
    bool nimble_kvm = false;
    std::int64_t hotkey = 0;
    friend bool operator==(const KVM&, const KVM&) = default;
};

// The file "Settings/multiscreen_config.json" of the data folder, shared by all monitors.
struct MultiScreenConfig {
    MultiFrame multi_frame;
    PIPPBP pip_pbp;
    KVM kvm;
    friend bool operator==(const MultiScreenConfig&, const MultiScreenConfig&) = default;
};

inline constexpr const char* kConfigRelativePath = "Settings/multiscreen_config.json";

std::filesystem::path configFilePath(const std::string& dataFolder);

// The record from the file's text, strictly: all nine members with their JSON types (Booleans are
// JSON Booleans, numbers are integers that fit 64 bits); anything else makes the whole file absent.
// Keys not listed are ignored.
std::optional<MultiScreenConfig> decodeConfig(const std::string& text);
// One line of compact JSON.
std::string encodeConfig(const MultiScreenConfig& config);
// A readable dump for the load log line.
std::string describeConfig(const MultiScreenConfig& config);

// Reads the file of the data folder; nothing when it is missing, unreadable or not a valid record.
std::optional<MultiScreenConfig> readUserConfig(const std::string& dataFolder);

// Writes `contents` to `target` in one piece; false when nothing was written.
using ConfigFileWriter =
    std::function<bool(const std::filesystem::path& target, const std::string& contents)>;

// Writes the file (to a temporary file renamed over the old one, so that a failed write keeps the
// previous file whole) and returns the success message "Success to save JSON file to <path>, String
// content: \n<json>"; nothing when it could not be written. No folder is created.
std::optional<std::string> writeUserConfig(const MultiScreenConfig& config, const std::string& dataFolder,
                                           const ConfigFileWriter& writer = {});

}  // namespace lumora::multimonitor
