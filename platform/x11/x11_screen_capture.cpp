#include "lumora/platform/x11/x11_screen_capture.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "lumora/platform/display_registry.h"
#include "lumora/platform/x11/x11_connection.h"
#include "lumora/platform/x11/x11_display_areas.h"
#include "xcb_support.h"

namespace lumora::platform {

namespace {

std::string serverName(const std::string& display) {
    if (!display.empty()) return display;
    const char* variable = std::getenv("DISPLAY");
    return variable ? variable : "";
}

// The bundle's frames are 32-bit BGRA rows; the server's Z-pixmap images have that layout (with a pad
// byte for alpha) only on a 24- or 32-bit TrueColor screen with 32 bits a pixel, low byte first.
std::optional<std::string> unsupportedPixelLayout(xcb_connection_t* c, xcb_window_t root) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = nullptr;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) {
        if (it.data->root == root) screen = it.data;
    }
    if (!screen) return "the X server lists no screen for its root window";
    int bitsPerPixel = 0;
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
        if (formats[i].depth == screen->root_depth) bitsPerPixel = formats[i].bits_per_pixel;
    }
    bool bgr = false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t& visual = *visuals.data;
            if (visual.visual_id == screen->root_visual) {
                bgr = visual.red_mask == 0xFF0000 && visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF;
            }
        }
    }
    if (bitsPerPixel == 32 && bgr && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) {
        return std::nullopt;
    }
    return "the X screen's pixels are not 32-bit BGRX (depth " + std::to_string(screen->root_depth) + ", " +
           std::to_string(bitsPerPixel) + " bits a pixel)";
}

// Only a server on this machine can map a segment of ours; a descriptor crosses only a local socket.
bool localConnection(xcb_connection_t* c) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return ::getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

// The displays' rectangles on the root window, from `source` when given.
std::vector<DesktopDisplay> areasOn(const std::shared_ptr<X11Connection>& connection,
                                    const X11ScreenCapture::DisplaySource& source) {
    return source ? source(*connection) : x11DisplayAreas(connection, displayRegistry()->onlineDisplays());
}

}  // namespace

// A shared-memory segment the server writes a reader's frames into.
struct X11FrameReader::Segment {
    xcb_shm_seg_t id = 0;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

namespace {

using SharedSegment = X11FrameReader::Segment;

// Nothing when the server refuses: no MIT-SHM 1.2 (descriptor passing), a remote server, a failed attach.
std::optional<SharedSegment> attachSegment(xcb_connection_t* c, std::size_t size) {
    if (!localConnection(c)) return std::nullopt;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (!extension || !extension->present) return std::nullopt;
    const auto version = xcb::owned(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 2)) return std::nullopt;
    const int fd = ::memfd_create("lumora-capture", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    void* data = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (data == MAP_FAILED) {
        ::close(fd);
        return std::nullopt;
    }
    const xcb_shm_seg_t id = xcb_generate_id(c);
    // XCB closes the descriptor once it has sent it.
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_fd_checked(c, id, fd, 0))) {
        std::free(error);
        ::munmap(data, size);
        return std::nullopt;
    }
    return SharedSegment{id, static_cast<std::uint8_t*>(data), size};
}

void detachSegment(xcb_connection_t* c, SharedSegment& segment) {
    if (c) {
        xcb_shm_detach(c, segment.id);
        xcb_flush(c);
    }
    ::munmap(segment.data, segment.size);
}

// What a stream and its reading thread share; the thread keeps it while it runs, so a handler may
// stop and drop its own stream.
struct X11StreamState {
    std::string display;
    std::uint32_t displayId = 0;
    DisplayBounds area;
    bool drawsPointer = false;
    std::chrono::milliseconds interval{16};
    CaptureHandlers handlers;
    std::shared_ptr<std::atomic<X11FrameRead>> lastRead;
    // The display's rectangle now, after the server's screens changed; nothing once it is gone.
    std::function<std::optional<DisplayBounds>()> locate;
    int wake = -1;  // an eventfd that stop() writes, so the thread's wait for the server ends

    std::mutex mutex;
    bool started = false;
    bool stopping = false;
    std::thread thread;
    std::unique_ptr<X11FrameReader> reader;  // the reading thread's own once it runs

    ~X11StreamState() {
        if (wake >= 0) ::close(wake);
    }
};

bool stopping(X11StreamState& state) {
    std::lock_guard lock(state.mutex);
    return state.stopping;
}

// Until the server has something for the reader (or `until`, when given) or the stream stops.
void waitForServer(X11StreamState& state, std::optional<std::chrono::steady_clock::time_point> until) {
    pollfd fds[3] = {{state.reader->descriptor(), POLLIN, 0},
                     {state.wake, POLLIN, 0},
                     {state.reader->motionDescriptor(), POLLIN, 0}};
    int timeout = -1;
    if (until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    ::poll(fds, 3, timeout);  // poll passes over a descriptor of -1
}

// Reads the display's rectangle as the server draws on it: woken by the server's notices (DAMAGE, the
// pointer's motion and its image, RandR's screen changes) and never more often than the interval; with
// nothing drawn it sleeps in the wait for the server. Without DAMAGE it looks every interval.
void runStream(const std::shared_ptr<X11StreamState>& state) {
    std::optional<std::chrono::steady_clock::time_point> lastFrame;
    while (!stopping(*state)) {
        if (state->reader->layoutChanged() && state->locate) {
            // A new mode, size or rotation: the display's rectangle now, read by a reader of its size.
            const auto area = state->locate();
            if (!area) {
                if (state->handlers.stoppedWithError)
                    state->handlers.stoppedWithError("display #" + std::to_string(state->displayId) +
                                                     " is no longer on the X screen");
                break;
            }
            if (area->x != state->area.x || area->y != state->area.y || area->width != state->area.width ||
                area->height != state->area.height) {
                std::string error;
                auto reader = X11FrameReader::open(state->display, *area, true, error);
                if (!reader) {
                    if (state->handlers.stoppedWithError) state->handlers.stoppedWithError(error);
                    break;
                }
                reader->drawPointer(state->drawsPointer);
                state->reader = std::move(reader);
                state->area = *area;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        const bool due = !lastFrame || now >= *lastFrame + state->interval;
        if (!state->reader->tracksDamage() && !due) {
            waitForServer(*state, *lastFrame + state->interval);
            continue;
        }
        if (!state->reader->mayHaveChanged()) {
            waitForServer(*state, std::nullopt);  // nothing drawn: asleep until the server says so
            continue;
        }
        if (!due) {
            waitForServer(*state, *lastFrame + state->interval);
            continue;
        }
        // The interval runs from one read's start to the next one's.
        lastFrame = now;
        std::string failure;
        std::uint8_t* pixels = state->reader->read(failure);
        if (!pixels) {
            if (state->handlers.stoppedWithError) state->handlers.stoppedWithError(failure);
            break;
        }
        state->lastRead->store(state->reader->lastRead());
        const auto width = static_cast<std::int64_t>(state->area.width);
        const auto height = static_cast<std::int64_t>(state->area.height);
        // The consumer's one copy sets the alpha byte, and compares only where the server cannot
        // say whether anything changed.
        CaptureFrame frame{width, height, width * 4, pixels};
        frame.alphaIsPadding = true;
        frame.mayRepeat = !state->reader->tracksDamage();
        if (state->handlers.frame) state->handlers.frame(frame);
    }
    state->reader.reset();  // detaches the segment and ends the connection on this thread
}

class X11Stream final : public CaptureStream {
public:
    explicit X11Stream(std::shared_ptr<X11StreamState> state) : state_(std::move(state)) {}
    ~X11Stream() override { stop(); }

    std::optional<std::string> start() override {
        std::lock_guard lock(state_->mutex);
        if (state_->started || state_->stopping) return std::string("the stream was started before");
        std::string error;
        state_->reader = X11FrameReader::open(state_->display, state_->area, true, error);
        if (!state_->reader) return error;
        state_->reader->drawPointer(state_->drawsPointer);
        state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (state_->wake < 0) {
            state_->reader.reset();
            return std::string("no event descriptor for the stream's thread");
        }
        state_->started = true;
        state_->thread = std::thread([state = state_] { runStream(state); });
        return std::nullopt;
    }

    void stop() override {
        std::thread thread;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            if (state_->wake >= 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const auto written = ::write(state_->wake, &one, sizeof one);
            }
            thread = std::move(state_->thread);
        }
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // stopped from its own handler: the thread ends when the handler returns
        } else {
            thread.join();  // waits for a read and a handler under way
        }
    }

private:
    std::shared_ptr<X11StreamState> state_;
};

}  // namespace

std::unique_ptr<X11FrameReader> X11FrameReader::open(const std::string& display, const DisplayBounds& area,
                                                     bool sharedMemory, std::string& error) {
    std::unique_ptr<X11FrameReader> reader(new X11FrameReader());
    // A plain connection: its events are the damage notices, taken by the reading thread itself.
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        error = "cannot connect to the X server " + serverName(display);
        return nullptr;
    }
    reader->connection_ = c;
    reader->display_ = display;
    const xcb_screen_t* screen = xcb::screenOf(c, screenNumber);
    if (!screen) {
        error = "the X server " + serverName(display) + " has no screen " + std::to_string(screenNumber);
        return nullptr;
    }
    reader->root_ = screen->root;
    if (auto unsupported = unsupportedPixelLayout(c, reader->root_)) {
        error = *unsupported;
        return nullptr;
    }
    reader->x_ = static_cast<std::int16_t>(area.x);
    reader->y_ = static_cast<std::int16_t>(area.y);
    reader->width_ = static_cast<std::uint16_t>(area.width);
    reader->height_ = static_cast<std::uint16_t>(area.height);
    if (sharedMemory) {
        if (auto segment = attachSegment(c, std::size_t{reader->width_} * reader->height_ * 4)) {
            reader->segment_ = std::make_unique<Segment>(*segment);
        }
    }
    reader->watchDamage();
    reader->watchLayout();
    return reader;
}

X11FrameReader::~X11FrameReader() {
    if (segment_) detachSegment(connection_, *segment_);
    if (connection_) xcb_disconnect(connection_);  // the server drops the damage object with it
    if (motion_) xcb_disconnect(motion_);          // and the RECORD context with its connection
}

// One damage object on the root window, reporting its bounding box as it grows: a notice whose box
// misses the rectangle leaves it clean, and the region is emptied at each read, so the next drawing
// anywhere sends a notice again.
void X11FrameReader::watchDamage() {
    xcb_connection_t* c = connection_;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!extension || !extension->present) return;
    const auto version =
        xcb::owned(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!version) return;
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    if (xcb_generic_error_t* refused = xcb_request_check(
            c, xcb_damage_create_checked(c, damage, root_, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX))) {
        std::free(refused);
        return;
    }
    damage_ = damage;
    damageNotify_ = static_cast<std::uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
}

// RandR's notices of a changed screen: a mode, a size, a rotation or a move of any output.
void X11FrameReader::watchLayout() {
    const auto randr = xcb::randrVersion(connection_);
    if (!randr || !randr->atLeast(1, 2)) return;
    xcb_randr_select_input(connection_, root_,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    xcb_flush(connection_);
    randrNotify_ = randr->firstEvent;
}

void X11FrameReader::drawPointer(bool on) {
    if (!on || pointerWatched_) return;
    xcb_connection_t* c = connection_;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!fixes || !fixes->present) return;
    const auto version =
        xcb::owned(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    if (!version || version->major_version < 2) return;
    // Its image changes (XFixes) and its motion: a pointer moving over a display is a change of its
    // picture that draws nothing on the root.
    xcb_xfixes_select_cursor_input(c, root_, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    cursorNotify_ = static_cast<std::uint8_t>(fixes->first_event + XCB_XFIXES_CURSOR_NOTIFY);
    // Every client's pointer motion as the server processes it (RECORD): a warp by another client sends
    // no raw motion, and the root's own motion events stop at any window under the pointer that
    // selects them. Raw motion (it reaches every client on the root, XInput 2.1 on) only where the
    // server records nothing.
    xcb_connection_t* motion = xcb_connect(display_.empty() ? nullptr : display_.c_str(), nullptr);
    const auto recorded = motion && !xcb_connection_has_error(motion)
                              ? xcb::recordDeviceEvents(motion, XCB_MOTION_NOTIFY, XCB_MOTION_NOTIFY)
                              : std::nullopt;
    if (recorded) {
        motion_ = motion;
        motionSequence_ = recorded->sequence;
    } else if (motion) {
        xcb_disconnect(motion);
    }
    const xcb_query_extension_reply_t* input = motion_ ? nullptr : xcb_get_extension_data(c, &xcb_input_id);
    if (input && input->present) {
        const auto xi = xcb::owned(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (xi && (xi->major_version > 2 || xi->minor_version >= 1)) {
            struct {
                xcb_input_event_mask_t head;
                std::uint32_t bits;
            } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
            xcb_input_xi_select_events(c, root_, 1, &selection.head);
            xinputOpcode_ = input->major_opcode;
        }
    }
    xcb_flush(c);
    pointerWatched_ = true;
}

void X11FrameReader::takeEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (damage_ && type == damageNotify_) {
            const auto* notice = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            const xcb_rectangle_t& box = notice->area;
            if (notice->damage == damage_ && box.x < x_ + width_ && x_ < box.x + box.width &&
                box.y < y_ + height_ && y_ < box.y + box.height) {
                damaged_ = true;
            }
        } else if (randrNotify_ && (type == randrNotify_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                    type == randrNotify_ + XCB_RANDR_NOTIFY)) {
            layoutChanged_ = true;
            damaged_ = true;
        } else if (pointerWatched_ && cursorNotify_ && type == cursorNotify_) {
            pointerMoved_ = true;
        } else if (xinputOpcode_ && type == XCB_GE_GENERIC &&
                   reinterpret_cast<const xcb_ge_generic_event_t*>(event)->extension == xinputOpcode_) {
            pointerMoved_ = true;
        }
        std::free(event);
    }
    if (!motion_) return;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    while (xcb_poll_for_reply(motion_, motionSequence_, &reply, &error) && reply) {
        const auto record = xcb::owned(static_cast<xcb_record_enable_context_reply_t*>(reply));
        if (record->category == static_cast<std::uint8_t>(xcb::RecordCategory::fromServer) &&
            xcb_record_enable_context_data_length(record.get()) > 0) {
            pointerMoved_ = true;
        }
        reply = nullptr;
    }
    std::free(error);
    if (xcb_connection_has_error(motion_)) {
        // Its descriptor would stay readable: the pointer counts as moved once, and is no longer watched.
        xcb_disconnect(motion_);
        motion_ = nullptr;
        pointerMoved_ = true;
    }
}

bool X11FrameReader::mayHaveChanged() {
    takeEvents();
    if (!damage_) return true;
    return damaged_ || pointerMoved_ || xcb_connection_has_error(connection_);
}

bool X11FrameReader::layoutChanged() {
    takeEvents();
    const bool changed = layoutChanged_;
    layoutChanged_ = false;
    return changed;
}

int X11FrameReader::descriptor() const { return xcb_get_file_descriptor(connection_); }

int X11FrameReader::motionDescriptor() const { return motion_ ? xcb_get_file_descriptor(motion_) : -1; }

void X11FrameReader::compositePointer(std::uint8_t* pixels) {
    xcb_connection_t* c = connection_;
    const auto cursor = xcb::owned(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!cursor) return;
    const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    const int left = cursor->x - cursor->xhot - x_;
    const int top = cursor->y - cursor->yhot - y_;
    for (int row = 0; row < cursor->height; ++row) {
        const int y = top + row;
        if (y < 0 || y >= height_) continue;
        for (int column = 0; column < cursor->width; ++column) {
            const int x = left + column;
            if (x < 0 || x >= width_) continue;
            // The server's cursor pixels are ARGB with premultiplied alpha; the frame's are BGRX.
            const std::uint32_t source = image[std::size_t(row) * cursor->width + column];
            const std::uint32_t alpha = source >> 24;
            if (alpha == 0) continue;
            std::uint8_t* target = pixels + (std::size_t(y) * width_ + std::size_t(x)) * 4;
            for (int channel = 0; channel < 3; ++channel) {
                const std::uint32_t value = (source >> (8 * channel)) & 0xFF;
                target[channel] = static_cast<std::uint8_t>(
                    std::min<std::uint32_t>(255, value + (target[channel] * (255 - alpha) + 127) / 255));
            }
        }
    }
}

std::uint8_t* X11FrameReader::read(std::string& failure) {
    xcb_connection_t* c = connection_;
    const xcb_window_t root = root_;
    reply_.reset();
    if (damage_) {
        // Emptied before the image is taken, in the server's order: drawing after this sends a new
        // notice, and drawing before it is in the image.
        damaged_ = false;
        xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
    }
    pointerMoved_ = false;
    if (segment_) {
        xcb_generic_error_t* error = nullptr;
        const auto shared =
            xcb::owned(xcb_shm_get_image_reply(c,
                                               xcb_shm_get_image(c, root, x_, y_, width_, height_, ~0u,
                                                                 XCB_IMAGE_FORMAT_Z_PIXMAP, segment_->id, 0),
                                               &error));
        std::free(error);
        if (shared) {
            lastRead_ = X11FrameRead::sharedMemory;
            if (pointerWatched_) compositePointer(segment_->data);
            return segment_->data;
        }
        // Refused for this segment: plain reads from here on.
        detachSegment(c, *segment_);
        segment_.reset();
    }
    xcb_generic_error_t* error = nullptr;
    auto* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x_, y_, width_, height_, ~0u), &error);
    reply_.reset(image);
    if (!image) {
        failure = error ? "the X server refused to read the screen (X error " +
                              std::to_string(error->error_code) + ")"
                        : std::string("the connection to the X server ended");
        std::free(error);
        return nullptr;
    }
    std::free(error);
    if (static_cast<std::size_t>(xcb_get_image_data_length(image)) < std::size_t{width_} * height_ * 4) {
        failure = "the X server answered with a short image";
        return nullptr;
    }
    lastRead_ = X11FrameRead::getImage;
    if (pointerWatched_) compositePointer(xcb_get_image_data(image));
    return xcb_get_image_data(image);
}

X11ScreenCapture::X11ScreenCapture(std::string display, DisplaySource displays,
                                   std::chrono::milliseconds frameInterval)
    : display_(std::move(display)),
      displays_(std::move(displays)),
      frameInterval_(frameInterval),
      lastRead_(std::make_shared<std::atomic<X11FrameRead>>(X11FrameRead::none)) {}

X11ScreenCapture::~X11ScreenCapture() = default;

ScreenCaptureService::Content X11ScreenCapture::fetchContent() {
    const auto connection = X11Connection::open(display_);
    if (!connection) {
        return Content{{}, "cannot connect to the X server " + serverName(display_)};
    }
    if (!x11RootBounds(*connection)) {
        connection->close();
        return Content{{}, "the X server " + serverName(display_) + " does not answer"};
    }
    const auto areas = areasOn(connection, displays_);
    connection->close();
    Content content;
    std::lock_guard lock(mutex_);
    areas_.clear();
    for (const auto& area : areas) {
        areas_[area.id] = area.bounds;
        content.displays.push_back({area.id, static_cast<std::int64_t>(std::lround(area.bounds.width)),
                                    static_cast<std::int64_t>(std::lround(area.bounds.height))});
    }
    return content;
}

std::unique_ptr<CaptureStream> X11ScreenCapture::makeStream(const CaptureDisplay& display,
                                                            const CaptureConfiguration& configuration,
                                                            CaptureHandlers handlers, std::string* error) {
    const auto fail = [error](std::string text) -> std::unique_ptr<CaptureStream> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    DisplayBounds area;
    {
        std::lock_guard lock(mutex_);
        const auto found = areas_.find(display.displayId);
        if (found == areas_.end()) {
            return fail("display #" + std::to_string(display.displayId) + " is not on the X screen");
        }
        area = found->second;
    }
    // X coordinates are 16-bit; a rectangle outside them cannot be read.
    const auto x = std::lround(area.x), y = std::lround(area.y);
    const auto width = std::lround(area.width), height = std::lround(area.height);
    if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX || width <= 0 || height <= 0 ||
        width > UINT16_MAX || height > UINT16_MAX) {
        return fail("display #" + std::to_string(display.displayId) +
                    " lies outside the X screen's coordinates");
    }
    auto state = std::make_shared<X11StreamState>();
    state->display = display_;
    state->displayId = display.displayId;
    state->area = {double(x), double(y), double(width), double(height)};
    state->drawsPointer = configuration.showsCursor;
    state->interval = frameInterval_;
    state->handlers = std::move(handlers);
    state->lastRead = lastRead_;
    state->locate = [server = display_, source = displays_, id = display.displayId]() -> std::optional<DisplayBounds> {
        const auto connection = X11Connection::open(server);
        if (!connection) return std::nullopt;
        std::optional<DisplayBounds> found;
        for (const auto& placed : areasOn(connection, source)) {
            if (placed.id == id) found = placed.bounds;
        }
        connection->close();
        return found;
    };
    return std::make_unique<X11Stream>(std::move(state));
}

}  // namespace lumora::platform
