/*
 * Keeps the selected mode, the brightnesses and the eye-care level in memory in step with the
 * stored settings, and passes changes on to the display profiles, the glasses' channel and the
 * page. The setters write the store and then call the same stored...Changed() method that the
 * store's observer calls. That method re-reads the store and does nothing if the cached value is
 * already equal, so the observer's later call does not send or notify twice.
 */
#include "model/image_mode.h"

#include <iostream>

#include "model/wire_format.h"

namespace lumora::veyra {
namespace {

// One row per mode, in the order of VeyraImageMode.
constexpr std::array<ImageModeModel, kImageModes.size()> kModels{{
    {VeyraImageMode::standard, "Standard",
     "Optimized for viewing photos and browsing the web, delivering the best reading experience.",
     "kavo/image_mode_standard_mode", "qor/image_mode_standard_mode", "velmor/image_mode_standard_mode", true,
     false},
    {VeyraImageMode::movie, "Movie", "Enhances contrast and color saturation for more vivid visual effects.",
     "kavo/image_mode_movie_mode", "qor/image_mode_movie_mode", "velmor/image_mode_movie_mode", true, false},
    {VeyraImageMode::office, "Work",
     "Improves text clarity and brightness contrast, providing a comfortable reading experience.",
     "kavo/image_mode_office_mode", "qor/image_mode_office_mode", "velmor/image_mode_office_mode", true,
     false},
    {VeyraImageMode::game, "Game", "Boosts image detail and color for an immersive gaming experience.",
     "kavo/image_mode_game_mode", "qor/image_mode_game_mode", "velmor/image_mode_game_mode", true, false},
    {VeyraImageMode::eyecare, "EyeCare",
     "Adjusts color and brightness to reduce blue light and protect your eyesight.",
     "kavo/image_mode_eyecare_mode", "qor/image_mode_eyecare_mode", "velmor/image_mode_eyecare_mode", true,
     true},
}};

// The stored brightness of each mode, by index.
constexpr std::array kBrightnessKeys{GlassesKey::standardModeBrightness, GlassesKey::movieModeBrightness,
                                     GlassesKey::officeModeBrightness, GlassesKey::gameModeBrightness,
                                     GlassesKey::eyecareModeBrightness};

// Indexes by raw value, so the keys must stay in enum order: game is 3 and takes
// gameModeBrightness.
GlassesKey brightnessKey(VeyraImageMode mode) { return kBrightnessKeys[static_cast<std::size_t>(mode)]; }

}  // namespace

std::optional<VeyraImageMode> veyraImageMode(std::int64_t raw) {
    // The range is tested before the cast, as a negative number would turn into a huge index; 4 is
    // eyecare and 5 is none.
    if (raw < 0 || raw >= static_cast<std::int64_t>(kImageModes.size())) {
        return std::nullopt;
    }
    return kImageModes[static_cast<std::size_t>(raw)];
}

const ImageModeModel& imageModeModel(VeyraImageMode mode) { return kModels[static_cast<std::size_t>(mode)]; }

const char* imageModeIcon(const ImageModeModel& model, const sdk::ThemeKey& key) {
    if (key == sdk::ThemeKey::velmorTheme) {
        return model.velmorIcon;
    }
    if (key == sdk::ThemeKey::qorTheme) {
        return model.gamingIcon;
    }
    return model.standardIcon;
}

ImageModeController::ImageModeController(GlassesSettings& settings, VeyraIPC& channel,
                                         ColourProfiles* profiles, sdk::LumoraDevicePtr device)
    : settings_(settings),
      channel_(channel),
      profiles_(profiles),
      device_(std::move(device)),
      selectedIndex_(settings.intValue(GlassesKey::selectedImageModeIndex)),
      eyecareLevel_(settings.finiteDoubleValue(GlassesKey::eyecareLevel)) {
    // The cache is filled before the observer is added, so the first callback compares with the
    // loaded value and not with the initial 0.
    for (const auto mode : kImageModes) {
        brightness_[index(mode)] = settings_.finiteDoubleValue(brightnessKey(mode));
        storeConnections_.push_back(
            settings_.observe(brightnessKey(mode), [this, mode] { storedBrightnessChanged(mode); }));
    }
    storeConnections_.push_back(
        settings_.observe(GlassesKey::eyecareLevel, [this] { storedLevelChanged(); }));
    storeConnections_.push_back(
        settings_.observe(GlassesKey::selectedImageModeIndex, [this] { storedSelectionChanged(); }));
}

void ImageModeController::select(VeyraImageMode mode) {
    settings_.setInt(GlassesKey::selectedImageModeIndex, rawValue(mode));
    // Updates selectedIndex_ and tells the page before the profile and message go out; a mode
    // already selected skips the notice, but not the steps below.
    storedSelectionChanged();
    if (profiles_) {
        profiles_->applyImageMode(device_, rawValue(mode), eyecareLevel_);
    }
    channel_.post("SetBrightness", wireBrightness(brightness(mode)));
}

void ImageModeController::setBrightness(VeyraImageMode mode, double value) {
    if (value == brightness(mode)) {
        return;
    }
    settings_.setDouble(brightnessKey(mode), value);
    storedBrightnessChanged(mode);
}

void ImageModeController::setEyecareLevel(double value) {
    if (value == eyecareLevel_) {
        return;
    }
    settings_.setDouble(GlassesKey::eyecareLevel, value);
    storedLevelChanged();
}

void ImageModeController::storedBrightnessChanged(VeyraImageMode mode) {
    // Reads back rather than taking the value handed to the setter, so a NaN in the store becomes
    // the mode's default, 5.0.
    const double stored = settings_.finiteDoubleValue(brightnessKey(mode));
    // Ends the second call for one change: 5 to 7 is sent once, and the observer then finds 7
    // equal to 7.
    if (stored == brightness(mode)) {
        return;
    }
    brightness_[index(mode)] = stored;
    const std::string text = wireBrightness(stored);
    std::cout << "Brightness changed to: " << text << std::endl;
    channel_.post("SetBrightness", text);
    changed_.emit();
}

void ImageModeController::storedLevelChanged() {
    const double stored = settings_.finiteDoubleValue(GlassesKey::eyecareLevel);
    if (stored == eyecareLevel_) {
        return;
    }
    eyecareLevel_ = stored;
    // A level without a profile, or a controller without profiles, leaves the display alone but is
    // still cached and shown.
    if (const auto profile = eyecareProfileForLevel(stored); profile && profiles_) {
        profiles_->applyColorProfile(device_, *profile);
    }
    changed_.emit();
}

void ImageModeController::storedSelectionChanged() {
    const auto stored = settings_.intValue(GlassesKey::selectedImageModeIndex);
    if (stored != selectedIndex_) {
        // Kept even when it names no mode: 9 is cached and selectedMode() then gives none. Another
        // writer's choice only moves the selection here; applying the mode's profile belongs to
        // select().
        selectedIndex_ = stored;
        changed_.emit();
    }
}

}  // namespace lumora::veyra
