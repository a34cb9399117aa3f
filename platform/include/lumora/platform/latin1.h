#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumora::platform {

// Bytes read as ISO 8859-1 (each byte the character of the same code point), as UTF-8 text.
std::string latin1ToUtf8(std::span<const std::uint8_t> bytes);
void appendLatin1AsUtf8(std::string& text, std::uint8_t byte);

// The bytes of UTF-8 text whose characters are all U+0000-U+00FF; nothing for other text or
// malformed UTF-8.
std::optional<std::string> utf8ToLatin1(const std::string& utf8);

}  // namespace lumora::platform
