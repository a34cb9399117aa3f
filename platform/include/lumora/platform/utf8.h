#pragma once

#include <string_view>

namespace lumora::platform {

// Whether `text` is well-formed UTF-8 as the JSON writer demands it: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool isWellFormedUtf8(std::string_view text);

}  // namespace lumora::platform
