/*
 * Holds the desktop capabilities of the process and tells listeners when they are set. One mutex
 * guards both the value and the listener list. The list keeps weak references only, so each
 * registration lasts as long as someone holds the returned handle.
 */
#include "lumora/platform/desktop_capabilities.h"

#include <mutex>
#include <vector>

namespace lumora::platform {
namespace {

std::mutex& capabilitiesMutex() {
    static std::mutex mutex;
    return mutex;
}

DesktopCapabilities& installedCapabilities() {
    static DesktopCapabilities capabilities;
    return capabilities;
}

using Listener = std::function<void()>;

std::vector<std::weak_ptr<Listener>>& listeners() {
    static std::vector<std::weak_ptr<Listener>> all;
    return all;
}

}  // namespace

DesktopCapabilities desktopCapabilities() {
    std::lock_guard lock(capabilitiesMutex());
    return installedCapabilities();
}

// Tells the listeners on the calling thread, and does so even when the new value equals the old.
void setDesktopCapabilities(const DesktopCapabilities& capabilities) {
    // These strong references keep each listener alive until its call, even if its owner lets the
    // handle go in between; such a listener is still called this once.
    std::vector<std::shared_ptr<Listener>> told;
    {
        std::lock_guard lock(capabilitiesMutex());
        installedCapabilities() = capabilities;
        auto& all = listeners();
        for (auto it = all.begin(); it != all.end();) {
            if (auto listener = it->lock()) {
                told.push_back(std::move(listener));
                ++it;
            } else {
                // Entries whose handle is gone are dropped here, at the next change.
                it = all.erase(it);
            }
        }
    }
    // Outside the lock: a listener reads the capabilities, or lets its hold go.
    for (const auto& listener : told) (*listener)();
}

// The caller must keep the result: dropping it ends the registration, and ignoring it means the
// callback is not kept at all.
std::shared_ptr<void> whenDesktopCapabilitiesChange(std::function<void()> changed) {
    auto listener = std::make_shared<Listener>(std::move(changed));
    std::lock_guard lock(capabilitiesMutex());
    listeners().push_back(listener);
    return listener;
}

}  // namespace lumora::platform
