/*
 * Connects plug-ins to HID devices: plug-ins register vendor and product id pairs, and the manager
 * opens matching devices and passes their arrival, removal and input reports to the callbacks. The
 * platform service reports devices to the handlers set in start(), which open or close them and
 * then notify one record per plug-in. Two tables carry the state: registeredTable_ holds each
 * plug-in's records, and knownDevices_ holds the open devices by location. A record points to its
 * system device only while that device is attached, and reports can be sent or read only through
 * such a record. HIDManagerAPI forwards to a manager.
 */
#include "lumora/contract/hid_manager.h"

#include <algorithm>

namespace lumora::sdk {
namespace {

// The system reads at most this many bytes of an input report for a plug-in.
constexpr std::size_t kInputReportLength = 5;

struct DeviceIds {
    std::int64_t vid;
    std::int64_t pid;
};

// A device that gives no vendor or product id counts as 0 for it, so it can match only a
// registration that uses 0 in the same place.
DeviceIds idsOf(const platform::HIDDevice& device) {
    return {device.info().vendorId.value_or(0), device.info().productId.value_or(0)};
}

// Looks at one plug-in's set only, so another plug-in may still register the same pair.
bool holds(const std::vector<LumoraHIDDevicePtr>& set, std::int64_t vid, std::int64_t pid) {
    return std::any_of(set.begin(), set.end(), [&](const LumoraHIDDevicePtr& record) {
        return record->vid() == vid && record->pid() == pid;
    });
}

}  // namespace

namespace {

// The service the shared manager is built over: the system's unless one was handed in first.
struct SharedSlot {
    std::shared_ptr<platform::HIDService> service;
    bool created = false;
};

// A static inside the function is built on first use, so the slot is ready even when another
// file's static initialisation asks for it.
SharedSlot& sharedSlot() {
    static SharedSlot slot;
    return slot;
}

}  // namespace

// Works only before the first call of shared(), because the manager keeps the service it was built
// with. Until then a later call replaces an earlier one; a null service is refused and changes
// nothing.
bool HIDManager::useSharedService(std::shared_ptr<platform::HIDService> service) {
    SharedSlot& slot = sharedSlot();
    if (slot.created || !service) {
        return false;
    }
    slot.service = std::move(service);
    return true;
}

HIDManager& HIDManager::shared() {
    // Never destroyed: reader threads of the system service may post to it until the process ends.
    static HIDManager* const manager = [] {
        SharedSlot& slot = sharedSlot();
        // Closes the slot for good: from here on useSharedService returns false.
        slot.created = true;
        return new HIDManager(slot.service ? slot.service : platform::systemHIDService());
    }();
    return *manager;
}

HIDManager::HIDManager(std::shared_ptr<platform::HIDService> service) : service_(std::move(service)) {
    start();
}

HIDManager::~HIDManager() { stop(); }

// The handlers are set before the service opens, so a device that arrives during the opening is
// not missed. If it is then also in the list of devices, handleDeviceMatched finds its location
// known and does not open it twice.
void HIDManager::start() {
    service_->setDeviceMatchedHandler([this](platform::HIDDevicePtr device) {
        if (device) {
            handleDeviceMatched(device);
        }
    });
    service_->setDeviceRemovedHandler([this](platform::HIDDevicePtr device) {
        if (device) {
            handleDeviceRemoved(device);
        }
    });
    if (!service_->open()) {
        return;
    }
    for (const auto& device : service_->devices()) {
        handleDeviceMatched(device);
    }
}

void HIDManager::stop() {
    // Iterates over a copy because closeDevice erases from knownDevices_, which would invalidate
    // the iterator of this loop.
    const auto known = knownDevices_;
    for (const auto& [location, device] : known) {
        closeDevice(device);
    }
    service_->close();
}

// Devices are told apart by location, not by ids, so two identical devices on different ports are
// both opened. A device without a location cannot be tracked and is ignored.
void HIDManager::handleDeviceMatched(const std::shared_ptr<platform::HIDDevice>& device) {
    const auto location = device->info().locationId;
    if (!location) {
        return;
    }
    // Already open: the add event is sent again without a second open, which also attaches the
    // device to records registered since the last one.
    if (knownDevices_.contains(*location)) {
        notifyDeviceChanged(HIDDeviceEvent::add, device);
        return;
    }
    openDevice(device);
}

void HIDManager::handleDeviceRemoved(const std::shared_ptr<platform::HIDDevice>& device) {
    const auto location = device->info().locationId;
    if (!location) {
        return;
    }
    if (const auto known = knownDevices_.find(*location); known != knownDevices_.end()) {
        // The stored object is closed rather than the one passed in, because it is the one that
        // was opened and carries the input handler.
        const auto stored = known->second;  // closeDevice erases the entry
        closeDevice(stored);
    }
}

void HIDManager::openDevice(const std::shared_ptr<platform::HIDDevice>& device) {
    const auto location = device->info().locationId;
    if (!location) {
        return;
    }
    // The handler goes on first: a device reads from the moment it opens, and a report already waiting
    // (a key pressed as the dial was plugged in) would otherwise be read with no one to take it.
    registerInputReportCallback(device);
    if (!device->open()) {
        // Takes back the handler set above. The device is not stored and nobody is notified, so a
        // later match at this location starts afresh.
        device->setInputReportHandler(0, nullptr);
        return;
    }
    // Stored only after a successful open, so each entry stands for a device that stop() has to
    // close.
    knownDevices_[*location] = device;
    notifyDeviceChanged(HIDDeviceEvent::add, device);
}

void HIDManager::closeDevice(const std::shared_ptr<platform::HIDDevice>& given) {
    // Held here: the argument may refer to the entry of knownDevices erased below.
    const std::shared_ptr<platform::HIDDevice> device = given;
    // The handler goes before the device closes, so no report is passed on for a device about to
    // be announced as removed.
    device->setInputReportHandler(0, nullptr);
    device->close();
    if (const auto location = device->info().locationId) {
        // Erased before the notification, so a callback that leads back into the manager no longer
        // finds the device as known.
        knownDevices_.erase(*location);
    }
    notifyDeviceChanged(HIDDeviceEvent::remove, device);
}

void HIDManager::registerInputReportCallback(const std::shared_ptr<platform::HIDDevice>& device) {
    const auto [vid, pid] = idsOf(*device);
    const auto record = findRegisteredDevice(vid, pid);
    // Without a record that wants input no handler is installed, and the device serves only for
    // sending and reading feature reports.
    if (!record || !record->inputCallback()) {
        return;
    }
    // The device holds its handler, so the handler holds the device weakly.
    std::weak_ptr<platform::HIDDevice> weak = device;
    // Holding the device strongly here would form a cycle that keeps it alive forever. If it is
    // gone when a report arrives, the report is dropped.
    device->setInputReportHandler(kInputReportLength, [this, weak](std::vector<std::uint8_t> report) {
        if (const auto sender = weak.lock()) {
            notifyInputReceived(sender, report);
        }
    });
}

// Finds the records of all plug-ins for this device's ids and updates them on the way: attach
// stores the device in each, otherwise the link is cleared. After a removal sendHIDReport and
// readHIDReport therefore refuse these records. The list holds shared pointers, so the records
// survive a callback that unregisters them.
std::vector<std::pair<std::string, LumoraHIDDevicePtr>> HIDManager::recordsFor(
    const std::shared_ptr<platform::HIDDevice>& device, bool attach) {
    const auto [vid, pid] = idsOf(*device);
    std::vector<std::pair<std::string, LumoraHIDDevicePtr>> targets;
    if (!findRegisteredDevice(vid, pid)) {
        return targets;
    }
    const std::string description = device->info().product.value_or("Unkown");
    // Each plug-in gets its own record, so one plug-in unregistering leaves the others' records intact.
    for (const auto& [plugin, set] : registeredTable_) {
        for (const auto& record : set) {
            if (record->vid() == vid && record->pid() == pid) {
                record->setDescription(description);
                record->setHidDevice(attach ? device : nullptr);
                targets.emplace_back(plugin, record);
            }
        }
    }
    return targets;
}

// The records are already updated when the callbacks run, so a plug-in told of an add can use its
// record at once. They are updated even when no callback is set.
void HIDManager::notifyDeviceChanged(HIDDeviceEvent type,
                                     const std::shared_ptr<platform::HIDDevice>& device) {
    // Collected first: a plug-in may change its registrations from inside its callback.
    for (const auto& [plugin, record] : recordsFor(device, type == HIDDeviceEvent::add)) {
        if (onHIDDeviceChanged_) {
            onHIDDeviceChanged_(type, plugin, record);
        }
    }
}

void HIDManager::notifyInputReceived(const std::shared_ptr<platform::HIDDevice>& device,
                                     const std::vector<std::uint8_t>& report) {
    for (const auto& [plugin, record] : recordsFor(device, true)) {
        if (onHIDDeviceInputReceived_) {
            onHIDDeviceInputReceived_(plugin, record, report);
        }
    }
}

// Returns the first match in table order, or null. Callers use it mostly to ask whether any
// plug-in still wants this id pair.
LumoraHIDDevicePtr HIDManager::findRegisteredDevice(std::int64_t vid, std::int64_t pid) const {
    for (const auto& [plugin, set] : registeredTable_) {
        for (const auto& record : set) {
            if (record->vid() == vid && record->pid() == pid) {
                return record;
            }
        }
    }
    return nullptr;
}

// Rebuilds the whole list from the table, so additions and removals take the same path. Two
// plug-ins that both registered vid 10 and pid 20 yield one entry.
void HIDManager::updateDeviceMatching() {
    matchList_.clear();
    for (const auto& [plugin, set] : registeredTable_) {
        for (const auto& record : set) {
            const platform::HIDMatch match{record->vid(), record->pid()};
            if (std::find(matchList_.begin(), matchList_.end(), match) == matchList_.end()) {
                matchList_.push_back(match);
            }
        }
    }
    service_->setMatching(matchList_);
}

// Registering a pair twice for one plug-in keeps the first record, including its inputCallback
// value. The matching list is sent to the service in either case.
void HIDManager::registerDevice(const std::string& plugin, std::int64_t vid, std::int64_t pid,
                                bool inputCallback) {
    auto& set = registeredTable_[plugin];
    if (!holds(set, vid, pid)) {
        set.push_back(std::make_shared<LumoraHIDDevice>(vid, pid, inputCallback));
    }
    updateDeviceMatching();
}

void HIDManager::unregisterDevice(const std::string& plugin, const LumoraHIDDevicePtr& given) {
    // Held here: the caller may pass a reference into the set this erases from.
    const LumoraHIDDevicePtr device = given;
    const auto entry = registeredTable_.find(plugin);
    if (entry == registeredTable_.end()) {
        return;
    }
    auto& set = entry->second;
    const auto stored =
        device ? std::find_if(set.begin(), set.end(),
                              [&](const LumoraHIDDevicePtr& record) { return *record == *device; })
               : set.end();
    if (stored != set.end()) {
        const LumoraHIDDevicePtr record = *stored;
        set.erase(stored);
        // Read before both links are cleared below. The caller's object and the stored record can
        // be different ones, and either may be the one that holds the device.
        auto systemDevice = device->hidDevice() ? device->hidDevice() : record->hidDevice();
        record->setHidDevice(nullptr);
        device->setHidDevice(nullptr);
        // The device stays open while another plug-in still holds it; closing it then would report
        // nothing to anyone but cut that plug-in off.
        if (systemDevice && !findRegisteredDevice(device->vid(), device->pid())) {
            handleDeviceRemoved(systemDevice);
        }
    }
    updateDeviceMatching();
}

// Sends a feature report. False also covers a record whose device is not attached and an empty
// report, neither of which reaches the device.
bool HIDManager::sendHIDReport(const LumoraHIDDevicePtr& device, const std::vector<std::uint8_t>& report) {
    if (!device || !device->hidDevice() || report.empty()) {
        return false;
    }
    return device->hidDevice()->setReport(platform::HIDReportType::feature, report);
}

std::vector<std::uint8_t> HIDManager::readHIDReport(const LumoraHIDDevicePtr& device, std::int64_t reportID,
                                                    std::int64_t reportLength) {
    // The id has to fit the single byte it is cast to: 256 would turn into 0 and ask for a
    // different report. The length is checked before it sizes the buffer, where a negative value
    // would become a huge one.
    if (!device || !device->hidDevice() || reportLength <= 0 || reportID < 0 || reportID > 0xFF) {
        return {};
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(reportLength), 0);
    if (!device->hidDevice()->getReport(platform::HIDReportType::feature, static_cast<std::uint8_t>(reportID),
                                        buffer)) {
        return {};
    }
    return buffer;
}

// One copy stays in this object and the other moves into the manager. A new callback replaces the
// former one there.
void HIDManagerAPI::registerHIDDeviceChangedCallback(HIDDeviceChangedCallback callback) {
    changedCallback_ = callback;
    manager_.setOnHIDDeviceChanged(std::move(callback));
}

void HIDManagerAPI::registerHIDDeviceInputReceivedCallback(HIDDeviceInputReceivedCallback callback) {
    inputCallback_ = callback;
    manager_.setOnHIDDeviceInputReceived(std::move(callback));
}

void HIDManagerAPI::registerDevice(const std::string& plugin, std::int64_t vid, std::int64_t pid,
                                   bool inputCallback) {
    manager_.registerDevice(plugin, vid, pid, inputCallback);
}

void HIDManagerAPI::unregisterDevice(const std::string& plugin, const LumoraHIDDevicePtr& device) {
    manager_.unregisterDevice(plugin, device);
}

bool HIDManagerAPI::sendHIDReport(const LumoraHIDDevicePtr& device, const std::vector<std::uint8_t>& report) {
    return manager_.sendHIDReport(device, report);
}

// An empty result means the read was refused or failed, since a successful read returns a buffer
// of at least one byte.
std::vector<std::uint8_t> HIDManagerAPI::readHIDReport(const LumoraHIDDevicePtr& device,
                                                       std::int64_t reportID, std::int64_t reportLength) {
    return manager_.readHIDReport(device, reportID, reportLength);
}

}  // namespace lumora::sdk
