#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/gnome/mutter_display_configuration.h"
#include "lumora/platform/screen_capture.h"
#include "lumora/platform/virtual_displays.h"

namespace sdbus {
class IConnection;
class IProxy;
}

namespace lumora::platform {

// Capture and virtual monitors through GNOME's screen casts (org.gnome.Mutter.ScreenCast) on the
// process's session-bus connection, read over the session's own PipeWire daemon (pipewire_stream.h).
// Each display is a monitor of GNOME's display configuration, numbered as MutterDisplays numbers it;
// its stream is a RecordMonitor of its connector. A virtual display is a RecordVirtual stream of the
// asked size: GNOME makes the monitor once the stream has agreed on that size and takes it away when
// the screen cast stops, so the stream lives as long as the display, and a capture of the display
// reads frames from that same stream. Every screen cast is a session of its own, ended with its holder.
// Thread-safe.
class MutterScreenCast final : public ScreenCaptureService,
                               public VirtualDisplayService,
                               public std::enable_shared_from_this<MutterScreenCast> {
public:
    // How long GNOME may take to hand out a stream's node, and to show a new virtual monitor.
    static constexpr std::chrono::seconds kAnswerTimeout{5};

    // Null (the reason in *error) when org.gnome.Mutter.ScreenCast does not answer on `connection`.
    static std::shared_ptr<MutterScreenCast> open(std::shared_ptr<sdbus::IConnection> connection,
                                                  std::shared_ptr<MutterDisplays> displays, std::string* error);
    ~MutterScreenCast() override;
    MutterScreenCast(const MutterScreenCast&) = delete;
    MutterScreenCast& operator=(const MutterScreenCast&) = delete;

    // ScreenCaptureService: GNOME's monitors, each as large as its current mode.
    Content fetchContent() override;
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display,
                                              const CaptureConfiguration& configuration,
                                              CaptureHandlers handlers, std::string* error) override;

    // VirtualDisplayService: a monitor of the first mode's size; nothing when GNOME refuses or the new
    // monitor does not show within kAnswerTimeout.
    std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor& descriptor, bool hiDPI,
                                           const std::vector<VirtualDisplayMode>& modes) override;

    // The virtual monitors made here, each as large as its current mode, captured from the stream that
    // keeps it: the displays of ours that capture lists beside the monitors the portal shares
    // (withOwnDisplays). It lists nothing once this object is gone.
    std::shared_ptr<ScreenCaptureService> virtualMonitors();

    class Cast;  // one screen-cast session with its one stream

private:
    MutterScreenCast(std::shared_ptr<sdbus::IConnection> connection, std::shared_ptr<MutterDisplays> displays);
    class MonitorStream;
    class VirtualMonitor;
    class VirtualMonitors;
    Content virtualMonitorsContent();
    std::unique_ptr<CaptureStream> virtualMonitorStream(std::uint32_t displayId, CaptureHandlers handlers,
                                                        std::string* error);
    std::optional<std::string> connectorOf(std::uint32_t displayId);
    // Waits until GNOME tells a change of its monitors after the `seen`th, or until `until`.
    void waitForMonitorsChange(std::uint64_t seen, std::chrono::steady_clock::time_point until);

    std::shared_ptr<sdbus::IConnection> connection_;
    std::shared_ptr<MutterDisplays> displays_;
    std::mutex mutex_;
    // The live virtual monitors by display number, for their captures to read their stream.
    std::map<std::uint32_t, std::weak_ptr<Cast>> virtualCasts_;
    std::unique_ptr<sdbus::IProxy> displayConfig_;  // for its MonitorsChanged
    std::condition_variable monitorsChanged_;
    std::uint64_t monitorsChanges_ = 0;  // told so far
};

}  // namespace lumora::platform
