/*
 * Turns an image mode and eye-care level into the name of a bundled .icm resource and sets it, or
 * the factory profile, as a display's default through the colour service. The public methods only
 * wrap a step and give it to run, which calls it directly or posts it to the queue; the work
 * itself sits in Steps. A step finds its display again from the device's DisplayId and ends at the
 * first missing piece.
 */
#include "model/colour_profiles.h"

namespace lumora::veyra {

std::optional<std::uint32_t> parseDisplayNumber(std::string_view text) {
    // No other text with a minus sign is accepted: "-1" and "-00" fail in the loop at their first
    // character.
    if (text == "-0") {
        return 0;
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // Catches a lone "+" as well as an empty text; without this test both would read as 0.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the value before a step is at most 4294967295 and ten times
        // that stays far inside 64 bits. "4294967296" is refused at its last digit.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// Levels are compared exactly: 2.5 gives none and is not rounded to a neighbour.
std::optional<std::string> eyecareProfileForLevel(double level) {
    if (level == 1.0) {
        return "KAVO_EyeCare_Lv2";
    }
    if (level == 2.0) {
        return "KAVO_EyeCare_Lv3";
    }
    if (level == 3.0) {
        return "KAVO_EyeCare_Lv4";
    }
    if (level == 4.0) {
        return "KAVO_EyeCare_Lv5";
    }
    return std::nullopt;
}

std::optional<std::string> profileNameForImageMode(std::int64_t imageMode, double eyecareLevel) {
    switch (imageMode) {
        case 1:
            return "KAVO_MovieMode";
        case 2:
            return "KAVO_OfficeMode";
        case 3:
            return "KAVO_GameMode";
        case 4:
            // A level without a profile of its own, such as 0 or 2.5, still gets the Lv2 one, so
            // mode 4 always has a name.
            return eyecareProfileForLevel(eyecareLevel).value_or("KAVO_EyeCare_Lv2");
        default:
            return std::nullopt;
    }
}

// What a step needs, shared with the steps still queued when the object goes.
struct ColourProfiles::Steps {
    // Held by reference: the service must outlive the steps still queued, not only the
    // ColourProfiles object.
    platform::ColorProfileService& service;
    sdk::BundlePtr ownBundle;
    sdk::LoggerPtr logger;

    void debug(const std::string& message) const {
        if (logger) {
            logger->log(sdk::LoggerLevel::Debug, "VeyraUserInterfacePlugin", message);
        }
    }

    std::optional<std::string> displayUuid(const sdk::LumoraDevicePtr& device) const {
        const auto id = device->deviceInformation().find("DisplayId");
        if (id == device->deviceInformation().end()) {
            debug("Colour profile: the device has no DisplayId");
            return std::nullopt;
        }
        const auto number = parseDisplayNumber(id->second);
        if (!number) {
            debug("Colour profile: DisplayId is not a display number");
            return std::nullopt;
        }
        auto uuid = service.displayUuid(*number);
        if (!uuid) {
            debug("Colour profile: no colour device for display " + std::to_string(*number));
        }
        return uuid;
    }

    void applyColorProfile(const sdk::LumoraDevicePtr& device, const std::string& profileName) const {
        // Only a resource of our own bundle is handed to the service, whatever name is asked.
        const auto resource = ownBundle ? ownBundle->pathForResource(profileName, "icm") : std::nullopt;
        if (!resource) {
            debug("Colour profile: no resource " + profileName + ".icm");
            return;
        }
        const auto uuid = displayUuid(device);
        if (!uuid) {
            return;
        }
        if (!service.setCustomProfiles(
                platform::kDisplayDeviceClass, *uuid,
                {{platform::kDeviceDefaultProfileId, "file://" + resource->string()}})) {
            debug("Colour profile: the change to " + profileName + " was refused");
        }
    }

    void resetToFactoryProfile(const sdk::LumoraDevicePtr& device) const {
        const auto uuid = displayUuid(device);
        if (!uuid) {
            return;
        }
        const auto info = service.deviceInfo(platform::kDisplayDeviceClass, *uuid);
        if (!info) {
            debug("Colour profile: no device information");
            return;
        }
        if (info->builtIn) {
            return;  // the computer's own display keeps what it has
        }
        if (!info->hasFactoryProfiles || !info->defaultProfileId) {
            debug("Colour profile: no factory profile");
            return;
        }
        // The device information names its default by id only; the URL comes from the factory
        // table, where an entry may exist without one.
        const auto entry = info->factoryProfiles.find(*info->defaultProfileId);
        if (entry == info->factoryProfiles.end() || !entry->second.profileUrl) {
            debug("Colour profile: the factory entry has no profile");
            return;
        }
        // Written under the same id that applyColorProfile uses, with the factory URL in place of
        // the bundled file.
        if (!service.setCustomProfiles(platform::kDisplayDeviceClass, *uuid,
                                       {{platform::kDeviceDefaultProfileId, *entry->second.profileUrl}})) {
            debug("Colour profile: the reset was refused");
        }
    }
};

ColourProfiles::ColourProfiles(platform::ColorProfileService& service, sdk::BundlePtr ownBundle,
                               sdk::LoggerPtr logger, std::shared_ptr<platform::DispatchQueue> queue)
    : steps_(std::make_shared<const Steps>(Steps{service, std::move(ownBundle), std::move(logger)})),
      queue_(std::move(queue)) {}

// Without a queue the step has finished when this returns. With one, the lambda copies the steps
// pointer and does not capture this.
void ColourProfiles::run(std::function<void(const Steps&)> step) {
    if (!queue_) {
        step(*steps_);
        return;
    }
    queue_->post([steps = steps_, step = std::move(step)] { step(*steps); });
}

bool ColourProfiles::applyColorProfile(const sdk::LumoraDevicePtr& device, const std::string& profileName) {
    // Steps uses the device without a null test, so a null one has to stop here.
    if (device) {
        // Device and name are captured by value, since the caller's references may be gone when a
        // queued step runs.
        run([device, profileName](const Steps& steps) { steps.applyColorProfile(device, profileName); });
    }
    return true;
}

bool ColourProfiles::resetToFactoryProfile(const sdk::LumoraDevicePtr& device) {
    if (device) {
        run([device](const Steps& steps) { steps.resetToFactoryProfile(device); });
    }
    return true;
}

bool ColourProfiles::applyImageMode(const sdk::LumoraDevicePtr& device, std::int64_t imageMode,
                                    double eyecareLevel) {
    // Mode 0 is handled first because profileNameForImageMode gives none for it just as for an
    // unknown number: 0 resets the display, while 7 changes nothing.
    if (imageMode == 0) {
        return resetToFactoryProfile(device);
    }
    if (const auto name = profileNameForImageMode(imageMode, eyecareLevel)) {
        return applyColorProfile(device, *name);
    }
    return true;
}

}  // namespace lumora::veyra
