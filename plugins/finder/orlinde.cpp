#include "orlinde.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "lumora/contract/display_information.h"
#include "lumora/contract/file_logger.h"
#include "lumora/contract/product_settings.h"
#include "lumora/monitor/display_listing.h"
#include "lumora/monitor/display_manager.h"
#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/application_notifications.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/edid_facts.h"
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

DisplayScanner::DisplayScanner(OrlindeEnvironment environment)
    : environment_(std::move(environment)),
      clock_(std::make_unique<platform::StoppableClock>(environment_.clock ? *environment_.clock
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

namespace {

// The listing's display entries of the first graphics processor; nothing on a bad listing. The entries
// must be seen as they are (empty ones included), so the listing is walked here; the SDK's parser checks
// the shape the same way first.
std::optional<std::vector<nlohmann::json>> displayEntriesOf(const std::string& listing) {
    if (!sdk::parseDisplayListing(listing)) {
        return std::nullopt;
    }
    const auto root = nlohmann::json::parse(listing, nullptr, false);
    const auto& drivers = root["SPDisplaysDataType"][0]["spdisplays_ndrvs"];
    return std::vector<nlohmann::json>(drivers.begin(), drivers.end());
}

// The listing's entry of a display whose facts came from its own EDID, as the registry would list it.
nlohmann::json entryOf(const platform::OnlineDisplay& display) {
    const auto entries = displayEntriesOf(platform::profilerListingOf({display}));
    return entries && !entries->empty() ? entries->front() : nlohmann::json::object();
}

// The online display an entry names: plain hexadecimal digits only (the SDK's parser also takes a
// sign, which a listing never has).
const platform::OnlineDisplay* onlineDisplayNamed(const nlohmann::json& entry,
                                                  const std::vector<platform::OnlineDisplay>& online) {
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
}

}  // namespace

std::optional<std::vector<nlohmann::json>> DisplayScanner::readDisplaysProfile() const {
    return displayEntriesOf(registry()->profilerListing());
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

// The record of one display entry, or null when its facts cannot be written. The serial number is the
// EDID's when the EDID's model name is the entry's name; `edid` is the one the scan has, from the
// system or from the monitor, empty when it has none.
sdk::LumoraDevicePtr DisplayScanner::recordOf(const nlohmann::json& entry, const platform::OnlineDisplay& display,
                                              const std::shared_ptr<platform::I2CChannel>& service,
                                              const std::vector<std::uint8_t>& edid,
                                              const sdk::LoggerPtr& logger) const {
    const auto log = [&logger](const std::string& message) {
        if (logger) logger->log(sdk::LoggerLevel::Debug, message);
    };
    const std::string name = textOf(entry, "_name");
    sdk::MonitorHandle cell;
    std::string serial;
    if (service) {
        cell = std::make_shared<sdk::ChannelCell>(service);
        if (edid.size() >= std::tuple_size_v<sdk::EDIDBlock>) {
            sdk::EDIDBlock block{};
            std::copy_n(edid.begin(), block.size(), block.begin());
            auto [modelName, serialNumber] = sdk::SiliconDDC::nameAndSerial(block);
            if (modelName == name) {
                serial = std::move(serialNumber);
            }
        }
    }
    const platform::DisplayBounds bounds = display.bounds;
    log("x:" + decimalWithFraction(bounds.x) + " y:" + decimalWithFraction(bounds.y) +
        " w:" + decimalWithFraction(bounds.width) + " h:" + decimalWithFraction(bounds.height));
    auto device = std::make_shared<sdk::LumoraDevice>(name, serial, name, cell);
    DisplayInformation information{bounds, display.displayId, textOf(entry, "_spdisplays_display-vendor-id"),
                                   textOf(entry, "_spdisplays_display-product-id")};
    const auto json = information.toJson();
    if (!json) {
        return nullptr;
    }
    log("EDID Data:" + (edid.empty() ? std::string("-1") : std::to_string(edid.size())));
    device->deviceInformation()[Orlinde::kPluninInfoTag] = *json;
    device->deviceInformation()[Orlinde::kDisplayIdKey] = std::to_string(display.displayId);
    return device;
}

bool DisplayScanner::scan(const sdk::LoggerPtr& logger, const PartSink& deliver) const {
    // Debug and error lines of a scan go to the plug-in's logger of the moment the scan was asked for.
    const auto log = [&logger](sdk::LoggerLevel level, const std::string& message) {
        if (logger) {
            logger->log(level, message);
        }
    };
    if (clock_->stopped()) {
        return false;
    }
    // One reading of the system serves the whole scan: the listing, the online displays and the records.
    const auto snapshot = registry()->snapshot();
    const auto entries = displayEntriesOf(snapshot.listing);
    if (!entries) {
        log(sdk::LoggerLevel::Error, "Get SPDisplaysDataType information failed");
        return false;
    }
    ScanPart walk;
    if (entries->empty()) {
        deliver(std::move(walk));
        return true;
    }
    auto online = snapshot.online;
    if (online.size() > kMaxOnlineDisplays) {
        online.resize(kMaxOnlineDisplays);
    }
    const std::string makerVendorId =
        environment_.vendorId ? *environment_.vendorId : sdk::productSettings().displayVendorId;
    const auto ofTheMaker = [&makerVendorId](const nlohmann::json& entry) {
        return textOf(entry, "_spdisplays_display-vendor-id") == makerVendorId;
    };

    // A display whose EDID the system offers is known at once; one it does not offer is known only once
    // its monitor's own EDID memory has answered over its channel.
    struct Unknown {
        platform::OnlineDisplay display;
        std::shared_ptr<platform::I2CChannel> service;
    };
    std::vector<Unknown> unknown;
    for (const auto& entry : *entries) {
        const auto* display = onlineDisplayNamed(entry, online);
        if (!display) {
            continue;
        }
        const std::string number = std::to_string(display->displayId);
        log(sdk::LoggerLevel::Debug, "FindDisplay\xEF\xBC\x9A" + number);
        const auto service = sdk::DisplayManager::serviceAtDisplayLocation(snapshot, display->displayId);
        if (!service) {
            log(sdk::LoggerLevel::Error, "Failed to get AVService for displayID: " + number);
        } else {
            log(sdk::LoggerLevel::Debug, "FindService\xEF\xBC\x9A" + service->path());
        }
        if (service && display->edid.empty()) {
            walk.pending.insert(display->displayId);
            unknown.push_back({*display, service});
            continue;
        }
        if (auto device = recordOf(entry, *display, service, display->edid, logger); device && ofTheMaker(entry)) {
            walk.found.push_back(std::move(device));
        }
    }
    deliver(std::move(walk));

    // Each unknown monitor is asked on its own bus, all at once: one that does not answer holds back no
    // other's report. The threads end before the scan does, so scans never overlap.
    std::vector<std::thread> asking;
    for (auto& each : unknown) {
        asking.emplace_back([this, &deliver, &logger, &ofTheMaker, each = std::move(each)]() mutable {
            deliver(askEdid(std::move(each.display), each.service, ofTheMaker, logger));
        });
    }
    for (auto& thread : asking) {
        thread.join();
    }
    return true;
}

ScanPart DisplayScanner::askEdid(platform::OnlineDisplay display,
                                 const std::shared_ptr<platform::I2CChannel>& service,
                                 const std::function<bool(const nlohmann::json&)>& ofTheMaker,
                                 const sdk::LoggerPtr& logger) const {
    ScanPart part;
    part.display = display.displayId;
    if (const auto block = sdk::SiliconDDC::readEDID(service.get(), *clock_)) {
        const std::vector<std::uint8_t> edid(block->begin(), block->end());
        if (const auto facts = platform::parseEdidFacts(edid)) {
            platform::fillOnlineDisplayFromEdid(display, *facts, display.connection);
        }
        const auto entry = entryOf(display);
        if (auto device = recordOf(entry, display, service, edid, logger); device && ofTheMaker(entry)) {
            part.found.push_back(std::move(device));
        }
    } else if (logger) {
        logger->log(sdk::LoggerLevel::Debug, "EDID Data:-1");
    }
    return part;
}

std::optional<std::vector<sdk::LumoraDevicePtr>> DisplayScanner::findDisplays(
    const sdk::LoggerPtr& logger) const {
    std::mutex mutex;
    std::vector<sdk::LumoraDevicePtr> found;
    const bool scanned = scan(logger, [&](ScanPart part) {
        std::lock_guard lock(mutex);
        found.insert(found.end(), part.found.begin(), part.found.end());
    });
    if (!scanned) {
        return std::nullopt;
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

void Orlinde::updateDevice() {
    std::mutex mutex;
    std::vector<ScanPart> parts;
    scanner_->scan(logger(), [&](ScanPart part) {
        std::lock_guard lock(mutex);
        parts.push_back(std::move(part));
    });
    for (auto& part : parts) {
        takeScanPart(std::move(part));
    }
}

void Orlinde::updateDeviceOnMonitorQueue() {
    std::weak_ptr<Orlinde> weak = weak_from_this();
    monitorQueue_->post([weak, scanner = scanner_, logger = logger(), main = mainQueue_] {
        // A plug-in that went meanwhile takes no result; the scan holds only the scanner, so the plug-in
        // is never released on this queue's thread.
        if (weak.expired()) {
            return;
        }
        // Each part is taken in on the main queue as soon as it is known, in the order it came.
        scanner->scan(logger, [weak, &main](ScanPart part) {
            main->post([weak, part = std::move(part)]() mutable {
                if (const auto self = weak.lock()) {
                    self->takeScanPart(std::move(part));
                }
            });
        });
    });
}

void Orlinde::takeScanPart(ScanPart part) {
    // The records this part speaks for: the walk's speak for every display but the pending ones, a
    // display's own part for that display alone.
    const auto covered = [&part](const sdk::LumoraDevicePtr& device) {
        const auto number = sdk::parseUnsigned32(displayIdOf(device), 10);
        if (part.display) {
            return number && *number == *part.display;
        }
        return !number || !part.pending.contains(*number);
    };
    const auto equalTo = [](const sdk::LumoraDevicePtr& device) {
        return [&device](const sdk::LumoraDevicePtr& other) { return *other == *device; };
    };
    if (!part.display) {
        scanKept_.clear();
        pending_ = part.pending;
    } else {
        pending_.erase(*part.display);
    }
    // Equal records (same name and serial number) are one monitor; the first in scan order stays.
    std::vector<sdk::LumoraDevicePtr> fresh;
    for (const auto& device : part.found) {
        if (std::none_of(fresh.begin(), fresh.end(), equalTo(device)) &&
            std::none_of(scanKept_.begin(), scanKept_.end(), equalTo(device))) {
            fresh.push_back(device);
        }
    }

    std::vector<sdk::LumoraDevicePtr> added;
    std::vector<sdk::LumoraDevicePtr> removed;
    std::vector<sdk::LumoraDevicePtr> moved;  // the same monitor, now on another display number or channel
    std::vector<sdk::LumoraDevicePtr> next;
    for (const auto& old : devices_) {
        const bool keptThisScan = std::any_of(scanKept_.begin(), scanKept_.end(),
                                              [&](const auto& kept) { return kept == old; });
        if (keptThisScan || !covered(old) || std::any_of(fresh.begin(), fresh.end(), equalTo(old))) {
            continue;
        }
        removed.push_back(old);
    }
    for (const auto& old : devices_) {
        if (std::none_of(removed.begin(), removed.end(), [&](const auto& gone) { return gone == old; }) &&
            std::none_of(fresh.begin(), fresh.end(), equalTo(old))) {
            next.push_back(old);
        }
    }
    for (const auto& device : fresh) {
        const auto old = std::find_if(devices_.begin(), devices_.end(), equalTo(device));
        if (old == devices_.end()) {
            added.push_back(device);
            next.push_back(device);
            scanKept_.push_back(device);
        } else if (!sameConnection(*old, device)) {
            moved.push_back(*old);
            added.push_back(device);
            next.push_back(device);
            scanKept_.push_back(device);
        } else {
            // Unchanged: the host holds the old record, so that one stays and takes the new facts; the
            // scan's own cell is not needed.
            (*old)->mergeInformation(*device, true);
            next.push_back(*old);
            scanKept_.push_back(*old);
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
    // The first scan is reported even when it found nothing, once nothing of it is pending: the host
    // then knows the finder answered.
    const bool first = !reported_ && pending_.empty();
    if (!added.empty() || !removed.empty() || first) {
        reported_ = true;
        target->notifyDeviceChanged(added, removed);
    }
}

}  // namespace lumora::finder
