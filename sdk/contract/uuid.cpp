/*
 * Creates, reads and writes 16-byte UUIDs, and hashes them for use as keys. Text has the
 * 8-4-4-4-12 form; toString writes capitals that parse accepts back.
 */
#include "lumora/contract/uuid.h"

#include <cstdio>
#include <random>

#include "lumora/platform/hex_digits.h"

namespace lumora::sdk {

Uuid Uuid::random() {
    // One generator per thread, seeded on first use, so callers need no lock.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    Uuid uuid;
    for (std::size_t i = 0; i < 16; i += 8) {
        const std::uint64_t value = generator();
        for (std::size_t j = 0; j < 8; ++j) {
            uuid.bytes_[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
        }
    }
    // The low half stays random: 0xAB becomes 0x4B. Below, the top two bits become 10, so 0xFF
    // turns into 0xBF.
    uuid.bytes_[6] = static_cast<std::uint8_t>((uuid.bytes_[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes_[8] = static_cast<std::uint8_t>((uuid.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // The fixed length keeps text[i + 1] in range and, with four hyphens, yields exactly 16 bytes.
    if (text.size() != 36) {
        return std::nullopt;
    }
    Uuid uuid;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = platform::hexDigitValue(text[i]);
        const int low = platform::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes_[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::toString() const {
    // 32 digits, four hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes_[0], bytes_[1], bytes_[2], bytes_[3], bytes_[4], bytes_[5], bytes_[6], bytes_[7], bytes_[8],
                  bytes_[9], bytes_[10], bytes_[11], bytes_[12], bytes_[13], bytes_[14], bytes_[15]);
    return text;
}

bool Uuid::isNil() const {
    for (std::uint8_t b : bytes_) {
        if (b != 0) return false;
    }
    return true;
}

}  // namespace lumora::sdk

std::size_t std::hash<lumora::sdk::Uuid>::operator()(const lumora::sdk::Uuid& uuid) const noexcept {
    std::size_t seed = 0;
    for (std::uint8_t b : uuid.bytes()) {
        // Multiplying before adding makes the order of the bytes count.
        seed = seed * 131 + b;
    }
    return seed;
}
