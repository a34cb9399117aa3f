#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/screen_capture.h"
#include "lumora/platform/sim/simulated_display_registry.h"

namespace lumora::platform {

struct StreamState;

// Screen capture over simulated displays. Each started stream delivers BGRA frames on a thread of its
// own: every `frameInterval`, or, with an interval of zero, only when a test asks with emitFrames().
// Faults are injected per call. Thread-safe.
//
// Frame pattern: pixel (0, 0) holds the stream's frame counter and pixel (1, 0) the display id, each
// as a little-endian 32-bit number; every other pixel is patternPixel(displayId, counter, x, y).
class SimulatedScreenCapture final : public ScreenCaptureService {
public:
    explicit SimulatedScreenCapture(std::vector<CaptureDisplay> displays,
                                    std::chrono::milliseconds frameInterval = std::chrono::milliseconds{0});
    ~SimulatedScreenCapture() override;

    // The displays of simulated screens: their numbers and the pixel size of their bounds.
    static std::vector<CaptureDisplay> displaysOf(const std::vector<SimulatedScreen>& screens);

    Content fetchContent() override;
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display,
                                              const CaptureConfiguration& configuration,
                                              CaptureHandlers handlers, std::string* error) override;

    // The content the next fetches list.
    void addDisplay(CaptureDisplay display);
    void removeDisplay(std::uint32_t displayId);

    // Faults, each for the next call only.
    void failNextFetch(std::string error);
    void failNextAttach(std::string error);
    void failNextStart(std::string error);

    // Delivers `count` frames on each running stream of the display and waits until they were
    // handled. `withImage` false delivers buffers without an image. Returns the number of streams.
    int emitFrames(std::uint32_t displayId, int count = 1, bool withImage = true);
    // Frames of the display's streams from now on have this size (the display changed its mode).
    void setFrameSize(std::uint32_t displayId, std::int64_t width, std::int64_t height);
    // The display's running streams stop by themselves with this error; returns once each has told
    // its handler.
    void stopWithError(std::uint32_t displayId, const std::string& error);

    // Streams of the display that are started and not stopped.
    int runningStreams(std::uint32_t displayId) const;
    int fetchCount() const;

    static std::uint32_t patternPixel(std::uint32_t displayId, std::uint32_t counter, std::int64_t x,
                                      std::int64_t y);
    // True when the BGRA pixels follow the pattern; *counter receives the frame counter.
    static bool checkPattern(const std::uint8_t* pixels, std::int64_t width, std::int64_t height,
                             std::int64_t stride, std::uint32_t displayId, std::uint32_t* counter = nullptr);

private:
    std::vector<std::shared_ptr<StreamState>> statesOf(std::uint32_t displayId) const;

    std::chrono::milliseconds frameInterval_;
    mutable std::mutex mutex_;
    std::vector<CaptureDisplay> displays_;
    std::map<std::uint32_t, std::pair<std::int64_t, std::int64_t>> frameSizes_;
    std::vector<std::weak_ptr<StreamState>> states_;
    std::optional<std::string> fetchFault_;
    std::optional<std::string> attachFault_;
    std::optional<std::string> startFault_;
    int fetchCount_ = 0;
};

// The simulation behind processScreenCapture(), or nothing when LUMORA_SIM_SCREENS names no
// loadable screen set. Tests use it to inject faults into the process's backend.
std::shared_ptr<SimulatedScreenCapture> processSimulatedScreenCapture();

}  // namespace lumora::platform
