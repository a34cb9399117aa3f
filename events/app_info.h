#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lumora::corvane {

// One usage-event record as it is sent. The four first keys are required; the others are written
// only when they have a value.
struct AppInfo {
    std::string appName;
    std::string appVersion;
    std::string type;
    std::string name;
    std::optional<std::string> label1;
    std::optional<std::string> label2;
    std::optional<std::string> label3;
    std::optional<std::string> datetime;

    bool operator==(const AppInfo&) const = default;
};

// Keys in field order.
nlohmann::ordered_json encodeAppInfo(const AppInfo& info);
// Nothing when a required key is missing or any key has the wrong type.
std::optional<AppInfo> decodeAppInfo(const nlohmann::json& json);
// The body of an upload: a pretty-printed array holding the one record. Nothing when the texts are no
// valid UTF-8.
std::optional<std::string> encodeEventBody(const AppInfo& info);

}  // namespace lumora::corvane
