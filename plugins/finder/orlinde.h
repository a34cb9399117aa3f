#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/decimal_text.h"
#include "lumora/contract/device_finder_plugin.h"
#include "lumora/contract/lumora_device.h"
#include "lumora/contract/plugin_builder.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/notification_center.h"

namespace lumora::platform {
class Clock;
}

namespace lumora::finder {

// What a scan reads; every field has the process's own as its default.
struct OrlindeEnvironment {
    std::shared_ptr<platform::DisplayRegistry> registry;  // null: platform::displayRegistry() at each scan
    platform::Clock* clock = nullptr;                     // DDC/CI pauses; null: the system clock
    // Where screen changes are announced; null: platform::applicationNotificationCenter().
    platform::NotificationCenter* applicationNotifications = nullptr;
    std::optional<std::string> vendorId;  // the maker's display vendor id; nothing: the product settings'
    // Where the scans run with their DDC/CI reads; null: a serial queue of the plug-in's own.
    std::shared_ptr<platform::DispatchQueue> monitorQueue;
    // Where a scan's result is taken in and reported; null: the process's main queue.
    std::shared_ptr<platform::DispatchQueue> mainQueue;
};

// Reads the displays for a scan: the listing, the online displays and each monitor over its channel.
// Apart from the plug-in, so that a scan on the monitor queue holds only this and never the plug-in.
// Any thread; stateless.
class DisplayScanner {
public:
    // The queues of the environment are not kept: a scan waiting on one must not hold that queue.
    explicit DisplayScanner(OrlindeEnvironment environment);
    ~DisplayScanner();

    // Cuts the scan under way short at its next wait and makes later ones read nothing: the plug-in is
    // going and nobody takes their results.
    void stop();

    std::optional<std::vector<sdk::LumoraDevicePtr>> findDisplays(const sdk::LoggerPtr& logger) const;
    std::optional<std::vector<nlohmann::json>> readDisplaysProfile() const;
    std::vector<platform::OnlineDisplay> onlineDisplays() const;
    std::optional<std::vector<std::uint8_t>> getSiliconEdid(std::uint32_t displayId) const;

private:
    class StoppableClock;

    std::shared_ptr<platform::DisplayRegistry> registry() const;

    OrlindeEnvironment environment_;
    std::unique_ptr<StoppableClock> clock_;
};

// The device finder: lists the displays, keeps the maker's monitors as records with their channel
// cells and reports appearances and removals to the host, once when built and again after every
// screen change. Main queue only; the scans of those two run on the monitor queue, so the monitors'
// answers never hold up the window, and their results come back through the main queue in order.
class Orlinde final : public sdk::IDeviceFinderPlugin, public std::enable_shared_from_this<Orlinde> {
public:
    // The key of the record's DisplayInformation JSON ("PluninInfoTag" is the plug-in's own spelling).
    static constexpr const char* kPluninInfoTag = "DisplayFinder";
    static constexpr const char* kDisplayIdKey = "DisplayId";

    // Starts the first scan (which reports every monitor found as added), then observes screen changes.
    static std::shared_ptr<Orlinde> create(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                                           const sdk::MainAppServicePtr& host,
                                           OrlindeEnvironment environment = {});
    ~Orlinde() override;

    const sdk::PluginMetadata& pluginMetadata() const override { return pluginMetadata_; }

    // One scan and, when something changed, its report to the host, on the calling thread.
    void updateDevice();
    // The same with the scan on the monitor queue; the result is taken in on the main queue.
    void updateDeviceOnMonitorQueue();
    // One scan: the maker's monitors in listing order; nothing when the listing could not be read.
    std::optional<std::vector<sdk::LumoraDevicePtr>> findDisplays();
    // The listing's display entries (objects) of the first graphics processor; nothing on a bad listing.
    std::optional<std::vector<nlohmann::json>> readDisplaysProfile();
    // The display numbers of the online displays, at most 16.
    std::vector<std::uint32_t> getOnlineDisplayIds();
    // 1024 bytes from the EDID chip of the display's channel; nothing without a channel or on a failed read.
    std::optional<std::vector<std::uint8_t>> getSiliconEdid(std::uint32_t displayId);

    // The records of the last scan.
    const std::vector<sdk::LumoraDevicePtr>& devices() const { return devices_; }

private:
    Orlinde(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector, const sdk::MainAppServicePtr& host,
            OrlindeEnvironment environment);

    platform::NotificationCenter& applicationNotifications() const;
    // The records of a scan against the stored ones: the report to the host.
    void takeScan(std::optional<std::vector<sdk::LumoraDevicePtr>> scanned);

    OrlindeEnvironment environment_;
    std::shared_ptr<DisplayScanner> scanner_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    sdk::PluginMetadata pluginMetadata_;
    sdk::LoggerPtr constructionLogger_;  // the screen-change trace line always goes here
    std::vector<sdk::LumoraDevicePtr> devices_;
    std::optional<platform::NotificationCenter::ObserverId> screenObserver_;
    bool reported_ = false;  // the first scan is reported even when it found nothing
    // Last: destroyed first, it finishes the scan under way before the rest goes.
    std::shared_ptr<platform::DispatchQueue> monitorQueue_;
};

// The plug-in's builder: a device finder, no function plug-in.
using OrlindeBuilder = sdk::DeviceFinderPluginBuilderFor<Orlinde>;

using sdk::decimalWithFraction;

}  // namespace lumora::finder
