#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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
class StoppableClock;
}  // namespace lumora::platform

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

// One part of a scan's report. The walk of the system gives the first: the monitors whose EDID the
// system offers, and the displays whose monitors must tell theirs over their channels; each of those
// gives a part of its own once its EDID has come (or has not).
struct ScanPart {
    std::vector<sdk::LumoraDevicePtr> found;  // the maker's monitors of this part, in listing order
    std::optional<std::uint32_t> display;     // nothing: the walk's part; else the display it is of
    std::set<std::uint32_t> pending;          // the walk's part: the displays whose parts follow
};

// Reads the displays for a scan: one reading of the registry (the listing, the online displays, the
// records) and, only where the system offers no EDID, the monitor's own over its channel. Apart from the
// plug-in, so that a scan on the monitor queue holds only this and never the plug-in. Any thread;
// stateless.
class DisplayScanner {
public:
    // Takes a part as soon as it is known; called on the scanning thread and on the threads that ask
    // the monitors, one call at a time per part but parts from several threads at once.
    using PartSink = std::function<void(ScanPart)>;

    // The queues of the environment are not kept: a scan waiting on one must not hold that queue.
    explicit DisplayScanner(OrlindeEnvironment environment);
    ~DisplayScanner();

    // Cuts the scan under way short at its next wait and makes later ones read nothing: the plug-in is
    // going and nobody takes their results.
    void stop();

    // One scan: its walk's part, then the part of each display asked over its channel, all asked at once
    // (one thread per bus). Returns once every part was delivered; false, delivering nothing, when the
    // listing could not be read.
    bool scan(const sdk::LoggerPtr& logger, const PartSink& deliver) const;
    // The maker's monitors of one scan, every part together; nothing when the listing could not be read.
    std::optional<std::vector<sdk::LumoraDevicePtr>> findDisplays(const sdk::LoggerPtr& logger) const;
    std::optional<std::vector<nlohmann::json>> readDisplaysProfile() const;
    std::vector<platform::OnlineDisplay> onlineDisplays() const;
    std::optional<std::vector<std::uint8_t>> getSiliconEdid(std::uint32_t displayId) const;

private:
    std::shared_ptr<platform::DisplayRegistry> registry() const;
    sdk::LumoraDevicePtr recordOf(const nlohmann::json& entry, const platform::OnlineDisplay& display,
                                  const std::shared_ptr<platform::I2CChannel>& service,
                                  const std::vector<std::uint8_t>& edid, const sdk::LoggerPtr& logger) const;
    // The part of a display the system offers no EDID of: its monitor's own EDID, read over `service`.
    ScanPart askEdid(platform::OnlineDisplay display, const std::shared_ptr<platform::I2CChannel>& service,
                     const std::function<bool(const nlohmann::json&)>& ofTheMaker,
                     const sdk::LoggerPtr& logger) const;

    OrlindeEnvironment environment_;
    std::unique_ptr<platform::StoppableClock> clock_;  // the scans' waits, ended at once by stop()
};

// The device finder: lists the displays, keeps the maker's monitors as records with their channel
// cells and reports appearances and removals to the host, once when built and again after every
// screen change. Main queue only; the scans of those two run on the monitor queue, so the monitors'
// answers never hold up the window, and their results come back through the main queue in order, each
// monitor's as soon as its EDID is known.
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
    // A part of a scan against the stored records: the report to the host of what it changed.
    void takeScanPart(ScanPart part);

    OrlindeEnvironment environment_;
    std::shared_ptr<DisplayScanner> scanner_;
    std::shared_ptr<platform::DispatchQueue> mainQueue_;
    sdk::PluginMetadata pluginMetadata_;
    sdk::LoggerPtr constructionLogger_;  // the screen-change trace line always goes here
    std::vector<sdk::LumoraDevicePtr> devices_;
    std::vector<sdk::LumoraDevicePtr> scanKept_;  // the records the parts of the current scan placed
    std::set<std::uint32_t> pending_;             // the displays of the current scan not reported yet
    std::optional<platform::NotificationCenter::ObserverId> screenObserver_;
    bool reported_ = false;  // the first scan is reported even when it found nothing
    // Last: destroyed first, it finishes the scan under way before the rest goes.
    std::shared_ptr<platform::DispatchQueue> monitorQueue_;
};

// The plug-in's builder: a device finder, no function plug-in.
using OrlindeBuilder = sdk::DeviceFinderPluginBuilderFor<Orlinde>;

using sdk::decimalWithFraction;

}  // namespace lumora::finder
