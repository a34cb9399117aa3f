#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lumora::presets {

// Picture presets of the Velmor line: the high byte of VCP 0xE3.
enum class VelmorPreset : std::uint32_t {
    standard = 1,
    sRGB = 5,
    adobeRGB = 8,
    bt2020 = 9,
    dciP3 = 10,
    dicom = 11,
    rec709 = 14,
    hdrPQDCI = 15,
    hdrPQBT2020 = 16,
    hdrHLGBT2100 = 17,
    hdrHLGDCI = 18,
    hdrDolbyVision = 19,
    hdr = 20,
    userMode1 = 22,
    userMode2 = 23,
    dicom0 = 24,
    dicom100 = 25,
    dicom300 = 26,
    dicom500 = 27,
    dicom50 = 28,
    dicomAuto = 29,
    userMode3 = 30,
    displayP3 = 31,
    mModelP3 = 32,
    none = 255
};

// Picture presets of the MainStream line (VCP 0xDC).
enum class LustrelPreset : std::uint32_t {
    theater = 1,
    scenery = 2,
    sRGB = 3,
    standard = 4,
    game = 5,
    nightView = 6,
    reading = 7,
    darkroom = 8,
    nightVisionGoggles = 9,
    none = 255
};

// Picture presets of the Portable line (VCP 0xDC).
enum class PortablePreset : std::uint32_t {
    theater = 1,
    scenery = 2,
    sRGB = 3,
    standard = 4,
    game = 5,
    nightView = 6,
    reading = 7,
    darkroom = 8,
    user = 9,
    none = 255
};

// Picture presets of the Gaming line (VCP 0xDC).
enum class GamingPreset : std::uint32_t {
    cinema = 1,
    scenery = 2,
    sRGB = 3,
    user = 4,
    racing = 5,
    rtsrpg = 6,
    fps = 7,
    moba = 8,
    nightVision = 9,
    sRGBCalibration = 10,
    none = 255
};

// HDR sub-modes: the low byte of a Velmor preset value.
enum class HDRSubMode : std::uint32_t {
    hdrPQOptimized = 0,
    hdrPQClip = 1,
    hdrPQBasic = 2,
    hdrDolbyVisionDark = 3,
    hdrDolbyVisionBright = 4,
    none = 255
};

// One case of a family with its label (empty where the strip shows no label).
template <typename T>
struct PresetEntry {
    T preset;
    std::string_view label;
};

inline constexpr std::array<PresetEntry<VelmorPreset>, 25> kVelmorPresets{{
    {VelmorPreset::standard, "Native"},
    {VelmorPreset::sRGB, "sRGB"},
    {VelmorPreset::adobeRGB, "Adobe RGB"},
    {VelmorPreset::bt2020, "BT.2020"},
    {VelmorPreset::dciP3, "P3"},
    {VelmorPreset::dicom, "DICOM"},
    {VelmorPreset::rec709, "Rec.709"},
    {VelmorPreset::hdrPQDCI, "HDR PQ DCI"},
    {VelmorPreset::hdrPQBT2020, "HDR PQ BT.2020"},
    {VelmorPreset::hdrHLGBT2100, "HDR HLG BT.2100"},
    {VelmorPreset::hdrHLGDCI, "HDR HLG DCI"},
    {VelmorPreset::hdrDolbyVision, "HDR Dolby Vision"},
    {VelmorPreset::hdr, "HDR"},
    {VelmorPreset::userMode1, "User Mode 1"},
    {VelmorPreset::userMode2, "User Mode 2"},
    {VelmorPreset::dicom0, "DICOM 0"},
    {VelmorPreset::dicom100, "DICOM 100"},
    {VelmorPreset::dicom300, "DICOM 300"},
    {VelmorPreset::dicom500, "DICOM 500"},
    {VelmorPreset::dicom50, "DICOM 50"},
    {VelmorPreset::dicomAuto, "DICOM Auto"},
    {VelmorPreset::userMode3, "User Mode 3"},
    {VelmorPreset::displayP3, ""},
    {VelmorPreset::mModelP3, ""},
    {VelmorPreset::none, ""},
}};

inline constexpr std::array<PresetEntry<LustrelPreset>, 10> kLustrelPresets{{
    {LustrelPreset::theater, "Theater"},
    {LustrelPreset::scenery, "Scenery"},
    {LustrelPreset::sRGB, "sRGB"},
    {LustrelPreset::standard, "Standard"},
    {LustrelPreset::game, "Game"},
    {LustrelPreset::nightView, "Night View"},
    {LustrelPreset::reading, "Reading"},
    {LustrelPreset::darkroom, "Darkroom"},
    {LustrelPreset::nightVisionGoggles, ""},
    {LustrelPreset::none, ""},
}};

inline constexpr std::array<PresetEntry<PortablePreset>, 10> kPortablePresets{{
    {PortablePreset::theater, "Theater"},
    {PortablePreset::scenery, "Scenery"},
    {PortablePreset::sRGB, "sRGB"},
    {PortablePreset::standard, "Standard"},
    {PortablePreset::game, "Game"},
    {PortablePreset::nightView, "Night View"},
    {PortablePreset::reading, "Reading"},
    {PortablePreset::darkroom, "Darkroom"},
    {PortablePreset::user, "User"},
    {PortablePreset::none, ""},
}};

inline constexpr std::array<PresetEntry<GamingPreset>, 11> kGamingPresets{{
    {GamingPreset::cinema, "Cinema"},
    {GamingPreset::scenery, "Scenery"},
    {GamingPreset::sRGB, "sRGB"},
    {GamingPreset::user, "User"},
    {GamingPreset::racing, "Racing"},
    {GamingPreset::rtsrpg, "RTS/RPG"},
    {GamingPreset::fps, "FPS"},
    {GamingPreset::moba, "MOBA"},
    {GamingPreset::nightVision, "Night Vision"},
    {GamingPreset::sRGBCalibration, "sRGB Calibration"},
    {GamingPreset::none, ""},
}};

inline constexpr std::array<PresetEntry<HDRSubMode>, 6> kHDRSubModes{{
    {HDRSubMode::hdrPQOptimized, "HDR Optimal"},
    {HDRSubMode::hdrPQClip, "HDR Clip"},
    {HDRSubMode::hdrPQBasic, "HDR Basic"},
    {HDRSubMode::hdrDolbyVisionDark, "HDR Dolby Vision Dark"},
    {HDRSubMode::hdrDolbyVisionBright, "HDR Dolby Vision Bright"},
    {HDRSubMode::none, "none"},
}};

// The table of a family, in case order.
template <typename T>
constexpr std::span<const PresetEntry<T>> presetTable() {
    if constexpr (std::is_same_v<T, VelmorPreset>) {
        return kVelmorPresets;
    } else if constexpr (std::is_same_v<T, LustrelPreset>) {
        return kLustrelPresets;
    } else if constexpr (std::is_same_v<T, PortablePreset>) {
        return kPortablePresets;
    } else if constexpr (std::is_same_v<T, GamingPreset>) {
        return kGamingPresets;
    } else {
        static_assert(std::is_same_v<T, HDRSubMode>);
        return kHDRSubModes;
    }
}

template <typename T>
constexpr std::uint32_t rawValue(T preset) {
    return static_cast<std::uint32_t>(preset);
}

// The case of a number; nothing for a number the family does not have (never a default case).
template <typename T>
constexpr std::optional<T> presetFromRaw(std::uint32_t raw) {
    for (const auto& entry : presetTable<T>()) {
        if (rawValue(entry.preset) == raw) {
            return entry.preset;
        }
    }
    return std::nullopt;
}

template <typename T>
constexpr std::string_view presetLabel(T preset) {
    for (const auto& entry : presetTable<T>()) {
        if (entry.preset == preset) {
            return entry.label;
        }
    }
    return {};
}

// The six Velmor presets that are HDR modes.
constexpr bool isVelmorHDRPreset(VelmorPreset preset) {
    return preset >= VelmorPreset::hdrPQDCI && preset <= VelmorPreset::hdr;
}

// The three presets whose low byte is an HDR sub-mode.
constexpr bool hasHDRSubModes(std::uint32_t preset) {
    return preset == rawValue(VelmorPreset::hdrPQDCI) || preset == rawValue(VelmorPreset::hdrPQBT2020) ||
           preset == rawValue(VelmorPreset::hdr);
}

// One preset as the strip offers it; shared by every holder, changes are seen by all.
template <typename T>
struct UIPresetSetting {
    bool isVisible = false;
    T vcpCode{};
    bool isEnabled = true;
    bool isHDREnabled = false;
};

template <typename T>
using UIPresetSettingPtr = std::shared_ptr<UIPresetSetting<T>>;

// The rows of every preset of every line (52: each case but `none`), made with the plug-in's state
// and kept for its life. Main thread only.
class TavoUIPresetVisible {
public:
    TavoUIPresetVisible();

    // The row of a case; null for `none`.
    UIPresetSettingPtr<VelmorPreset> row(VelmorPreset preset) const { return find(velmor_, preset); }
    UIPresetSettingPtr<LustrelPreset> row(LustrelPreset preset) const { return find(lustrel_, preset); }
    UIPresetSettingPtr<PortablePreset> row(PortablePreset preset) const { return find(portable_, preset); }
    UIPresetSettingPtr<GamingPreset> row(GamingPreset preset) const { return find(gaming_, preset); }

    // The rows of one family, in case order.
    template <typename T>
    const std::vector<UIPresetSettingPtr<T>>& rows() const {
        if constexpr (std::is_same_v<T, VelmorPreset>) {
            return velmor_;
        } else if constexpr (std::is_same_v<T, LustrelPreset>) {
            return lustrel_;
        } else if constexpr (std::is_same_v<T, PortablePreset>) {
            return portable_;
        } else {
            static_assert(std::is_same_v<T, GamingPreset>);
            return gaming_;
        }
    }

    std::size_t rowCount() const {
        return velmor_.size() + lustrel_.size() + portable_.size() + gaming_.size();
    }

    // Every row invisible; nothing else changes.
    void resetPresetVisibility();

private:
    template <typename T>
    static UIPresetSettingPtr<T> find(const std::vector<UIPresetSettingPtr<T>>& rows, T preset) {
        for (const auto& row : rows) {
            if (row->vcpCode == preset) {
                return row;
            }
        }
        return nullptr;
    }

    std::vector<UIPresetSettingPtr<VelmorPreset>> velmor_;
    std::vector<UIPresetSettingPtr<LustrelPreset>> lustrel_;
    std::vector<UIPresetSettingPtr<PortablePreset>> portable_;
    std::vector<UIPresetSettingPtr<GamingPreset>> gaming_;
};

}  // namespace lumora::presets
