#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumora/monitor/vcp_api.h"
#include "model/preset_catalogue.h"

namespace lumora::presets {

// The look a view draws in, from the current theme's key; a key of no known look is `other`.
enum class PresetLook { velmor, qor, standard, other };
PresetLook presetLookOf(std::string_view themeKey);

// The preset names a line's strip offers, in screen order (NONE and LightBar use the Portable list).
std::span<const std::string_view> presetNamesForLine(sdk::ProductLine line);

// The catalogue entry of a preset name: the shared row of the family (so visibility set elsewhere is
// seen), or a new entry that is not visible, of preset `none`, enabled and not HDR.
UIPresetSettingPtr<VelmorPreset> velmorPresetSetting(const TavoUIPresetVisible& rows, std::string_view name);
UIPresetSettingPtr<LustrelPreset> lustrelPresetSetting(const TavoUIPresetVisible& rows,
                                                       std::string_view name);
UIPresetSettingPtr<PortablePreset> portablePresetSetting(const TavoUIPresetVisible& rows,
                                                         std::string_view name);
UIPresetSettingPtr<GamingPreset> gamingPresetSetting(const TavoUIPresetVisible& rows, std::string_view name);

// The four images of a tile: "<look folder>/<base>_<letter>"; empty texts where the look or the
// preset has no such image. One rule for the tiles and for the generated placeholder images.
struct PresetImageNames {
    std::string icon;
    std::string hover;
    std::string select;
    std::string disabled;
};
PresetImageNames presetImageNames(PresetLook look, std::string_view presetName, sdk::ProductLine line);

// The arrows either side of the strip: left/right, enabled ("_n") and disabled ("_d").
struct ArrowImageNames {
    std::string leftEnabled;
    std::string leftDisabled;
    std::string rightEnabled;
    std::string rightDisabled;
};
ArrowImageNames arrowImageNames(PresetLook look);

// One tile's description.
struct PresetModeButtonModel {
    PresetImageNames images;
    bool isHDREnabled = false;
    std::string description;
    bool isVisible = false;
    bool isEnabled = true;
    std::uint32_t vcpCode = 0;
};

PresetModeButtonModel makeButtonModel(PresetLook look, std::string_view name, sdk::ProductLine line,
                                      const TavoUIPresetVisible& rows);
// Every tile of the line in list order, and the visible ones alone.
std::vector<PresetModeButtonModel> buttonModels(PresetLook look, sdk::ProductLine line,
                                                const TavoUIPresetVisible& rows);
std::vector<PresetModeButtonModel> visibleButtonModels(PresetLook look, sdk::ProductLine line,
                                                       const TavoUIPresetVisible& rows);

// Every image name the strip may ask for, in every look and line, each once: the placeholder images.
std::vector<std::string> allStripImageNames();

// The strip's window of at most eight tiles and its selection. The selection is kept as the preset's
// value, not as a position, so it stays on its preset when the visible set changes. Main thread only.
class PresetStripState {
public:
    static constexpr std::size_t kWindowSize = 8;

    std::size_t startIndex() const { return startIndex_; }
    // The window over `count` visible tiles: [startIndex, end).
    std::size_t end(std::size_t count) const { return std::min(count, startIndex_ + kWindowSize); }
    bool leftEnabled() const { return startIndex_ > 0; }
    bool rightEnabled(std::size_t count) const { return startIndex_ + kWindowSize < count; }
    void left();
    void right(std::size_t count);
    // After the visible set changed: a start past the last full window goes back to it.
    void clamp(std::size_t count);

    std::optional<std::uint32_t> selectedPreset() const { return selected_; }
    bool isSelected(const PresetModeButtonModel& model) const { return selected_ == model.vcpCode; }
    void select(std::uint32_t vcpCode) { selected_ = vcpCode; }
    // The tile whose preset the monitor reported, or none when no visible tile matches or the monitor
    // has reported none.
    void selectFromReading(const std::vector<PresetModeButtonModel>& visible,
                           std::optional<std::uint32_t> reading, sdk::ProductLine line);

private:
    std::size_t startIndex_ = 0;
    std::optional<std::uint32_t> selected_;
};

}  // namespace lumora::presets
