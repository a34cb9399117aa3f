/*
 * Holds the process's one display registry and builds the JSON listing of the online displays. The
 * registry is made on first use or installed from outside, and both ways go through one slot
 * guarded by one mutex. The base class methods here are built on onlineDisplays() and
 * registryRecords().
 */
#include "lumora/platform/display_registry.h"

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "lumora/platform/edid_facts.h"

namespace lumora::platform {

std::shared_ptr<DisplayRegistry> makeSystemDisplayRegistry();  // linux/drm_display_registry.cpp

std::string DisplayRegistry::profilerListing() { return profilerListingOf(onlineDisplays()); }

RegistrySnapshot DisplayRegistry::snapshot() { return {onlineDisplays(), registryRecords(), profilerListing()}; }

// The display id is ignored: the snapshot covers the whole registry.
RegistrySnapshot DisplayRegistry::snapshotOf(std::uint32_t) { return snapshot(); }

// Keeps neither the queue nor the callback; false tells the caller that no notice will come.
bool DisplayRegistry::setScreenChangeCallback(std::shared_ptr<DispatchQueue>, std::function<void()>) {
    return false;
}

std::string profilerListingOf(const std::vector<OnlineDisplay>& displays) {
    nlohmann::json drivers = nlohmann::json::array();
    for (const auto& display : displays) {
        char id[16];
        // Lower-case hex without a prefix, so id 255 is listed as "ff".
        std::snprintf(id, sizeof id, "%x", display.displayId);
        nlohmann::json entry = {{"_name", display.listingName}, {"_spdisplays_displayID", id}};
        // An empty value leaves its key out of the entry altogether, here and for the two ids
        // below.
        if (!display.listingSerial.empty()) {
            entry["_spdisplays_display-serial-number"] = display.listingSerial;
        }
        if (!display.listingVendorId.empty()) {
            entry["_spdisplays_display-vendor-id"] = display.listingVendorId;
        }
        if (!display.listingProductId.empty()) {
            entry["_spdisplays_display-product-id"] = display.listingProductId;
        }
        if (display.builtIn) {
            entry["spdisplays_connection_type"] = "spdisplays_internal";
        }
        drivers.push_back(std::move(entry));
    }
    nlohmann::json root = {{"SPDisplaysDataType",
                            nlohmann::json::array({{{"_name", "display"}, {"spdisplays_ndrvs", drivers}}})}};
    // nlohmann's dump throws if a string in the tree isn't valid UTF-8.
    return root.dump(2);
}

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<DisplayRegistry>& registrySlot() {
    static std::shared_ptr<DisplayRegistry> registry;
    return registry;
}

}  // namespace

std::shared_ptr<DisplayRegistry> displayRegistry() {
    std::lock_guard lock(registryMutex());
    auto& slot = registrySlot();
    // Made while the lock is held, so callers racing to be first share one registry. Storing null
    // through setDisplayRegistry brings this branch back.
    if (!slot) {
        slot = makeSystemDisplayRegistry();
    }
    return slot;
}

void setDisplayRegistry(std::shared_ptr<DisplayRegistry> registry) {
    std::lock_guard lock(registryMutex());
    registrySlot() = std::move(registry);
}

}  // namespace lumora::platform
