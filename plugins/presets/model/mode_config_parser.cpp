/*
 * Turns a product line's JSON asset into rows that tell which controls each display mode offers,
 * and stores them in the context. loadModeCapability picks and reads the asset,
 * decodeModeCapability parses it, and decodeBlock and decodeMode work down to the single mode. All
 * levels share one error string that names the place of the failure, and the first failure rejects
 * the whole asset. Types are tested before values are read, so a malformed asset ends in a log
 * entry and not in an exception.
 */
#include "model/mode_config_parser.h"

#include <array>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lumora/contract/logger.h"
#include "model/pellora_context.h"
#include "model/product_line_table.h"

namespace lumora::presets {

namespace {

// Pairs a JSON key with the flag it fills. The two names can differ: "OverDrive" fills glidara and
// "Rotation" fills inputAutoRotation.
struct FlagMember {
    const char* key;
    bool UIModeControlAbleByConfig::*flag;  // null: read (so required) but not used
};

// The 28 members of a mode after "ModeIndex" and "ModeName", in the asset's order.
constexpr std::array<FlagMember, 28> kFlagMembers{{
    {"Brightness", &UIModeControlAbleByConfig::brightness},
    {"Contrast", &UIModeControlAbleByConfig::contrast},
    {"Saturation", &UIModeControlAbleByConfig::saturation},
    {"Hue", &UIModeControlAbleByConfig::hue},
    {"OverDrive", &UIModeControlAbleByConfig::glidara},
    {"Umbrex", &UIModeControlAbleByConfig::umbrex},
    {"Sharpness", &UIModeControlAbleByConfig::sharpness},
    {"DNLR", &UIModeControlAbleByConfig::dnlr},
    {"Gamma", &UIModeControlAbleByConfig::gamma},
    {"BlueLightFilter", &UIModeControlAbleByConfig::blueLightFilter},
    {"ColorTemperature", &UIModeControlAbleByConfig::colorTemp},
    {"RedGain", &UIModeControlAbleByConfig::gainR},
    {"GreenGain", &UIModeControlAbleByConfig::gainG},
    {"BlueGain", &UIModeControlAbleByConfig::gainB},
    {"RedOffset", &UIModeControlAbleByConfig::offsetR},
    {"GreenOffset", &UIModeControlAbleByConfig::offsetG},
    {"BlueOffset", &UIModeControlAbleByConfig::offsetB},
    {"SixAxisSaturationR", nullptr},
    {"SixAxisSaturationG", nullptr},
    {"SixAxisSaturationB", nullptr},
    {"SixAxisSaturationC", nullptr},
    {"SixAxisSaturationM", nullptr},
    {"SixAxisSaturationY", nullptr},
    {"DynamicDimming", nullptr},
    {"Rotation", &UIModeControlAbleByConfig::inputAutoRotation},
    {"InputRange", &UIModeControlAbleByConfig::inputRange},
    {"BlackSignal", &UIModeControlAbleByConfig::blackLevelSignal},
    {"BlackBacklight", &UIModeControlAbleByConfig::backlight},
}};

// The text of a required string member; nothing (with the reason) when it is missing or not a string.
const std::string* stringMember(const nlohmann::json& object, const char* key, const std::string& where,
                                std::string& error) {
    // The caller must have checked that this is an object. The returned pointer leads into the
    // parsed document and is valid only while that document lives.
    const auto found = object.find(key);
    if (found == object.end()) {
        error = "key \"" + std::string(key) + "\" not found in " + where;
        return nullptr;
    }
    if (!found->is_string()) {
        error = "member \"" + std::string(key) + "\" of " + where + " is " + found->type_name() +
                ", not a string";
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
}

// The same contract as stringMember for a member of a given JSON type: null with the reason in
// error, or a pointer into the document.
const nlohmann::json* typedMember(const nlohmann::json& object, const char* key, nlohmann::json::value_t type,
                                  const char* typeName, const std::string& where, std::string& error) {
    const auto found = object.find(key);
    if (found == object.end()) {
        error = "key \"" + std::string(key) + "\" not found in " + where;
        return nullptr;
    }
    if (found->type() != type) {
        error = "member \"" + std::string(key) + "\" of " + where + " is " + found->type_name() + ", not " +
                typeName;
        return nullptr;
    }
    return &*found;
}

std::optional<UIModeControlAbleByConfig> decodeMode(const nlohmann::json& mode, const std::string& where,
                                                    std::string& error) {
    if (!mode.is_object()) {
        error = where + " is " + std::string(mode.type_name()) + ", not an object";
        return std::nullopt;
    }
    UIModeControlAbleByConfig row;
    const auto* index = stringMember(mode, "ModeIndex", where, error);
    // The name is looked up only once the index is found, so error keeps the first reason.
    const auto* name = index ? stringMember(mode, "ModeName", where, error) : nullptr;
    if (!name) {
        return std::nullopt;
    }
    // Text without hex digits gives index 0 and does not reject the mode.
    row.modeIndex = scanHexUInt32(*index);
    row.modeName = *name;
    for (const auto& member : kFlagMembers) {
        const auto* text = stringMember(mode, member.key, where, error);
        if (!text) {
            return std::nullopt;
        }
        if (member.flag) {
            // Only the exact text "True" switches a control on; "true" or "1" counts as off and
            // raises no error.
            row.*member.flag = *text == "True";
        }
    }
    return row;
}

// Appends rows as they are decoded, so a failure in the third mode leaves the first two in rows.
// The caller must discard rows when this returns false, as decodeModeCapability does.
bool decodeBlock(const nlohmann::json& block, const std::string& where, ModeCapabilityRows& rows,
                 std::string& error) {
    if (!block.is_object()) {
        error = where + " is " + std::string(block.type_name()) + ", not an object";
        return false;
    }
    const auto* info =
        typedMember(block, "FileInfo", nlohmann::json::value_t::object, "an object", where, error);
    // Each lookup runs only if the one before it succeeded, so a null info is never dereferenced
    // and the first error is not overwritten.
    const auto* modes = info ? typedMember(block, "ModeCapabilities", nlohmann::json::value_t::array,
                                           "an array", where, error)
                             : nullptr;
    if (!modes) {
        return false;
    }
    const auto* series = stringMember(*info, "Series", where + ".FileInfo", error);
    const auto* version = series ? stringMember(*info, "Version", where + ".FileInfo", error) : nullptr;
    if (!version) {
        return false;
    }
    for (std::size_t i = 0; i < modes->size(); ++i) {
        // The index makes the path exact, as in "[0].ModeCapabilities[2]" for the third mode of
        // the first block.
        auto row = decodeMode((*modes)[i], where + ".ModeCapabilities[" + std::to_string(i) + "]", error);
        if (!row) {
            return false;
        }
        // The block states these once; each row gets its own copy and can be used without its
        // block.
        row->series = *series;
        row->version = *version;
        rows.push_back(std::move(*row));
    }
    return true;
}

void logError(sdk::ILogger* logger, const std::string& message) {
    if (logger) {
        logger->logError(message);
    }
}

}  // namespace

// Skips leading white space and an optional 0x, then reads hex digits up to the first other
// character: "0x1F" gives 31, "12G" gives 18, and empty text gives 0.
std::uint32_t scanHexUInt32(std::string_view text) {
    std::size_t at = 0;
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        at += 2;
    }
    // 64 bits wide, so that one more digit on a value of at most 0xFFFFFFFF cannot overflow before
    // the check below.
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Saturates instead of wrapping: "100000000" gives 4294967295, not 0.
        if (value > 0xFFFFFFFFull) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> ModeConfigPaser::assetName(sdk::ProductLine line) {
    // Has no default case, so a compiler that checks enum switches can point out a new product
    // line.
    switch (line) {
        case sdk::ProductLine::Gaming:
        case sdk::ProductLine::MainStream:
        case sdk::ProductLine::Portable:
        case sdk::ProductLine::Velmor:
            return "DisplayModeCapability_" + std::string(productLineName(line));
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::LightBar:
            break;
    }
    return std::nullopt;
}

std::optional<ModeCapabilityRows> ModeConfigPaser::decodeModeCapability(sdk::ILogger* logger,
                                                                        std::string_view data) {
    // The false turns exceptions off: bad input comes back as a discarded value, tested below.
    const auto root = nlohmann::json::parse(data, nullptr, false);
    std::string error;
    ModeCapabilityRows rows;
    if (root.is_discarded()) {
        error = "the data is not valid JSON";
    } else if (!root.is_array()) {
        error = "the top level is " + std::string(root.type_name()) + ", not an array";
    } else {
        // The result of decodeBlock can be ignored because each of its failures fills error, which
        // ends the loop. An empty array is valid and gives no rows.
        for (std::size_t i = 0; i < root.size() && error.empty(); ++i) {
            decodeBlock(root[i], "[" + std::to_string(i) + "]", rows, error);
        }
    }
    if (!error.empty()) {
        logError(logger, "[Pellora]Error decoding JSON: " + error);
        // Rows decoded before the failure are dropped here, so callers get all of an asset or
        // nothing.
        return std::nullopt;
    }
    return rows;
}

void ModeConfigPaser::loadModeCapability(PelloraContext& context, sdk::ProductLine deviceSeries,
                                         sdk::ILogger* logger, const sdk::BundlePtr& bundle) {
    // A line without an asset returns before the context is touched, so its rows stay as they
    // were; a failed load below replaces them with none.
    const auto name = assetName(deviceSeries);
    if (!name) {
        logError(logger, "[Pellora]Unsupported or no device series: " +
                             std::string(productLineName(deviceSeries)) + ".");
        return;
    }
    std::optional<std::string> bytes;
    // A null bundle is treated like a resource that was not found.
    if (const auto path = bundle ? bundle->pathForResource(*name, "json") : std::nullopt) {
        std::ifstream file(*path, std::ios::binary);
        std::ostringstream contents;
        contents << file.rdbuf();
        // Detects a file that could not be opened. The copy reads the buffer directly and leaves
        // this state alone, so an empty file passes here and is then rejected by the decoder as
        // invalid JSON.
        if (file) {
            bytes = contents.str();
        }
    }
    if (!bytes) {
        logError(logger, "[Pellora]Failed to load JSON asset for " +
                             std::string(productLineName(deviceSeries)) + ".");
        context.setModeRows(deviceSeries, {});
        return;
    }
    auto rows = decodeModeCapability(logger, *bytes);
    // A rejected asset leaves its line without rows rather than with the rows another line loaded.
    context.setModeRows(deviceSeries, rows ? std::move(*rows) : ModeCapabilityRows{});
}

}  // namespace lumora::presets
