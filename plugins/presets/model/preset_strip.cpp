/*
 * Turns a monitor's product line, the current look and the shared catalogue rows into the tiles of
 * a preset strip, and keeps the strip's scroll position and selection. The line picks an ordered
 * list of names; each name is looked up in a catalogue for its value and visibility and in one
 * image table for its pictures, and both results are joined in a button model. The same image rule
 * produces the full list of image names, so that list follows the tiles. The window counts visible
 * tiles, so it has to be clamped when that set shrinks.
 */
#include "model/preset_strip.h"

#include <algorithm>
#include <array>
#include <set>

#include "model/preset_change.h"

namespace lumora::presets {

namespace {

// Each text here is also a look-up key: it has to equal a catalogue label and a name in kImageRows
// exactly. A name without a label gives a hidden tile, and one without an image row gives a tile
// with empty image names.
constexpr std::array<std::string_view, 22> kVelmorNames{
    "Native",    "sRGB",        "Adobe RGB",      "BT.2020",         "P3",          "DICOM",
    "Rec.709",   "HDR PQ DCI",  "HDR PQ BT.2020", "HDR HLG BT.2100", "HDR HLG DCI", "HDR Dolby Vision",
    "HDR",       "User Mode 1", "User Mode 2",    "User Mode 3",     "DICOM 0",     "DICOM 100",
    "DICOM 300", "DICOM 500",   "DICOM 50",       "DICOM Auto"};
constexpr std::array<std::string_view, 10> kGamingNames{
    "RTS/RPG", "FPS",  "Cinema", "Scenery",      "Racing",
    "sRGB",    "MOBA", "User",   "Night Vision", "sRGB Calibration"};
constexpr std::array<std::string_view, 9> kMainStreamNames{"Standard", "Reading",    "Theater",
                                                           "Scenery",  "Game",       "sRGB",
                                                           "Darkroom", "Night View", "Night Vision Goggles"};
constexpr std::array<std::string_view, 9> kPortableNames{
    "Standard", "Reading", "Theater", "Scenery", "Game", "sRGB", "Darkroom", "Night View", "User"};

// Which looks have a disabled image of a preset.
enum DisabledIn : unsigned { kNone = 0, kVelmorLook = 1, kQorLook = 2, kStandardLook = 4, kAll = 7 };

// Base names of a preset's pictures, without the folder and the state letter. A name that several
// lines share, such as "Scenery", has a single row, so pictures that differ by line are handled in
// presetImageNames.
struct ImageRow {
    std::string_view name;
    std::string_view velmor;
    std::string_view qor;
    std::string_view standard;
    // An OR of DisabledIn bits. "Native" holds 1 | 2 = 3, so the standard look (4) finds no bit
    // set and gets no disabled image.
    unsigned disabledIn;
};

// Shared by the seven DICOM rows, which differ in name only.
constexpr std::string_view kDicomVelmor = "kavo_qnc_preset_mode_icon_DICOM";
constexpr std::string_view kDicomQor = "kavo_qnc_mode_icon_DICOM";

// "Night Vision Goggles" has no row: all four of its names are empty.
constexpr std::array<ImageRow, 37> kImageRows{{
    {"Native", "kavo_qnc_mode_icon_default", "kavo_qnc_mode_icon_default", "kavo_qnc_mode_icon_default",
     kVelmorLook | kQorLook},
    {"sRGB", "kavo_qnc_mode_icon_sRGB", "kavo_qnc_mode_icon_sRGB", "kavo_qnc_mode_icon_sRGB", kAll},
    {"Adobe RGB", "kavo_qnc_preset_mode_icon_Adobe_RGB", "kavo_qnc_mode_icon_Adobe_RGB",
     "kavo_qnc_preset_mode_icon_Adobe_RGB", kNone},
    {"BT.2020", "kavo_qnc_preset_mode_icon_Rec2020", "kavo_qnc_mode_icon_Rec_2020",
     "kavo_qnc_preset_mode_icon_Rec2020", kNone},
    {"P3", "kavo_qnc_preset_mode_icon_DCI_P3", "kavo_qnc_mode_icon_DCI-P3",
     "kavo_qnc_preset_mode_icon_DCI_P3", kNone},
    {"DICOM", kDicomVelmor, kDicomQor, kDicomVelmor, kNone},
    {"DICOM 0", kDicomVelmor, kDicomQor, kDicomVelmor, kNone},
    {"DICOM 100", kDicomVelmor, kDicomQor, kDicomVelmor, kNone},
    {"DICOM 300", kDicomVelmor, kDicomQor, kDicomVelmor, kNone},
    {"DICOM 500", kDicomVelmor, kDicomQor, kDicomVelmor, kNone},
    {"DICOM 50", kDicomVelmor, kDicomQor, kDicomVelmor, kNone},
    {"DICOM Auto", kDicomVelmor, kDicomQor, kDicomVelmor, kNone},
    {"Rec.709", "kavo_qnc_preset_mode_icon_Rec709", "kavo_qnc_mode_icon_Rec_709",
     "kavo_qnc_preset_mode_icon_Rec709", kNone},
    {"HDR PQ DCI", "kavo_qnc_mode_icon_HDR_PQ_DCI", "kavo_qnc_mode_icon_HDR_PQ_DCI",
     "kavo_qnc_mode_icon_HDR_PQ_DCI", kNone},
    {"HDR PQ BT.2020", "kavo_qnc_mode_icon_Rec_2020", "kavo_qnc_mode_icon_Rec_2020",
     "kavo_qnc_mode_icon_Rec_2020", kNone},
    {"HDR HLG BT.2100", "kavo_qnc_mode_icon_HDR_HLG_BT2100", "kavo_qnc_mode_icon_HDR_HLG_BT2100",
     "kavo_qnc_mode_icon_HDR_HLG_BT2100", kNone},
    // The standard look's file name has a space before "DCI"; it is the asset's name as shipped.
    {"HDR HLG DCI", "kavo_qnc_mode_icon_HDR_HLG_DCI", "kavo_qnc_mode_icon_HDR_HLG_DCI",
     "kavo_qnc_mode_icon_HDR_HLG_ DCI", kNone},
    {"HDR Dolby Vision", "kavo_qnc_mode_icon_HDR_Dolby_Vision", "kavo_qnc_mode_icon_HDR_Dolby_Vision",
     "kavo_qnc_mode_icon_HDR_Dolby_Vision", kNone},
    {"HDR", "kavo_qnc_mode_icon_HDR", "kavo_qnc_mode_icon_HDR", "kavo_qnc_mode_icon_HDR", kNone},
    {"User Mode 1", "kavo_qnc_mode_icon_User_Mode_1", "kavo_qnc_mode_icon_User_Mode_1",
     "kavo_qnc_mode_icon_User_Mode_1", kNone},
    {"User Mode 2", "kavo_qnc_mode_icon_User_Mode_2", "kavo_qnc_mode_icon_User_Mode_2",
     "kavo_qnc_mode_icon_User_Mode_2", kNone},
    {"User Mode 3", "kavo_qnc_mode_icon_User_Mode_3", "kavo_qnc_mode_icon_User_Mode_3",
     "kavo_qnc_mode_icon_User_Mode_3", kNone},
    {"RTS/RPG", "kavo_qnc_mode_icon_RTS_RPG1", "kavo_qnc_mode_icon_RstRpg", "kavo_qnc_mode_icon_RTS_RPG1",
     kNone},
    {"FPS", "kavo_qnc_mode_icon_FPS", "kavo_qnc_mode_icon_FPS", "kavo_qnc_mode_icon_FPS", kNone},
    {"Cinema", "kavo_qnc_mode_icon_Cinema", "kavo_qnc_mode_icon_Cinema", "kavo_qnc_mode_icon_Cinema", kNone},
    {"Scenery", "kavo_qnc_mode_icon_Scenery", "kavo_qnc_mode_icon_Scenery", "kavo_qnc_mode_icon_Scenery",
     kAll},
    {"Racing", "kavo_qnc_mode_icon_Racing", "kavo_qnc_mode_icon_Racing", "kavo_qnc_mode_icon_Racing", kNone},
    {"MOBA", "kavo_qnc_mode_icon_MOBA", "kavo_qnc_mode_icon_MOBA", "kavo_qnc_mode_icon_MOBA", kNone},
    {"User", "kavo_qnc_mode_icon_User_Mode_4", "kavo_qnc_mode_icon_User_Mode",
     "kavo_qnc_mode_icon_User_Mode_4", kNone},
    {"Night Vision", "kavo_qnc_mode_icon_Night_View", "kavo_qnc_mode_icon_NightView",
     "kavo_qnc_mode_icon_Night_View", kNone},
    // "Clibration" is the asset's name as shipped.
    {"sRGB Calibration", "kavo_qnc_mode_icon_Clibration", "kavo_qnc_mode_icon_Calibration",
     "kavo_qnc_mode_icon_Clibration", kNone},
    {"Standard", "kavo_qnc_mode_icon_default", "kavo_qnc_mode_icon_default", "kavo_qnc_mode_icon_default",
     kAll},
    {"Reading", "kavo_qnc_mode_icon_Reading", "kavo_qnc_mode_icon_Reading", "kavo_qnc_mode_icon_Reading",
     kAll},
    {"Theater", "kavo_qnc_mode_icon_Cinema", "kavo_qnc_mode_icon_Cinema", "kavo_qnc_mode_icon_Cinema", kAll},
    {"Game", "kavo_qnc_mode_icon_Game", "kavo_qnc_mode_icon_Game", "kavo_qnc_mode_icon_Game", kAll},
    {"Darkroom", "kavo_qnc_mode_icon_Darkroom", "kavo_qnc_mode_icon_Darkroom", "kavo_qnc_mode_icon_Darkroom",
     kAll},
    {"Night View", "kavo_qnc_mode_icon_Night_View", "kavo_qnc_mode_icon_NightView",
     "kavo_qnc_mode_icon_Night_View", kAll},
}};

// The folder part of an image name. The empty result for `other` is not used, since
// presetImageNames returns before it builds a path for that look.
std::string_view lookFolder(PresetLook look) {
    switch (look) {
        case PresetLook::velmor:
            return "Velmor_QTV";
        case PresetLook::qor:
            return "Gaming_QTV";
        case PresetLook::standard:
            return "STD_QTV";
        case PresetLook::other:
            break;
    }
    return {};
}

// Maps a look to its flag in ImageRow::disabledIn; PresetLook's own values are consecutive and
// can't serve as bits.
unsigned lookBit(PresetLook look) {
    switch (look) {
        case PresetLook::velmor:
            return kVelmorLook;
        case PresetLook::qor:
            return kQorLook;
        case PresetLook::standard:
            return kStandardLook;
        case PresetLook::other:
            break;
    }
    return kNone;
}

// Finds a name among the labels of one preset family and returns the row that `rows` holds for it.
// A label whose preset has no row does not end the search, so a later entry with the same label
// can still supply one.
template <typename T>
UIPresetSettingPtr<T> presetSetting(const TavoUIPresetVisible& rows, std::string_view name) {
    for (const auto& entry : presetTable<T>()) {
        // Entries with an empty label are passed over, so an empty name can't match one of them.
        if (!entry.label.empty() && entry.label == name) {
            if (auto row = rows.row(entry.preset)) {
                return row;
            }
        }
    }
    // A name that was not found still gets a usable entry, so callers need no null check. It is
    // made anew on each call and is not added to `rows`, so a change to it is not seen by the next
    // look-up.
    auto unknown = std::make_shared<UIPresetSetting<T>>();
    unknown->vcpCode = T::none;
    return unknown;
}

// The entry of a name in the line's catalogue; lines without presets of their own use MainStream's.
struct EntryView {
    bool isVisible;
    bool isEnabled;
    bool isHDREnabled;
    std::uint32_t vcpCode;
};

// Copies the fields out of the family's typed entry, so the code after it needs no template. The
// copy does not follow later changes to the row.
template <typename T>
EntryView viewOf(const UIPresetSettingPtr<T>& entry) {
    return {entry->isVisible, entry->isEnabled, entry->isHDREnabled, rawValue(entry->vcpCode)};
}

// The family must fit the line, because the same label can stand for a different raw value in
// each. NONE and LightBar take their names from the Portable list but their entries from the
// Lustrel table; a name that table lacks becomes a hidden tile.
EntryView entryFor(sdk::ProductLine line, const TavoUIPresetVisible& rows, std::string_view name) {
    switch (line) {
        case sdk::ProductLine::Velmor:
            return viewOf(velmorPresetSetting(rows, name));
        case sdk::ProductLine::Portable:
            return viewOf(portablePresetSetting(rows, name));
        case sdk::ProductLine::Gaming:
            return viewOf(gamingPresetSetting(rows, name));
        case sdk::ProductLine::MainStream:
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::LightBar:
            break;
    }
    return viewOf(lustrelPresetSetting(rows, name));
}

}  // namespace

// The key is compared as exact, case-sensitive text.
PresetLook presetLookOf(std::string_view themeKey) {
    if (themeKey == "velmorTheme") {
        return PresetLook::velmor;
    }
    if (themeKey == "qorTheme") {
        return PresetLook::qor;
    }
    if (themeKey == "standardTheme") {
        return PresetLook::standard;
    }
    return PresetLook::other;
}

// The span points into the constant arrays above, so it stays valid for the whole run and can be
// kept.
std::span<const std::string_view> presetNamesForLine(sdk::ProductLine line) {
    switch (line) {
        case sdk::ProductLine::Velmor:
            return kVelmorNames;
        case sdk::ProductLine::Gaming:
            return kGamingNames;
        case sdk::ProductLine::MainStream:
            return kMainStreamNames;
        case sdk::ProductLine::Portable:
        case sdk::ProductLine::NONE:
        case sdk::ProductLine::LightBar:
            break;
    }
    return kPortableNames;
}

UIPresetSettingPtr<VelmorPreset> velmorPresetSetting(const TavoUIPresetVisible& rows, std::string_view name) {
    return presetSetting<VelmorPreset>(rows, name);
}
UIPresetSettingPtr<LustrelPreset> lustrelPresetSetting(const TavoUIPresetVisible& rows,
                                                       std::string_view name) {
    return presetSetting<LustrelPreset>(rows, name);
}
UIPresetSettingPtr<PortablePreset> portablePresetSetting(const TavoUIPresetVisible& rows,
                                                         std::string_view name) {
    return presetSetting<PortablePreset>(rows, name);
}
UIPresetSettingPtr<GamingPreset> gamingPresetSetting(const TavoUIPresetVisible& rows, std::string_view name) {
    return presetSetting<GamingPreset>(rows, name);
}

// Builds the names from the preset's row, then corrects them for sRGB, which differs by line.
// "FPS" in the qor look gives "Gaming_QTV/kavo_qnc_mode_icon_FPS_n", with "_s" for selected and
// "_h" for hover, and an empty disabled name because its row has no disabled bits.
PresetImageNames presetImageNames(PresetLook look, std::string_view presetName, sdk::ProductLine line) {
    const auto row = std::find_if(kImageRows.begin(), kImageRows.end(),
                                  [presetName](const ImageRow& r) { return r.name == presetName; });
    if (look == PresetLook::other || row == kImageRows.end()) {
        return {};
    }
    std::string_view base = look == PresetLook::velmor ? row->velmor
                            : look == PresetLook::qor  ? row->qor
                                                       : row->standard;
    bool hasDisabled = (row->disabledIn & lookBit(look)) != 0;
    // The sRGB row claims a disabled image in every look. The Velmor line uses other pictures that
    // have none, so both the base name and the flag are replaced here.
    if (presetName == "sRGB" && line == sdk::ProductLine::Velmor) {
        base = look == PresetLook::velmor ? "kavo_qnc_mode_icon_sRGB2"
               : look == PresetLook::qor  ? "kavo_qnc_mode_icon_sRGB1"
                                          : "kavo_qnc_preset_mode_icon_sRGB1";
        hasDisabled = false;
    } else if (presetName == "sRGB" && line == sdk::ProductLine::Gaming && look != PresetLook::qor) {
        // On the Gaming line sRGB keeps the row's picture, but only the qor look has the disabled
        // version.
        hasDisabled = false;
    }
    const std::string stem = std::string(lookFolder(look)) + "/" + std::string(base) + "_";
    PresetImageNames names;
    names.icon = stem + "n";
    names.select = stem + "s";
    // Only the qor look has a hover picture of its own; the others reuse the normal one, so
    // hovering changes nothing there.
    names.hover = look == PresetLook::qor ? stem + "h" : names.icon;
    names.disabled = hasDisabled ? stem + "d" : std::string{};
    return names;
}

// These names have no folder part, and every look gets a full set, unlike the tile images, which
// are empty for `other`. The qor look gives "QOR_QORArrowLeft_n" for the enabled left arrow.
ArrowImageNames arrowImageNames(PresetLook look) {
    // A look of no known key uses the Velmor arrows.
    const std::string_view prefix = look == PresetLook::qor        ? "QOR_QORArrow"
                                    : look == PresetLook::standard ? "STD_STDArrow"
                                                                   : "Velmor_VelmorArrow";
    const std::string p(prefix);
    // The order must follow the fields of ArrowImageNames; all four are strings, so a swap would
    // still compile.
    return {p + "Left_n", p + "Left_d", p + "Right_n", p + "Right_d"};
}

// Joins the two look-ups of one name: its catalogue entry and its images. The model is a snapshot,
// so it has to be built again after the visibility in `rows` changes.
PresetModeButtonModel makeButtonModel(PresetLook look, std::string_view name, sdk::ProductLine line,
                                      const TavoUIPresetVisible& rows) {
    const EntryView entry = entryFor(line, rows, name);
    PresetModeButtonModel model;
    model.images = presetImageNames(look, name, line);
    model.isVisible = entry.isVisible;
    model.isHDREnabled = entry.isHDREnabled;
    model.vcpCode = entry.vcpCode;
    // Monitors of no supported line show their presets, but none can be chosen.
    const bool supportedLine = line == sdk::ProductLine::Velmor || line == sdk::ProductLine::MainStream ||
                               line == sdk::ProductLine::Portable || line == sdk::ProductLine::Gaming;
    model.isEnabled = supportedLine || entry.isEnabled;
    model.description = std::string(name);
    return model;
}

// Hidden tiles are included, so index i here is the name at index i of presetNamesForLine.
std::vector<PresetModeButtonModel> buttonModels(PresetLook look, sdk::ProductLine line,
                                                const TavoUIPresetVisible& rows) {
    std::vector<PresetModeButtonModel> models;
    for (const auto name : presetNamesForLine(line)) {
        models.push_back(makeButtonModel(look, name, line, rows));
    }
    return models;
}

// Positions in this list are not positions in the name list. Its size is the count that
// PresetStripState's window methods expect.
std::vector<PresetModeButtonModel> visibleButtonModels(PresetLook look, sdk::ProductLine line,
                                                       const TavoUIPresetVisible& rows) {
    auto models = buttonModels(look, line, rows);
    std::erase_if(models, [](const PresetModeButtonModel& m) { return !m.isVisible; });
    return models;
}

// Runs the tile and arrow rules over each look and line, and the set drops repeats: "Standard" and
// "Native" share a base name, and outside the qor look hover equals icon. The result comes out
// sorted. `other` is left out because it has no tile images and borrows the Velmor arrows.
std::vector<std::string> allStripImageNames() {
    std::set<std::string> names;
    // NONE and LightBar would add nothing: they use the Portable names, and the image rule treats
    // only Velmor and Gaming specially.
    constexpr sdk::ProductLine kLines[] = {sdk::ProductLine::Velmor, sdk::ProductLine::Gaming,
                                           sdk::ProductLine::MainStream, sdk::ProductLine::Portable};
    for (const auto look : {PresetLook::velmor, PresetLook::qor, PresetLook::standard}) {
        for (const auto line : kLines) {
            for (const auto name : presetNamesForLine(line)) {
                const auto images = presetImageNames(look, name, line);
                for (const auto* image : {&images.icon, &images.hover, &images.select, &images.disabled}) {
                    if (!image->empty()) {
                        names.insert(*image);
                    }
                }
            }
        }
        const auto arrows = arrowImageNames(look);
        names.insert({arrows.leftEnabled, arrows.leftDisabled, arrows.rightEnabled, arrows.rightDisabled});
    }
    return {names.begin(), names.end()};
}

// The index is unsigned, so the check keeps a step left from 0 from wrapping to a huge start.
void PresetStripState::left() {
    if (startIndex_ >= 1) {
        --startIndex_;
    }
}

// Moves by one tile, under the same test as rightEnabled. With 22 tiles a start of 13 moves to 14
// (13 + 8 < 22), and 14 is the last, since 14 + 8 is not below 22.
void PresetStripState::right(std::size_t count) {
    if (startIndex_ + kWindowSize < count) {
        ++startIndex_;
    }
}

// With 10 tiles the last start is 10 - 8 = 2, so a start of 6 goes back to 2 and a start of 1
// stays. For 8 tiles or fewer it is 0; subtracting there without the test could wrap.
void PresetStripState::clamp(std::size_t count) {
    const std::size_t lastStart = count > kWindowSize ? count - kWindowSize : 0;
    startIndex_ = std::min(startIndex_, lastStart);
}

// Clears the selection first, so a missing reading or one that fits no visible tile leaves none
// selected. If several tiles match, the last one wins.
void PresetStripState::selectFromReading(const std::vector<PresetModeButtonModel>& visible,
                                         std::optional<std::uint32_t> reading, sdk::ProductLine line) {
    selected_.reset();
    if (!reading) {
        return;
    }
    for (const auto& model : visible) {
        if (presetMatches(model.vcpCode, *reading, line)) {
            // Stores the tile's own value, not the reading: on the Velmor line a reading also
            // carries a sub-mode byte, while isSelected compares for plain equality with vcpCode.
            selected_ = model.vcpCode;
        }
    }
}

}  // namespace lumora::presets
