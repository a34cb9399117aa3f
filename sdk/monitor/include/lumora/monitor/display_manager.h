#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/monitor/display_binding.h"

namespace lumora::platform {
class SystemLog;
}

namespace lumora::sdk {

// One online display and the I2C channel bound to it at the last update.
class Display {
public:
    Display(std::uint32_t identifier, std::string name, std::optional<std::uint32_t> vendorNumber,
            std::optional<std::uint32_t> modelNumber, std::optional<std::uint32_t> serialNumber,
            platform::SystemLog* log = nullptr);

    std::uint32_t identifier;
    std::string prefsId;
    std::string name;
    std::optional<std::uint32_t> vendorNumber;
    std::optional<std::uint32_t> modelNumber;
    std::optional<std::uint32_t> serialNumber;
    bool arm64ddc = false;  // a channel is bound and it is not an emulator plug
    std::shared_ptr<platform::I2CChannel> arm64avService;

    // "(" + name without white space + vendor + model + "@" + identifier + ")".
    static std::string makePrefsId(std::uint32_t identifier, const std::string& name,
                                   std::optional<std::uint32_t> vendorNumber,
                                   std::optional<std::uint32_t> modelNumber);

    friend bool operator==(const Display& a, const Display& b) { return a.identifier == b.identifier; }
};

using DisplayPtr = std::shared_ptr<Display>;

// The process's list of online displays, each bound to the I2C channel of its best registry record.
// Every operation blocks the caller while it reads the system; one lock covers refresh and binding,
// so any thread may call it.
class DisplayManager {
public:
    static constexpr std::size_t kMaxDisplays = 16;

    // The process's manager, on the process's display registry and the SDK's system log.
    static DisplayManager& shared();

    // A null registry means the process's registry at each refresh (platform::displayRegistry()).
    DisplayManager(std::shared_ptr<platform::DisplayRegistry> registry, platform::SystemLog& log);

    std::vector<DisplayPtr> displays() const;
    std::vector<std::shared_ptr<platform::I2CChannel>> displaysService() const;

    void refreshDisplayList();
    void numberDuplicateNames();
    void updateAVServices();
    // The display's product name for the current locale, with " | " and the mirrored display's name
    // when it mirrors one; "Unknown" without a name. Reads the list of the last refresh.
    std::string displayName(std::uint32_t displayID) const;

    // Refresh, numbering and binding under one hold of the lock; the resulting lists.
    struct Lists {
        std::vector<DisplayPtr> displays;
        std::vector<std::shared_ptr<platform::I2CChannel>> services;
    };
    Lists prepareAllMonitors();

    // The channel of the registry record whose connection is the display's own "IODisplayLocation",
    // when that record is external and has one; nothing otherwise. Only that display's own record is
    // considered, never a neighbour's.
    std::shared_ptr<platform::I2CChannel> serviceAtDisplayLocation(std::uint32_t displayID);
    // The same in one reading of the registry, for a scan that looks up many displays in it. A display
    // without an EDID has no information dictionary; its own connection names its record then.
    static std::shared_ptr<platform::I2CChannel> serviceAtDisplayLocation(
        const platform::RegistrySnapshot& snapshot, std::uint32_t displayID);

    std::shared_ptr<platform::DisplayRegistry> registry() const;

private:
    std::optional<platform::OnlineDisplay> onlineDisplay(std::uint32_t displayID) const;
    static std::string nameFromInformation(const platform::DisplayInformation& info);

    std::shared_ptr<platform::DisplayRegistry> registry_;
    platform::SystemLog& log_;
    mutable std::recursive_mutex mutex_;
    std::vector<platform::OnlineDisplay> online_;
    std::vector<DisplayPtr> displays_;
    std::vector<std::shared_ptr<platform::I2CChannel>> displaysService_;
};

// The channel of one display found by its connection path; nothing when there is none. The caller
// holds the returned reference.
std::shared_ptr<platform::I2CChannel> getDisplayAVService(std::uint32_t displayID);

}  // namespace lumora::sdk
