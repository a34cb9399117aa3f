// An inbound message's user information (given as a JSON object) as the relay decodes it.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "mac_service_helper.h"

// Malformed bytes make parse return a discarded value instead of throwing, and that is no object,
// so they end here like a bare array or number does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!json.is_object()) {
        return 0;
    }
    lumora::platform::BusUserInfo userInfo;
    for (const auto& [key, value] : json.items()) {
        if (value.is_string()) {
            userInfo[key] = value.get<std::string>();
        } else if (value.is_boolean()) {
            userInfo[key] = value.get<bool>();
        } else if (value.is_number_integer()) {
            // Tested before is_number, which is also true of integers: 3 has to stay an integer
            // and not become 3.0. Nulls, arrays and nested objects are left out.
            userInfo[key] = value.get<std::int64_t>();
        } else if (value.is_number()) {
            userInfo[key] = value.get<double>();
        }
    }
    (void)lumora::macservice::decodeRelayMessage(userInfo);
    return 0;
}
