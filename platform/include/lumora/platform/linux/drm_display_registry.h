#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "lumora/platform/desktop_layout.h"
#include "lumora/platform/display_registry.h"

namespace lumora::platform {

// Opens the I2C channel of a bus device such as "/dev/i2c-5"; nothing when it cannot be opened. It
// hands out one channel object per bus while that is alive, so its exchange lock covers every user.
using I2CChannelOpener = std::function<std::shared_ptr<I2CChannel>(const std::string& devicePath)>;

// The displays of this machine from the DRM connectors under /sys/class/drm: a connected connector
// is an online display (facts from its EDID file), and each connector is one registry record whose
// channel is the bus its own "ddc" link names. A display's bounds are where the desktop's layout
// shows the connector's screen (matched by EDID, then by name, then by size); without a layout that
// answers, sysfs tells no arrangement and the displays stand side by side in connector order.
// Thread-safe.
class DrmDisplayRegistry final : public DisplayRegistry {
public:
    using LogLine = std::function<void(const std::string& line)>;

    explicit DrmDisplayRegistry(std::filesystem::path sysfsRoot = "/sys/class/drm",
                                std::filesystem::path deviceRoot = "/dev", I2CChannelOpener opener = {});

    std::vector<OnlineDisplay> onlineDisplays() override;
    std::vector<RegistryRecord> registryRecords() override;
    // One walk of the connector folders for all three.
    RegistrySnapshot snapshot() override;
    // The same walk, with the other connectors read only as far as the asked display's bounds need
    // (status and mode): neither their EDID nor their bus, and no channel opened for them.
    RegistrySnapshot snapshotOf(std::uint32_t displayId) override;
    // Through the layout's own change callback; false without a layout.
    bool setScreenChangeCallback(std::shared_ptr<DispatchQueue> queue,
                                 std::function<void()> changed) override;

    // The desktop's arrangement (none: a console, an offscreen run) and where the registry says which
    // arrangement its bounds follow, each time that changes.
    void setDesktopLayout(std::shared_ptr<DesktopLayout> layout, LogLine log = {});

    // The connected connectors' names and EDIDs with their display numbers, for telling which of a
    // desktop's outputs shows which display.
    std::vector<std::pair<ConnectorIdentity, std::uint32_t>> connectedConnectors() const;

    // The display number of a connector folder such as "card0-DP-1": its "connector_id" when sysfs has
    // one, else a stable number derived from the folder's name.
    static std::uint32_t displayNumberOf(const std::filesystem::path& connectorFolder);
    // The stable number derived from a name: the same name keeps its number across starts, and the top
    // bit keeps it apart from the small numbers the kernel hands out.
    static std::uint32_t derivedDisplayNumber(const std::string& name);

private:
    struct Connector {
        std::filesystem::path folder;
        std::uint32_t displayId = 0;
        bool connected = false;
        bool builtIn = false;
        std::vector<std::uint8_t> edid;
        std::string busDevice;  // "/dev/i2c-N" of the connector's own ddc link, or empty
        std::vector<std::pair<int, int>> modes;  // its modes' sizes, the preferred first
        double width = 0;                        // the preferred mode's
        double height = 0;
    };

    // Every connector; with `only`, the EDID and bus of that display's connector alone.
    std::vector<Connector> scan(std::optional<std::uint32_t> only = std::nullopt) const;
    RegistrySnapshot snapshotFrom(const std::vector<Connector>& connectors);
    std::vector<OnlineDisplay> onlineDisplaysOf(const std::vector<Connector>& connectors);
    std::vector<RegistryRecord> recordsOf(const std::vector<Connector>& connectors) const;
    // Sets the bounds of `displays` (made from `connectors` in order) from the layout, or side by side.
    void place(std::vector<OnlineDisplay>& displays, const std::vector<const Connector*>& connectors);

    std::filesystem::path sysfsRoot_;
    std::filesystem::path deviceRoot_;
    I2CChannelOpener opener_;
    std::mutex layoutMutex_;
    std::shared_ptr<DesktopLayout> layout_;
    LogLine log_;
    std::shared_ptr<DispatchQueue> changeQueue_;
    std::function<void()> changed_;
    std::string lastPlacement_;  // what the log last said about the arrangement
};

}  // namespace lumora::platform
