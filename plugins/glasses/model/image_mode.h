#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/lumora_device.h"
#include "lumora/contract/observable.h"
#include "lumora/contract/theme_key.h"
#include "model/colour_profiles.h"
#include "model/glasses_settings.h"
#include "model/range_value.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

// The image modes of the glasses; the raw value is the index stored in "selectedImageModeIndex" and
// the position of the mode's card.
enum class VeyraImageMode : std::int64_t { standard = 0, movie = 1, office = 2, game = 3, eyecare = 4 };
inline constexpr std::array kImageModes{VeyraImageMode::standard, VeyraImageMode::movie,
                                        VeyraImageMode::office, VeyraImageMode::game,
                                        VeyraImageMode::eyecare};
constexpr std::int64_t rawValue(VeyraImageMode mode) { return static_cast<std::int64_t>(mode); }
// No mode for a raw value outside 0 to 4.
std::optional<VeyraImageMode> veyraImageMode(std::int64_t raw);

// What a mode's card shows: texts shown verbatim and its icon in each look (names in the plug-in's
// own bundle).
struct ImageModeModel {
    VeyraImageMode mode;
    const char* title;
    const char* descripton;
    const char* standardIcon;
    const char* gamingIcon;
    const char* velmorIcon;
    bool supportBrightness;
    bool supportBlueLightFilter;
};
const ImageModeModel& imageModeModel(VeyraImageMode mode);

// The card's icon by theme key: Velmor, Qor, standard, and the standard icon for any other key.
const char* imageModeIcon(const ImageModeModel& model, const sdk::ThemeKey& key);

// The Display Settings page's controller: the selected mode, each mode's brightness and the eye-care
// level, with what each change sends or applies. A stored number that is not finite reads as its
// default. Main queue only.
class ImageModeController {
public:
    static constexpr SliderRange kBrightnessRange{1, 10, 1};
    static constexpr SliderRange kFilterRange{1, 4, 1};

    // `profiles` null: choices are stored and sent, and no profile is touched.
    ImageModeController(GlassesSettings& settings, VeyraIPC& channel, ColourProfiles* profiles,
                        sdk::LumoraDevicePtr device);
    ImageModeController(const ImageModeController&) = delete;
    ImageModeController& operator=(const ImageModeController&) = delete;

    // None while the stored index names no mode: no card is selected then.
    std::optional<VeyraImageMode> selectedMode() const { return veyraImageMode(selectedIndex_); }
    double brightness(VeyraImageMode mode) const { return brightness_[index(mode)]; }
    double eyecareLevel() const { return eyecareLevel_; }

    // Stores the mode, puts its profile on the display, then sends its brightness; again when the
    // mode is already selected.
    void select(VeyraImageMode mode);
    // A value the mode's slider chose; the current value changes and sends nothing.
    void setBrightness(VeyraImageMode mode, double value);
    // A level the filter slider chose; applies the level's eye-care profile, sends nothing.
    void setEyecareLevel(double value);

    // After each change of what the page shows.
    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return changed_.connect(std::move(onChange));
    }

private:
    static std::size_t index(VeyraImageMode mode) { return static_cast<std::size_t>(mode); }
    // Changes of the stored values from any writer: shown, and a brightness sent.
    void storedBrightnessChanged(VeyraImageMode mode);
    void storedLevelChanged();
    void storedSelectionChanged();

    GlassesSettings& settings_;
    VeyraIPC& channel_;
    ColourProfiles* profiles_;
    sdk::LumoraDevicePtr device_;
    std::int64_t selectedIndex_;
    std::array<double, kImageModes.size()> brightness_{};
    double eyecareLevel_;
    std::vector<sdk::Connection> storeConnections_;
    sdk::Signal<> changed_;
};

}  // namespace lumora::veyra
