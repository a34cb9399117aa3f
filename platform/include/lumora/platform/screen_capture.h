#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::platform {

// A display that may be captured, as the capture backend lists it.
struct CaptureDisplay {
    std::uint32_t displayId = 0;
    std::int64_t width = 0;   // pixels
    std::int64_t height = 0;  // pixels
};

// The stream settings of a whole-display capture.
struct CaptureConfiguration {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool showsCursor = true;
    std::uint32_t pixelFormat = 0x42475241;  // 'BGRA'
};

// One delivered frame. The pixels (32-bit BGRA rows of `stride` bytes) belong to the stream and are
// valid only during the handler's call; `pixels` is null for a buffer that carries no image.
struct CaptureFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t stride = 0;
    const std::uint8_t* pixels = nullptr;
    // The fourth byte of each pixel is padding, not alpha (an X server's 24-bit depth): the consumer's
    // copy makes it opaque (copyFramePixels), so no pass of the backend's own touches the pixels.
    bool alphaIsPadding = false;
    // The backend cannot tell whether the pixels changed since its previous frame (an X server without
    // DAMAGE): the consumer's copy takes the change hash and treats a frame equal to the last as none.
    bool mayRepeat = false;
    // Where the pointer is on the source, in its pixels, when the frame carries the source's cursor
    // metadata with a place (a screen cast asked for it): only then `pointerKnown`.
    bool pointerKnown = false;
    std::int64_t pointerX = 0;
    std::int64_t pointerY = 0;
};

// Called on the stream's own thread, one call at a time per stream.
struct CaptureHandlers {
    std::function<void(const CaptureFrame& frame)> frame;
    // The stream stopped by itself with an error.
    std::function<void(const std::string& error)> stoppedWithError;
};

// One display's stream. stop() and the destructor return only once no handler runs any more, so a
// handler may never be waited for while it waits for the caller: call them without holding a lock
// that a handler takes.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;

    // Starts the delivery of frames; an error text when the stream cannot start.
    virtual std::optional<std::string> start() = 0;
    virtual void stop() = 0;
};

// Screen capture of whole displays into CPU pixel buffers (they stand in for GPU textures). Thread-safe.
class ScreenCaptureService {
public:
    virtual ~ScreenCaptureService() = default;

    // The displays that may be captured now, in the backend's order; an error text when the fetch
    // fails. Blocks the caller until the backend has answered.
    struct Content {
        std::vector<CaptureDisplay> displays;
        std::optional<std::string> error;
    };
    virtual Content fetchContent() = 0;

    // A stream of the whole display, not started yet; nothing (and the reason in *error) when the
    // handlers cannot be attached.
    virtual std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display,
                                                      const CaptureConfiguration& configuration,
                                                      CaptureHandlers handlers, std::string* error) = 0;
};

// The process's capture backend, as its desktop services installed it (platform/desktop); until they
// do, the simulation over the screens named by LUMORA_SIM_SCREENS (a screen-set file) when it is set,
// else a backend that fails saying no desktop was opened.
std::shared_ptr<ScreenCaptureService> processScreenCapture();
// Null puts the default back.
void setProcessScreenCapture(std::shared_ptr<ScreenCaptureService> service);

// The capture service of a session that has none here, whose fetch and streams fail with `reason`.
std::shared_ptr<ScreenCaptureService> unavailableScreenCapture(std::string reason);

// The desktop's monitors as `monitors` shares them, with the displays of `own` beside them (virtual
// displays of ours, each captured from the stream that keeps it, never through the desktop's grant):
// the list is the monitors' followed by own displays, one of which takes the place of a monitor of the
// same id; a stream of one of own displays is `own`'s, every other `monitors`'. Where the monitors
// cannot be listed, own displays are still listed and the monitors' error is kept only when none is.
std::shared_ptr<ScreenCaptureService> withOwnDisplays(std::shared_ptr<ScreenCaptureService> monitors,
                                                      std::shared_ptr<ScreenCaptureService> own);

}  // namespace lumora::platform
