#include "orlinde.h"

#include <algorithm>
#include <charconv>

#include "display_information.h"
#include "lumora/contract/file_logger.h"
#include "lumora/contract/product_settings.h"
#include "lumora/monitor/display_listing.h"
#include "lumora/monitor/display_manager.h"
#include "lumora/monitor/silicon_ddc_func.h"
#include "lumora/platform/application_notifications.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/i2c_channel.h"

namespace lumora::finder {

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

Orlinde::Orlinde(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                 const sdk::MainAppServicePtr& host, OrlindeEnvironment environment)
    : environment_(std::move(environment)),
      pluginMetadata_("DisplayFinder", "1.0.0", 1, std::chrono::system_clock::now(), 1, ""),
      constructionLogger_(logger) {
    setLogger(std::move(logger));
    setEventCollector(std::move(eventCollector));
    setHost(host);
}

std::shared_ptr<Orlinde> Orlinde::create(sdk::LoggerPtr logger, sdk::EventCollectorPtr eventCollector,
                                         const sdk::MainAppServicePtr& host, OrlindeEnvironment environment) {
    std::shared_ptr<Orlinde> finder(
        new Orlinde(std::move(logger), std::move(eventCollector), host, std::move(environment)));
    finder->updateDevice();
    if (finder->constructionLogger_) {
        finder->constructionLogger_->logTrace(kUpdateTrace);
    }
    // The observer must not keep the plug-in alive by itself: the host owns it for the process's life.
    std::weak_ptr<Orlinde> weak = finder;
    finder->screenObserver_ = finder->applicationNotifications().addObserver(
        platform::kDidChangeScreenParametersNotification,
        [weak](const std::string&, const platform::NotificationUserInfo&) {
            if (const auto self = weak.lock()) {
                self->updateDevice();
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
}

std::shared_ptr<platform::DisplayRegistry> Orlinde::registry() const {
    return environment_.registry ? environment_.registry : platform::displayRegistry();
}

platform::NotificationCenter& Orlinde::applicationNotifications() const {
    return environment_.applicationNotifications ? *environment_.applicationNotifications
                                                 : platform::applicationNotificationCenter();
}

void Orlinde::log(sdk::LoggerLevel level, const std::string& message) const {
    if (const auto current = logger()) {
        current->log(level, message);
    }
}

std::optional<std::vector<nlohmann::json>> Orlinde::readDisplaysProfile() {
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

std::vector<std::uint32_t> Orlinde::getOnlineDisplayIds() {
    lastOnline_ = registry()->onlineDisplays();
    if (lastOnline_.size() > kMaxOnlineDisplays) {
        lastOnline_.resize(kMaxOnlineDisplays);
    }
    std::vector<std::uint32_t> ids;
    for (const auto& display : lastOnline_) {
        ids.push_back(display.displayId);
    }
    return ids;
}

std::optional<std::vector<std::uint8_t>> Orlinde::getSiliconEdid(std::uint32_t displayId) {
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

std::optional<std::vector<sdk::LumoraDevicePtr>> Orlinde::findDisplays() {
    const auto entries = readDisplaysProfile();
    if (!entries) {
        log(sdk::LoggerLevel::Error, "Get SPDisplaysDataType information failed");
        return std::nullopt;
    }
    std::vector<sdk::LumoraDevicePtr> found;
    if (entries->empty()) {
        return found;
    }
    const auto online = getOnlineDisplayIds();
    platform::Clock& clock = environment_.clock ? *environment_.clock : platform::systemClock();
    sdk::DisplayManager manager(registry(), sdk::sdkSystemLog());
    sdk::SiliconDDCfunc ddc(manager, clock, sdk::sdkSystemLog());
    const std::string makerVendorId =
        environment_.vendorId ? *environment_.vendorId : sdk::productSettings().displayVendorId;

    for (const auto& entry : *entries) {
        const auto idText = entry.find("_spdisplays_displayID");
        if (entry.empty() || idText == entry.end() || !idText->is_string()) {
            continue;
        }
        const auto text = idText->get<std::string>();
        // Plain hexadecimal digits only: the SDK's parser also takes a sign, which a listing never has.
        if (text.empty() || text.front() == '+' || text.front() == '-') {
            continue;
        }
        const auto displayId = sdk::parseUnsigned32(text, 16);
        if (!displayId || std::find(online.begin(), online.end(), *displayId) == online.end()) {
            continue;
        }
        const std::string number = std::to_string(*displayId);
        log(sdk::LoggerLevel::Debug, "FindDisplay\xEF\xBC\x9A" + number);
        const std::string name = textOf(entry, "_name");

        sdk::MonitorHandle cell;
        std::string serial;
        if (const auto service = manager.serviceAtDisplayLocation(*displayId); !service) {
            log(sdk::LoggerLevel::Error, "Failed to get AVService for displayID: " + number);
        } else {
            log(sdk::LoggerLevel::Debug, "FindService\xEF\xBC\x9A" + service->path());
            cell = std::make_shared<sdk::ChannelCell>(service);
            auto [modelName, serialNumber] = ddc.GetModelNameAndSerialNumber(service);
            if (modelName == name) {
                serial = std::move(serialNumber);
            }
        }

        platform::DisplayBounds bounds;
        for (const auto& display : lastOnline_) {
            if (display.displayId == *displayId) {
                bounds = display.bounds;
                break;
            }
        }
        log(sdk::LoggerLevel::Debug,
            "x:" + decimalWithFraction(bounds.x) + " y:" + decimalWithFraction(bounds.y) +
                " w:" + decimalWithFraction(bounds.width) + " h:" + decimalWithFraction(bounds.height));

        auto device = std::make_shared<sdk::LumoraDevice>(name, serial, name, cell);
        DisplayInformation information{bounds, *displayId, textOf(entry, "_spdisplays_display-vendor-id"),
                                       textOf(entry, "_spdisplays_display-product-id")};
        const auto json = information.toJson();
        if (!json) {
            continue;
        }
        const auto edid = getSiliconEdid(*displayId);
        log(sdk::LoggerLevel::Debug,
            "EDID Data:" + (edid ? std::to_string(edid->size()) : std::string("-1")));
        device->deviceInformation()[kPluninInfoTag] = *json;
        device->deviceInformation()[kDisplayIdKey] = number;
        if (information.VendorId == makerVendorId) {
            found.push_back(std::move(device));
        }
    }
    return found;
}

void Orlinde::updateDevice() {
    const auto scanned = findDisplays();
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
    if (!added.empty() || !removed.empty()) {
        target->notifyDeviceChanged(added, removed);
    }
}

}  // namespace lumora::finder
