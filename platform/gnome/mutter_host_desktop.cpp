/*
 * Offers the host's desktop on GNOME: its displays, its pointer and its main window. The displays
 * come from the shared display configuration and the window calls are passed on to another desktop
 * object. The pointer is read and moved through a remote-desktop session joined by a screen cast
 * of each monitor, opened when the pointer is first needed. Places cross between two systems: the
 * casts speak in pixels of one monitor, callers in the coordinates of the whole layout, and the
 * layout's bounds translate between them.
 */
#include "lumora/platform/gnome/mutter_host_desktop.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>
#include <utility>

#include "lumora/platform/pipewire/pipewire_stream.h"
#include "mutter_bus.h"

namespace lumora::platform {
namespace {

using Properties = std::map<std::string, sdbus::Variant>;

// How long the first read of the pointer waits for the casts' first frames.
constexpr std::chrono::milliseconds kFirstPointerWait{2000};


}  // namespace

// Owns the GNOME session, its cast and one reader per monitor. Bus signals and frame handlers
// write into it under mutex_ and wake the waiting callers through two condition variables. The
// handlers hold a plain this, so stop() must end them before the members go.
class MutterHostDesktop::Pointer {
public:
    // A remote-desktop session with a cast of each of `connectors`; null with the reason in *error.
    static std::unique_ptr<Pointer> start(const std::shared_ptr<sdbus::IConnection>& connection,
                                          const std::vector<std::string>& connectors, std::string* error) {
        std::unique_ptr<Pointer> pointer(new Pointer);
        if (auto failure = pointer->begin(*connection, connectors)) {
            // begin() may fail halfway, with the session open and some readers running; stop()
            // ends whatever part exists.
            pointer->stop();
            if (error) *error = *failure;
            return nullptr;
        }
        return pointer;
    }
    ~Pointer() { stop(); }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // The monitor the pointer was last seen on and its place there, in the monitor's pixels. Until
    // every cast has sent its first frame (which carries the pointer where it is on that monitor), waits
    // for it up to `firstFrames`: the first answer is GNOME's pointer, not a place not known yet.
    std::optional<std::pair<std::string, PointerLocation>> latest(std::chrono::milliseconds firstFrames) {
        std::unique_lock lock(mutex_);
        // Ends as soon as a place is known, or when each cast has sent a frame and none had the
        // pointer. With two monitors, a first frame without the pointer leaves one of two seen, so
        // it waits on for the other. Once place_ is set, later calls return at once.
        placeTold_.wait_for(lock, firstFrames, [this] { return place_ || castsSeen_.size() >= monitors_.size(); });
        return place_;
    }

    // Takes pixels of that monitor, not of the layout. The stream's object path tells GNOME which
    // monitor they belong to. An unknown connector or a stopped session makes the call do nothing.
    void moveTo(const std::string& connector, double x, double y) {
        std::string stream;
        {
            std::lock_guard lock(mutex_);
            for (const auto& monitor : monitors_) {
                if (monitor->connector == connector) stream = monitor->streamPath;
            }
            if (stream.empty() || !session_) return;
        }
        try {
            session_->callMethod("NotifyPointerMotionAbsolute")
                .onInterface(mutter::kRemoteDesktopSessionInterface)
                .withTimeout(mutter::kCallTimeout)
                .withArguments(stream, x, y);
        } catch (const sdbus::Error&) {
            // GNOME ended the session: the pointer stays where it is.
        }
    }

    // The readers first, so no handler runs while GNOME's session goes.
    void stop() {
        // Moved out under the lock and stopped without it: the frame handlers take mutex_, so
        // waiting for a reader while holding it could deadlock. A second call finds the members
        // empty and does nothing.
        std::vector<std::unique_ptr<Monitor>> monitors;
        std::unique_ptr<sdbus::IProxy> session;
        std::unique_ptr<sdbus::IProxy> cast;
        {
            std::lock_guard lock(mutex_);
            monitors = std::move(monitors_);
            session = std::move(session_);
            cast = std::move(cast_);
        }
        for (auto& monitor : monitors) {
            if (monitor->reader) monitor->reader->stop();
            if (monitor->stream) monitor->stream->unregister();
        }
        if (cast) cast->unregister();
        if (session) {
            session->unregister();
            // Only a session whose Start succeeded is told to stop; one that failed earlier is
            // just let go.
            if (started_) {
                try {
                    session->callMethod("Stop")
                        .onInterface(mutter::kRemoteDesktopSessionInterface)
                        .withTimeout(mutter::kCallTimeout);
                } catch (const sdbus::Error&) {
                    // Closed already.
                }
            }
        }
    }

private:
    // Kept behind a unique_ptr so its address stays the same when monitors_ grows or is moved; the
    // signal handler and toldNodes() hold plain pointers to it. node stays empty until GNOME names
    // the stream's PipeWire node.
    struct Monitor {
        std::string connector;
        std::string streamPath;
        std::unique_ptr<sdbus::IProxy> stream;
        std::optional<std::uint32_t> node;
        std::unique_ptr<CaptureStream> reader;
    };

    Pointer() = default;

    // GNOME's remote-desktop session with a cast of each monitor (whose frames tell where the pointer
    // is), started, then a reader of each cast.
    std::optional<std::string> begin(sdbus::IConnection& connection,
                                     const std::vector<std::string>& connectors) {
        // The order matters: the cast needs the session's id, the streams must be recorded before
        // Start, and the node numbers come only after it. Bus errors from these steps become the
        // returned text; an empty result means success.
        try {
            const auto sessionId = openRemoteDesktop(connection);
            recordMonitors(connection, sessionId, connectors);
            session_->callMethod("Start")
                .onInterface(mutter::kRemoteDesktopSessionInterface)
                .withTimeout(mutter::kCallTimeout);
            // From here on stop() must also end the session at GNOME's side.
            started_ = true;
        } catch (const sdbus::Error& error) {
            return "GNOME's remote desktop refused: " + mutter::reasonOf(error);
        }
        const auto nodes = toldNodes();
        if (!nodes) return std::string("GNOME's remote desktop gave no PipeWire stream of its monitors");
        // One cast that cannot be read fails the whole start, as the pointer could then sit on a
        // monitor nobody watches.
        for (const auto& [monitor, node] : *nodes) {
            if (auto failure = readCursorOf(*monitor, node))
                return "the pointer's casts cannot be read: " + *failure;
        }
        return std::nullopt;
    }

    // The remote-desktop session, kept; its id, which the screen casts join.
    std::string openRemoteDesktop(sdbus::IConnection& connection) {
        auto desktop =
            sdbus::createProxy(connection, mutter::kRemoteDesktopService, mutter::kRemoteDesktopPath);
        sdbus::ObjectPath sessionPath;
        desktop->callMethod("CreateSession")
            .onInterface(mutter::kRemoteDesktopInterface)
            .withTimeout(mutter::kCallTimeout)
            .storeResultsTo(sessionPath);
        auto session = sdbus::createProxy(connection, mutter::kRemoteDesktopService, sessionPath);
        session->finishRegistration();
        const auto sessionId = session->getProperty("SessionId")
                                   .onInterface(mutter::kRemoteDesktopSessionInterface)
                                   .get<std::string>();
        // Kept as soon as it is complete, so that a failure in a later step still finds it in
        // stop().
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
        return sessionId;
    }

    // A screen cast in the remote-desktop session with a stream of each monitor, the pointer as
    // metadata, each stream's node heard as GNOME tells it.
    void recordMonitors(sdbus::IConnection& connection, const std::string& sessionId,
                        const std::vector<std::string>& connectors) {
        auto screenCast = sdbus::createProxy(connection, mutter::kScreenCastService, mutter::kScreenCastPath);
        sdbus::ObjectPath castPath;
        // The id ties this cast to the remote-desktop session, which is what lets moveTo() name
        // the cast's streams in that session's pointer calls.
        screenCast->callMethod("CreateSession")
            .onInterface(mutter::kScreenCastInterface)
            .withTimeout(mutter::kCallTimeout)
            .withArguments(Properties{{"remote-desktop-session-id", sdbus::Variant(sessionId)}})
            .storeResultsTo(castPath);
        auto cast = sdbus::createProxy(connection, mutter::kScreenCastService, castPath);
        cast->finishRegistration();
        for (const auto& connector : connectors) {
            sdbus::ObjectPath streamPath;
            cast->callMethod("RecordMonitor")
                .onInterface(mutter::kScreenCastSessionInterface)
                .withTimeout(mutter::kCallTimeout)
                .withArguments(connector,
                               Properties{{"cursor-mode", sdbus::Variant(mutter::kCursorMetadata)}})
                .storeResultsTo(streamPath);
            auto monitor = std::make_unique<Monitor>();
            monitor->connector = connector;
            // Also the name by which moveTo() later refers to this monitor.
            monitor->streamPath = streamPath;
            monitor->stream = sdbus::createProxy(connection, mutter::kScreenCastService, streamPath);
            // Registered before Start, so the node is heard however soon GNOME tells it.
            monitor->stream->uponSignal("PipeWireStreamAdded")
                .onInterface(mutter::kScreenCastStreamInterface)
                .call([this, raw = monitor.get()](std::uint32_t node) {
                    {
                        std::lock_guard lock(mutex_);
                        raw->node = node;
                    }
                    // Wakes toldNodes(), which tests all nodes again, so signals may come in any
                    // order.
                    nodeTold_.notify_all();
                });
            monitor->stream->finishRegistration();
            // Locked only to add the finished entry, not during the bus calls above, so handlers
            // of earlier streams are not held up.
            std::lock_guard lock(mutex_);
            monitors_.push_back(std::move(monitor));
        }
        std::lock_guard lock(mutex_);
        cast_ = std::move(cast);
    }

    // Each monitor with its stream's node, once GNOME told them all; nothing if it did not in time.
    std::optional<std::vector<std::pair<Monitor*, std::uint32_t>>> toldNodes() {
        // One timeout covers all the monitors together. With two streams and one node told, it
        // goes on waiting for the other; with no monitors, the condition holds at once and the
        // list is empty.
        std::unique_lock lock(mutex_);
        const bool told = nodeTold_.wait_for(lock, mutter::kCallTimeout, [this] {
            return std::all_of(monitors_.begin(), monitors_.end(),
                               [](const auto& m) { return m->node.has_value(); });
        });
        if (!told) return std::nullopt;
        std::vector<std::pair<Monitor*, std::uint32_t>> nodes;
        // The plain pointers stay valid as long as stop() has not taken the monitors.
        for (const auto& monitor : monitors_) nodes.emplace_back(monitor.get(), *monitor->node);
        return nodes;
    }

    // Reads the cursor metadata of the monitor's cast: where its frames have the pointer, when on it.
    std::optional<std::string> readCursorOf(Monitor& monitor, std::uint32_t node) {
        // Asks for the cursor as metadata, apart from the picture, at no more than 30 frames a
        // second.
        PipeWireSource source;
        source.nodeId = node;
        source.cursorMetadata = true;
        source.maxFramesPerSecond = 30;
        source.name = "Lumora pointer on " + monitor.connector;
        CaptureHandlers handlers;
        handlers.frame = [this, connector = monitor.connector](const CaptureFrame& frame) {
            {
                std::lock_guard lock(mutex_);
                // Noted even when the pointer is elsewhere: latest() must know that this cast has
                // spoken to be able to stop waiting.
                castsSeen_.insert(connector);
                // Off this monitor: another cast tells where.
                if (frame.pointerKnown && frame.pointerX >= 0 && frame.pointerY >= 0 &&
                    frame.pointerX < frame.width && frame.pointerY < frame.height) {
                    // Reached only for a place inside the frame: at a width of 1920, an x of 1919
                    // counts and 1920 does not. A frame without the pointer leaves the old place,
                    // so the last known one stays until another cast reports.
                    place_ = {connector, {double(frame.pointerX), double(frame.pointerY)}};
                }
            }
            placeTold_.notify_all();
        };
        std::string error;
        auto reader = makePipeWireStream(std::move(source), std::move(handlers), &error);
        if (!reader) return error;
        // Started before mutex_ is taken, as frames may arrive at once and their handler needs
        // that lock. A reader that fails to start is dropped here.
        if (auto failure = reader->start()) return failure;
        std::lock_guard lock(mutex_);
        monitor.reader = std::move(reader);
        return std::nullopt;
    }

    // Guards what the bus signals and frame handlers share with callers: the monitors and their
    // nodes, the proxies, the last place and the casts seen.
    std::mutex mutex_;
    std::condition_variable nodeTold_;
    std::unique_ptr<sdbus::IProxy> session_;
    std::unique_ptr<sdbus::IProxy> cast_;
    std::vector<std::unique_ptr<Monitor>> monitors_;
    // Empty until a frame shows the pointer on its monitor; after that it is replaced but not
    // cleared.
    std::optional<std::pair<std::string, PointerLocation>> place_;
    std::condition_variable placeTold_;
    std::set<std::string> castsSeen_;  // the monitors whose casts sent a frame
    bool started_ = false;
};

MutterHostDesktop::MutterHostDesktop(std::shared_ptr<sdbus::IConnection> connection,
                                     std::shared_ptr<MutterDisplays> displays,
                                     std::shared_ptr<HostDesktop> windows)
    : connection_(std::move(connection)), displays_(std::move(displays)), windows_(std::move(windows)) {}

// Needs displays and windows but accepts a null connection: displays and window calls then still
// work, and pointerProblem() tells why the pointer does not.
std::shared_ptr<MutterHostDesktop> MutterHostDesktop::open(std::shared_ptr<sdbus::IConnection> connection,
                                                           std::shared_ptr<MutterDisplays> displays,
                                                           std::shared_ptr<HostDesktop> windows) {
    if (!displays || !windows) return nullptr;
    return std::shared_ptr<MutterHostDesktop>(
        new MutterHostDesktop(std::move(connection), std::move(displays), std::move(windows)));
}

MutterHostDesktop::~MutterHostDesktop() { shutDown(); }

// Stops the pointer but keeps the object, since callers may still hold the plain pointer that
// pointer() gave them. The flag keeps a later call from opening a new session.
void MutterHostDesktop::shutDown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    if (pointer_) pointer_->stop();
}

// Empty before the first attempt and after a successful one.
std::string MutterHostDesktop::pointerProblem() const {
    std::lock_guard lock(mutex_);
    return pointerProblem_;
}

// Opens the session on first use and tries only once: after a failure, later calls return null at
// once rather than wait through the bus calls again. The lock is held throughout, so two first
// callers cannot open two sessions.
MutterHostDesktop::Pointer* MutterHostDesktop::pointer() {
    std::lock_guard lock(mutex_);
    if (pointer_ || tried_ || shutDown_) return pointer_.get();
    tried_ = true;
    std::vector<std::string> connectors;
    if (const auto placed = displays_->placedScreens()) {
        // Connector names, not display numbers, are the common key of the casts, latest() and
        // moveTo().
        for (const auto& screen : *placed) connectors.push_back(screen.screen.name);
    }
    if (!connection_) {
        pointerProblem_ = "no session bus answers";
    } else {
        pointer_ = Pointer::start(connection_, connectors, &pointerProblem_);
    }
    return pointer_.get();
}

// Reads the arrangement anew on each call and gives an empty list when GNOME does not answer.
std::vector<DesktopDisplay> MutterHostDesktop::displays() {
    std::vector<DesktopDisplay> monitors;
    const auto placed = displays_->placedScreens();
    if (!placed) return monitors;
    for (const auto& screen : *placed) {
        DesktopDisplay display;
        display.id = screen.displayID;
        display.bounds = screen.screen.bounds;
        // The name a screen shows: the monitor's product, as its EDID gives it.
        display.name =
            screen.screen.identity.product.empty() ? screen.screen.name : screen.screen.identity.product;
        display.primary = screen.primary;
        monitors.push_back(std::move(display));
    }
    // The bounds callers see are those of hostLayoutOf(), which may differ from the ones GNOME
    // gave. Pointer code must therefore translate with this result and not with placedScreens().
    return hostLayoutOf(std::move(monitors)).displays;
}

std::vector<std::uint32_t> MutterHostDesktop::activeDisplays() {
    std::vector<std::uint32_t> ids;
    for (const auto& display : displays()) ids.push_back(display.id);
    return ids;
}

std::optional<DisplayBounds> MutterHostDesktop::displayBounds(std::uint32_t displayId) {
    for (const auto& display : displays()) {
        if (display.id == displayId) return display.bounds;
    }
    return std::nullopt;
}

// Turns a place on one monitor into one in the layout. The connector leads to a display number,
// and that to the display's bounds: (100, 50) on a monitor whose bounds start at (1920, 0) gives
// (2020, 50). The first call may wait for the casts' first frames.
std::optional<PointerLocation> MutterHostDesktop::pointerLocation() {
    auto* pointer = this->pointer();
    if (!pointer) return std::nullopt;
    const auto latest = pointer->latest(kFirstPointerWait);
    if (!latest) return std::nullopt;
    const auto placed = displays_->placedScreens();
    if (!placed) return std::nullopt;
    const auto numbers = displays();
    for (const auto& screen : *placed) {
        // The pointer's place is tied to a connector, so only that screen can supply the number
        // looked up below.
        if (screen.screen.name != latest->first) continue;
        for (const auto& display : numbers) {
            if (display.id == screen.displayID) {
                return PointerLocation{display.bounds.x + latest->second.x,
                                       display.bounds.y + latest->second.y};
            }
        }
    }
    return std::nullopt;
}

// The reverse of pointerLocation(): (2020, 50) falls in the display starting at (1920, 0) and is
// sent as (100, 50) on its monitor. A point outside all displays moves nothing.
void MutterHostDesktop::warpPointer(double x, double y) {
    auto* pointer = this->pointer();
    if (!pointer) return;
    const auto placed = displays_->placedScreens();
    if (!placed) return;
    for (const auto& display : displays()) {
        if (!display.bounds.contains(x, y)) continue;
        for (const auto& screen : *placed) {
            if (screen.displayID == display.id) {
                pointer->moveTo(screen.screen.name, x - display.bounds.x, y - display.bounds.y);
                // Stops at the first display that holds the point, so overlapping displays do not
                // each get a move.
                return;
            }
        }
    }
}

// GNOME's pointer always follows the mouse.
void MutterHostDesktop::associateMouseAndPointer(bool) {}

// Built from displays(), so screens and displays share one set of bounds.
std::vector<DesktopScreen> MutterHostDesktop::screens() { return desktopScreensOf(displays()); }

// Window questions have no GNOME-specific answer here and go unchanged to windows_, which open()
// requires to be present.
bool MutterHostDesktop::hasMainWindow() { return windows_->hasMainWindow(); }
std::optional<std::size_t> MutterHostDesktop::mainWindowScreen() { return windows_->mainWindowScreen(); }
bool MutterHostDesktop::mainWindowIsFullScreen() { return windows_->mainWindowIsFullScreen(); }
void MutterHostDesktop::toggleMainWindowFullScreen() { windows_->toggleMainWindowFullScreen(); }
void MutterHostDesktop::setMainWindowFrame(const DisplayBounds& frame) {
    windows_->setMainWindowFrame(frame);
}

}  // namespace lumora::platform
