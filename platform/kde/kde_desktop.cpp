#include "lumora/platform/kde/kde_desktop.h"

#include <unistd.h>

#include "lumora/platform/display_configuration.h"
#include "lumora/platform/host_desktop.h"
#include "lumora/platform/kde/kde_output_devices.h"
#include "lumora/platform/kde/kglobalaccel_keys.h"
#include "lumora/platform/kde/kwin_casts.h"
#include "lumora/platform/kde/kwin_host_windows.h"
#include "lumora/platform/kde/kwin_window_moves.h"
#include "lumora/platform/key_event_source.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/pointer_event_source.h"
#include "lumora/platform/window_control.h"

namespace lumora::platform::kde {

namespace {

// The script calls back under the program's bus name, which must be ours before it runs.
std::shared_ptr<KWinWindowMoves> sharedWindowMoves(DesktopBuild& build, std::string* why) {
    return build.owner.shared<KWinWindowMoves>(
        "kde window moves",
        [&build](std::string* reason) -> std::shared_ptr<KWinWindowMoves> {
            const auto bus = sessionMessageBus();
            if (!bus || !bus->claimName(kKWinMovesService)) {
                *reason = std::string("the session-bus name ") + kKWinMovesService + " is another program's";
                return nullptr;
            }
            return KWinWindowMoves::open(build.owner.sessionBus(), build.request.queue, installedKWinScript(),
                                         ::getpid(), build.logLines("KDE"), reason);
        },
        [](KWinWindowMoves& moves) { moves.shutDown(); },  // KWin unloads our script
        why);
}

}  // namespace

std::shared_ptr<LaterDesktopFact> probeDesktop(DesktopProbe& probe) {
    if (!probe.onWayland() || !currentDesktopNames(probe.facts.currentDesktop, "KDE") ||
        !probe.wantsAny({DesktopService::keys, DesktopService::pointer, DesktopService::windowControl,
                         DesktopService::hostDesktop, DesktopService::displayConfiguration,
                         DesktopService::virtualDisplays}))
        return nullptr;
    if (const auto bus = sessionMessageBus()) {
        for (const char* name : {kKdeGlobalShortcutsService, kKWinBusService}) {
            if (bus->ownerOf(name)) probe.facts.busServices.insert(name);
        }
    }
    return nullptr;
}

std::optional<std::string> buildKeys(DesktopBuild& build) {
    std::string why;
    auto source = KGlobalAccelKeySource::open(build.owner.sessionBus(), build.request.queue,
                                              build.logLines("KDE"), &why);
    if (!source) return why;
    setSystemKeyEventSource(source);
    build.end = [source] { source->shutDown(); };  // KDE keeps our shortcuts, inactive
    return std::nullopt;
}

std::optional<std::string> buildPointer(DesktopBuild& build) {
    std::string why;
    auto moves = sharedWindowMoves(build, &why);
    if (!moves) return why;
    setSystemPointerEventSource(moves);
    return std::nullopt;
}

std::optional<std::string> buildWindowControl(DesktopBuild& build) {
    std::string why;
    auto moves = sharedWindowMoves(build, &why);
    if (!moves) return why;
    setSystemWindowControl(moves);
    build.end = [] { setSystemWindowControl(nullptr); };
    return std::nullopt;
}

// KWin's screens and the host's window through our script, which reaches this process under a name the
// process takes at the first use, when the script is loaded.
std::optional<std::string> buildHostDesktop(DesktopBuild& build) {
    std::string why;
    auto windows = KWinHostWindows::open(build.owner.sessionBus(), installedKWinScript(), ::getpid(),
                                         build.logLines("KDE"), &why);
    if (!windows) return why;
    setProcessHostDesktop(kwinHostDesktop(windows, installedKWinHelper(), build.logLines("KDE")));
    build.end = [windows] { windows->shutDown(); };  // the script stays for Lumora Center if it runs
    return std::nullopt;
}

// KWin's outputs, listed and placed through KDE's output protocols on a connection of their own.
std::optional<std::string> buildDisplayConfiguration(DesktopBuild&) {
    std::string why;
    auto outputs = KdeOutputDevices::connect({}, &why);
    if (!outputs) return why;
    setSystemDisplayConfiguration(std::make_shared<KdeDisplayConfiguration>(std::move(outputs)));
    return std::nullopt;
}

// KWin's virtual outputs, each kept by a cast of our helper's and captured from it.
std::optional<std::string> buildVirtualDisplays(DesktopBuild& build) {
    std::string why;
    auto outputs = KWinVirtualOutputs::open(installedKWinHelper(), &why, build.logLines("KDE"));
    if (!outputs) return why;
    setProcessVirtualDisplays(outputs);
    shareOwnVirtualDisplays(build, outputs->virtualOutputs());
    build.end = [] { setProcessVirtualDisplays(nullptr); };
    return std::nullopt;
}

}  // namespace lumora::platform::kde
