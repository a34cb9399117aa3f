#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lumora::platform {

// What the desktop's services of this process can do, as the service set opened them: the pages read
// this, never which session they run in. Without an opened set (tests, tools) everything is offered,
// by the simulations.
struct DesktopCapabilities {
    bool watchesGlobalKeys = true;    // every program's keys reach the hotkeys
    bool takesBrightnessKeys = true;  // the brightness keys can be taken from the desktop
    bool movesOtherWindows = true;    // other programs' windows can be followed and moved (snapping)
    bool capturesDisplays = true;     // whole displays can be captured
    bool configuresDisplays = true;   // mirroring and rotation can be changed
    bool addsVirtualDisplays = true;  // virtual displays can be added
    bool addsDesktopShortcuts = true;  // a shortcut of the desktop's own can run a command of ours
    bool bindsGlobalShortcuts = false;  // the desktop grabs a hotkey for us and reports it pressed (a portal)
    // Why a service is not offered, as the page says it: "a Wayland compositor lets no program ...".
    std::string whyNoGlobalKeys;
    std::string whyNoWindowMoves;
    std::string whyNoDisplayChanges;
    std::string whyNoCapture;
    std::string whyNoVirtualDisplays;
    std::string whyNoDesktopShortcuts;
    // Where the desktop can be asked to let windows be moved (our GNOME Shell extension is installed
    // but not enabled): asks it, false with why; the services hear the desktop's answer and change the
    // capabilities in the running program. Empty where there is nothing to ask.
    std::function<bool(std::string* why)> enableWindowMoves;
};

// The process's; thread-safe.
DesktopCapabilities desktopCapabilities();
void setDesktopCapabilities(const DesktopCapabilities& capabilities);

// Runs `changed` after each later setDesktopCapabilities, on the setter's thread (the services set them
// on the program's main queue, e.g. when the desktop's portal answers after the window showed), while
// the returned hold lives.
[[nodiscard]] std::shared_ptr<void> whenDesktopCapabilitiesChange(std::function<void()> changed);

}  // namespace lumora::platform
