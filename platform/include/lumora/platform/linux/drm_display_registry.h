#pragma once

#include <filesystem>
#include <functional>

#include "lumora/platform/display_registry.h"

namespace lumora::platform {

// Opens the I2C channel of a bus device such as "/dev/i2c-5"; nothing when it cannot be opened. It
// hands out one channel object per bus while that is alive, so its exchange lock covers every user.
using I2CChannelOpener = std::function<std::shared_ptr<I2CChannel>(const std::string& devicePath)>;

// The displays of this machine from the DRM connectors under /sys/class/drm: a connected connector
// is an online display (facts from its EDID file), and each connector is one registry record whose
// channel is the bus its own "ddc" link names. Thread-safe.
class DrmDisplayRegistry final : public DisplayRegistry {
public:
    explicit DrmDisplayRegistry(std::filesystem::path sysfsRoot = "/sys/class/drm",
                                std::filesystem::path deviceRoot = "/dev", I2CChannelOpener opener = {});

    std::vector<OnlineDisplay> onlineDisplays() override;
    std::vector<RegistryRecord> registryRecords() override;

    // The display number of a connector folder such as "card0-DP-1": its "connector_id" when sysfs has
    // one, else a stable number derived from the folder's name.
    static std::uint32_t displayNumberOf(const std::filesystem::path& connectorFolder);

private:
    struct Connector {
        std::filesystem::path folder;
        std::uint32_t displayId = 0;
        bool connected = false;
        bool builtIn = false;
        std::vector<std::uint8_t> edid;
        std::string busDevice;  // "/dev/i2c-N" of the connector's own ddc link, or empty
        double width = 0;
        double height = 0;
    };

    std::vector<Connector> scan() const;

    std::filesystem::path sysfsRoot_;
    std::filesystem::path deviceRoot_;
    I2CChannelOpener opener_;
};

}  // namespace lumora::platform
