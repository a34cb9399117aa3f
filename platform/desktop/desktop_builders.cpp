// The real probes, in the order they run, and one table per service: backend -> the builder in that
// backend's folder. The tables' order is the order the services are built in; they end in reverse, so
// other programs' windows are let go first, then the keys, capture and the host's desktop, the registry
// stops following the desktop's arrangement, this run's display changes are put back, and the shared
// connections end last (the X connection, opened first by its probe, at the very end).
#include "lumora/platform/desktop/desktop_steps.h"
#include "lumora/platform/gnome/gnome_desktop.h"
#include "lumora/platform/kde/kde_desktop.h"
#include "lumora/platform/linux/linux_desktop.h"
#include "lumora/platform/portal/portal_desktop.h"
#include "lumora/platform/sim/sim_desktop.h"
#include "lumora/platform/x11/x11_desktop.h"

namespace lumora::platform {

namespace {

DesktopSteps makeSteps() {
    DesktopSteps steps;
    steps.probes = {{"x11::probeDesktop", x11::probeDesktop}, {"gnome::probeDesktop", gnome::probeDesktop},
                    {"kde::probeDesktop", kde::probeDesktop}, {"portal::startProbe", portal::startProbe}};
    steps.tables = {
        {DesktopService::displayConfiguration,
         {{DesktopBackend::x11, "x11::buildDisplayConfiguration", x11::buildDisplayConfiguration},
          {DesktopBackend::gnome, "gnome::buildDisplayConfiguration", gnome::buildDisplayConfiguration},
          {DesktopBackend::kde, "kde::buildDisplayConfiguration", kde::buildDisplayConfiguration},
          {DesktopBackend::simulation, "sim::buildDisplaySettings", sim::buildDisplaySettings},
          {DesktopBackend::none, "sim::buildDisplaySettingsStandIn", sim::buildDisplaySettingsStandIn}}},
        {DesktopService::screenLayout,
         {{DesktopBackend::x11, "x11::buildScreenLayout", x11::buildScreenLayout},
          {DesktopBackend::gnome, "gnome::buildScreenLayout", gnome::buildScreenLayout},
          {DesktopBackend::compositorScreens, "drm::buildCompositorScreens", drm::buildCompositorScreens},
          {DesktopBackend::none, "drm::buildScreenLayoutStandIn", drm::buildScreenLayoutStandIn}}},
        {DesktopService::colorProfiles,
         {{DesktopBackend::colord, "colord::buildColorProfiles", colord::buildColorProfiles}}},
        {DesktopService::hostDesktop,
         {{DesktopBackend::x11, "x11::buildHostDesktop", x11::buildHostDesktop},
          {DesktopBackend::gnome, "gnome::buildHostDesktop", gnome::buildHostDesktop},
          {DesktopBackend::kde, "kde::buildHostDesktop", kde::buildHostDesktop}}},
        {DesktopService::virtualDisplays,
         {{DesktopBackend::gnome, "gnome::buildVirtualDisplays", gnome::buildVirtualDisplays},
          {DesktopBackend::kde, "kde::buildVirtualDisplays", kde::buildVirtualDisplays},
          {DesktopBackend::none, "sim::buildVirtualDisplaysStandIn", sim::buildVirtualDisplaysStandIn}}},
        {DesktopService::capture,
         {{DesktopBackend::x11, "x11::buildCapture", x11::buildCapture},
          {DesktopBackend::gnome, "gnome::buildCapture", gnome::buildCapture},
          {DesktopBackend::portal, "portal::buildCapture", portal::buildCapture},
          {DesktopBackend::simulation, "sim::buildCapture", sim::buildCapture},
          {DesktopBackend::none, "sim::buildCaptureStandIn", sim::buildCaptureStandIn}}},
        {DesktopService::keys,
         {{DesktopBackend::x11, "x11::buildKeys", x11::buildKeys},
          {DesktopBackend::kde, "kde::buildKeys", kde::buildKeys},
          {DesktopBackend::portal, "portal::buildKeys", portal::buildKeys}}},
        {DesktopService::desktopShortcuts,
         {{DesktopBackend::gnome, "gnome::buildDesktopShortcuts", gnome::buildDesktopShortcuts}}},
        {DesktopService::mediaKeys,
         {{DesktopBackend::x11, "x11::buildMediaKeys", x11::buildMediaKeys}}},
        {DesktopService::pointer,
         {{DesktopBackend::x11, "x11::buildPointer", x11::buildPointer},
          {DesktopBackend::kde, "kde::buildPointer", kde::buildPointer},
          {DesktopBackend::gnomeShell, "gnome::buildShellPointer", gnome::buildShellPointer}}},
        {DesktopService::windowControl,
         {{DesktopBackend::x11, "x11::buildWindowControl", x11::buildWindowControl},
          {DesktopBackend::kde, "kde::buildWindowControl", kde::buildWindowControl},
          {DesktopBackend::gnomeShell, "gnome::buildShellWindowControl", gnome::buildShellWindowControl}}},
    };
    return steps;
}

}  // namespace

const DesktopSteps& desktopSteps() {
    // Never destroyed: a set opened for a process's libraries is ended at its exit, and may still ask.
    static const auto* steps = new DesktopSteps(makeSteps());
    return *steps;
}

}  // namespace lumora::platform
