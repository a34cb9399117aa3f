#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::sdk {

// A random (version 4) UUID; the identifier of a hotkey.
class Uuid {
public:
    Uuid() = default;  // the nil UUID
    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text);

    // Upper-case hexadecimal in 8-4-4-4-12 groups.
    std::string toString() const;
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace lumora::sdk

template <>
struct std::hash<lumora::sdk::Uuid> {
    std::size_t operator()(const lumora::sdk::Uuid& uuid) const noexcept;
};
