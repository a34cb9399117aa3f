#pragma once

namespace lumora::platform {

// The value of a hexadecimal digit, either case; -1 for any other character. The one decoder of the
// tree's hex texts (EDIDs, UUIDs, colours, VCP codes, digests).
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace lumora::platform
