#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lumora/contract/bundle.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/platform/color_profiles.h"
#include "lumora/platform/dispatch.h"

namespace lumora::veyra {

// "DisplayId" as an unsigned 32-bit number: an optional "+", decimal digits only, no overflow; "-0"
// reads as 0. Anything else is no display.
std::optional<std::uint32_t> parseDisplayNumber(std::string_view text);

// The eye-care profile of a level the filter slider sets: exactly 1.0 to 4.0 give "KAVO_EyeCare_Lv2"
// to "KAVO_EyeCare_Lv5"; any other level has none.
std::optional<std::string> eyecareProfileForLevel(double level);

// The profile of an image mode: none for standard (back to the factory profile), the eye-care
// level choosing among the four eye-care profiles.
std::optional<std::string> profileNameForImageMode(std::int64_t imageMode, double eyecareLevel);

// Puts the glasses' display on a profile shipped in the plug-in's own bundle, or back on its factory
// profile. Both report success to their callers, which go on whatever happens; a step that finds a
// piece missing or a change the service refused leaves a Debug line. With a queue, each step runs on
// it in the order asked and the call returns at once: the system's colour service answers over a bus,
// which the main thread does not wait for.
class ColourProfiles {
public:
    ColourProfiles(platform::ColorProfileService& service, sdk::BundlePtr ownBundle, sdk::LoggerPtr logger,
                   std::shared_ptr<platform::DispatchQueue> queue = nullptr);

    bool applyColorProfile(const sdk::LumoraDevicePtr& device, const std::string& profileName);
    bool resetToFactoryProfile(const sdk::LumoraDevicePtr& device);
    // The settings push's and the Display Settings page's choice by image mode.
    bool applyImageMode(const sdk::LumoraDevicePtr& device, std::int64_t imageMode, double eyecareLevel);

private:
    struct Steps;
    void run(std::function<void(const Steps&)> step);

    std::shared_ptr<const Steps> steps_;
    std::shared_ptr<platform::DispatchQueue> queue_;
};

}  // namespace lumora::veyra
