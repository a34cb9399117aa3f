#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/display_registry.h"
#include "lumora/platform/pipewire/pipewire_stream.h"
#include "lumora/platform/portal/portal_request.h"
#include "lumora/platform/screen_capture.h"

namespace lumora::platform {

class Clock;

inline constexpr const char* kPortalScreenCastInterface = "org.freedesktop.portal.ScreenCast";

// One monitor's stream as the desktop shares it: its PipeWire node and where the monitor lies on the
// desktop (position and size in the compositor's logical pixels; nothing when the desktop does not say).
struct PortalStream {
    std::uint32_t node = 0;
    std::optional<DisplayBounds> place;
    friend bool operator==(const PortalStream&, const PortalStream&) = default;
};

// What asking the desktop for its monitors came to.
struct PortalScreenCastStart {
    enum class Outcome : std::uint8_t {
        started = 0,
        declined = 1,     // the user dismissed the desktop's chooser
        refused = 2,      // the desktop ended the request (a restore token it does not take, a failure)
        unavailable = 3,  // no screen-cast portal answered
    };
    Outcome outcome = Outcome::unavailable;
    std::string reason;  // in words, when not started
    std::vector<PortalStream> streams;
    std::string restoreToken;  // the token of this start, to start without asking next time; may be empty
    std::string session;       // the session's handle, closed with closeSession()
    sdbus::UnixFd remote;      // the PipeWire remote that serves the streams' nodes
};

// The ScreenCast portal: CreateSession, SelectSources (monitors, several, persisted until revoked, the
// restore token when there is one), Start (the desktop's chooser, unless the token restores the choice)
// and OpenPipeWireRemote. Blocks its caller; never on the GUI thread. Thread-safe.
class PortalScreenCast {
public:
    // `chooserTimeout` bounds the wait for a person to answer the desktop's chooser.
    PortalScreenCast(std::shared_ptr<PortalRequests> requests, std::chrono::milliseconds callTimeout,
                     std::chrono::milliseconds chooserTimeout);

    PortalScreenCastStart start(const std::string& restoreToken);
    void closeSession(const std::string& session);
    // `closed` runs on the bus's thread when the desktop ends `session` (its user stopped the sharing);
    // as long as the slot is kept.
    sdbus::Slot watchClosed(const std::string& session, std::function<void()> closed);

private:
    std::shared_ptr<PortalRequests> requests_;
    std::chrono::milliseconds callTimeout_;
    std::chrono::milliseconds chooserTimeout_;
};

// For each display (id and its bounds on the desktop), the index of its stream in `streams`: the
// stream whose position and size are the display's bounds, to the pixel; where the desktop gives no
// position, the one stream of the display's size when no other display has that size. A stream goes to
// one display at most; nothing for a display no stream shows.
std::vector<std::optional<std::size_t>> matchStreamsToDisplays(
    const std::vector<PortalStream>& streams, const std::vector<std::pair<std::uint32_t, DisplayBounds>>& displays);

// The restore token of the desktop's screen-cast choice, kept in the data folder
// ("Capture/ScreenCastPortal.json") under the stored-file rules: written whole under the file's lock,
// a damaged file kept aside and never written over.
class PortalRestoreTokenFile {
public:
    using Log = std::function<void(const std::string& line)>;
    PortalRestoreTokenFile(std::filesystem::path file, Clock& clock, Log log);

    static std::filesystem::path fileIn(const std::filesystem::path& dataFolder);
    // Empty when there is none.
    std::string load();
    // An empty token removes the one kept.
    bool store(const std::string& token);

private:
    std::filesystem::path file_;
    Clock& clock_;
    Log log_;
};

// A PipeWire node of the session's remote as a capture stream (the stream reader of platform/pipewire),
// over the session's one connection to that remote; nothing, and why in *error, when it cannot be made.
using PortalNodeStreams = std::function<std::unique_ptr<CaptureStream>(
    const std::shared_ptr<PipeWireRemote>& remote, std::uint32_t node, const CaptureConfiguration& configuration,
    CaptureHandlers handlers, std::string* error)>;
// The connection over a descriptor of the portal's remote (taken over), made once per session.
using PortalRemoteConnections = std::function<std::shared_ptr<PipeWireRemote>(int remote, std::string* error)>;

// Capture of a Wayland session through the ScreenCast portal: the first fetch asks the desktop once
// (its chooser), later ones reuse the session while the desktop keeps it; its restore token is kept and used by the next run, which
// then starts without asking, and a token the desktop does not take is dropped and the desktop asked
// again. Each stream is the display at its place in the screen layout. Thread-safe.
class PortalScreenCapture final : public ScreenCaptureService {
public:
    using DisplaySource = std::function<std::vector<OnlineDisplay>()>;
    PortalScreenCapture(std::shared_ptr<PortalScreenCast> cast, std::shared_ptr<PortalRestoreTokenFile> tokens,
                        DisplaySource displays, PortalNodeStreams streams,
                        std::function<void(const std::string&)> log,
                        PortalRemoteConnections connections = &openPipeWireRemote);
    ~PortalScreenCapture() override;

    Content fetchContent() override;
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display,
                                              const CaptureConfiguration& configuration,
                                              CaptureHandlers handlers, std::string* error) override;

private:
    std::optional<std::string> startSession();

    std::shared_ptr<PortalScreenCast> cast_;
    std::shared_ptr<PortalRestoreTokenFile> tokens_;
    DisplaySource displays_;
    PortalNodeStreams streams_;
    std::function<void(const std::string&)> log_;
    PortalRemoteConnections connections_;
    std::mutex mutex_;
    std::optional<PortalScreenCastStart> session_;
    sdbus::Slot sessionClosed_;
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    std::map<std::uint32_t, std::uint32_t> nodes_;  // display id to its stream's node
    // The session's one connection to its remote, made on its first stream; its streams keep it too.
    std::shared_ptr<PipeWireRemote> remote_;
};

// The texts the page and `veyra-host capture` say.
std::string portalCaptureDeclinedText();

}  // namespace lumora::platform
