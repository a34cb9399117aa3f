/*
 * Holds the fixed tables for colour modes, inputs, product lines and VCP codes, and the lookups
 * that translate between them. A model name leads to a product line, which selects both the colour
 * modes on offer and the codes that stand for them. Capability text leads to the inputs a monitor
 * offers, and splitWindowPair and hexByte bring a value read from the monitor into the form these
 * tables use. Lookups that find nothing return an empty result, the unknown value or -1.
 */
#include "pippbp/pippbp_tables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "shell/capability_parser.h"
#include "shell/text_match.h"

namespace lumora::multimonitor {

namespace {

// Table of colour modes: bit number and display name.
constexpr std::array<const char*, 23> kTavrinNames{
    "Standard", "Reading", "Theater", "Scenery",  "Game",        "sRGB",        "Darkroom", "Night View",
    "RTS/RGB",  "FPS",     "CINEMA",  "RACING",   "MOBA",        "USER",        "Native",   "Adobe RGB",
    "BT. 2020", "DCI-P3",  "DICOM",   "Rec. 709", "User Mode 1", "User Mode 2", "Unknown"};

// A row's position is the input's bit number, so a row inserted in the middle changes the value of
// every input after it.
struct InputRow {
    const char* name;
    const char* code;  // nullptr: no VCP 0x60 code
};
// The last row has to stay at position 15, the bit of `kUnknownInputSource`. Codes need two
// upper-case digits, because both capability tokens and hexByte results are compared with them as
// text.
constexpr std::array<InputRow, 16> kInputSources{{
    {"Analog video(R/G/B) 1", "01"},
    {"DisplayPort 1", "0F"},
    {"DisplayPort 2", "10"},
    {"HDMI 1", "11"},
    {"HDMI 2", "12"},
    {"HDMI 3", "13"},
    {"HDMI 4", "14"},
    {"Thunderbolt 1", "15"},
    {"Thunderbolt 2", "16"},
    {"Thunderbolt 3", "17"},
    {"Thunderbolt 4", "18"},
    {"USB Type-C 1", "1A"},
    {"USB Type-C 2", "1B"},
    {"USB Type-C 3", "1C"},
    {"USB Type-C 4", "1D"},
    {"Unknown", nullptr},
}};

// Tavrin bits by name, for readable tables below.
constexpr Tavrin kStandard = tavrinBit(0), kReading = tavrinBit(1), kTheater = tavrinBit(2),
                 kScenery = tavrinBit(3), kGame = tavrinBit(4), kSRGB = tavrinBit(5),
                 kDarkroom = tavrinBit(6), kNightView = tavrinBit(7), kRTS = tavrinBit(8),
                 kFPS = tavrinBit(9), kCinema = tavrinBit(10), kRacing = tavrinBit(11), kMOBA = tavrinBit(12),
                 kUser = tavrinBit(13), kNative = tavrinBit(14), kAdobeRGB = tavrinBit(15),
                 kBT2020 = tavrinBit(16), kDCIP3 = tavrinBit(17), kDICOM = tavrinBit(18),
                 kRec709 = tavrinBit(19), kUserMode1 = tavrinBit(20), kUserMode2 = tavrinBit(21);

// Slots not given in a row are filled with nullptr. The mainstream row uses all eight, so a ninth
// part needs a larger array.
struct DetectionRow {
    ProductLine line;
    std::array<const char*, 8> parts;  // nullptr ends a row
};
// Row order settles names that match more than once: one containing both "JN" and "NK" is
// mainstream, because that row is tried before gaming.
constexpr std::array<DetectionRow, 4> kDetection{{
    {ProductLine::protable, {"QJ", "QK"}},
    {ProductLine::mainstream, {"JN", "JR", "JS", "JT", "JW", "JE", "JH", "KN"}},
    {ProductLine::gaming, {"NH", "NK", "NW"}},
    {ProductLine::velmor, {"KR"}},
}};

// A code is one window's byte of the colour value, so it has to lie in 1 to 255: splitWindowPair
// rejects a zero byte, and a larger code would spill into the other window's byte.
struct CodeRow {
    Tavrin tavrin;
    std::int64_t code;
};
// Serves the protable line as well, see codesOf.
constexpr std::array<CodeRow, 8> kMainstreamCodes{{{kTheater, 1},
                                                   {kScenery, 2},
                                                   {kSRGB, 3},
                                                   {kStandard, 4},
                                                   {kGame, 5},
                                                   {kNightView, 6},
                                                   {kReading, 7},
                                                   {kDarkroom, 8}}};
// The same number can mean another mode on another line: 1 is Cinema here but Theater in the
// mainstream table, while 2 and 3 agree.
constexpr std::array<CodeRow, 8> kGamingCodes{
    {{kCinema, 1}, {kScenery, 2}, {kSRGB, 3}, {kUser, 4}, {kRacing, 5}, {kRTS, 6}, {kFPS, 7}, {kMOBA, 8}}};
// The codes have gaps: 2, for example, stands for no mode on this line and decodes to "Unknown".
constexpr std::array<CodeRow, 9> kVelmorCodes{{{kNative, 1},
                                               {kSRGB, 5},
                                               {kAdobeRGB, 8},
                                               {kBT2020, 9},
                                               {kDCIP3, 10},
                                               {kDICOM, 11},
                                               {kRec709, 14},
                                               {kUserMode1, 22},
                                               {kUserMode2, 23}}};

// Copies the rows into a vector because the arrays differ in length. The unknown line gets no
// rows, so lookups under it end in their not-found result.
std::vector<CodeRow> codesOf(ProductLine line) {
    switch (line) {
        case ProductLine::mainstream:
        case ProductLine::protable:
            return {kMainstreamCodes.begin(), kMainstreamCodes.end()};
        case ProductLine::gaming:
            return {kGamingCodes.begin(), kGamingCodes.end()};
        case ProductLine::velmor:
            return {kVelmorCodes.begin(), kVelmorCodes.end()};
        case ProductLine::unknown:
            break;
    }
    return {};
}

}  // namespace

// The static local is built once, on the first call, and C++ guards that step against concurrent
// callers. The returned reference stays valid until the program ends.
const std::map<Tavrin, std::string>& tavrinNames() {
    static const auto table = [] {
        std::map<Tavrin, std::string> names;
        // The index becomes the bit: "Standard" at 0 gets value 1, and "Unknown" at 22 matches
        // `kUnknownTavrin`.
        for (std::size_t bit = 0; bit < kTavrinNames.size(); ++bit) {
            names.emplace(tavrinBit(static_cast<int>(bit)), kTavrinNames[bit]);
        }
        return names;
    }();
    return table;
}

const std::map<InputSource, std::string>& inputSourceNames() {
    static const auto table = [] {
        std::map<InputSource, std::string> names;
        for (std::size_t bit = 0; bit < kInputSources.size(); ++bit) {
            names.emplace(inputSourceBit(static_cast<int>(bit)), kInputSources[bit].name);
        }
        return names;
    }();
    return table;
}

// The reverse direction of the input table. std::less<> lets callers search with other string
// types without building a std::string first.
const std::map<std::string, InputSource, std::less<>>& inputSourceCodes() {
    static const auto table = [] {
        std::map<std::string, InputSource, std::less<>> codes;
        for (std::size_t bit = 0; bit < kInputSources.size(); ++bit) {
            // The "Unknown" input has no code, so it can never come out of a capability string.
            if (kInputSources[bit].code != nullptr) {
                codes.emplace(kInputSources[bit].code, inputSourceBit(static_cast<int>(bit)));
            }
        }
        return codes;
    }();
    return table;
}

// `TavrinSettings` indices count in these lists, so reordering one changes which mode an index
// means. Each mode listed also needs a row in its line's code table; without one, plannedWrites
// would drop the whole colour write.
const std::vector<TavrinType>& productLineTavrins() {
    static const std::vector<TavrinType> table = [] {
        const std::vector<Tavrin> everyday{kStandard, kReading, kTheater,  kScenery,
                                           kGame,     kSRGB,    kDarkroom, kNightView};
        return std::vector<TavrinType>{
            {ProductLine::mainstream, everyday},
            {ProductLine::protable, everyday},
            {ProductLine::gaming, {kRTS, kFPS, kCinema, kScenery, kRacing, kSRGB, kMOBA, kUser}},
            {ProductLine::velmor,
             {kNative, kSRGB, kAdobeRGB, kBT2020, kDCIP3, kDICOM, kRec709, kUserMode1, kUserMode2}},
        };
    }();
    return table;
}

std::optional<TavrinType> tavrinTypeOf(ProductLine line) {
    for (const auto& type : productLineTavrins()) {
        if (type.productLine == line) {
            return type;
        }
    }
    return std::nullopt;
}

// Matches parts anywhere in the name: "NK27QG" contains "NK" and none of the protable or
// mainstream parts, so it is gaming.
ProductLine productLineOfModel(std::string_view modelName) {
    for (const auto& row : kDetection) {
        for (const char* part : row.parts) {
            if (part != nullptr && containsIgnoringCase(modelName, part)) {
                return row.line;
            }
        }
    }
    return ProductLine::unknown;
}

const char* productLineLogName(ProductLine line) {
    switch (line) {
        case ProductLine::protable:
            return "Protable";
        case ProductLine::mainstream:
            return "Mainstream";
        case ProductLine::gaming:
            return "Gaming";
        case ProductLine::velmor:
            return "Velmor";
        case ProductLine::unknown:
            break;
    }
    return "Unknown";
}

// The line is needed because codes are reused: 4 is Standard on mainstream but User on gaming.
Tavrin tavrinFromVCPValue(ProductLine line, std::int64_t code) {
    for (const auto& row : codesOf(line)) {
        if (row.code == code) {
            return row.tavrin;
        }
    }
    return kUnknownTavrin;
}

// The inverse of tavrinFromVCPValue. A mode from another line, such as FPS under mainstream, gives
// -1, which must not be packed into a write.
std::int64_t vcpValueFromTavrin(ProductLine line, Tavrin tavrin) {
    for (const auto& row : codesOf(line)) {
        if (row.tavrin == tavrin) {
            return row.code;
        }
    }
    return -1;
}

// Missing text or a missing "60" group gives two empty lists. The monitor's own order is kept, and
// it becomes the order of the dropdown.
InputSourceList parseInputSourceList(const std::optional<std::string>& capabilities) {
    InputSourceList list;
    if (!capabilities) {
        return list;
    }
    const auto tokens = firstCapabilityGroup(*capabilities, "60");
    if (!tokens) {
        return list;
    }
    const auto& codes = inputSourceCodes();
    for (const auto& token : *tokens) {
        // A token outside the table is left out of both lists, which keeps them parallel: "0F",
        // "99", "11" yields DisplayPort 1 and HDMI 1 at indices 0 and 1. A repeated token is
        // listed twice.
        if (const auto it = codes.find(token); it != codes.end()) {
            list.sources.push_back(it->second);
            list.codes.push_back(token);
        }
    }
    return list;
}

std::optional<WindowPair> splitWindowPair(double value) {
    // Turns away the -1 of an unread value before the cast, since converting a negative double to
    // an unsigned type is undefined.
    if (value < 0 || value > 0xFFFF) {
        return std::nullopt;
    }
    const auto raw = static_cast<std::uint32_t>(value);
    const auto high = static_cast<std::uint8_t>(raw >> 8);
    const auto low = static_cast<std::uint8_t>(raw & 0xFF);
    // One missing window makes the whole value unusable: 0x0011 has a zero high byte and gives
    // nothing, while 0x110F splits into low 0x0F and high 0x11.
    if (high == 0 || low == 0) {
        return std::nullopt;
    }
    return WindowPair{low, high};
}

// Keeps the leading zero that the code table has: 15 becomes "0F", not "F". The braces in the
// return build a string of exactly two characters.
std::string hexByte(std::uint8_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

}  // namespace lumora::multimonitor
