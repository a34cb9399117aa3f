#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lumora/platform/color_profiles.h"
#include "lumora/platform/system_log.h"

namespace lumora::platform {

// What the desktop's colour plug-ins register a display in colord by: its EDID and its connector.
struct ColorDisplay {
    std::vector<std::uint8_t> edid;
    std::string connectorName;  // "DP-1"
    bool builtIn = false;
};
using ColorDisplayLookup = std::function<std::optional<ColorDisplay>(std::uint32_t displayNumber)>;

// The connected DRM connectors under `sysfsRoot`, by the display number the registry gives them.
ColorDisplayLookup drmColorDisplays(std::filesystem::path sysfsRoot = "/sys/class/drm");

// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits: colord's "OutputEdidMd5" of an EDID.
std::string md5Hex(std::span<const std::uint8_t> bytes);

// Display colour profiles through colord (org.freedesktop.ColorManager on the system bus). A display's
// device is the one the desktop registered for its EDID, else one made for this session (scope
// "temp"); its "UUID" is the device's object path. A profile file is checked as a display profile and
// handed over as an open file, so colord reads what was checked. Without colord nothing changes and
// the log says so once. Thread-safe; every call waits for colord, so callers run it off the UI thread.
class ColordColorProfiles final : public ColorProfileService {
public:
    ColordColorProfiles(ColorDisplayLookup displays, SystemLog& log);
    ~ColordColorProfiles() override;

    std::optional<std::string> displayUuid(std::uint32_t displayNumber) const override;
    std::optional<ColorDeviceInfo> deviceInfo(const std::string& deviceClass,
                                              const std::string& uuid) const override;
    bool setCustomProfiles(const std::string& deviceClass, const std::string& uuid,
                           const std::map<std::string, std::string>& profiles) override;

    // The path of a profile file that may be handed to colord: an absolute file URL without "." or
    // ".." parts; nothing otherwise.
    static std::optional<std::filesystem::path> profilePathOfUrl(const std::string& url);

private:
    struct Client;
    ColorDisplayLookup displays_;
    std::unique_ptr<Client> client_;
};

}  // namespace lumora::platform
