#include "orlinde.h"

#include <algorithm>
#include <charconv>
#include <future>
#include <map>
#include <stop_token>
#include <utility>

#include "lumora/contract/display_information.h"
#include "lumora/contract/file_logger.h"
#include "lumora/contract/product_settings.h"
#include "lumora/monitor/display_listing.h"
#include "lumora/monitor/display_manager.h"
#include "lumora/monitor/silicon_ddc_func.h"
#include "lumora/platform/application_notifications.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/i2c_channel.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::finder {

// The record the finder writes is the SDK's, which the glasses plug-in reads.
using sdk::DisplayInformation;

namespace {

constexpr std::size_t kMaxOnlineDisplays = 16;
constexpr std::size_t kEdidReadLength = 1024;
constexpr const char* kUpdateTrace = "Orlinde updateDevice() called";

std::string textOf(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::shared_ptr<platform::I2CChannel> channelOf(const sdk::LumoraDevicePtr& device) {
    return device && device->handle() ? device->handle()->channel() : nullptr;
}

std::string displayIdOf(const sdk::LumoraDevicePtr& device) {
    const auto found = device->deviceInformation().find(Orlinde::kDisplayIdKey);
    return found == device->deviceInformation().end() ? std::string() : found->second;
}

// The same monitor on the same display number and channel: the host's record stays valid.
bool sameConnection(const sdk::LumoraDevicePtr& a, const sdk::LumoraDevicePtr& b) {
    return displayIdOf(a) == displayIdOf(b) && channelOf(a) == channelOf(b);
}

void releaseChannel(const sdk::LumoraDevicePtr& device) {
    if (device && device->handle()) {
        device->handle()->reset();
    }
}

}  // namespace

// The scans' clock: the protocol's waits of the clock handed in, ended at once by stop().
class DisplayScanner::StoppableClock final : public platform::Clock {
public:
    explicit StoppableClock(platform::Clock& inner) : inner_(inner) {}
    std::chrono::system_clock::time_point now() const override { return inner_.now(); }
    std::chrono::steady_clock::time_point monotonicNow() const override { return inner_.monotonicNow(); }
    void sleepFor(std::chrono::microseconds duration) override {
        inner_.waitFor(duration, stop_.get_token());
    }
    void stop() { stop_.request_stop(); }
    bool stopped() const { return stop_.stop_requested(); }

private:
    platform::Clock& inner_;
    std::stop_source stop_;
};

DisplayScanner::DisplayScanner(OrlindeEnvironment environment)
    : environment_(std::move(environment)),
      clock_(std::make_unique<StoppableClock>(environment_.clock ? *environment_.clock
                                                                 : platform::systemClock())) {
    environment_.monitorQueue = nullptr;
    environment_.mainQueue = nullptr;
}

DisplayScanner::~DisplayScanner() = default;

void DisplayScanner::stop() { clock_->stop(); }

Orlinde::Orlinde(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                 const sdk::MainAppServicePtr& host, OrlindeEnvironment environment)
    : environment_(std::move(environment)),
      scanner_(std::make_shared<DisplayScanner>(environment_)),
      mainQueue_(platform::queueOrMain(environment_.mainQueue)),
      pluginMetadata_("DisplayFinder", "1.0.0", 1, std::chrono::system_clock::now(), 1, ""),
      constructionLogger_(logger),
      monitorQueue_(environment_.monitorQueue ? environment_.monitorQueue
                                              : std::make_shared<platform::SerialQueue>("Orlinde.monitor")) {
    setLogger(std::move(logger));
    setEventCollector(std::move(eventCollector));
    setHost(host);
}

std::shared_ptr<Orlinde> Orlinde::create(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                                         const sdk::MainAppServicePtr& host, OrlindeEnvironment environment) {
    std::shared_ptr<Orlinde> finder(
        new Orlinde(std::move(logger), std::move(eventCollector), host, std::move(environment)));
    finder->updateDeviceOnMonitorQueue();
    if (finder->constructionLogger_) {
        finder->constructionLogger_->logTrace(kUpdateTrace);
    }
    // The observer must not keep the plug-in alive by itself: the host owns it for the process's life.
    std::weak_ptr<Orlinde> weak = finder;
    finder->screenObserver_ = finder->applicationNotifications().addObserver(
        platform::kDidChangeScreenParametersNotification,
        [weak](const std::string&, const platform::NotificationUserInfo&) {
            if (const auto self = weak.lock()) {
                self->updateDeviceOnMonitorQueue();
                if (self->constructionLogger_) {
                    self->constructionLogger_->logTrace(kUpdateTrace);
                }
            }
        });
    return finder;
}

Orlinde::~Orlinde() {
    if (screenObserver_) {
        applicationNotifications().removeObserver(*screenObserver_);
    }
    // The program's end need not wait for the monitors' answers: the queue is joined right after.
    scanner_->stop();
}

std::shared_ptr<platform::DisplayRegistry> DisplayScanner::registry() const {
    return environment_.registry ? environment_.registry : platform::displayRegistry();
}

platform::NotificationCenter& Orlinde::applicationNotifications() const {
    return environment_.applicationNotifications ? *environment_.applicationNotifications
                                                 : platform::applicationNotificationCenter();
}

std::optional<std::vector<nlohmann::json>> DisplayScanner::readDisplaysProfile() const {
    // The entries must be seen as they are (empty ones included), so the listing is walked here; the
    // SDK's parser checks the shape the same way first.
    const std::string listing = registry()->profilerListing();
    if (!sdk::parseDisplayListing(listing)) {
        return std::nullopt;
    }
    const auto root = nlohmann::json::parse(listing, nullptr, false);
    const auto& drivers = root["SPDisplaysDataType"][0]["spdisplays_ndrvs"];
    return std::vector<nlohmann::json>(drivers.begin(), drivers.end());
}

std::vector<platform::OnlineDisplay> DisplayScanner::onlineDisplays() const {
    auto online = registry()->onlineDisplays();
    if (online.size() > kMaxOnlineDisplays) {
        online.resize(kMaxOnlineDisplays);
    }
    return online;
}

std::optional<std::vector<std::uint8_t>> DisplayScanner::getSiliconEdid(std::uint32_t displayId) const {
    sdk::DisplayManager manager(registry(), sdk::sdkSystemLog());
    const auto service = manager.serviceAtDisplayLocation(displayId);
    if (!service) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> edid(kEdidReadLength, 0);
    const auto lock = service->lockExchange();
    if (!service->read(platform::kEDIDChipAddress, 0, edid)) {
        return std::nullopt;
    }
    return edid;
}

std::optional<std::vector<sdk::LumoraDevicePtr>> DisplayScanner::findDisplays(
    const sdk::LoggerPtr& logger) const {
    // Debug and error lines of a scan go to the plug-in's logger of the moment the scan was asked for.
    const auto log = [&logger](sdk::LoggerLevel level, const std::string& message) {
        if (logger) {
            logger->log(level, message);
        }
    };
    if (clock_->stopped()) {
        return std::nullopt;
    }
    const auto entries = readDisplaysProfile();
    if (!entries) {
        log(sdk::LoggerLevel::Error, "Get SPDisplaysDataType information failed");
        return std::nullopt;
    }
    std::vector<sdk::LumoraDevicePtr> found;
    if (entries->empty()) {
        return found;
    }
    const auto online = onlineDisplays();
    sdk::DisplayManager manager(registry(), sdk::sdkSystemLog());
    sdk::SiliconDDCfunc ddc(manager, *clock_, sdk::sdkSystemLog());
    const std::string makerVendorId =
        environment_.vendorId ? *environment_.vendorId : sdk::productSettings().displayVendorId;

    // The online display an entry names: plain hexadecimal digits only (the SDK's parser also takes a
    // sign, which a listing never has).
    const auto onlineDisplayOf = [&online](const nlohmann::json& entry) -> const platform::OnlineDisplay* {
        const auto idText = entry.find("_spdisplays_displayID");
        if (entry.empty() || idText == entry.end() || !idText->is_string()) {
            return nullptr;
        }
        const auto text = idText->get<std::string>();
        if (text.empty() || text.front() == '+' || text.front() == '-') {
            return nullptr;
        }
        const auto displayId = sdk::parseUnsigned32(text, 16);
        const auto display = std::find_if(online.begin(), online.end(), [&](const auto& shown) {
            return displayId && shown.displayId == *displayId;
        });
        return display == online.end() ? nullptr : &*display;
    };
    // Each monitor answers on a channel of its own: all are asked for their names at once, so a scan
    // takes one monitor's waits instead of the sum of them. A DDC/CI function object serves one thread,
    // so each asking thread has its own; the futures are declared after `manager` and join first.
    std::map<std::uint32_t, std::future<std::pair<std::string, std::string>>> namesOf;
    for (const auto& entry : *entries) {
        const auto* display = onlineDisplayOf(entry);
        if (!display || namesOf.contains(display->displayId)) {
            continue;
        }
        if (auto service = manager.serviceAtDisplayLocation(display->displayId)) {
            namesOf.emplace(display->displayId, std::async(std::launch::async, [this, &manager, service] {
                                sdk::SiliconDDCfunc asking(manager, *clock_, sdk::sdkSystemLog());
                                return asking.GetModelNameAndSerialNumber(service);
                            }));
        }
    }

    for (const auto& entry : *entries) {
        const auto* display = onlineDisplayOf(entry);
        if (!display) {
            continue;
        }
        const std::uint32_t displayId = display->displayId;
        const std::string number = std::to_string(displayId);
        log(sdk::LoggerLevel::Debug, "FindDisplay\xEF\xBC\x9A" + number);
        const std::string name = textOf(entry, "_name");

        sdk::MonitorHandle cell;
        std::string serial;
        if (const auto service = manager.serviceAtDisplayLocation(displayId); !service) {
            log(sdk::LoggerLevel::Error, "Failed to get AVService for displayID: " + number);
        } else {
            log(sdk::LoggerLevel::Debug, "FindService\xEF\xBC\x9A" + service->path());
            cell = std::make_shared<sdk::ChannelCell>(service);
            const auto asked = namesOf.find(displayId);
            auto [modelName, serialNumber] = asked != namesOf.end() && asked->second.valid()
                                                 ? asked->second.get()
                                                 : ddc.GetModelNameAndSerialNumber(service);
            if (modelName == name) {
                serial = std::move(serialNumber);
            }
        }

        const platform::DisplayBounds bounds = display->bounds;
        log(sdk::LoggerLevel::Debug,
            "x:" + decimalWithFraction(bounds.x) + " y:" + decimalWithFraction(bounds.y) +
                " w:" + decimalWithFraction(bounds.width) + " h:" + decimalWithFraction(bounds.height));

        auto device = std::make_shared<sdk::LumoraDevice>(name, serial, name, cell);
        DisplayInformation information{bounds, displayId, textOf(entry, "_spdisplays_display-vendor-id"),
                                       textOf(entry, "_spdisplays_display-product-id")};
        const auto json = information.toJson();
        if (!json) {
            continue;
        }
        const auto edid = getSiliconEdid(displayId);
        log(sdk::LoggerLevel::Debug,
            "EDID Data:" + (edid ? std::to_string(edid->size()) : std::string("-1")));
        device->deviceInformation()[Orlinde::kPluninInfoTag] = *json;
        device->deviceInformation()[Orlinde::kDisplayIdKey] = number;
        if (information.VendorId == makerVendorId) {
            found.push_back(std::move(device));
        }
    }
    return found;
}

std::optional<std::vector<sdk::LumoraDevicePtr>> Orlinde::findDisplays() {
    return scanner_->findDisplays(logger());
}

std::optional<std::vector<nlohmann::json>> Orlinde::readDisplaysProfile() {
    return scanner_->readDisplaysProfile();
}

std::vector<std::uint32_t> Orlinde::getOnlineDisplayIds() {
    std::vector<std::uint32_t> ids;
    for (const auto& display : scanner_->onlineDisplays()) {
        ids.push_back(display.displayId);
    }
    return ids;
}

std::optional<std::vector<std::uint8_t>> Orlinde::getSiliconEdid(std::uint32_t displayId) {
    return scanner_->getSiliconEdid(displayId);
}

void Orlinde::updateDevice() { takeScan(findDisplays()); }

void Orlinde::updateDeviceOnMonitorQueue() {
    std::weak_ptr<Orlinde> weak = weak_from_this();
    monitorQueue_->post([weak, scanner = scanner_, logger = logger(), main = mainQueue_] {
        // A plug-in that went meanwhile takes no result; the scan holds only the scanner, so the plug-in
        // is never released on this queue's thread.
        if (weak.expired()) {
            return;
        }
        auto scanned = scanner->findDisplays(logger);
        main->post([weak, scanned = std::move(scanned)]() mutable {
            if (const auto self = weak.lock()) {
                self->takeScan(std::move(scanned));
            }
        });
    });
}

void Orlinde::takeScan(std::optional<std::vector<sdk::LumoraDevicePtr>> scanned) {
    if (!scanned) {
        // A failed listing says nothing about the monitors: report no removals, keep the records.
        return;
    }
    // Equal records (same name and serial number) are one monitor; the first in scan order stays.
    std::vector<sdk::LumoraDevicePtr> fresh;
    for (const auto& device : *scanned) {
        if (std::none_of(fresh.begin(), fresh.end(), [&](const auto& kept) { return *kept == *device; })) {
            fresh.push_back(device);
        }
    }

    std::vector<sdk::LumoraDevicePtr> added;
    std::vector<sdk::LumoraDevicePtr> removed;
    std::vector<sdk::LumoraDevicePtr> moved;  // the same monitor, now on another display number or channel
    std::vector<sdk::LumoraDevicePtr> next;
    for (const auto& device : fresh) {
        const auto old =
            std::find_if(devices_.begin(), devices_.end(), [&](const auto& o) { return *o == *device; });
        if (old == devices_.end()) {
            added.push_back(device);
            next.push_back(device);
        } else if (!sameConnection(*old, device)) {
            moved.push_back(*old);
            added.push_back(device);
            next.push_back(device);
        } else {
            // Unchanged: the host holds the old record, so that one stays and takes the new facts; the
            // scan's own cell is not needed.
            (*old)->mergeInformation(*device, true);
            next.push_back(*old);
        }
    }
    for (const auto& old : devices_) {
        if (std::none_of(fresh.begin(), fresh.end(), [&](const auto& device) { return *device == *old; })) {
            removed.push_back(old);
        }
    }
    devices_ = std::move(next);

    // Channels of monitors that went away are released, even while other holders keep their records.
    for (const auto& gone : removed) {
        releaseChannel(gone);
    }
    for (const auto& gone : moved) {
        releaseChannel(gone);
    }
    const auto target = host();
    if (!target) {
        return;
    }
    // The host folds additions before removals by value; a moved monitor is equal to its new record,
    // so its removal travels in a report of its own, ahead of the addition.
    if (!moved.empty()) {
        target->notifyDeviceChanged({}, moved);
    }
    // The first scan is reported even when it found nothing: the host then knows the finder answered.
    const bool first = !std::exchange(reported_, true);
    if (!added.empty() || !removed.empty() || first) {
        target->notifyDeviceChanged(added, removed);
    }
}

}  // namespace lumora::finder
