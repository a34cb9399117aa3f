#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/platform/host_desktop.h"
#include "lumora/platform/screen_capture.h"

namespace lumora::platform {

class X11Connection;

// How a stream read its latest frame from the server.
enum class X11FrameRead { none = 0, sharedMemory = 1, getImage = 2 };

// Whole-display capture on an X11 session: each display is its rectangle of the root window, and each
// stream reads it every `frameInterval` on a thread and a server connection of its own, with MIT-SHM
// into a segment passed to the server as a file descriptor, or with a plain GetImage where the server
// refuses shared memory (no extension, a remote server). A frame whose pixels did not change since the
// stream's last one is not delivered. The pointer is not drawn into the frames. Thread-safe.
class X11ScreenCapture final : public ScreenCaptureService {
public:
    // The displays and their rectangles, in root-window coordinates, asked at every fetch.
    using DisplaySource = std::function<std::vector<DesktopDisplay>(const X11Connection& connection)>;

    // `display` as DISPLAY names it (DISPLAY itself when empty); the displays from the process's
    // display registry (x11DisplayAreas) unless `displays` is given.
    explicit X11ScreenCapture(std::string display = {}, DisplaySource displays = {},
                              std::chrono::milliseconds frameInterval = std::chrono::milliseconds{16});
    ~X11ScreenCapture() override;

    Content fetchContent() override;
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display,
                                              const CaptureConfiguration& configuration,
                                              CaptureHandlers handlers, std::string* error) override;

    // How the latest frame of any stream was read, for telling which path a server took.
    X11FrameRead lastFrameRead() const { return lastRead_->load(); }

private:
    std::string display_;
    DisplaySource displays_;
    std::chrono::milliseconds frameInterval_;
    std::mutex mutex_;
    std::map<std::uint32_t, DisplayBounds> areas_;  // of the latest successful fetch
    std::shared_ptr<std::atomic<X11FrameRead>> lastRead_;
};

// The capture service of a session that has none here, whose fetch and streams fail with `reason`.
std::shared_ptr<ScreenCaptureService> unavailableScreenCapture(std::string reason);

// What a Wayland session's capture says: it would need the desktop's screen-cast portal.
inline constexpr const char* kWaylandCaptureUnavailable =
    "desktop capture on Wayland needs the desktop's screen-cast portal, which this build does not use";

}  // namespace lumora::platform
