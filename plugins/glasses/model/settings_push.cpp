/*
 * Replays the stored glasses settings as one-way posts on the host channel, then hands the image
 * mode to the colour profiles for the device. layoutTextForMode decides whether the stored layout
 * mode has a text to send. No reply is awaited for a post, so a later step runs whatever became of
 * an earlier one.
 */
#include "model/settings_push.h"

#include <array>

#include "model/ipd_adjustment.h"
#include "model/layout_presets.h"
#include "model/viewing_distance.h"
#include "model/wire_format.h"

namespace lumora::veyra {

std::optional<std::string> layoutTextForMode(const GlassesSettings& settings, LayoutMode mode) {
    switch (mode) {
        case LayoutMode::extendMode:
        case LayoutMode::cloneMode:
            return std::nullopt;
        case LayoutMode::workMode:
            return std::string(workLayoutPreset);
        case LayoutMode::gameMode:
            // The result is dereferenced unchecked, so each ratio that gameRatio() can return must
            // have a preset.
            return std::string(*gameLayoutPreset(settings.gameRatio()));
        case LayoutMode::unlimitedMode:
            return std::string(unlimitedLayoutPreset);
        case LayoutMode::customMode1:
            return settings.stringValue(GlassesKey::customerLayout1JsonString);
        case LayoutMode::customMode2:
            return settings.stringValue(GlassesKey::customerLayout2JsonString);
    }
    // Reached only by a mode value that no case names; it then counts as a mode without a layout.
    return std::nullopt;
}

void pushSettings(const GlassesSettings& settings, VeyraIPC& channel, ColourProfiles& profiles,
                  const sdk::LumoraDevicePtr& device, const sdk::LoggerPtr& logger) {
    // Without a device even the host posts are skipped, although only the colour profile needs it.
    if (!device) {
        return;
    }
    if (logger) {
        logger->log(sdk::LoggerLevel::Debug, "VeyraUserInterfacePlugin", "initVeyraParameters");
    }
    // What the pages' sliders would show, so a value they cannot hold never reaches the glasses.
    channel.post("SetDistance", wireDecimal(settings.doubleWithin(GlassesKey::viewingDistance,
                                                                  ViewingDistanceController::kRange)));
    channel.post("SetIPD", wireDecimal(settings.doubleWithin(GlassesKey::ipdValue, IpdAdjustment::kRange)));
    channel.post("SetCursorFollow", wireFlag(settings.boolValue(GlassesKey::isCursorFollow)));
    channel.post("SetVantrel", wireFlag(settings.boolValue(GlassesKey::isVantrel)));
    channel.post("SetLowPowerMode", wireFlag(settings.boolValue(GlassesKey::isLightweightMode)));
    if (const auto layout = layoutTextForMode(settings, settings.layoutMode())) {
        channel.post("SetLayout", *layout);
    }

    // The brightness key of each image mode, by index.
    static constexpr std::array kBrightnessKeys{
        GlassesKey::standardModeBrightness, GlassesKey::movieModeBrightness, GlassesKey::officeModeBrightness,
        GlassesKey::gameModeBrightness, GlassesKey::eyecareModeBrightness};
    const auto imageMode = settings.intValue(GlassesKey::selectedImageModeIndex);
    // Tested while still signed, because -1 cast to std::size_t would index far past the array.
    // With five keys, 0 to 4 pass; 5 ends the push here, after the earlier posts have gone out but
    // before brightness and colour profile.
    if (imageMode < 0 || imageMode >= static_cast<std::int64_t>(kBrightnessKeys.size())) {
        return;
    }
    channel.post("SetBrightness",
                 wireBrightness(settings.doubleValue(kBrightnessKeys[static_cast<std::size_t>(imageMode)])));
    // The eyecare level is passed along for every image mode, not just the eyecare one.
    profiles.applyImageMode(device, imageMode, settings.doubleValue(GlassesKey::eyecareLevel));
}

}  // namespace lumora::veyra
