#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lumora/platform/display_registry.h"

namespace lumora::sdk {

// One display as plug-ins read it from a device record's information under "DisplayFinder":
// {"Bounds":[[x,y],[w,h]],"DisplayId":n,"VendorId":"…","ProductId":"…"}, written compactly. The
// device finder writes it; the glasses plug-in reads it.
struct DisplayInformation {
    platform::DisplayBounds Bounds;
    std::uint32_t DisplayId = 0;
    std::string VendorId;
    std::string ProductId;

    // Nothing when a text is not UTF-8 and so cannot be encoded.
    std::optional<std::string> toJson() const {
        using nlohmann::json;
        const json object = {
            {"Bounds",
             json::array({json::array({Bounds.x, Bounds.y}), json::array({Bounds.width, Bounds.height})})},
            {"DisplayId", DisplayId},
            {"VendorId", VendorId},
            {"ProductId", ProductId},
        };
        try {
            return object.dump();
        } catch (const json::exception&) {
            return std::nullopt;  // a listing text that is not UTF-8
        }
    }

    // Nothing when the text is not such an object; keys may come in any order.
    static std::optional<DisplayInformation> fromJson(const std::string& text) {
        using nlohmann::json;
        const auto root = json::parse(text, nullptr, false);
        if (root.is_discarded() || !root.is_object()) {
            return std::nullopt;
        }
        const auto bounds = root.find("Bounds");
        const auto id = root.find("DisplayId");
        const auto vendor = root.find("VendorId");
        const auto product = root.find("ProductId");
        if (bounds == root.end() || id == root.end() || vendor == root.end() || product == root.end() ||
            !id->is_number_unsigned() || !vendor->is_string() || !product->is_string()) {
            return std::nullopt;
        }
        const auto pairOf = [](const json& value) {
            return value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number();
        };
        if (!bounds->is_array() || bounds->size() != 2 || !pairOf((*bounds)[0]) || !pairOf((*bounds)[1]) ||
            id->get<std::uint64_t>() > 0xFFFFFFFFull) {
            return std::nullopt;
        }
        DisplayInformation information;
        information.Bounds = {(*bounds)[0][0].get<double>(), (*bounds)[0][1].get<double>(),
                              (*bounds)[1][0].get<double>(), (*bounds)[1][1].get<double>()};
        information.DisplayId = static_cast<std::uint32_t>(id->get<std::uint64_t>());
        information.VendorId = vendor->get<std::string>();
        information.ProductId = product->get<std::string>();
        return information;
    }
};

}  // namespace lumora::sdk
