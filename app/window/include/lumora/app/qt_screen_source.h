#pragma once

#include <functional>
#include <vector>

#include "lumora/platform/window_control.h"

namespace lumora::app {

// The session's screens as Qt lists them, the primary one first: name, full frame and work area in
// global coordinates (top-down). Read afresh at each call, so a plugged-in screen counts at once. The
// program installs it as the system screen source for the plug-ins' window tools. Main thread only.
// Qt's work area of a screen is the whole screen on X11 with several screens: where the session can
// tell each screen's own (the window manager's work area less the docks on that screen), `workAreas`
// gives it.
class QtScreenSource final : public platform::ScreenSource {
public:
    using WorkAreas =
        std::function<std::vector<platform::ScreenGeometry>(std::vector<platform::ScreenGeometry>)>;
    explicit QtScreenSource(WorkAreas workAreas = {}) : workAreas_(std::move(workAreas)) {}
    std::vector<platform::ScreenGeometry> screens() override;

private:
    WorkAreas workAreas_;
};

}  // namespace lumora::app
