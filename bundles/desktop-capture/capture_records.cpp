/*
 * Turns the capture records into JSON and back. Encoding fills ordered_json objects, which keep
 * the order of insertion, so the order of the assignments is the order of the keys in the text.
 * Decoding works from the outside in: field() looks a key up, a typed reader checks and converts
 * the value, and the first failure ends the decode with nullopt, so a caller gets a complete
 * record or nothing. Keys that no decoder asks for are ignored, and no state is shared between
 * calls.
 */
#include "capture_records.h"

#include <cmath>
#include <limits>

namespace lumora::capture {

namespace {

using nlohmann::json;

// The result points into object and is valid only while that object lives unchanged. A key holding
// JSON null still gives a pointer; it is the type check of the reader that turns it down.
const json* field(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool readInt64(const json& object, const char* key, std::int64_t& out) {
    const json* value = field(object, key);
    if (value == nullptr) {
        return false;
    }
    // Unsigned values come first because is_number_integer() is true for them as well:
    // 9223372036854775808 is stored unsigned, and reading it straight as int64 would give a
    // negative number instead of a failure.
    if (value->is_number_unsigned()) {
        const auto raw = value->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        out = static_cast<std::int64_t>(raw);
        return true;
    }
    if (value->is_number_integer()) {
        out = value->get<std::int64_t>();
        return true;
    }
    // Floating-point numbers end here too, even whole ones such as 1920.0.
    return false;
}

bool readUInt32(const json& value, std::uint32_t& out) {
    if (!value.is_number_integer()) {
        return false;
    }
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (raw > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
        out = static_cast<std::uint32_t>(raw);
        return true;
    }
    // Negative numbers arrive here, and so do positive ones that were stored from a signed C++
    // integer, hence both bounds: without the lower one, -1 would become 4294967295.
    const auto raw = value.get<std::int64_t>();
    if (raw < 0 || raw > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    out = static_cast<std::uint32_t>(raw);
    return true;
}

bool readUInt32(const json& object, const char* key, std::uint32_t& out) {
    const json* value = field(object, key);
    return value != nullptr && readUInt32(*value, out);
}

bool readText(const json& object, const char* key, std::string& out) {
    const json* value = field(object, key);
    if (value == nullptr || !value->is_string()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

bool readBool(const json& object, const char* key, bool& out) {
    const json* value = field(object, key);
    if (value == nullptr || !value->is_boolean()) {
        return false;
    }
    out = value->get<bool>();
    return true;
}

std::optional<WindowProperty::RunningApplication> decodeApplication(const json& object) {
    WindowProperty::RunningApplication application;
    if (!readText(object, "applicationName", application.applicationName) ||
        !readText(object, "bundleIdentifier", application.bundleIdentifier)) {
        return std::nullopt;
    }
    return application;
}

std::optional<WindowProperty::Frame> decodeFrame(const json& object) {
    WindowProperty::Frame frame;
    if (!readInt64(object, "width", frame.width) || !readInt64(object, "height", frame.height)) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace

// The size is read before the vector is moved from, which keeps count equal to the number of ids.
DisplayList DisplayList::of(std::vector<std::uint32_t> displays) {
    DisplayList list;
    list.count = static_cast<std::int64_t>(displays.size());
    list.displays = std::move(displays);
    return list;
}

std::optional<WindowProperty::Frame> WindowProperty::Frame::fromRect(double width, double height) {
    // 2^63 is exactly representable; every finite double below it truncates into the signed range.
    constexpr double kLimit = 9223372036854775808.0;
    // Converting a double outside the int64 range is undefined behaviour, so the check comes
    // before the casts. The bounds differ on purpose: -2^63 is the smallest int64 and passes,
    // while 2^63 is one past the largest and fails. A side of 1920.9 passes and becomes 1920.
    auto fits = [](double side) { return std::isfinite(side) && side >= -kLimit && side < kLimit; };
    if (!fits(width) || !fits(height)) {
        return std::nullopt;
    }
    return Frame{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
}

nlohmann::ordered_json toJson(const DisplayList& list) {
    nlohmann::ordered_json json;
    json["count"] = list.count;
    json["displays"] = list.displays;
    return json;
}

nlohmann::ordered_json toJson(const WindowProperty& window) {
    nlohmann::ordered_json json;
    json["windowID"] = window.windowID;
    json["title"] = window.title;
    json["isOnScreen"] = window.isOnScreen;
    // A braced list whose items are all pairs starting with a string becomes a JSON object, not an
    // array.
    json["owningApplication"] = {{"applicationName", window.owningApplication.applicationName},
                                 {"bundleIdentifier", window.owningApplication.bundleIdentifier}};
    json["frame"] = {{"width", window.frame.width}, {"height", window.frame.height}};
    return json;
}

nlohmann::ordered_json toJson(const WindowList& list) {
    nlohmann::ordered_json json;
    json["count"] = list.count;
    // Created before the loop so that an empty list is written as []; otherwise the key would be
    // absent and decodeWindowList would reject the text.
    json["windows"] = nlohmann::ordered_json::array();
    for (const auto& window : list.windows) {
        json["windows"].push_back(toJson(window));
    }
    return json;
}

nlohmann::ordered_json toJson(const StartCaptureConfig& config) {
    nlohmann::ordered_json json;
    json["windowID"] = config.windowID;
    json["width"] = config.width;
    json["height"] = config.height;
    json["showsCursor"] = config.showsCursor;
    return json;
}

// The count is taken as sent and not compared with the array: a count of 3 beside the single id 7
// decodes to exactly that.
std::optional<DisplayList> decodeDisplayList(const nlohmann::json& json) {
    DisplayList list;
    const auto* displays = field(json, "displays");
    if (!readInt64(json, "count", list.count) || displays == nullptr || !displays->is_array()) {
        return std::nullopt;
    }
    for (const auto& entry : *displays) {
        std::uint32_t id = 0;
        if (!readUInt32(entry, id)) {
            return std::nullopt;
        }
        list.displays.push_back(id);
    }
    return list;
}

std::optional<WindowProperty> decodeWindowProperty(const nlohmann::json& json) {
    WindowProperty window;
    const auto* application = field(json, "owningApplication");
    const auto* frame = field(json, "frame");
    // The null checks of the two nested values must stay ahead of the dereferences below. Fields
    // already read when a later one fails are dropped with the local record.
    if (!readUInt32(json, "windowID", window.windowID) || !readText(json, "title", window.title) ||
        !readBool(json, "isOnScreen", window.isOnScreen) || application == nullptr || frame == nullptr) {
        return std::nullopt;
    }
    auto decodedApplication = decodeApplication(*application);
    auto decodedFrame = decodeFrame(*frame);
    if (!decodedApplication || !decodedFrame) {
        return std::nullopt;
    }
    window.owningApplication = std::move(*decodedApplication);
    window.frame = *decodedFrame;
    return window;
}

std::optional<WindowList> decodeWindowList(const nlohmann::json& json) {
    WindowList list;
    const auto* windows = field(json, "windows");
    if (!readInt64(json, "count", list.count) || windows == nullptr || !windows->is_array()) {
        return std::nullopt;
    }
    for (const auto& entry : *windows) {
        auto window = decodeWindowProperty(entry);
        if (!window) {
            return std::nullopt;
        }
        list.windows.push_back(std::move(*window));
    }
    return list;
}

// Width and height need only fit int64, so zero and negative sizes decode as well.
std::optional<StartCaptureConfig> decodeStartCaptureConfig(const nlohmann::json& json) {
    StartCaptureConfig config;
    if (!readUInt32(json, "windowID", config.windowID) || !readInt64(json, "width", config.width) ||
        !readInt64(json, "height", config.height) || !readBool(json, "showsCursor", config.showsCursor)) {
        return std::nullopt;
    }
    return config;
}

}  // namespace lumora::capture
