#include "lumora/platform/desktop_capabilities.h"

#include <mutex>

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

}  // namespace

DesktopCapabilities desktopCapabilities() {
    std::lock_guard lock(capabilitiesMutex());
    return installedCapabilities();
}

void setDesktopCapabilities(const DesktopCapabilities& capabilities) {
    std::lock_guard lock(capabilitiesMutex());
    installedCapabilities() = capabilities;
}

}  // namespace lumora::platform
