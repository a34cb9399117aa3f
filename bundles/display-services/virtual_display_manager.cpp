/*
 * Keeps up to five virtual displays in one map, filled by two routes: the host adds under its own
 * id, and the builder call enters a display under the display id the service gave it. Both go
 * through the same private build step, which describes the display and asks the platform service
 * for it. The map owns the displays, so erasing an entry releases one. One mutex guards the map,
 * and it is held while the service and the console callback run, so neither may call back into the
 * manager.
 */
#include "virtual_display_manager.h"

namespace lumora::macservice {

namespace {

constexpr std::int32_t kPixelsPerInch = 27;
constexpr double kMillimetresPerInch = 25.4;

}  // namespace

nlohmann::ordered_json toJson(const VirtualDisplayList& list) {
    nlohmann::ordered_json json;
    json["count"] = list.count;
    // Set as an array up front so that an empty list is written as [] and not as null.
    json["virtualDisplays"] = nlohmann::ordered_json::array();
    for (const auto& item : list.virtualDisplays) {
        json["virtualDisplays"].push_back({{"id", item.id}, {"displayId", item.displayId}});
    }
    return json;
}

platform::VirtualDisplayDescriptor virtualDisplayDescriptor(std::int32_t width, std::int32_t height,
                                                            std::int32_t pixelsPerInch,
                                                            std::uint32_t vendorId, std::uint32_t productId,
                                                            std::uint32_t serialNumber, std::string name) {
    platform::VirtualDisplayDescriptor descriptor;
    descriptor.name = std::move(name);
    descriptor.whitePoint = {0.3125, 0.3291};
    descriptor.blue = {0.1494, 0.0557};
    descriptor.green = {0.2559, 0.6983};
    descriptor.red = {0.6797, 0.3203};
    descriptor.maxPixelsHigh = height;
    descriptor.maxPixelsWide = width;
    // Zero or negative density falls back to 27, which also keeps the divisions below away from
    // zero.
    const double ppi = pixelsPerInch > 0 ? pixelsPerInch : kPixelsPerInch;
    descriptor.widthMillimetres = width * kMillimetresPerInch / ppi;
    descriptor.heightMillimetres = height * kMillimetresPerInch / ppi;
    descriptor.serialNumber = serialNumber;
    descriptor.productId = productId;
    descriptor.vendorId = vendorId;
    return descriptor;
}

std::vector<platform::VirtualDisplayMode> virtualDisplayModes(std::int32_t width, std::int32_t height,
                                                              bool hiDPI) {
    // A single 60 Hz mode. Integer division drops the odd pixel: 1281 wide with hiDPI gives 640.
    return {{hiDPI ? width / 2 : width, hiDPI ? height / 2 : height, 60.0}};
}

VirtualDisplayManager::VirtualDisplayManager(std::shared_ptr<platform::VirtualDisplayService> service,
                                             std::function<void(const std::string&)> console)
    : service_(std::move(service)), console_(std::move(console)) {}

// Takes no lock itself: both callers already hold mutex_, which is not recursive. Returns null for
// a size that is not positive or when the service makes nothing, and leaves the table to the
// caller.
std::unique_ptr<platform::VirtualDisplay> VirtualDisplayManager::build(
    std::int32_t width, std::int32_t height, std::int32_t pixelsPerInch, std::uint32_t hiDPI,
    std::uint32_t vendorId, std::uint32_t productId, std::uint32_t serialNumber, const std::string& name) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    auto display = service_->create(
        virtualDisplayDescriptor(width, height, pixelsPerInch, vendorId, productId, serialNumber, name),
        hiDPI != 0, virtualDisplayModes(width, height, hiDPI != 0));
    if (!display) {
        // Where the desktop can make none, the host's log says why its creations fail.
        if (const auto why = service_->unavailableReason(); !why.empty()) {
            console_("Virtual display " + name + " not created: " + why);
        }
    }
    return display;
}

bool VirtualDisplayManager::addVirtualDisplay(std::int64_t id, std::int32_t width, std::int32_t height,
                                              std::uint32_t vid, std::uint32_t pid, std::uint32_t sn) {
    std::lock_guard lock(mutex_);
    // Both checks come before creation, so a full table or a used id never reaches the service.
    // The id may also be taken by a built display that has that display id.
    if (static_cast<std::int64_t>(virtualDisplays_.size()) >= maxVirtualDisplayCount ||
        virtualDisplays_.count(id) != 0) {
        return false;
    }
    auto display =
        build(width, height, kPixelsPerInch, 0, vid, pid, sn, "KAVO VirtualDisplay " + std::to_string(id));
    if (!display) {
        return false;
    }
    // Read before the move below, which leaves display empty.
    const auto newId = display->displayId();
    virtualDisplays_.emplace(id, std::move(display));
    console_("Add display:" + std::to_string(id) + " with displayId:" + std::to_string(newId));
    return true;
}

void VirtualDisplayManager::removeVirtualDisplay(std::int64_t id) {
    // Declared before the lock so that it is destroyed after it: the display is released once the
    // mutex is free, and other callers need not wait for that.
    std::unique_ptr<platform::VirtualDisplay> removed;
    std::lock_guard lock(mutex_);
    if (auto found = virtualDisplays_.find(id); found != virtualDisplays_.end()) {
        removed = std::move(found->second);
        virtualDisplays_.erase(found);
    }
}

std::int64_t VirtualDisplayManager::getDisplayIdFromId(std::int64_t id) const {
    std::lock_guard lock(mutex_);
    auto found = virtualDisplays_.find(id);
    // -1 means no such id. A display id is an unsigned 32-bit number widened to 64 bits, so it can
    // never be -1 itself.
    return found == virtualDisplays_.end() ? -1 : static_cast<std::int64_t>(found->second->displayId());
}

VirtualDisplayList VirtualDisplayManager::getVirtualDisplayList() const {
    std::lock_guard lock(mutex_);
    VirtualDisplayList list;
    for (const auto& [id, display] : virtualDisplays_) {
        list.virtualDisplays.push_back({id, static_cast<std::int64_t>(display->displayId())});
    }
    list.count = static_cast<std::int64_t>(list.virtualDisplays.size());
    return list;
}

platform::VirtualDisplay* VirtualDisplayManager::createVirtualDisplay(
    std::int32_t width, std::int32_t height, std::int32_t pixelsPerInch, std::uint32_t hiDPI,
    std::uint32_t vendorId, std::uint32_t productId, std::uint32_t serialNumber, const std::string& name,
    std::uint32_t* displayId) {
    std::lock_guard lock(mutex_);
    if (static_cast<std::int64_t>(virtualDisplays_.size()) >= maxVirtualDisplayCount) {
        return nullptr;
    }
    auto display = build(width, height, pixelsPerInch, hiDPI, vendorId, productId, serialNumber, name);
    if (!display) {
        return nullptr;
    }
    // The key is known only once the display exists, so unlike in addVirtualDisplay a clash can be
    // found only after creation.
    const std::uint32_t newId = display->displayId();
    // A host id equal to the new display id would make the display unreachable; releasing it here
    // takes it away again.
    auto [entry, added] = virtualDisplays_.try_emplace(static_cast<std::int64_t>(newId), std::move(display));
    // try_emplace does not move from its argument when the key is taken, so display still owns the
    // new one and releases it on return. With host id 41 live, a new display numbered 41 ends
    // here.
    if (!added) {
        return nullptr;
    }
    // Written only on success, and the caller may pass null if it does not want the id.
    if (displayId != nullptr) {
        *displayId = newId;
    }
    // The map keeps ownership. The pointer is good until this entry is removed or the manager is
    // destroyed, and the caller must not delete it.
    return entry->second.get();
}

}  // namespace lumora::macservice
