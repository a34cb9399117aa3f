#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumora::capture {

// The JSON records of the capture bundle. Every key is required when decoding; a missing key or a
// value of the wrong type (or out of range) fails the whole record.

struct DisplayList {
    std::int64_t count = 0;
    std::vector<std::uint32_t> displays;

    static DisplayList of(std::vector<std::uint32_t> displays);
    bool operator==(const DisplayList&) const = default;
};

struct WindowProperty {
    struct RunningApplication {
        std::string applicationName;
        std::string bundleIdentifier;
        bool operator==(const RunningApplication&) const = default;
    };
    struct Frame {
        std::int64_t width = 0;
        std::int64_t height = 0;
        // Truncated toward zero; nothing when a side is not finite or does not fit 64 bits.
        static std::optional<Frame> fromRect(double width, double height);
        bool operator==(const Frame&) const = default;
    };

    std::uint32_t windowID = 0;
    std::string title;
    bool isOnScreen = false;
    RunningApplication owningApplication;
    Frame frame;
    bool operator==(const WindowProperty&) const = default;
};

struct WindowList {
    std::int64_t count = 0;
    std::vector<WindowProperty> windows;
    bool operator==(const WindowList&) const = default;
};

struct StartCaptureConfig {
    std::uint32_t windowID = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool showsCursor = false;
    bool operator==(const StartCaptureConfig&) const = default;
};

// Keys in field order; callers dump() them compact.
nlohmann::ordered_json toJson(const DisplayList& list);
nlohmann::ordered_json toJson(const WindowProperty& window);
nlohmann::ordered_json toJson(const WindowList& list);
nlohmann::ordered_json toJson(const StartCaptureConfig& config);

std::optional<DisplayList> decodeDisplayList(const nlohmann::json& json);
std::optional<WindowProperty> decodeWindowProperty(const nlohmann::json& json);
std::optional<WindowList> decodeWindowList(const nlohmann::json& json);
std::optional<StartCaptureConfig> decodeStartCaptureConfig(const nlohmann::json& json);

}  // namespace lumora::capture
