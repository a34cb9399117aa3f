#pragma once

#include <vector>

#include "lumora/platform/window_control.h"

namespace lumora::app {

// The session's screens as Qt lists them, the primary one first: name, full frame and work area in
// global coordinates (top-down). Read afresh at each call, so a plugged-in screen counts at once. The
// program installs it as the system screen source for the plug-ins' window tools. Main thread only.
class QtScreenSource final : public platform::ScreenSource {
public:
    std::vector<platform::ScreenGeometry> screens() override;
};

}  // namespace lumora::app
