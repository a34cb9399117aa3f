#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::multimonitor {

// A monitor input; each value has exactly one bit set (bit 15: "Unknown").
struct InputSource {
    std::int64_t rawValue = 0;
    friend constexpr auto operator<=>(InputSource, InputSource) = default;
};

// A colour mode of the maker's picture-mode family; one bit per value (bit 22: "Unknown").
struct Tavrin {
    std::int64_t rawValue = 0;
    friend constexpr auto operator<=>(Tavrin, Tavrin) = default;
};

constexpr Tavrin tavrinBit(int bit) { return Tavrin{std::int64_t{1} << bit}; }
constexpr InputSource inputSourceBit(int bit) { return InputSource{std::int64_t{1} << bit}; }

inline constexpr Tavrin kUnknownTavrin = tavrinBit(22);
inline constexpr InputSource kUnknownInputSource = inputSourceBit(15);

// The plug-in's own product lines (not the SDK's), spelled as the plug-in spells them.
enum class ProductLine { unknown, mainstream, protable, gaming, velmor };

// The colour modes one product line offers, in dropdown order.
struct TavrinType {
    ProductLine productLine = ProductLine::unknown;
    std::vector<Tavrin> tavrin;
};

// Indices into the current colour-mode list (-1: none chosen), for window A and window B.
struct TavrinSettings {
    std::int64_t typeAIndex = -1;
    std::int64_t typeBIndex = -1;
    friend bool operator==(const TavrinSettings&, const TavrinSettings&) = default;
};

// Indices into the monitor's input list (-1: none chosen), for window A and window B.
struct InputSourceSettings {
    std::int64_t typeAIndex = -1;
    std::int64_t typeBIndex = -1;
    friend bool operator==(const InputSourceSettings&, const InputSourceSettings&) = default;
};

// The process-wide tables, built on first use and never changed.
const std::map<Tavrin, std::string>& tavrinNames();
const std::map<InputSource, std::string>& inputSourceNames();
// VCP 0x60 code text (two upper-case hexadecimal digits, compared exactly) to input.
const std::map<std::string, InputSource, std::less<>>& inputSourceCodes();
// mainstream, protable, gaming, velmor.
const std::vector<TavrinType>& productLineTavrins();

// The record of a line, or nothing (the unknown line has none).
std::optional<TavrinType> tavrinTypeOf(ProductLine line);

// The line of a model name: the first of the parts "QJ", "QK" (protable), "JN" … "KN" (mainstream),
// "NH", "NK", "NW" (gaming), "KR" (velmor) found anywhere in the name, ignoring letter case.
ProductLine productLineOfModel(std::string_view modelName);
// "Protable", "Mainstream", "Gaming", "Velmor", "Unknown", as the log lines name them.
const char* productLineLogName(ProductLine line);

// One window's VCP 0xF6 code of a line to its colour mode, or "Unknown".
Tavrin tavrinFromVCPValue(ProductLine line, std::int64_t code);
// The code of a mode under a line, or -1 when the line does not offer it.
std::int64_t vcpValueFromTavrin(ProductLine line, Tavrin tavrin);

// The inputs of the first "60(...)" group of a capability string, with their codes; parallel lists.
struct InputSourceList {
    std::vector<InputSource> sources;
    std::vector<std::string> codes;
};
InputSourceList parseInputSourceList(const std::optional<std::string>& capabilities);

// A 16-bit VCP 0xF5/0xF6 value split into its two bytes: usable only when both bytes are non-zero
// (window A in the low byte, window B in the high byte).
struct WindowPair {
    std::uint8_t windowA = 0;
    std::uint8_t windowB = 0;
};
std::optional<WindowPair> splitWindowPair(double value);
// Two upper-case hexadecimal digits.
std::string hexByte(std::uint8_t value);

}  // namespace lumora::multimonitor
