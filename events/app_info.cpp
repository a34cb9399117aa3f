#include "app_info.h"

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
    nlohmann::ordered_json json;
    json[kAppName] = info.appName;
    json[kAppVersion] = info.appVersion;
    json[kType] = info.type;
    json[kName] = info.name;
    auto optional = [&json](const char* key, const std::optional<std::string>& value) {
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
    if (!readRequired(json, kAppName, info.appName) || !readRequired(json, kAppVersion, info.appVersion) ||
        !readRequired(json, kType, info.type) || !readRequired(json, kName, info.name) ||
        !readOptional(json, kLabel1, info.label1) || !readOptional(json, kLabel2, info.label2) ||
        !readOptional(json, kLabel3, info.label3) || !readOptional(json, kDatetime, info.datetime)) {
        return std::nullopt;
    }
    return info;
}

std::optional<std::string> encodeEventBody(const AppInfo& info) {
    nlohmann::ordered_json body = nlohmann::ordered_json::array({encodeAppInfo(info)});
    try {
        return body.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::ordered_json::exception&) {
        return std::nullopt;
    }
}

}  // namespace lumora::corvane
