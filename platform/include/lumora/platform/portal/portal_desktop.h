#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lumora/platform/desktop/desktop_steps.h"

namespace lumora::platform::portal {

// What the desktop's portals offer, where a Wayland session could use them: the app id they know this
// process by (its cgroup's, unless the caller named one), and, where the portal's frontend owns its bus
// name, which of its interfaces answer, asked without waiting, so that the window never waits for the
// frontend (a live one answers in milliseconds, a stopped one never). The answer is the fact it returns
// for later; until it came, capture is the portal's and waits for the answer at its first use, and the
// keys and the desktop's shortcuts wait for it (GNOME's custom shortcuts bound now would be taken back
// for the portal's).
std::shared_ptr<LaterDesktopFact> startProbe(DesktopProbe& probe);

std::optional<std::string> buildKeys(DesktopBuild& build);
std::optional<std::string> buildCapture(DesktopBuild& build);

}  // namespace lumora::platform::portal
