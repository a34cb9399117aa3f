/*
 * Simulates screen capture by running one thread per started stream, which hands frames of a
 * checkable pixel pattern to the stream's handlers. The service keeps weak references to the
 * streams' shared state, and tests reach through them to request frames, resize them or make a
 * stream fail. Two kinds of lock are used: the service's mutex_ for displays, faults and the
 * stream list, and one mutex per stream for its progress; they are not held together, and handlers
 * run with neither held by the stream's thread. The last functions choose the capture service for
 * the process.
 */
#include "lumora/platform/sim/simulated_screen_capture.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "lumora/platform/installed_service.h"
#include "lumora/platform/sim/simulated_screens.h"

namespace lumora::platform {

// What a stream and the simulation share: the simulation reaches running streams to inject frames
// and faults, and a stream outlives neither its thread nor its handlers.
struct StreamState {
    std::uint32_t displayId = 0;
    CaptureHandlers handlers;
    // Fixed when the stream is made, so a fault set later does not touch this stream.
    std::optional<std::string> startFault;

    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool stopping = false;
    // The size of the next frame; setFrameSize may change it while the stream runs.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::deque<bool> pending;  // one entry per requested frame: whether it carries an image
    // A caller waits until handled reaches the value of requested it saw. Stopping lifts handled
    // to requested, because the frames still pending will not be delivered.
    std::uint64_t requested = 0;
    std::uint64_t handled = 0;
    std::optional<std::string> stopError;
    bool stopReported = false;  // the stream's error handler has returned
    bool inHandler = false;     // a frame handler runs
    // Stays joinable after the stream has stopped itself with an error, until stop() moves it out.
    std::thread thread;
};

namespace {

// Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void writeLittleEndian(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t readLittleEndian(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return value;
}

// Rows are packed without padding, so a width of 100 gives a stride of 400 bytes.
void fillPattern(std::vector<std::uint8_t>& pixels, std::uint32_t displayId, std::uint32_t counter,
                 std::int64_t width, std::int64_t height) {
    const auto stride = static_cast<std::size_t>(width) * 4;
    pixels.resize(stride * static_cast<std::size_t>(height));
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
        for (std::int64_t x = 0; x < width; ++x) {
            writeLittleEndian(row + x * 4, SimulatedScreenCapture::patternPixel(displayId, counter, x, y));
        }
    }
    // The first two pixels carry the full counter and display id, which checkPattern reads back
    // before it can compute the rest. A smaller image has no room for them, and checkPattern
    // rejects it.
    if (width >= 2 && height >= 1) {
        writeLittleEndian(pixels.data(), counter);
        writeLittleEndian(pixels.data() + 4, displayId);
    }
}

// The stream's thread: frames on request (or on the timer), a self-stop when a fault asks for one.
void runStream(StreamState& state, std::chrono::milliseconds interval) {
    // Reused from frame to frame and freed with the thread, so a handler that wants to keep the
    // pixels must copy them before it returns.
    std::vector<std::uint8_t> pixels;
    std::uint32_t counter = 0;
    std::unique_lock lock(state.mutex);
    for (;;) {
        auto ready = [&state] { return state.stopping || state.stopError || !state.pending.empty(); };
        if (interval.count() > 0) {
            // A timeout with nothing pending falls through and produces a timer frame with an
            // image; a request wakes the thread early. With a zero interval there are no timer
            // frames.
            state.changed.wait_for(lock, interval, ready);
        } else {
            state.changed.wait(lock, ready);
        }
        // Tested before stopError, so a stream that is being stopped does not report a fault that
        // arrived at the same time.
        if (state.stopping) {
            break;
        }
        if (state.stopError) {
            // Copied because the handler runs without the lock.
            const std::string error = *state.stopError;
            state.running = false;
            state.handled = state.requested;
            state.pending.clear();
            state.changed.notify_all();
            // The handler may call stop(), which takes this mutex, so holding it here would
            // deadlock.
            lock.unlock();
            if (state.handlers.stoppedWithError) {
                state.handlers.stoppedWithError(error);
            }
            lock.lock();
            // Set after the handler has returned, since this is what stopWithError waits for.
            state.stopReported = true;
            state.changed.notify_all();
            return;
        }
        bool withImage = true;
        bool requestedFrame = false;
        if (!state.pending.empty()) {
            withImage = state.pending.front();
            state.pending.pop_front();
            requestedFrame = true;
        } else if (interval.count() == 0) {
            continue;
        }
        // Read together under the lock, so a concurrent setFrameSize cannot mix an old width with
        // a new height within one frame.
        const std::int64_t width = state.width;
        const std::int64_t height = state.height;
        // The first frame has counter 1. Frames without an image count too, so a receiver sees a
        // gap in the stamped counters after them.
        ++counter;
        // Raised before the lock is released, so a waiter cannot find the stream stopped and miss
        // that its handler is still at work.
        state.inHandler = true;
        lock.unlock();
        // A frame without an image still has its size and stride, but its pixels stay null.
        CaptureFrame frame{width, height, width * 4, nullptr};
        if (withImage) {
            fillPattern(pixels, state.displayId, counter, width, height);
            frame.pixels = pixels.data();
        }
        if (state.handlers.frame) {
            state.handlers.frame(frame);
        }
        lock.lock();
        state.inHandler = false;
        state.changed.notify_all();
        // Timer frames are left out of the count; otherwise they could satisfy an emitFrames
        // caller before its own frames were delivered.
        if (requestedFrame) {
            ++state.handled;
            state.changed.notify_all();
        }
    }
}

// A stream can be started once. The thread holds its own reference to the state, so the state
// survives even when a handler stops or destroys the stream.
class SimulatedStream final : public CaptureStream {
public:
    SimulatedStream(std::shared_ptr<StreamState> state, std::chrono::milliseconds interval)
        : state_(std::move(state)), interval_(interval) {}
    ~SimulatedStream() override { stop(); }

    std::optional<std::string> start() override {
        std::lock_guard lock(state_->mutex);
        // The fault is not cleared, so a later start() of this stream fails the same way.
        if (state_->startFault) {
            return state_->startFault;
        }
        // stopping is not reset and a self-stopped thread stays joinable, so a stopped stream
        // cannot be started again.
        if (state_->running || state_->stopping || state_->thread.joinable()) {
            return std::string("the stream was started before");
        }
        state_->running = true;
        state_->thread = std::thread([state = state_, interval = interval_] { runStream(*state, interval); });
        return std::nullopt;
    }

    void stop() override {
        std::thread thread;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            state_->running = false;
            state_->handled = state_->requested;
            state_->changed.notify_all();
            // The thread is taken out under the lock but joined after it is released, because
            // runStream needs the mutex to see stopping and leave. A second stop() finds an empty
            // thread and has nothing to join.
            thread = std::move(state_->thread);
        }
        if (thread.joinable()) {
            // A thread cannot join itself; std::thread::join would throw.
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();  // stopped from its own handler: the thread ends when the handler returns
            } else {
                thread.join();
            }
        }
    }

private:
    std::shared_ptr<StreamState> state_;
    std::chrono::milliseconds interval_;
};

}  // namespace

SimulatedScreenCapture::SimulatedScreenCapture(std::vector<CaptureDisplay> displays,
                                               std::chrono::milliseconds frameInterval)
    : frameInterval_(frameInterval), displays_(std::move(displays)) {}

SimulatedScreenCapture::~SimulatedScreenCapture() = default;

std::vector<CaptureDisplay> SimulatedScreenCapture::displaysOf(const std::vector<SimulatedScreen>& screens) {
    std::vector<CaptureDisplay> displays;
    for (const auto& screen : screens) {
        // The casts drop fractions: a width of 1512.5 becomes 1512.
        displays.push_back({screen.displayId, static_cast<std::int64_t>(screen.bounds.width),
                            static_cast<std::int64_t>(screen.bounds.height)});
    }
    return displays;
}

ScreenCaptureService::Content SimulatedScreenCapture::fetchContent() {
    std::lock_guard lock(mutex_);
    // Failed fetches are counted as well.
    ++fetchCount_;
    if (fetchFault_) {
        Content failed;
        // The exchange clears the fault, so it fails one fetch and the next one succeeds.
        failed.error = std::exchange(fetchFault_, std::nullopt);
        return failed;
    }
    return Content{displays_, std::nullopt};
}

std::unique_ptr<CaptureStream> SimulatedScreenCapture::makeStream(const CaptureDisplay& display,
                                                                  const CaptureConfiguration& configuration,
                                                                  CaptureHandlers handlers,
                                                                  std::string* error) {
    std::lock_guard lock(mutex_);
    // Checked before the start fault is taken, so a start fault set at the same time stays waiting
    // for the next stream that is made.
    if (attachFault_) {
        if (error) {
            *error = *attachFault_;
        }
        attachFault_.reset();
        return nullptr;
    }
    auto state = std::make_shared<StreamState>();
    state->displayId = display.displayId;
    state->handlers = std::move(handlers);
    state->startFault = std::exchange(startFault_, std::nullopt);
    state->width = configuration.width;
    state->height = configuration.height;
    // A size set through setFrameSize takes precedence over the requested configuration.
    if (auto size = frameSizes_.find(display.displayId); size != frameSizes_.end()) {
        state->width = size->second.first;
        state->height = size->second.second;
    }
    // The list holds weak references and does not keep streams alive; entries of released streams
    // are dropped here, so it does not grow with each stream ever made.
    std::erase_if(states_, [](const std::weak_ptr<StreamState>& weak) { return weak.expired(); });
    states_.push_back(state);
    return std::make_unique<SimulatedStream>(std::move(state), frameInterval_);
}

// Returns strong references and lets go of mutex_ before the callers lock a stream's own mutex.
// Callers can therefore wait for handlers while those handlers use the service.
std::vector<std::shared_ptr<StreamState>> SimulatedScreenCapture::statesOf(std::uint32_t displayId) const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<StreamState>> found;
    for (const auto& weak : states_) {
        if (auto state = weak.lock(); state && state->displayId == displayId) {
            found.push_back(std::move(state));
        }
    }
    return found;
}

void SimulatedScreenCapture::addDisplay(CaptureDisplay display) {
    std::lock_guard lock(mutex_);
    displays_.push_back(display);
}

void SimulatedScreenCapture::removeDisplay(std::uint32_t displayId) {
    std::lock_guard lock(mutex_);
    // Changes just the list that fetchContent returns; streams already made for the display go on
    // running.
    std::erase_if(displays_, [displayId](const CaptureDisplay& d) { return d.displayId == displayId; });
}

void SimulatedScreenCapture::failNextFetch(std::string error) {
    std::lock_guard lock(mutex_);
    fetchFault_ = std::move(error);
}

void SimulatedScreenCapture::failNextAttach(std::string error) {
    std::lock_guard lock(mutex_);
    attachFault_ = std::move(error);
}

void SimulatedScreenCapture::failNextStart(std::string error) {
    std::lock_guard lock(mutex_);
    // Taken by the next stream that is made, not by one that already exists but has not been
    // started.
    startFault_ = std::move(error);
}

// Queues count frames on each running stream of the display, one stream after another, and returns
// how many streams took them. It waits for the handlers, so a frame handler must not call it for
// its own display: it would wait for itself.
int SimulatedScreenCapture::emitFrames(std::uint32_t displayId, int count, bool withImage) {
    int streams = 0;
    for (const auto& state : statesOf(displayId)) {
        std::unique_lock lock(state->mutex);
        if (!state->running || state->stopping) {
            continue;
        }
        ++streams;
        for (int i = 0; i < count; ++i) {
            state->pending.push_back(withImage);
        }
        state->requested += static_cast<std::uint64_t>(count);
        // Remembered because other callers may raise requested meanwhile. With 5 requested before
        // and a count of 3, this call waits for 8.
        const auto target = state->requested;
        state->changed.notify_all();
        // A handler that stopped its own stream is waited for too: it may still be at work.
        state->changed.wait(lock, [&state, target] {
            return (state->handled >= target || !state->running) && !state->inHandler;
        });
    }
    return streams;
}

void SimulatedScreenCapture::setFrameSize(std::uint32_t displayId, std::int64_t width, std::int64_t height) {
    {
        std::lock_guard lock(mutex_);
        // Stored before the running streams are updated: a stream made in between picks the size
        // up in makeStream, where the reverse order would miss it.
        frameSizes_[displayId] = {width, height};
    }
    for (const auto& state : statesOf(displayId)) {
        std::lock_guard lock(state->mutex);
        state->width = width;
        state->height = height;
    }
}

void SimulatedScreenCapture::stopWithError(std::uint32_t displayId, const std::string& error) {
    for (const auto& state : statesOf(displayId)) {
        std::unique_lock lock(state->mutex);
        if (state->running && !state->stopping) {
            state->stopError = error;
            // The wait also ends on stopping, because runStream then leaves without calling the
            // error handler.
            state->changed.notify_all();
            // Returns once the stream's error handler has sent its message.
            state->changed.wait(lock, [&state] { return state->stopReported || state->stopping; });
        }
    }
}

int SimulatedScreenCapture::runningStreams(std::uint32_t displayId) const {
    int running = 0;
    for (const auto& state : statesOf(displayId)) {
        std::lock_guard lock(state->mutex);
        running += state->running && !state->stopping ? 1 : 0;
    }
    return running;
}

int SimulatedScreenCapture::fetchCount() const {
    std::lock_guard lock(mutex_);
    return fetchCount_;
}

// Blue follows x and green follows y, both shifted by the counter, so successive frames differ;
// red holds the low byte of the display id. Display 2, counter 1, x 3, y 4 gives 0xFF020504,
// stored as the bytes 04 05 02 FF.
std::uint32_t SimulatedScreenCapture::patternPixel(std::uint32_t displayId, std::uint32_t counter,
                                                   std::int64_t x, std::int64_t y) {
    const std::uint32_t blue = static_cast<std::uint32_t>(x + counter) & 0xFF;
    const std::uint32_t green = static_cast<std::uint32_t>(y + counter) & 0xFF;
    const std::uint32_t red = displayId & 0xFF;
    return blue | green << 8 | red << 16 | 0xFFu << 24;
}

bool SimulatedScreenCapture::checkPattern(const std::uint8_t* pixels, std::int64_t width, std::int64_t height,
                                          std::int64_t stride, std::uint32_t displayId,
                                          std::uint32_t* counter) {
    // A stride above width * 4 is accepted, and the padding at the end of the rows is not
    // examined.
    if (pixels == nullptr || width < 2 || height < 1 || stride < width * 4) {
        return false;
    }
    const std::uint32_t frameCounter = readLittleEndian(pixels);
    if (readLittleEndian(pixels + 4) != displayId) {
        return false;
    }
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * stride;
        // The first row starts at x 2, past the two stamped pixels, which do not follow the
        // pattern.
        for (std::int64_t x = y == 0 ? 2 : 0; x < width; ++x) {
            if (readLittleEndian(row + x * 4) != patternPixel(displayId, frameCounter, x, y)) {
                return false;
            }
        }
    }
    // Written on success alone, so the caller's value is untouched when the check fails.
    if (counter) {
        *counter = frameCounter;
    }
    return true;
}

// The environment is read on the first call and the outcome, null included, is kept for the life
// of the process. An unset or empty variable, or a file that yields no screens, gives null.
std::shared_ptr<SimulatedScreenCapture> processSimulatedScreenCapture() {
    static const std::shared_ptr<SimulatedScreenCapture> simulation =
        []() -> std::shared_ptr<SimulatedScreenCapture> {
        const char* file = std::getenv("LUMORA_SIM_SCREENS");
        if (file == nullptr || *file == '\0') {
            return nullptr;
        }
        auto screens = loadSimulatedScreens(file);
        if (screens.empty()) {
            return nullptr;
        }
        // About sixty frames a second, as a display refreshes.
        return std::make_shared<SimulatedScreenCapture>(SimulatedScreenCapture::displaysOf(screens),
                                                        std::chrono::milliseconds{16});
    }();
    return simulation;
}

namespace {

// Fails on both paths with the same reason: an empty display list with an error, or a null stream.
class UnavailableScreenCapture final : public ScreenCaptureService {
public:
    explicit UnavailableScreenCapture(std::string reason) : reason_(std::move(reason)) {}
    Content fetchContent() override { return Content{{}, reason_}; }
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay&, const CaptureConfiguration&,
                                              CaptureHandlers, std::string* error) override {
        if (error) *error = reason_;
        return nullptr;
    }

private:
    std::string reason_;
};

InstalledService<ScreenCaptureService>& installedScreenCapture() {
    static InstalledService<ScreenCaptureService> installed;
    return installed;
}

}  // namespace

std::shared_ptr<ScreenCaptureService> unavailableScreenCapture(std::string reason) {
    return std::make_shared<UnavailableScreenCapture>(std::move(reason));
}

std::shared_ptr<ScreenCaptureService> processScreenCapture() {
    // Chosen once, on the first call: the simulation if the environment named one, otherwise a
    // service that explains why it cannot capture.
    static const std::shared_ptr<ScreenCaptureService> fallback =
        []() -> std::shared_ptr<ScreenCaptureService> {
        if (auto simulation = processSimulatedScreenCapture()) return simulation;
        return unavailableScreenCapture(
            "this process opened no desktop services, so no display can be captured");
    }();
    return installedScreenCapture().get(fallback);
}

void setProcessScreenCapture(std::shared_ptr<ScreenCaptureService> service) {
    installedScreenCapture().set(std::move(service));
}

}  // namespace lumora::platform
