#pragma once

#include <string>

namespace lumora::macservice {

bool isValidUtf8(const std::string& text);
// The text with each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string repairedUtf8(const std::string& text);

}  // namespace lumora::macservice
