/*
 * Turns an event record into JSON and back. encodeAppInfo builds a tree, decodeAppInfo reads one,
 * and encodeEventBody writes upload text without a tree. All three take their keys from the
 * constants below, so a renamed key changes everywhere at once. The two encoders also have to keep
 * the same field order and the same rule for empty optionals, because nothing but these two bodies
 * ties them together.
 */
#include "app_info.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "lumora/platform/utf8.h"

namespace lumora::corvane {

namespace {

constexpr const char* kAppName = "app_name";
constexpr const char* kAppVersion = "app_version";
constexpr const char* kType = "type";
constexpr const char* kName = "name";
constexpr const char* kLabel1 = "label_1";
constexpr const char* kLabel2 = "label_2";
constexpr const char* kLabel3 = "label_3";
constexpr const char* kDatetime = "datetime";

bool readRequired(const nlohmann::json& json, const char* key, std::string& out) {
    auto found = json.find(key);
    // The type is tested before get, which throws on a value that is not a string. A bad record
    // therefore ends as false instead of an exception.
    if (found == json.end() || !found->is_string()) {
        return false;
    }
    out = found->get<std::string>();
    return true;
}

// Absent and null both mean no value; any other type fails the record.
bool readOptional(const nlohmann::json& json, const char* key, std::optional<std::string>& out) {
    auto found = json.find(key);
    if (found == json.end() || found->is_null()) {
        // Clears the target, so an older value cannot outlive a key that is absent or null.
        out.reset();
        return true;
    }
    if (!found->is_string()) {
        return false;
    }
    out = found->get<std::string>();
    return true;
}

}  // namespace

nlohmann::ordered_json encodeAppInfo(const AppInfo& info) {
    // The ordered variant keeps insertion order, where plain json would sort the keys by name.
    nlohmann::ordered_json json;
    json[kAppName] = info.appName;
    json[kAppVersion] = info.appVersion;
    json[kType] = info.type;
    json[kName] = info.name;
    auto optional = [&json](const char* key, const std::optional<std::string>& value) {
        // An empty optional leaves its key out, which readOptional reads back as no value. An
        // optional holding "" is still written.
        if (value) {
            json[key] = *value;
        }
    };
    optional(kLabel1, info.label1);
    optional(kLabel2, info.label2);
    optional(kLabel3, info.label3);
    optional(kDatetime, info.datetime);
    return json;
}

std::optional<AppInfo> decodeAppInfo(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    AppInfo info;
    // The chain stops at the first field that fails. The half-filled info is local and is dropped,
    // so a caller gets a whole record or nothing.
    if (!readRequired(json, kAppName, info.appName) || !readRequired(json, kAppVersion, info.appVersion) ||
        !readRequired(json, kType, info.type) || !readRequired(json, kName, info.name) ||
        !readOptional(json, kLabel1, info.label1) || !readOptional(json, kLabel2, info.label2) ||
        !readOptional(json, kLabel3, info.label3) || !readOptional(json, kDatetime, info.datetime)) {
        return std::nullopt;
    }
    return info;
}

namespace {

// A JSON string as the JSON library writes it without escaping non-ASCII: quotes, backslashes and
// control characters escaped, the rest as it is.
void appendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace

// Written directly rather than through a JSON tree: the tree and its printer cost more than the rest of
// an event beside its upload. The text is the library's pretty print, two spaces deep.
std::optional<std::string> encodeEventBody(const AppInfo& info) {
    // Both tables hold pointers into info, so no text is copied before it is appended to the body.
    const std::pair<const char*, const std::optional<std::string>*> optional[] = {
        {kLabel1, &info.label1}, {kLabel2, &info.label2}, {kLabel3, &info.label3}, {kDatetime, &info.datetime}};
    const std::pair<const char*, const std::string*> required[] = {
        {kAppName, &info.appName}, {kAppVersion, &info.appVersion}, {kType, &info.type}, {kName, &info.name}};
    std::string body = "[\n  {";
    body.reserve(512);
    bool first = true;
    const auto field = [&](const char* key, const std::string& value) {
        // Checked before anything of the field is appended. One malformed value gives up the whole
        // body, since both loops below then return nothing.
        if (!platform::isWellFormedUtf8(value)) {
            return false;
        }
        // The separator goes before a field, not after it, so the last one needs no comma removed,
        // whichever optionals are present.
        body += first ? "\n    " : ",\n    ";
        first = false;
        appendQuoted(body, key);
        body += ": ";
        appendQuoted(body, value);
        return true;
    };
    for (const auto& [key, value] : required) {
        if (!field(key, *value)) {
            return std::nullopt;
        }
    }
    for (const auto& [key, value] : optional) {
        // The first star reaches the optional and the second its text, so a missing label is
        // skipped while an empty one is written as "".
        if (*value && !field(key, **value)) {
            return std::nullopt;
        }
    }
    body += "\n  }\n]";
    return body;
}

}  // namespace lumora::corvane
