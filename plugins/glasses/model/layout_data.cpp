/*
 * Converts screen layouts to and from JSON and answers questions about the grid cells a screen
 * covers. One table of keys and member pointers drives encoding, decoding and comparison, so the
 * three agree on the integer fields. Decoding is all or nothing: the first bad entry rejects the
 * whole text.
 */
#include "model/layout_data.h"

#include <nlohmann/json.hpp>

namespace lumora::veyra {

using nlohmann::json;

namespace {

// The coded integer fields with their keys, in declaration order.
struct IntField {
    const char* key;
    std::int64_t LayoutData::*member;
};
// An integer field added to LayoutData but not to this table would be neither written, read nor
// compared.
constexpr IntField kIntFields[] = {
    {"Width", &LayoutData::Width},
    {"Height", &LayoutData::Height},
    {"X", &LayoutData::X},
    {"Y", &LayoutData::Y},
    {"DisplayIndex", &LayoutData::DisplayIndex},
    {"HRes", &LayoutData::HRes},
    {"VRes", &LayoutData::VRes},
    {"Left", &LayoutData::Left},
    {"Top", &LayoutData::Top},
    {"DisplayID", &LayoutData::DisplayID},
};
constexpr const char* kPhysicalKey = "IsPhysicalDisplay";

}  // namespace

// The right and bottom ends are exclusive: a 16 x 9 screen at X 0 covers columns 0 to 15 and rows
// 0 to 8, 144 cells.
std::unordered_set<GridPoint, GridPointHash> LayoutData::occupiedGridPoints() const {
    std::unordered_set<GridPoint, GridPointHash> cells;
    for (std::int64_t x = X; x < X + Width; ++x) {
        for (std::int64_t y = Y; y < Y + Height; ++y) {
            cells.insert({static_cast<int>(x), static_cast<int>(y)});
        }
    }
    return cells;
}

bool LayoutData::overlaps(const LayoutData& other) const {
    // The same answer as intersecting the cell sets, without building them.
    return Width > 0 && Height > 0 && other.Width > 0 && other.Height > 0 && X < other.X + other.Width &&
           other.X < X + Width && Y < other.Y + other.Height && other.Y < Y + Height;
}

bool operator==(const LayoutData& a, const LayoutData& b) {
    for (const auto& field : kIntFields) {
        if (a.*field.member != b.*field.member) {
            return false;
        }
    }
    return a.IsPhysicalDisplay == b.IsPhysicalDisplay;
}

std::string encodeLayout(const std::vector<LayoutData>& layout) {
    // Created as an array explicitly, because a default json value is null and an empty layout has
    // to come out as [].
    json array = json::array();
    for (const auto& screen : layout) {
        json object = json::object();
        for (const auto& field : kIntFields) {
            // The default json object sorts its keys, so the text lists them alphabetically
            // whatever the order of the table.
            object[field.key] = screen.*field.member;
        }
        object[kPhysicalKey] = screen.IsPhysicalDisplay;
        array.push_back(std::move(object));
    }
    return array.dump(2);
}

std::optional<std::vector<LayoutData>> decodeLayout(const std::string& text, std::string* error) {
    const auto fail = [error](std::string reason) -> std::optional<std::vector<LayoutData>> {
        if (error) {
            *error = std::move(reason);
        }
        return std::nullopt;
    };
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test turns into an ordinary failure.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_array()) {
        return fail("not a JSON array");
    }
    std::vector<LayoutData> layout;
    for (const auto& object : root) {
        if (!object.is_object()) {
            return fail("an entry is not an object");
        }
        LayoutData screen;
        for (const auto& field : kIntFields) {
            const auto it = object.find(field.key);
            if (it == object.end()) {
                return fail(std::string("missing key ") + field.key);
            }
            // Unsigned numbers also count as integers here, so those above INT64_MAX need their
            // own test; 9223372036854775808 would otherwise turn negative in the conversion. A
            // number written as 16.0 is a float and is refused.
            if (!it->is_number_integer() ||
                (it->is_number_unsigned() &&
                 it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
                return fail(std::string("key ") + field.key + " is not an integer");
            }
            screen.*field.member = it->get<std::int64_t>();
        }
        const auto physical = object.find(kPhysicalKey);
        if (physical == object.end() || !physical->is_boolean()) {
            return fail(std::string("missing or mistyped key ") + kPhysicalKey);
        }
        screen.IsPhysicalDisplay = physical->get<bool>();
        layout.push_back(screen);
    }
    // An empty array arrives here too and gives an empty layout, which differs from the nullopt of
    // a failure.
    return layout;
}

}  // namespace lumora::veyra
