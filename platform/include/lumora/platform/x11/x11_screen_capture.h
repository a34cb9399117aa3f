#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/platform/host_desktop.h"
#include "lumora/platform/screen_capture.h"

struct xcb_connection_t;

namespace lumora::platform {

class X11Connection;

// How a stream read its latest frame from the server.
enum class X11FrameRead { none = 0, sharedMemory = 1, getImage = 2 };

// Reads one rectangle of the root window over a server connection of its own: with MIT-SHM into a
// segment passed to the server as a file descriptor where the server takes one (a local server with
// MIT-SHM 1.2), with a plain GetImage otherwise. Where the server has DAMAGE it also says whether
// anything was drawn on the rectangle since the last read. One thread at a time.
class X11FrameReader {
public:
    // Nothing, with the reason in `error`, when the server does not answer or its pixels are not 32-bit
    // BGRX. `sharedMemory` false reads with GetImage only.
    static std::unique_ptr<X11FrameReader> open(const std::string& display, const DisplayBounds& area,
                                                bool sharedMemory, std::string& error);
    ~X11FrameReader();
    X11FrameReader(const X11FrameReader&) = delete;
    X11FrameReader& operator=(const X11FrameReader&) = delete;

    // The rectangle's pixels, rows of width × 4 bytes with the pad byte as the server left it, ours to
    // change and valid until the next read; null with the reason when the server refuses or went away.
    std::uint8_t* read(std::string& failure);
    // How the latest read went.
    X11FrameRead lastRead() const { return lastRead_; }

    // False only when the server's DAMAGE reports nothing drawn on the rectangle since the last read
    // began; true before the first read, without DAMAGE and once the connection failed (so that a read
    // says why). Takes the events that arrived meanwhile.
    bool mayHaveChanged();
    // Whether the server reports drawing; without it a read may repeat the last one's pixels.
    bool tracksDamage() const { return damage_ != 0; }
    // From now on each read draws the pointer (XFixes' cursor image where it is) into the pixels, and
    // the pointer's motion (a warp by any client included) and image changes count as changes of the
    // rectangle. Nothing without XFixes.
    void drawPointer(bool on);
    // Whether RandR said since the last call that the server's screens changed (a mode, a size, a
    // rotation, a place); takes the events that arrived meanwhile.
    bool layoutChanged();
    // The connection's descriptor, readable when the server sent something.
    int descriptor() const;
    // The descriptor of the pointer's motion notices, readable when the pointer moved; -1 without them.
    int motionDescriptor() const;

    struct Segment;  // the shared-memory segment, when the server took one

private:
    X11FrameReader() = default;
    void watchDamage();
    void watchLayout();
    void takeEvents();
    void compositePointer(std::uint8_t* pixels);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::int16_t x_ = 0, y_ = 0;
    std::uint16_t width_ = 0, height_ = 0;
    std::unique_ptr<Segment> segment_;
    std::unique_ptr<void, void (*)(void*)> reply_{nullptr, &std::free};
    X11FrameRead lastRead_ = X11FrameRead::none;
    std::uint32_t damage_ = 0;       // the DAMAGE object on the root window, 0 without one
    std::uint8_t damageNotify_ = 0;  // the number of its notify event on this connection
    bool damaged_ = true;
    std::uint8_t randrNotify_ = 0;   // RandR's first event on this connection, 0 without RandR 1.2
    bool layoutChanged_ = false;
    bool pointerWatched_ = false;
    std::uint8_t cursorNotify_ = 0;  // XFixes' cursor notify event on this connection
    std::uint8_t xinputOpcode_ = 0;  // XInput's opcode, where its raw motion is selected
    std::string display_;            // as open() was given it
    // A connection given over to a RECORD context of every client's pointer motion, and the sequence
    // number of its stream of replies; null without RECORD.
    xcb_connection_t* motion_ = nullptr;
    unsigned int motionSequence_ = 0;
    bool pointerMoved_ = false;
};

// Whole-display capture on an X11 session: each display is its rectangle of the root window, and each
// stream reads it on a thread of its own with an X11FrameReader. Where the server has DAMAGE, the
// rectangle is read and delivered when something was drawn on it (or the pointer moved over it), woken
// by the server's notice, at most once every `frameInterval`, and nothing is read while nothing changes;
// without DAMAGE it is read every interval and delivered as a frame that may repeat (the consumer's copy
// compares). Pixels come with their pad byte as the server left it. A stream asked to show the cursor
// draws the pointer into its frames. A display whose mode, size or rotation changes streams on at its
// new rectangle (RandR's notices); one that leaves the screen ends its stream with the reason.
// Thread-safe.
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

}  // namespace lumora::platform
