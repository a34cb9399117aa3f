#pragma once

#include <cstdint>

namespace lumora::sdk {

// The plug-in contract's version; a plug-in whose dependencySDKVersion is newer is not loaded.
inline constexpr std::int64_t kSDKVersion = 1;

// The SDK's version text, from the build.
const char* sdkVersionText();

}  // namespace lumora::sdk
