#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/user_defaults.h"

namespace lumora::platform {

namespace {

std::optional<UserDefaults::Value> fromJson(const nlohmann::json& json) {
    if (json.is_boolean()) {
        return UserDefaults::Value{json.get<bool>()};
    }
    if (json.is_number_integer()) {
        return UserDefaults::Value{json.get<std::int64_t>()};
    }
    if (json.is_number_float()) {
        return UserDefaults::Value{json.get<double>()};
    }
    if (json.is_string()) {
        return UserDefaults::Value{json.get<std::string>()};
    }
    return std::nullopt;  // kinds we never write are dropped
}

nlohmann::json toJson(const UserDefaults::Value& value) {
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

}  // namespace

std::optional<std::map<std::string, UserDefaults::Value>> parseUserDefaults(std::string_view bytes) {
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    std::map<std::string, UserDefaults::Value> values;
    for (const auto& [key, item] : json.items()) {
        if (auto value = fromJson(item)) {
            values.emplace(key, std::move(*value));
        }
    }
    return values;
}

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code error;
    if (!std::filesystem::exists(file_, error)) {
        // Nothing stored yet, or a folder that cannot be searched: then the first write fails too.
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    if (!in || !(text << in.rdbuf())) {
        std::cerr << "[UserDefaults] cannot read " << file_ << "; it is not written over\n";
        writable_ = false;
        return;
    }
    auto parsed = parseUserDefaults(text.str());
    if (!parsed) {
        // The user's choices are in there: kept for them, never replaced by the defaults.
        if (const auto aside = keepDamagedFileAside(file_, systemClock(), error)) {
            std::cerr << "[UserDefaults] damaged " << file_ << " kept as " << *aside
                      << "; starting from the defaults\n";
        } else {
            std::cerr << "[UserDefaults] damaged " << file_ << " cannot be kept aside (" << error.message()
                      << "); it is not written over\n";
            writable_ = false;
        }
        return;
    }
    values_ = std::move(*parsed);
}

std::optional<UserDefaults::Value> JsonFileUserDefaults::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional<Value>(it->second);
}

void JsonFileUserDefaults::setValue(const std::string& key, Value value) {
    {
        std::lock_guard lock(mutex_);
        values_[key] = std::move(value);
        save();
    }
    didChange(key);
}

void JsonFileUserDefaults::removeValue(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (values_.erase(key) == 0) {
            return;
        }
        save();
    }
    didChange(key);
}

void JsonFileUserDefaults::save() const {
    if (!writable_) {
        return;
    }
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        json[key] = toJson(value);
    }
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    if (!writeFileAtomically(file_, json.dump(2) + "\n")) {
        std::cerr << "[UserDefaults] could not write " << file_ << "\n";
    }
}

UserDefaults& standardUserDefaults() {
    static JsonFileUserDefaults defaults(Paths::configFolder() / "LumoraCenter" / "user-defaults.json");
    return defaults;
}

}  // namespace lumora::platform
