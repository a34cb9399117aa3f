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

#define LUMORA_BUILDER(backend, function) DesktopBuilderEntry{DesktopBackend::backend, #function, function}
#define LUMORA_PROBE(function) DesktopProbeEntry{#function, function}

DesktopSteps makeSteps() {
    DesktopSteps steps;
    steps.probes = {LUMORA_PROBE(x11::probeDesktop), LUMORA_PROBE(gnome::probeDesktop),
                    LUMORA_PROBE(kde::probeDesktop), LUMORA_PROBE(portal::startProbe)};
    steps.tables = {
        {DesktopService::displayConfiguration,
         {LUMORA_BUILDER(x11, x11::buildDisplayConfiguration), LUMORA_BUILDER(gnome, gnome::buildDisplayConfiguration),
          LUMORA_BUILDER(kde, kde::buildDisplayConfiguration), LUMORA_BUILDER(simulation, sim::buildDisplaySettings), LUMORA_BUILDER(none, sim::buildDisplaySettingsStandIn)}},
        {DesktopService::screenLayout,
         {LUMORA_BUILDER(x11, x11::buildScreenLayout), LUMORA_BUILDER(gnome, gnome::buildScreenLayout),
          LUMORA_BUILDER(compositorScreens, drm::buildCompositorScreens),
          LUMORA_BUILDER(none, drm::buildScreenLayoutStandIn)}},
        {DesktopService::colorProfiles, {LUMORA_BUILDER(colord, colord::buildColorProfiles)}},
        {DesktopService::hostDesktop,
         {LUMORA_BUILDER(x11, x11::buildHostDesktop), LUMORA_BUILDER(gnome, gnome::buildHostDesktop),
          LUMORA_BUILDER(kde, kde::buildHostDesktop)}},
        {DesktopService::virtualDisplays,
         {LUMORA_BUILDER(gnome, gnome::buildVirtualDisplays), LUMORA_BUILDER(kde, kde::buildVirtualDisplays)}},
        {DesktopService::capture,
         {LUMORA_BUILDER(x11, x11::buildCapture), LUMORA_BUILDER(gnome, gnome::buildCapture),
          LUMORA_BUILDER(portal, portal::buildCapture), LUMORA_BUILDER(simulation, sim::buildCapture),
          LUMORA_BUILDER(none, sim::buildCaptureStandIn)}},
        {DesktopService::keys,
         {LUMORA_BUILDER(x11, x11::buildKeys), LUMORA_BUILDER(kde, kde::buildKeys),
          LUMORA_BUILDER(portal, portal::buildKeys)}},
        {DesktopService::desktopShortcuts, {LUMORA_BUILDER(gnome, gnome::buildDesktopShortcuts)}},
        {DesktopService::mediaKeys, {LUMORA_BUILDER(x11, x11::buildMediaKeys)}},
        {DesktopService::pointer,
         {LUMORA_BUILDER(x11, x11::buildPointer), LUMORA_BUILDER(kde, kde::buildPointer),
          LUMORA_BUILDER(gnomeShell, gnome::buildShellPointer)}},
        {DesktopService::windowControl,
         {LUMORA_BUILDER(x11, x11::buildWindowControl), LUMORA_BUILDER(kde, kde::buildWindowControl),
          LUMORA_BUILDER(gnomeShell, gnome::buildShellWindowControl)}},
    };
    return steps;
}

#undef LUMORA_BUILDER
#undef LUMORA_PROBE

}  // namespace

const DesktopSteps& desktopSteps() {
    // Never destroyed: a set opened for a process's libraries is ended at its exit, and may still ask.
    static const auto* steps = new DesktopSteps(makeSteps());
    return *steps;
}

}  // namespace lumora::platform
