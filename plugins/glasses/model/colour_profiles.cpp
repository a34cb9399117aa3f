#include "model/colour_profiles.h"

namespace lumora::veyra {

std::optional<std::uint32_t> parseDisplayNumber(std::string_view text) {
    if (text == "-0") {
        return 0;
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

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
            return eyecareProfileForLevel(eyecareLevel).value_or("KAVO_EyeCare_Lv2");
        default:
            return std::nullopt;
    }
}

ColourProfiles::ColourProfiles(platform::ColorProfileService& service, sdk::BundlePtr ownBundle,
                               sdk::LoggerPtr logger)
    : service_(service), ownBundle_(std::move(ownBundle)), logger_(std::move(logger)) {}

void ColourProfiles::debug(const std::string& message) const {
    if (logger_) {
        logger_->log(sdk::LoggerLevel::Debug, "VeyraUserInterfacePlugin", message);
    }
}

std::optional<std::string> ColourProfiles::displayUuid(const sdk::LumoraDevicePtr& device) const {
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
    auto uuid = service_.displayUuid(*number);
    if (!uuid) {
        debug("Colour profile: no colour device for display " + std::to_string(*number));
    }
    return uuid;
}

bool ColourProfiles::applyColorProfile(const sdk::LumoraDevicePtr& device, const std::string& profileName) {
    if (!device) {
        return true;
    }
    const auto resource = ownBundle_ ? ownBundle_->pathForResource(profileName, "icm") : std::nullopt;
    if (!resource) {
        debug("Colour profile: no resource " + profileName + ".icm");
        return true;
    }
    const auto uuid = displayUuid(device);
    if (!uuid) {
        return true;
    }
    if (!service_.setCustomProfiles(platform::kDisplayDeviceClass, *uuid,
                                    {{platform::kDeviceDefaultProfileId, "file://" + resource->string()}})) {
        debug("Colour profile: the change to " + profileName + " was refused");
    }
    return true;
}

bool ColourProfiles::resetToFactoryProfile(const sdk::LumoraDevicePtr& device) {
    if (!device) {
        return true;
    }
    const auto uuid = displayUuid(device);
    if (!uuid) {
        return true;
    }
    const auto info = service_.deviceInfo(platform::kDisplayDeviceClass, *uuid);
    if (!info) {
        debug("Colour profile: no device information");
        return true;
    }
    if (info->builtIn) {
        return true;  // the computer's own display keeps what it has
    }
    if (!info->hasFactoryProfiles || !info->defaultProfileId) {
        debug("Colour profile: no factory profile");
        return true;
    }
    const auto entry = info->factoryProfiles.find(*info->defaultProfileId);
    if (entry == info->factoryProfiles.end() || !entry->second.profileUrl) {
        debug("Colour profile: the factory entry has no profile");
        return true;
    }
    if (!service_.setCustomProfiles(platform::kDisplayDeviceClass, *uuid,
                                    {{platform::kDeviceDefaultProfileId, *entry->second.profileUrl}})) {
        debug("Colour profile: the reset was refused");
    }
    return true;
}

bool ColourProfiles::applyImageMode(const sdk::LumoraDevicePtr& device, std::int64_t imageMode,
                                    double eyecareLevel) {
    if (imageMode == 0) {
        return resetToFactoryProfile(device);
    }
    if (const auto name = profileNameForImageMode(imageMode, eyecareLevel)) {
        return applyColorProfile(device, *name);
    }
    return true;
}

}  // namespace lumora::veyra
