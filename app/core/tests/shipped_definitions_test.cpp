// The simulated monitors shipped with the application are what a new user meets first: every value a
// definition holds must be one the tables of its line accept, or the pages show nothing selected,
// empty dropdowns or disabled controls. Each definition is walked through the tables of the picture
// presets, the multi-monitor tools and the calibration plug-in; a value that no table reading its code
// accepts fails, naming the file, the code and the value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capability_list.h"
#include "kvm/kvm_controller.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "mode.h"
#include "model/capability_parser.h"
#include "model/mode_config_parser.h"
#include "model/preset_catalogue.h"
#include "model/product_line_table.h"
#include "pages/dropdown_cards.h"
#include "pippbp/pippbp_tables.h"
#include "shell/capability_parser.h"
#include "shell/multi_screen_controller.h"
#include "shortcuts.h"

namespace {

namespace fs = std::filesystem;
using lumora::platform::SimulatedMonitorDefinition;
using lumora::sdk::ProductLine;
namespace vcp = lumora::sdk::vcp;
namespace presets = lumora::presets;
namespace multimonitor = lumora::multimonitor;
namespace calibration = lumora::calibration;

// Both folders come from the source tree through the LUMORA_SOURCE_DIR macro, so the tests read
// the files as they stand in the repository, wherever the test program itself is run.
const fs::path kDefinitions = fs::path(LUMORA_SOURCE_DIR) / "resources/LumoraCenter/SimulatedMonitors";
const fs::path kPresetAssets = fs::path(LUMORA_SOURCE_DIR) / "resources/Pellora";
// The PIP/PBP page has seven layout cards; VCP 0xF4 holds the card's position from 1 (0: off).
constexpr std::uint32_t kPIPPBPLayouts = 7;
// A capability group holding this token declares the feature unsupported.
constexpr std::uint32_t kUnsupportedToken = 0xFE;

// One shipped definition and what the plug-ins make of its name and capability string.
struct Shipped {
    std::string file;  // relative to the definitions folder
    SimulatedMonitorDefinition definition;
    ProductLine line = ProductLine::NONE;  // the presets' line
    // The multi-monitor tools have a ProductLine enum of their own, separate from the SDK's. This
    // one serves the PIP/PBP colour-mode lookup, while the preset and dropdown tables go by
    // `line`.
    multimonitor::ProductLine multiLine = multimonitor::ProductLine::unknown;
    // Keyed by the code as two upper-case hexadecimal digits, the spelling hexByte gives;
    // refusedValues looks a code up that way, for example "14" for code 0x14.
    presets::VCPCodeMap listed;  // the values the capability string lists per code

    bool presetLine() const { return presets::ModeConfigPaser::assetName(line).has_value(); }
    bool velmor() const { return line == ProductLine::Velmor; }
    bool glasses() const { return multimonitor::isGlassesDisplay(definition.name); }
    // The name is upper-cased first, so "kr32u" matches as "KR32U" does, and "KR" may stand
    // anywhere in it. The lambda takes an unsigned char because std::toupper is undefined for
    // negative char values.
    bool professional() const {  // the colour-calibration page's monitors
        std::string upper = definition.name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        return upper.find("KR") != std::string::npos;
    }
    // An absent code gives nullopt, which keeps "not held" apart from a held value of 0. The value
    // is wrapped in std::optional explicitly because the two branches of the conditional need a
    // common type.
    std::optional<std::uint32_t> current(std::uint8_t code) const {
        const auto found = definition.vcp.find(code);
        return found == definition.vcp.end() ? std::nullopt
                                             : std::optional<std::uint32_t>(found->second.current);
    }
};

// A definition that cannot be read is a non-fatal failure here, and the result carries just the
// file name and the defaults. EXPECT is used since a fatal ASSERT can't stand in a function that
// returns a value.
Shipped loadShipped(const fs::path& file) {
    Shipped shipped;
    shipped.file = fs::relative(file, kDefinitions).string();
    std::string error;
    auto definition = SimulatedMonitorDefinition::fromFile(file, &error);
    EXPECT_TRUE(definition) << shipped.file << ": " << error;
    if (!definition) {
        return shipped;
    }
    // The parsed definition is moved from here, so the lines below must read the name and the
    // capabilities from `shipped.definition`, not from the local optional.
    shipped.definition = std::move(*definition);
    shipped.line = presets::productLineOrNone(shipped.definition.name);
    shipped.multiLine = multimonitor::productLineOfModel(shipped.definition.name);
    const auto entries = presets::capabilitesFunc::parseCapabilityString(shipped.definition.capabilities);
    // Without a "vcp" group `listed` stays empty. The definition then has no listed values to
    // check, but its current values are still checked.
    if (const auto found = entries.find("vcp"); found != entries.end()) {
        shipped.listed = presets::capabilitesFunc::parseVCPCodeList(found->second);
    }
    return shipped;
}

// Reads the .json files directly in the folder and, with `withMore`, those in its "more"
// subfolder; deeper folders are not entered. A missing folder makes directory_iterator throw,
// which ends the calling test as failed.
std::vector<Shipped> shippedIn(const fs::path& folder, bool withMore) {
    std::vector<fs::path> files;
    for (const auto& folderToRead :
         withMore ? std::vector<fs::path>{folder, folder / "more"} : std::vector<fs::path>{folder}) {
        for (const auto& entry : fs::directory_iterator(folderToRead)) {
            if (entry.is_regular_file() && entry.path().extension() == ".json") {
                files.push_back(entry.path());
            }
        }
    }
    // Directory iteration has no specified order; sorting the paths makes failures come out in the
    // same order on each machine.
    std::sort(files.begin(), files.end());
    std::vector<Shipped> result;
    for (const auto& file : files) {
        result.push_back(loadShipped(file));
    }
    return result;
}

// Finds the asset by the same name lookup presetLine() uses, so a line without an asset gives
// nullopt. The result of opening the file is not tested here: an unreadable file reaches the
// decoder as an empty string.
std::optional<presets::ModeCapabilityRows> presetModeRows(ProductLine line) {
    const auto name = presets::ModeConfigPaser::assetName(line);
    if (!name) {
        return std::nullopt;
    }
    std::ifstream in(kPresetAssets / (*name + ".json"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return presets::ModeConfigPaser::decodeModeCapability(nullptr, bytes);
}

// Decodes a line's table at its first use and keeps the result, a failed decode included. The
// returned pointer points into that static map, whose entries stay in place and are not changed
// later, so callers may hold it. A null result means either no table or no row for the mode.
const presets::UIModeControlAbleByConfig* presetModeRow(ProductLine line, std::uint32_t mode) {
    static std::map<ProductLine, std::optional<presets::ModeCapabilityRows>> rows;
    auto found = rows.find(line);
    if (found == rows.end()) {
        found = rows.emplace(line, presetModeRows(line)).first;
    }
    if (!found->second) {
        return nullptr;
    }
    const auto& list = *found->second;
    const auto row =
        std::find_if(list.begin(), list.end(), [mode](const auto& r) { return r.modeIndex == mode; });
    return row == list.end() ? nullptr : &*row;
}

bool isPresetOfLine(ProductLine line, std::uint32_t value) {
    // One generic lambda serves the differing optional types presetFromRaw returns, taking the
    // enum from value_type. A raw value that maps to `none` counts as no preset, just like one
    // that maps to nothing.
    const auto named = [](auto preset) {
        using Preset = typename decltype(preset)::value_type;
        return preset && *preset != Preset::none;
    };
    switch (line) {
        case ProductLine::Velmor:
            return named(presets::presetFromRaw<presets::VelmorPreset>(value));
        case ProductLine::MainStream:
            return named(presets::presetFromRaw<presets::LustrelPreset>(value));
        case ProductLine::Portable:
            return named(presets::presetFromRaw<presets::PortablePreset>(value));
        case ProductLine::Gaming:
            return named(presets::presetFromRaw<presets::GamingPreset>(value));
        // These lines have no preset enum, so any value is refused. They are spelled out instead
        // of using a default, which lets compilers warn when a new line is added without a case.
        case ProductLine::NONE:
        case ProductLine::LightBar:
            break;
    }
    return false;
}

// Compares with the rows the dropdown would show for this line. A line whose table is empty
// accepts nothing, so a reader should be limited to lines that have that dropdown.
bool inDropdown(presets::DropdownType type, ProductLine line, std::uint32_t value) {
    const auto table = presets::dropdownTable(type, line);
    return std::any_of(table.begin(), table.end(), [value](const auto& row) {
        return static_cast<std::uint32_t>(row.vcpValue) == value;
    });
}

// The codes are text, so callers turn a byte into text with hexByte before searching them.
std::vector<std::string> inputCodes(const Shipped& s) {
    return multimonitor::parseInputSourceList(s.definition.capabilities).codes;
}

// Both bytes of a VCP 0xF5/0xF6 value (window A low, window B high) accepted by `accepts`.
bool bothWindows(std::uint32_t value, const std::function<bool(std::uint8_t)>& accepts) {
    // The value is refused when it cannot be split, or when either half is refused. For example
    // 0x1211 gives window A 0x11 and window B 0x12, and both must pass.
    const auto pair = multimonitor::splitWindowPair(value);
    return pair && accepts(pair->windowA) && accepts(pair->windowB);
}

bool isShortcut(std::uint32_t code) { return calibration::shortcutFromCode(code).has_value(); }

// The shortcut functions the capability string offers, as the on-screen-display page reads them.
std::set<std::uint32_t> offeredShortcuts(const Shipped& s) {
    std::set<std::uint32_t> offered;
    for (const auto& piece : calibration::capabilityList(s.definition.capabilities, "FB")) {
        // The sign is tested before the code is used as unsigned, where -1 would turn into
        // 0xFFFFFFFF. Collecting into a set drops duplicates, so its size counts distinct
        // functions.
        if (const auto code = calibration::hexNumber(piece); code && *code >= 0 && isShortcut(*code)) {
            offered.insert(static_cast<std::uint32_t>(*code));
        }
    }
    return offered;
}

// A table that reads one VCP code on some monitors: which listed values and which current values of
// the code it accepts (none given: it does not read that kind of value).
struct Reader {
    const char* table;
    std::uint8_t code;
    std::function<bool(const Shipped&)> reads;
    // An empty function and one that returns false differ: the empty one leaves that kind of value
    // to other readers, or unchecked if there are none, while false refuses the value.
    std::function<bool(const Shipped&, std::uint32_t)> listed;
    std::function<bool(const Shipped&, std::uint32_t)> current;
};

// Two rows may read the same code, as the picture presets and the calibration modes do with
// kVelmorPictureMode. refusedValues joins them with "or", so on a monitor both apply to, a listed
// value needs a row in just one of them.
std::vector<Reader> readers() {
    using presets::DropdownType;
    const auto presetLine = [](const Shipped& s) { return s.presetLine(); };
    const auto line = [](std::initializer_list<ProductLine> lines) {
        // The lines are copied into a vector because the array behind an initializer_list is gone
        // once the readers are built, while the returned lambda is called much later.
        return [lines = std::vector<ProductLine>(lines)](const Shipped& s) {
            return std::find(lines.begin(), lines.end(), s.line) != lines.end();
        };
    };
    const auto dropdown = [](DropdownType type) {
        return [type](const Shipped& s, std::uint32_t v) { return inDropdown(type, s.line, v); };
    };
    // Current picture modes are checked against the decoded mode table, listed ones against the
    // line's preset enum: the mode in use needs a row that says which controls are adjustable.
    const auto presetRow = [](const Shipped& s, std::uint32_t v) {
        return presetModeRow(s.line, v) != nullptr;
    };
    const auto presetOfLine = [](const Shipped& s, std::uint32_t v) { return isPresetOfLine(s.line, v); };
    const auto multiScreen = [](const Shipped& s) { return !s.glasses(); };
    const auto kvmMode = [](std::uint32_t v) {
        using lumora::multimonitor::KVMMode;
        return v == static_cast<std::uint32_t>(KVMMode::nimble) ||
               v == static_cast<std::uint32_t>(KVMMode::sourceA) ||
               v == static_cast<std::uint32_t>(KVMMode::sourceB);
    };
    return {
        {"picture presets", vcp::kPictureMode,
         line({ProductLine::Gaming, ProductLine::MainStream, ProductLine::Portable}), presetOfLine,
         presetRow},
        {"picture presets", vcp::kVelmorPictureMode, line({ProductLine::Velmor}), presetOfLine, presetRow},
        {"colour temperature", vcp::kColorPreset, presetLine, dropdown(DropdownType::colorTemp),
         dropdown(DropdownType::colorTemp)},
        {"gamma", vcp::kGamma, presetLine, dropdown(DropdownType::gamma), dropdown(DropdownType::gamma)},
        {"backlight", vcp::kBacklight, line({ProductLine::Velmor}), dropdown(DropdownType::backlight),
         dropdown(DropdownType::backlight)},
        {"input range", vcp::kInputRange, line({ProductLine::Velmor}), dropdown(DropdownType::inputRange),
         dropdown(DropdownType::inputRange)},
        {"dark-area enhancement", vcp::kUmbrex, line({ProductLine::Gaming}), dropdown(DropdownType::umbrex),
         dropdown(DropdownType::umbrex)},
        {"rotation", vcp::kOrientation, line({ProductLine::Velmor, ProductLine::Portable}),
         dropdown(DropdownType::autoRotation), dropdown(DropdownType::autoRotation)},
        {"inputs", vcp::kInputSelect, multiScreen,
         [](const Shipped&, std::uint32_t v) {
             // The cast to a byte loses nothing here, since refusedValues passes on listed values
             // up to 0xFF only.
             return multimonitor::inputSourceCodes().contains(
                 multimonitor::hexByte(static_cast<std::uint8_t>(v)));
         },
         [](const Shipped& s, std::uint32_t v) {
             // A current input must be among the inputs this monitor's own capability string
             // lists; being a known input code is not enough. The range test comes first because
             // the cast would cut 0x111 down to 0x11 and could let it pass.
             const auto codes = inputCodes(s);
             return v <= 0xFF &&
                    std::find(codes.begin(), codes.end(),
                              multimonitor::hexByte(static_cast<std::uint8_t>(v))) != codes.end();
         }},
        {"KVM", vcp::kKVMMode, multiScreen,
         [kvmMode](const Shipped&, std::uint32_t v) { return kvmMode(v) || v == kUnsupportedToken; },
         [kvmMode](const Shipped&, std::uint32_t v) { return kvmMode(v); }},
        {"PIP/PBP layouts", vcp::kPIPPBPMode, multiScreen,
         [](const Shipped&, std::uint32_t v) {
             // 0 means off, which is a state and not a layout, so it is refused in the list but
             // accepted below as a current value. The unsupported token is the reverse: valid in
             // the list, refused as current.
             return (v >= 1 && v <= kPIPPBPLayouts) || v == kUnsupportedToken;
         },
         [](const Shipped&, std::uint32_t v) { return v <= kPIPPBPLayouts; }},
        {"PIP/PBP inputs", vcp::kPIPPBPSource, multiScreen, nullptr,
         [](const Shipped& s, std::uint32_t v) {
             const auto codes = inputCodes(s);
             return bothWindows(v, [&codes](std::uint8_t b) {
                 return std::find(codes.begin(), codes.end(), multimonitor::hexByte(b)) != codes.end();
             });
         }},
        {"PIP/PBP colour modes", vcp::kPIPPBPColorSetting, multiScreen, nullptr,
         [](const Shipped& s, std::uint32_t v) {
             // This lookup needs the multi-monitor line, not the presets' one, since the meaning
             // of a colour-mode byte is looked up per line.
             return bothWindows(v, [&s](std::uint8_t b) {
                 return multimonitor::tavrinFromVCPValue(s.multiLine, b) != multimonitor::kUnknownTavrin;
             });
         }},
        {"calibration modes", vcp::kVelmorPictureMode, [](const Shipped& s) { return s.professional(); },
         [](const Shipped&, std::uint32_t v) {
             return calibration::modeFromCapabilityCode(multimonitor::hexByte(static_cast<std::uint8_t>(v)))
                 .has_value();
         },
         nullptr},
        {"shortcut functions", vcp::kShortcuts, [](const Shipped&) { return true; },
         [](const Shipped&, std::uint32_t v) { return isShortcut(v); },
         [](const Shipped& s, std::uint32_t v) {
             // Key 1 in the low byte, key 2 in the high byte, each one of the offered functions.
             const auto offered = offeredShortcuts(s);
             // For 0x0201 key 1 is 0x01 and key 2 is 0x02, and both must be offered. The same
             // function on both keys passes; anything above two bytes is refused.
             return v <= 0xFFFF && offered.contains(v & 0xFF) && offered.contains(v >> 8);
         }},
    };
}

// Gives the value without padding, so 120 becomes "0x78" and 0 becomes "0x0". The tests below
// match on this text.
std::string hexText(std::uint32_t value) {
    std::ostringstream out;
    out << "0x" << std::uppercase << std::hex << value;
    return out.str();
}

// Every value of `s` that the tables reading its code all refuse.
std::vector<std::string> refusedValues(const Shipped& s, const std::vector<Reader>& all) {
    // Refusals are collected as text instead of failing on the spot, so the checker can itself be
    // tested on a definition that is wrong on purpose.
    std::vector<std::string> refused;
    // A set, so that a code with two readers is walked once and a refused value is reported once.
    std::set<std::uint8_t> codes;
    for (const auto& reader : all) {
        if (reader.reads(s)) {
            codes.insert(reader.code);
        }
    }
    const auto where = [&s](std::uint8_t code) { return s.file + " code " + multimonitor::hexByte(code); };
    for (const std::uint8_t code : codes) {
        std::vector<const Reader*> readingCode;
        for (const auto& reader : all) {
            if (reader.code == code && reader.reads(s)) {
                readingCode.push_back(&reader);
            }
        }
        const auto accepted = [&](std::uint32_t value, bool listed) {
            return std::any_of(readingCode.begin(), readingCode.end(), [&](const Reader* r) {
                // The function is tested before the call because calling an empty std::function
                // throws.
                const auto& accepts = listed ? r->listed : r->current;
                return accepts && accepts(s, value);
            });
        };
        std::string tables;
        for (const Reader* r : readingCode) {
            tables += (tables.empty() ? "" : " or ") + std::string(r->table);
        }
        // Tells "no table reads this kind" from "the tables refuse it". Without it the listed
        // values of the PIP/PBP inputs code, whose reader has no listed function, would all be
        // reported.
        const auto readsKind = [&](bool listed) {
            return std::any_of(readingCode.begin(), readingCode.end(), [listed](const Reader* r) {
                return static_cast<bool>(listed ? r->listed : r->current);
            });
        };
        if (const auto list = s.listed.find(multimonitor::hexByte(code));
            list != s.listed.end() && readsKind(true)) {
            for (const auto& text : list->second) {
                // Writing the number back and comparing checks the spelling: "0e" means 14, which
                // hexByte writes as "0E", so the text is refused. The range tests come before the
                // cast, which would otherwise wrap. A misspelt value is not looked up in the
                // tables as well.
                const auto value = multimonitor::parseHexInteger(text);
                // The plug-ins compare listed values as two upper-case hexadecimal digits.
                if (!value || *value < 0 || *value > 0xFF ||
                    multimonitor::hexByte(static_cast<std::uint8_t>(*value)) != text) {
                    refused.push_back(where(code) + ": listed value \"" + text +
                                      "\" is not two upper-case digits");
                } else if (!accepted(static_cast<std::uint32_t>(*value), true)) {
                    refused.push_back(where(code) + ": listed value " + text + " has no row in " + tables);
                }
            }
        }
        // A code the definition does not hold is no failure here; the check is on the values that
        // are present.
        if (const auto value = s.current(code); value && readsKind(false) && !accepted(*value, false)) {
            refused.push_back(where(code) + ": current value " + std::to_string(*value) + " (" +
                              hexText(*value) + ") has no row in " + tables);
        }
    }
    // Goes through all codes of the definition, including those no reader covers. A current value
    // equal to its maximum passes.
    for (const auto& [code, value] : s.definition.vcp) {
        if (value.current > value.maximum) {
            refused.push_back(where(code) + ": current value " + std::to_string(value.current) +
                              " above its maximum " + std::to_string(value.maximum));
        }
    }
    return refused;
}

TEST(ShippedDefinitions, EveryValueIsOneItsLinesTablesAccept) {
    const auto all = readers();
    const auto shipped = shippedIn(kDefinitions, true);
    // Guards against an empty or misplaced folder, with which the loop below would check nothing
    // and the test would pass.
    ASSERT_GE(shipped.size(), 2u);
    for (const auto& s : shipped) {
        for (const auto& refused : refusedValues(s, all)) {
            ADD_FAILURE() << refused;
        }
    }
}

// The walk of the checker itself: a definition with one wrong value of each kind is caught, by file,
// code and value.
TEST(ShippedDefinitions, AWrongValueIsNamedByFileCodeAndValue) {
    // Starts from a real shipped file and alters the copy in memory, so the readers that apply are
    // those of a real monitor.
    Shipped s = loadShipped(kDefinitions / "NK27QG.json");
    // 120 is below the maximum of 160, so it is the gamma table that has to refuse it, not the
    // check against the maximum.
    s.definition.vcp[vcp::kGamma] = {120, 160};
    s.definition.vcp[vcp::kPictureMode] = {0, 10};
    s.listed["14"].push_back("0e");
    const auto refused = refusedValues(s, readers());
    const auto has = [&refused](const std::string& text) {
        return std::any_of(refused.begin(), refused.end(),
                           [&](const auto& r) { return r.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("NK27QG.json code 72: current value 120 (0x78) has no row in gamma"))
        << ::testing::PrintToString(refused);
    EXPECT_TRUE(has("NK27QG.json code DC: current value 0 (0x0) has no row in picture presets"));
    // The quotation marks appear only in the spelling message, so this match shows that the
    // spelling check caught the value, not a missing table row.
    EXPECT_TRUE(has("NK27QG.json code 14: listed value \"0e\""));
}

// Between them the two default monitors show every feature page working: a presets page whose current
// mode has a row with gamma and colour temperature adjustable, the KVM and PIP/PBP tabs, the
// calibration modes of the professional monitor and a shortcut page with a readable assignment.
TEST(ShippedDefinitions, TheDefaultPairShowsEveryFeature) {
    // Leaves out the "more" subfolder: the top folder must hold exactly the default pair.
    const auto shipped = shippedIn(kDefinitions, false);
    ASSERT_EQ(shipped.size(), 2u);
    // Each of these needs just one monitor of the pair, so they gather over the loop and are
    // tested after it. The preset checks inside the loop must hold for both monitors.
    bool kvm = false, pippbp = false, modes = false, shortcuts = false;
    for (const auto& s : shipped) {
        SCOPED_TRACE(s.file);
        ASSERT_TRUE(s.presetLine());
        // The picture mode sits under a different code on the Velmor line, so the code is chosen
        // before the row is looked up.
        const auto mode = s.current(s.velmor() ? vcp::kVelmorPictureMode : vcp::kPictureMode);
        ASSERT_TRUE(mode);
        const auto* row = presetModeRow(s.line, *mode);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->gamma && row->colorTemp && row->brightness && row->contrast);
        EXPECT_TRUE(s.current(vcp::kGamma) && s.current(vcp::kColorPreset));
        kvm = kvm || multimonitor::parseKVMCapability(s.definition.capabilities).supported;
        const auto pip = multimonitor::parsePIPPBPCapability(s.definition.capabilities);
        // A supported capability with modes is not enough: the definition must also hold current
        // values for the window inputs and the colour modes. Whether those values are acceptable
        // is left to the first test.
        pippbp = pippbp || (pip.supported && !pip.modes.empty() && s.current(vcp::kPIPPBPSource) &&
                            s.current(vcp::kPIPPBPColorSetting));
        if (s.professional()) {
            const auto codes = calibration::capabilityList(s.definition.capabilities, "E3");
            modes = modes || std::any_of(codes.begin(), codes.end(), [](const auto& c) {
                        return calibration::modeFromCapabilityCode(c).has_value();
                    });
        }
        // Asks for at least two distinct offered functions and a stored assignment; that the
        // assigned keys are among the offered functions is checked by the shortcut reader in the
        // first test.
        shortcuts = shortcuts || (offeredShortcuts(s).size() >= 2 && s.current(vcp::kShortcuts));
    }
    EXPECT_TRUE(kvm);
    EXPECT_TRUE(pippbp);
    EXPECT_TRUE(modes);
    EXPECT_TRUE(shortcuts);
}

}  // namespace
