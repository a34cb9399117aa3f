#pragma once

// The entry point of the libcurl HTTP module (libLumoraHttpCurl.so), which the platform library opens
// on the first transfer, so that a program loads libcurl with its two dozen libraries only when it goes
// on the network.

#include "lumora/platform/http_client.h"

#define LUMORA_HTTP_MODULE_EXPORT __attribute__((visibility("default")))

namespace lumora::platform {

inline constexpr const char* kHttpModuleFileName = "libLumoraHttpCurl.so";
inline constexpr const char* kHttpModuleCreateClient = "lumoraHttpModuleCreateClient";

// A new client that the caller owns (null when libcurl cannot make one).
using HttpModuleCreateClient = HttpClient* (*)(const HttpSettings* settings);

}  // namespace lumora::platform

extern "C" {
LUMORA_HTTP_MODULE_EXPORT lumora::platform::HttpClient* lumoraHttpModuleCreateClient(
    const lumora::platform::HttpSettings* settings);
}
