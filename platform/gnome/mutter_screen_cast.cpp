/*
 * Captures GNOME's monitors and creates virtual ones through Mutter's screen-cast interface on
 * D-Bus, with the frames read from PipeWire. A Cast runs one session from creation to stop, and
 * both kinds of stream rest on it: MonitorStream owns a cast and replaces it when GNOME ends it,
 * while VirtualMonitorStream only attaches to the cast that a VirtualMonitor keeps.
 * MutterScreenCast lists the displays, chooses the stream for a display number and finds weak
 * references to the virtual casts in `virtualCasts_`. Bus signals, frames and callers can meet on
 * different threads, so shared fields sit behind mutexes, and slow calls are mostly made after
 * letting go of them.
 */
#include "lumora/platform/gnome/mutter_screen_cast.h"

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <set>
#include <thread>
#include <utility>

#include "lumora/platform/pipewire/pipewire_stream.h"
#include "mutter_bus.h"

namespace lumora::platform {
namespace {

using CastProperties = std::map<std::string, sdbus::Variant>;

// Taken by create() before it starts a cast, so that the new monitor can be told from those
// already there.
std::set<std::string> connectorsOf(const MutterState& state) {
    std::set<std::string> connectors;
    for (const auto& monitor : state.monitors) connectors.insert(monitor.spec.connector);
    return connectors;
}

}  // namespace

// One screen-cast session of GNOME's with its one stream, read through the PipeWire reader. The frames
// go to the handlers attached at the time, one set at a time; a detach waits for a handler that runs.
// A virtual monitor's cast keeps its latest frame and hands it to handlers as they attach, from a
// thread of its own: GNOME sends frames only when something changed, so a capture started on an idle
// monitor would otherwise wait for the next change.
class MutterScreenCast::Cast {
public:
    // RecordMonitor of `connector`, or RecordVirtual of width x height when there is no connector.
    static std::shared_ptr<Cast> start(std::shared_ptr<sdbus::IConnection> connection,
                                       const std::optional<std::string>& connector, std::int64_t width,
                                       std::int64_t height, std::string* error) {
        auto cast = std::shared_ptr<Cast>(new Cast(connection));
        // Started before begin(), because the frame handler tests `replayer_` to see whether it
        // must keep frames. The thread gets a raw pointer: a shared one would keep the cast alive
        // for as long as the thread runs, and the destructor that ends the thread would not come.
        if (!connector) cast->replayer_ = std::thread([raw = cast.get()] { raw->replay(); });
        if (auto failure = cast->begin(*connection, connector, width, height)) {
            // begin() may have failed halfway; this closes whatever session and stream it had
            // stored and ends the replayer.
            cast->stop();
            if (error) *error = *failure;
            return nullptr;
        }
        return cast;
    }
    ~Cast() { stop(); }
    Cast(const Cast&) = delete;
    Cast& operator=(const Cast&) = delete;

    // False, with the reason, when the cast has ended already.
    bool attach(CaptureHandlers handlers, std::string* error) {
        {
            // end() takes the same mutex, so an end is either seen here or reported to the new
            // handlers; it cannot slip between the two.
            std::lock_guard lock(slotMutex_);
            if (endedWith_) {
                if (error) *error = *endedWith_;
                return false;
            }
            slot_ = std::move(handlers);
        }
        {
            // Taken only after `slotMutex_` is released, so the two are not held together. A
            // monitor's cast has no replayer, and there the flag has no effect.
            std::lock_guard lock(replayMutex_);
            replayPending_ = true;
        }
        replayWanted_.notify_all();
        return true;
    }
    // The mutex is held while a handler runs, so once this returns none is running and none will
    // be called. For the same reason it must not be called from inside a handler, which would wait
    // for itself.
    void detach() {
        std::lock_guard lock(slotMutex_);
        slot_ = {};
    }

    // Ends the reader, then GNOME's session (the monitor of a virtual cast goes with it).
    void stop() {
        // The objects are moved out under the mutex and ended outside it, so the waiting calls
        // below do not hold it. A second stop() finds them empty and has no session left to close.
        std::unique_ptr<CaptureStream> reader;
        std::unique_ptr<sdbus::IProxy> session;
        std::unique_ptr<sdbus::IProxy> stream;
        {
            std::lock_guard lock(mutex_);
            reader = std::move(reader_);
            session = std::move(session_);
            stream = std::move(stream_);
        }
        if (reader) reader->stop();
        {
            // Set under the mutex the replayer waits with; otherwise the change could fall between
            // its check and its sleep and the wake-up would be lost.
            std::lock_guard lock(replayMutex_);
            stopping_ = true;
        }
        replayWanted_.notify_all();
        if (replayer_.joinable() && replayer_.get_id() != std::this_thread::get_id()) replayer_.join();
        if (stream) stream->unregister();
        if (session) {
            // The Closed handler goes before the Stop call, so that an end we ask for ourselves is
            // not reported as GNOME's.
            session->unregister();
            try {
                session->callMethod("Stop")
                    .onInterface(mutter::kScreenCastSessionInterface)
                    .withTimeout(mutter::kCallTimeout);
            } catch (const sdbus::Error&) {
                // Closed already: GNOME ended it, or the bus went.
            }
        }
        detach();
    }

private:
    explicit Cast(std::shared_ptr<sdbus::IConnection> connection) : connection_(std::move(connection)) {}

    // Runs the steps in the order the interface needs: create a session, record, start, learn the
    // PipeWire node, read it. Returns nothing on success and the reason otherwise. Objects made
    // before a failure stay in the fields for stop() to close.
    std::optional<std::string> begin(sdbus::IConnection& connection, const std::optional<std::string>& connector,
                                     std::int64_t width, std::int64_t height) {
        std::uint32_t node = 0;
        try {
            auto screenCast =
                sdbus::createProxy(connection, mutter::kScreenCastService, mutter::kScreenCastPath);
            sdbus::ObjectPath sessionPath;
            screenCast->callMethod("CreateSession")
                .onInterface(mutter::kScreenCastInterface)
                .withTimeout(mutter::kCallTimeout)
                .withArguments(CastProperties{})
                .storeResultsTo(sessionPath);
            auto session = sdbus::createProxy(connection, mutter::kScreenCastService, sessionPath);
            // The handler holds a bare `this`; stop() unregisters it before the cast goes.
            session->uponSignal("Closed").onInterface(mutter::kScreenCastSessionInterface).call([this] {
                end("GNOME ended the screen cast");
            });
            session->finishRegistration();
            {
                // From here on the session is used through `session_`, as the local pointer is
                // empty after the move.
                std::lock_guard lock(mutex_);
                session_ = std::move(session);
            }
            // Embedded means that the cursor is drawn into the frames themselves.
            const CastProperties properties{{"cursor-mode", sdbus::Variant(mutter::kCursorEmbedded)}};
            sdbus::ObjectPath streamPath;
            if (connector) {
                session_->callMethod("RecordMonitor")
                    .onInterface(mutter::kScreenCastSessionInterface)
                    .withTimeout(mutter::kCallTimeout)
                    .withArguments(*connector, properties)
                    .storeResultsTo(streamPath);
            } else {
                // No size is given in this call; a virtual monitor's width and height go to the
                // PipeWire source further down.
                session_->callMethod("RecordVirtual")
                    .onInterface(mutter::kScreenCastSessionInterface)
                    .withTimeout(mutter::kCallTimeout)
                    .withArguments(properties)
                    .storeResultsTo(streamPath);
            }
            auto stream = sdbus::createProxy(connection, mutter::kScreenCastService, streamPath);
            // Registered before Start, so the node is heard however soon GNOME tells it.
            stream->uponSignal("PipeWireStreamAdded")
                .onInterface(mutter::kScreenCastStreamInterface)
                .call([this](std::uint32_t id) {
                    {
                        std::lock_guard lock(nodeMutex_);
                        node_ = id;
                    }
                    nodeTold_.notify_all();
                });
            stream->finishRegistration();
            {
                std::lock_guard lock(mutex_);
                stream_ = std::move(stream);
            }
            session_->callMethod("Start")
                .onInterface(mutter::kScreenCastSessionInterface)
                .withTimeout(mutter::kCallTimeout);
            std::unique_lock lock(nodeMutex_);
            // The condition is checked before sleeping, so a node told already during Start counts
            // at once.
            if (!nodeTold_.wait_for(lock, kAnswerTimeout, [this] { return node_.has_value(); })) {
                return std::string("GNOME's screen cast gave no PipeWire stream");
            }
            node = *node_;
        } catch (const sdbus::Error& error) {
            return "GNOME's screen cast refused: " + mutter::reasonOf(error);
        }
        PipeWireSource source;
        source.nodeId = node;
        // Both are 0 for a real monitor, as MonitorStream passes no size of its own.
        source.width = width;
        source.height = height;
        source.name = connector ? "Lumora capture of " + *connector : "Lumora virtual display";
        CaptureHandlers forward;
        forward.frame = [this](const CaptureFrame& frame) {
            std::lock_guard lock(slotMutex_);
            // Only a virtual monitor has a replayer, so a real monitor's frames are passed on
            // without this copy.
            if (replayer_.joinable() && frame.pixels) {
                last_ = frame;
                // The frame's pixels are borrowed, so they are copied: a stride of 7680 and a
                // height of 1080 make 8,294,400 bytes. The kept frame is pointed at the copy
                // afterwards, since assign() may move the buffer.
                lastPixels_.assign(frame.pixels, frame.pixels + frame.stride * frame.height);
                last_->pixels = lastPixels_.data();
            }
            // With no handlers attached the frame goes nowhere, but a virtual monitor's has been
            // kept for the next attach.
            if (slot_.frame) slot_.frame(frame);
        };
        forward.stoppedWithError = [this](const std::string& reason) { end(reason); };
        std::string error;
        auto reader = makePipeWireStream(std::move(source), std::move(forward), &error);
        if (!reader) return error;
        if (auto failure = reader->start()) return failure;
        std::lock_guard lock(mutex_);
        reader_ = std::move(reader);
        return std::nullopt;
    }

    // Hands the kept frame to each newly attached set of handlers.
    void replay() {
        for (;;) {
            {
                std::unique_lock lock(replayMutex_);
                // Checking the flags first means that an attach from before the wait is not
                // missed. Several attaches before the thread wakes lead to one replay, to the
                // handlers attached last.
                replayWanted_.wait(lock, [this] { return replayPending_ || stopping_; });
                if (stopping_) return;
                replayPending_ = false;
            }
            // `replayMutex_` has been released by now, so a handler that takes long does not hold
            // up an attach or a stop at that lock. The kept frame and its pixels cannot change
            // while the handler reads them.
            std::lock_guard lock(slotMutex_);
            if (last_ && slot_.frame) slot_.frame(*last_);
        }
    }

    // Reached from the Closed signal and from the PipeWire reader. The first reason stays and
    // later ones are dropped, so the handlers hear of one end only. The handler runs with the
    // mutex held and must not attach or detach.
    void end(const std::string& reason) {
        std::lock_guard lock(slotMutex_);
        if (endedWith_) return;
        endedWith_ = reason;
        if (slot_.stoppedWithError) slot_.stoppedWithError(reason);
    }

    std::shared_ptr<sdbus::IConnection> connection_;  // which the proxies below do not keep
    std::mutex mutex_;  // the objects below
    std::unique_ptr<sdbus::IProxy> session_;
    std::unique_ptr<sdbus::IProxy> stream_;
    std::unique_ptr<CaptureStream> reader_;
    std::mutex nodeMutex_;
    std::condition_variable nodeTold_;
    // Written by the PipeWireStreamAdded handler and awaited in begin(), under `nodeMutex_`.
    std::optional<std::uint32_t> node_;
    std::mutex slotMutex_;  // held while a handler runs, and for the kept frame
    CaptureHandlers slot_;
    std::optional<CaptureFrame> last_;  // a virtual monitor's latest frame, its pixels in lastPixels_
    std::vector<std::uint8_t> lastPixels_;
    std::thread replayer_;  // a virtual monitor's only
    std::mutex replayMutex_;
    std::condition_variable replayWanted_;
    // Set by attach() and cleared by the replayer; this and `stopping_` are guarded by
    // `replayMutex_`.
    bool replayPending_ = false;
    bool stopping_ = false;
    // Guarded by `slotMutex_`. Once set it stays, so an ended cast takes no more handlers.
    std::optional<std::string> endedWith_;
};

// A capture of one of GNOME's monitors: a screen cast of its own for as long as it runs. GNOME ends a
// monitor's cast when the monitor changes (a mode, a rotation, a scale): a cast of the same monitor
// takes its place at once, at its new size, on a thread of the stream's own; only when the monitor is
// gone, or GNOME refuses the new cast, does the stream end with the reason.
class MutterScreenCast::MonitorStream final : public CaptureStream {
public:
    MonitorStream(std::shared_ptr<sdbus::IConnection> connection, std::string connector, CaptureHandlers handlers)
        : connection_(std::move(connection)), connector_(std::move(connector)), handlers_(std::move(handlers)) {}
    ~MonitorStream() override { stop(); }

    // The first cast is made on the caller's thread, and a failure is returned at once without
    // further attempts. Should the cast end before the restarter runs, `endedWith_` is already set
    // and its first wait passes straight through.
    std::optional<std::string> start() override {
        std::string error;
        auto cast = castNow(&error);
        if (!cast) return error;
        {
            std::lock_guard lock(mutex_);
            cast_ = std::move(cast);
        }
        restarter_ = std::thread([this] { restartWhenEnded(); });
        return std::nullopt;
    }
    void stop() override {
        std::shared_ptr<Cast> cast;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Taking the cast out under the mutex settles who stops it: either this call or the
            // restarter, whichever moved it out.
            cast = std::move(cast_);
        }
        ended_.notify_all();
        if (restarter_.joinable()) {
            // Stopped from the stream's end handler, which runs on the restarter: it returns right after.
            if (restarter_.get_id() == std::this_thread::get_id()) {
                restarter_.detach();
            } else {
                // Joined without holding `mutex_`, which the restarter needs in order to see
                // `stopping_` and leave.
                restarter_.join();
            }
        }
        // Also outside `mutex_`: the cast's stop() waits for a running handler, and its end
        // handler takes `mutex_`, so holding it here could lock both up.
        if (cast) cast->stop();
    }

private:
    std::shared_ptr<Cast> castNow(std::string* error) {
        auto cast = Cast::start(connection_, connector_, 0, 0, error);
        CaptureHandlers forward;
        // Frames go straight to the caller's handler, whichever cast they come from; only the end
        // is caught here, so that a new cast can be tried first.
        forward.frame = handlers_.frame;
        forward.stoppedWithError = [this](const std::string& reason) {
            {
                std::lock_guard lock(mutex_);
                endedWith_ = reason;
            }
            ended_.notify_all();
        };
        // The cast may have ended between its start and the attach; it then counts as failed, with
        // its reason in `error`, and closes as the pointer goes.
        if (!cast || !cast->attach(std::move(forward), error)) return nullptr;
        return cast;
    }

    // A thread of its own is needed because the end handler runs while the cast holds its slot
    // mutex: stopping that cast from there would wait for itself.
    void restartWhenEnded() {
        for (;;) {
            std::string reason;
            std::shared_ptr<Cast> ended;
            {
                std::unique_lock lock(mutex_);
                ended_.wait(lock, [this] { return stopping_ || endedWith_; });
                if (stopping_) return;
                reason = *endedWith_;
                // Cleared so that the end of the next cast is seen as a new one.
                endedWith_.reset();
                ended = std::move(cast_);
            }
            if (ended) ended->stop();
            // GNOME applies a new configuration in steps: the monitor may take a moment to be there again.
            std::shared_ptr<Cast> next;
            std::string error;
            // Five attempts with a pause before each but the first: four pauses of 200 ms, so 800
            // ms besides the time the calls take.
            for (int attempt = 0; attempt < kRecastAttempts && !next; ++attempt) {
                {
                    std::unique_lock lock(mutex_);
                    // The wait ends early and gives true when the stream is stopped, so stop()
                    // does not have to sit out the pauses.
                    if (attempt > 0 && ended_.wait_for(lock, kRecastPause, [this] { return stopping_; })) return;
                    if (stopping_) return;
                }
                next = castNow(&error);
            }
            {
                std::lock_guard lock(mutex_);
                // stop() may have run while the new cast was being made. It found `cast_` empty
                // then, so the new cast must not be stored but is stopped below.
                if (!stopping_ && next) {
                    cast_ = std::move(next);
                    continue;
                }
            }
            if (next) {
                next->stop();
                return;
            }
            // Called with no lock held, so the handler may stop the stream. It gets why the old
            // cast ended, followed by why the last attempt failed.
            if (handlers_.stoppedWithError) handlers_.stoppedWithError(reason + "; " + error);
            return;
        }
    }

    static constexpr int kRecastAttempts = 5;
    static constexpr std::chrono::milliseconds kRecastPause{200};

    std::shared_ptr<sdbus::IConnection> connection_;
    std::string connector_;
    CaptureHandlers handlers_;
    std::mutex mutex_;
    std::condition_variable ended_;
    // Empty while the restarter is between two casts, and after stop().
    std::shared_ptr<Cast> cast_;
    std::optional<std::string> endedWith_;
    bool stopping_ = false;
    std::thread restarter_;
};

// A virtual monitor of GNOME's: its screen cast keeps it.
class MutterScreenCast::VirtualMonitor final : public VirtualDisplay {
public:
    VirtualMonitor(std::weak_ptr<MutterScreenCast> owner, std::shared_ptr<Cast> cast, std::uint32_t displayId)
        : owner_(std::move(owner)), cast_(std::move(cast)), displayId_(displayId) {}
    // The entry goes first, so that no new stream finds the cast while it is being stopped. The
    // owner is held weakly, as the monitor may outlive the service.
    ~VirtualMonitor() override {
        if (const auto owner = owner_.lock()) {
            std::lock_guard lock(owner->mutex_);
            owner->virtualCasts_.erase(displayId_);
        }
        cast_->stop();
    }
    std::uint32_t displayId() const override { return displayId_; }

private:
    std::weak_ptr<MutterScreenCast> owner_;
    std::shared_ptr<Cast> cast_;
    std::uint32_t displayId_;
};

namespace {

// A capture of a virtual monitor, reading the stream that keeps the monitor.
class VirtualMonitorStream final : public CaptureStream {
public:
    // The weak reference keeps a capture from prolonging the virtual monitor's life: that ends
    // with its VirtualMonitor.
    VirtualMonitorStream(std::weak_ptr<MutterScreenCast::Cast> cast, CaptureHandlers handlers)
        : cast_(std::move(cast)), handlers_(std::move(handlers)) {}
    ~VirtualMonitorStream() override { stop(); }

    std::optional<std::string> start() override {
        const auto cast = cast_.lock();
        if (!cast) return std::string("the virtual display is gone");
        std::string error;
        // Attaching replaces the handlers of another stream on the same cast, so one capture at a
        // time gets the frames. The handlers are copied, which leaves them here for another
        // start().
        if (!cast->attach(handlers_, &error)) return error;
        attached_ = true;
        return std::nullopt;
    }
    void stop() override {
        // A stream that was not started, or is stopped already, must not detach, as it could take
        // away the handlers of another stream.
        if (!std::exchange(attached_, false)) return;
        if (const auto cast = cast_.lock()) cast->detach();
    }

private:
    std::weak_ptr<MutterScreenCast::Cast> cast_;
    CaptureHandlers handlers_;
    bool attached_ = false;
};

}  // namespace

MutterScreenCast::MutterScreenCast(std::shared_ptr<sdbus::IConnection> connection,
                                   std::shared_ptr<MutterDisplays> displays)
    : connection_(std::move(connection)), displays_(std::move(displays)) {}

MutterScreenCast::~MutterScreenCast() {
    // The MonitorsChanged handler holds a raw pointer to this object, so it has to go before the
    // mutex and the counter do.
    if (displayConfig_) displayConfig_->unregister();
}

// Waits for a change later than the count `seen`, or until the time is up. If `seen` is 4 and a
// change has since made the count 5, it returns at once, so a signal from before the wait is not
// lost.
void MutterScreenCast::waitForMonitorsChange(std::uint64_t seen, std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    monitorsChanged_.wait_until(lock, until, [this, seen] { return monitorsChanges_ > seen; });
}

std::shared_ptr<MutterScreenCast> MutterScreenCast::open(std::shared_ptr<sdbus::IConnection> connection,
                                                         std::shared_ptr<MutterDisplays> displays,
                                                         std::string* error) {
    if (!connection || !displays) {
        if (error) *error = "GNOME's display configuration is not reached";
        return nullptr;
    }
    try {
        // The version is read only to learn whether the interface answers; its value is not used.
        auto proxy = sdbus::createProxy(*connection, mutter::kScreenCastService, mutter::kScreenCastPath);
        sdbus::Variant version;
        proxy->callMethod("Get")
            .onInterface("org.freedesktop.DBus.Properties")
            .withTimeout(mutter::kCallTimeout)
            .withArguments(std::string(mutter::kScreenCastInterface), std::string("Version"))
            .storeResultsTo(version);
    } catch (const sdbus::Error& failure) {
        if (error) *error = "GNOME's screen casts do not answer: " + mutter::reasonOf(failure);
        return nullptr;
    }
    auto casts = std::shared_ptr<MutterScreenCast>(new MutterScreenCast(connection, std::move(displays)));
    try {
        // A new virtual monitor shows with a MonitorsChanged.
        casts->displayConfig_ =
            sdbus::createProxy(*connection, mutter::kDisplayConfigService, mutter::kDisplayConfigPath);
        // The handler gets a raw pointer, because a shared one would sit in a proxy that the
        // object itself owns and keep both alive for good.
        casts->displayConfig_->uponSignal("MonitorsChanged")
            .onInterface(mutter::kDisplayConfigInterface)
            .call([raw = casts.get()] {
                {
                    std::lock_guard lock(raw->mutex_);
                    // Counted rather than flagged, so that each waiter can compare with the count
                    // it took itself.
                    ++raw->monitorsChanges_;
                }
                raw->monitorsChanged_.notify_all();
            });
        casts->displayConfig_->finishRegistration();
    } catch (const sdbus::Error& failure) {
        if (error) *error = "GNOME's display configuration does not answer: " + mutter::reasonOf(failure);
        return nullptr;
    }
    return casts;
}

ScreenCaptureService::Content MutterScreenCast::fetchContent() {
    Content content;
    const auto state = displays_->readState();
    if (!state) {
        content.error = "GNOME's display configuration does not answer";
        return content;
    }
    const auto numbers = displays_->numbersOf(*state);
    for (const auto& logical : state->logicalMonitors) {
        for (const auto& spec : logical.monitors) {
            const MutterMonitor* monitor = state->monitor(spec.connector);
            const MutterMode* mode = monitor ? monitor->currentMode() : nullptr;
            if (!mode) continue;
            // The size is the mode's own, without scale or rotation. at() throws for an unknown
            // connector, so numbersOf must cover each connector of the state it was given.
            content.displays.push_back({numbers.at(spec.connector), mode->width, mode->height});
        }
    }
    return content;
}

// Looks the number up in a freshly read state. Nothing comes back when the state cannot be read or
// no connector has that number.
std::optional<std::string> MutterScreenCast::connectorOf(std::uint32_t displayId) {
    const auto state = displays_->readState();
    if (!state) return std::nullopt;
    for (const auto& [connector, number] : displays_->numbersOf(*state)) {
        if (number == displayId) return connector;
    }
    return std::nullopt;
}

// Looks only among the virtual monitors made here. The stream gets a weak reference, and nothing
// is attached until it is started.
std::unique_ptr<CaptureStream> MutterScreenCast::virtualMonitorStream(std::uint32_t displayId,
                                                                      CaptureHandlers handlers,
                                                                      std::string* error) {
    std::lock_guard lock(mutex_);
    const auto found = virtualCasts_.find(displayId);
    if (found == virtualCasts_.end()) {
        if (error) *error = "display " + std::to_string(displayId) + " is no virtual display of ours";
        return nullptr;
    }
    return std::make_unique<VirtualMonitorStream>(found->second, std::move(handlers));
}

ScreenCaptureService::Content MutterScreenCast::virtualMonitorsContent() {
    std::map<std::uint32_t, std::weak_ptr<Cast>> made;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the display state is read without the mutex, which the MonitorsChanged
        // handler needs as well.
        made = virtualCasts_;
    }
    Content content;
    // Without virtual monitors there is nothing to ask GNOME for, and an empty list is no error.
    if (made.empty()) return content;
    const auto state = displays_->readState();
    if (!state) {
        content.error = "GNOME's display configuration does not answer";
        return content;
    }
    const auto numbers = displays_->numbersOf(*state);
    for (const auto& monitor : state->monitors) {
        const auto number = numbers.at(monitor.spec.connector);
        const MutterMode* mode = monitor.currentMode();
        // Real monitors and those without a current mode are passed over.
        if (!made.count(number) || !mode) continue;
        content.displays.push_back({number, mode->width, mode->height});
    }
    return content;
}

// A capture service restricted to the virtual monitors made by its owner. It holds the owner
// weakly: once that is gone the content is empty without an error, while makeStream fails with a
// reason.
class MutterScreenCast::VirtualMonitors final : public ScreenCaptureService {
public:
    explicit VirtualMonitors(std::weak_ptr<MutterScreenCast> owner) : owner_(std::move(owner)) {}
    Content fetchContent() override {
        const auto owner = owner_.lock();
        return owner ? owner->virtualMonitorsContent() : Content{};
    }
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display, const CaptureConfiguration&,
                                              CaptureHandlers handlers, std::string* error) override {
        const auto owner = owner_.lock();
        if (!owner) {
            if (error) *error = "GNOME's screen casts were closed";
            return nullptr;
        }
        return owner->virtualMonitorStream(display.displayId, std::move(handlers), error);
    }

private:
    std::weak_ptr<MutterScreenCast> owner_;
};

std::shared_ptr<ScreenCaptureService> MutterScreenCast::virtualMonitors() {
    // weak_from_this() needs an object held by a shared_ptr, which is how open() makes it.
    return std::make_shared<VirtualMonitors>(weak_from_this());
}

std::unique_ptr<CaptureStream> MutterScreenCast::makeStream(const CaptureDisplay& display,
                                                            const CaptureConfiguration&,
                                                            CaptureHandlers handlers, std::string* error) {
    // Virtual monitors come first, so that one reads the cast it already has instead of starting a
    // second. The handlers are copied because a real monitor's stream still needs them, and no
    // error is asked for, as not being virtual is no failure here.
    if (auto stream = virtualMonitorStream(display.displayId, handlers, nullptr)) return stream;
    const auto connector = connectorOf(display.displayId);
    if (!connector) {
        if (error) *error = "display " + std::to_string(display.displayId) + " is not one of GNOME's monitors";
        return nullptr;
    }
    return std::make_unique<MonitorStream>(connection_, *connector, std::move(handlers));
}

// Only the first mode counts, and it must have a positive size. Null comes back for each failure,
// without a reason.
std::unique_ptr<VirtualDisplay> MutterScreenCast::create(const VirtualDisplayDescriptor&, bool,
                                                         const std::vector<VirtualDisplayMode>& modes) {
    if (modes.empty() || modes.front().width <= 0 || modes.front().height <= 0) return nullptr;
    // Read before the cast starts; otherwise the new monitor could already be among the known ones
    // and would not be recognised.
    const auto before = displays_->readState();
    if (!before) return nullptr;
    const auto known = connectorsOf(*before);
    auto cast = Cast::start(connection_, std::nullopt, modes.front().width, modes.front().height, nullptr);
    if (!cast) return nullptr;
    // GNOME makes the monitor once the stream has agreed on its size; it is the connector that was
    // not there before.
    const auto until = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (std::chrono::steady_clock::now() < until) {
        std::uint64_t now = 0;
        {
            std::lock_guard lock(mutex_);
            // Taken before the state is read: a change that comes during or after the reading
            // raises the count above `now`, and the wait below returns at once for another look.
            now = monitorsChanges_;
        }
        if (const auto state = displays_->readState()) {
            for (const auto& monitor : state->monitors) {
                if (known.count(monitor.spec.connector)) continue;
                const std::uint32_t number = displays_->numbersOf(*state).at(monitor.spec.connector);
                std::lock_guard lock(mutex_);
                // The map gets its reference before the cast is moved into the VirtualMonitor,
                // which keeps it from then on.
                virtualCasts_[number] = cast;
                return std::make_unique<VirtualMonitor>(weak_from_this(), std::move(cast), number);
            }
        }
        waitForMonitorsChange(now, until);  // a change told since `now` was taken ends it at once
    }
    // No new connector appeared in time. Stopping the cast closes its session, so a monitor that
    // comes late does not stay behind.
    cast->stop();
    return nullptr;
}

}  // namespace lumora::platform
