/*
 * Implements the small conversions, merges and hashes of the contract's record types. Raw numbers
 * and theme names are checked against the known values and give nullopt when they do not fit, so
 * no invalid enumerator or theme gets further. Events become JSON text here, and device records
 * take over each other's information.
 */
#include <nlohmann/json.hpp>

#include "lumora/contract/event_data.h"
#include "lumora/contract/feature_info.h"
#include "lumora/contract/hash.h"
#include "lumora/contract/hid_device.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/theme_key.h"

namespace lumora::sdk {

std::optional<LoggerLevel> loggerLevelFromRaw(int raw) {
    // Checked before the cast, which would accept any number: 4 passes, 5 gives nullopt.
    if (raw < 0 || raw > 4) {
        return std::nullopt;
    }
    return static_cast<LoggerLevel>(raw);
}

std::optional<DateType> dateTypeFromRaw(int raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<DateType>(raw);
}

std::string EventData::toJson() const {
    // The ordered variant writes the keys in the order they are assigned here, not alphabetically.
    nlohmann::ordered_json json;
    json["app_name"] = app_name;
    json["app_version"] = app_version;
    json["type"] = type;
    json["name"] = name;
    auto optional = [&json](const char* key, const std::optional<std::string>& value) {
        // An absent value leaves its key out altogether instead of writing null.
        if (value) {
            json[key] = *value;
        }
    };
    optional("label_1", label_1);
    optional("label_2", label_2);
    optional("label_3", label_3);
    optional("dateTime", dateTime);
    json["count"] = count;
    return json.dump();
}

std::optional<ThemeKey> themeKeyFromString(std::string_view key) {
    for (const ThemeKey* candidate :
         {&ThemeKey::velmorTheme, &ThemeKey::qorTheme, &ThemeKey::standardTheme}) {
        if (candidate->key() == key) {
            return *candidate;
        }
    }
    return std::nullopt;
}

void LumoraDevice::mergeInformation(const LumoraDevice& src, bool overrideCurrent) {
    // Information is taken over only from a record that compares equal to this one.
    if (!(src == *this)) {
        return;
    }
    for (const auto& [key, value] : src.deviceInformation_) {
        // try_emplace leaves an existing entry as it is, so a key held by both records changes
        // only when overrideCurrent is set.
        auto [it, inserted] = deviceInformation_.try_emplace(key, value);
        if (!inserted && overrideCurrent) {
            it->second = value;
        }
    }
}

std::size_t LumoraDevice::hashValue() const {
    // The device information takes no part, so a merge leaves the hash unchanged.
    std::size_t seed = 0;
    hashCombine(seed, deviceName_);
    hashCombine(seed, serialNumber_);
    return seed;
}

std::size_t LumoraHIDDevice::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, vid_);
    hashCombine(seed, pid_);
    return seed;
}

}  // namespace lumora::sdk

std::size_t std::hash<lumora::sdk::FeatureInfo>::operator()(const lumora::sdk::FeatureInfo& info) const noexcept {
    std::size_t seed = 0;
    lumora::sdk::hashCombine(seed, info.featureName);
    lumora::sdk::hashCombine(seed, info.pluginName);
    lumora::sdk::hashCombine(seed, info.identifier);
    return seed;
}
