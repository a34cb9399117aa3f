/*
 * Turns the X server's RandR state into a list of placed screens and posts a callback when that
 * state may have changed. The constructor selects events on the root window and registers a
 * listener that passes matching ones to the shared Watch, which posts to the caller's queue. A
 * notice carries no layout; screens() queries the server afresh at each call. It builds the list
 * from RandR monitors where the server has version 1.5, and otherwise from the outputs that show a
 * picture.
 */
#include "lumora/platform/x11/x11_randr_layout.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "xcb_support.h"

namespace lumora::platform {

using xcb::degreesOf;
using xcb::owned;
namespace {

// The property holds the whole EDID; 256 bytes take the base block and one extension.
constexpr std::uint32_t kEdidLongs = 64;

// An output keeps XCB_NONE and empty fields when the server's replies for it fail, so later
// lookups simply find no CRTC for it.
struct Output {
    std::string name;
    xcb_randr_crtc_t crtc = XCB_NONE;
    std::vector<std::uint8_t> edid;
};

struct Crtc {
    DisplayBounds bounds;
    bool active = false;  // shows a mode
    int rotationDegrees = 0;
};

}  // namespace

// Held by shared_ptr from the layout, the listener and each posted call, so an event or a queued
// call can outlive the layout. The mutex guards queue and changed; pending is atomic and needs no
// lock.
struct X11RandrLayout::Watch {
    std::mutex mutex;
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> changed;
    std::atomic<bool> pending{false};

    // From the reader thread: one posted call per burst of events.
    void tell(const std::shared_ptr<Watch>& self) {
        // The queue is copied so that post() runs with the mutex free: the posted body locks the
        // same mutex.
        std::shared_ptr<DispatchQueue> target;
        {
            std::lock_guard lock(mutex);
            target = queue;
        }
        // The queue is tested first, because setting pending without posting would leave it true
        // and silence every later event. With three events before the queue runs, the first finds
        // false and posts; the other two find true and return.
        if (!target || pending.exchange(true)) return;
        target->post([self] {
            // Cleared before the callback runs, so an event arriving during the callback posts
            // another call instead of being lost.
            self->pending.store(false);
            std::function<void()> call;
            {
                std::lock_guard lock(self->mutex);
                // Copied out so that the callback may itself call setChangeCallback() without
                // locking the mutex twice.
                call = self->changed;
            }
            if (call) call();
        });
    }
};

std::shared_ptr<X11RandrLayout> X11RandrLayout::open(std::shared_ptr<X11Connection> connection) {
    if (!connection || !connection->isOpen()) return nullptr;
    const auto version = xcb::randrVersion(connection->connection());
    // RandR 1.2 introduced CRTCs and outputs; 1.5 added the monitors that screens() prefers.
    if (!version || !version->atLeast(1, 2)) return nullptr;
    return std::shared_ptr<X11RandrLayout>(
        new X11RandrLayout(std::move(connection), version->firstEvent, version->atLeast(1, 5)));
}

X11RandrLayout::X11RandrLayout(std::shared_ptr<X11Connection> connection, std::uint8_t firstEvent,
                               bool monitors)
    : connection_(std::move(connection)),
      firstEvent_(firstEvent),
      monitors_(monitors),
      watch_(std::make_shared<Watch>()) {
    xcb_connection_t* c = connection_->connection();
    const xcb_window_t root = connection_->root();
    xcb_randr_select_input(c, root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    // The root's ConfigureNotify: added to what this connection already selects there, since a
    // window's event mask is one per client.
    auto attributes = owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // The listener captures the Watch and plain values, not this.
    const auto watch = watch_;
    // The server assigns extension event codes at run time, so they are offsets from the base:
    // with a base of 89, these are 89 and 90.
    const std::uint8_t screenChange = firstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY;
    const std::uint8_t notify = firstEvent_ + XCB_RANDR_NOTIFY;
    listener_ =
        connection_->addListener([watch, root, screenChange, notify](const xcb_generic_event_t& event) {
            // The top bit marks an event sent by another client: 0x96 becomes 0x16, which is
            // ConfigureNotify.
            const std::uint8_t type = event.response_type & 0x7F;
            if (type == screenChange || type == notify) {
                watch->tell(watch);
            } else if (type == XCB_CONFIGURE_NOTIFY &&
                       reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == root) {
                watch->tell(watch);
            }
        });
}

X11RandrLayout::~X11RandrLayout() {
    // A call already posted still runs after this, so the callback must not rely on the layout
    // being alive.
    if (listener_) connection_->removeListener(listener_);
}

// A null queue stops further posts. A call already waiting on the old queue runs whichever
// callback is set by then.
void X11RandrLayout::setChangeCallback(std::shared_ptr<DispatchQueue> queue, std::function<void()> changed) {
    std::lock_guard lock(watch_->mutex);
    watch_->queue = std::move(queue);
    watch_->changed = std::move(changed);
}

// Nothing means the server could not be read; an empty list means that it shows no screens.
std::optional<std::vector<ArrangedScreen>> X11RandrLayout::screens() {
    if (!connection_->isOpen()) return std::nullopt;
    xcb_connection_t* c = connection_->connection();
    // The "current" request returns what the server already knows, without probing the hardware
    // for new outputs.
    auto resources = owned(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, connection_->root()), nullptr));
    if (!resources) return std::nullopt;
    const xcb_timestamp_t timestamp = resources->config_timestamp;
    const xcb_atom_t edidAtom = internAtom(c, "EDID");

    // Every request first, then the replies: one round trip instead of one per output.
    const auto* crtcIds = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    const auto* outputIds = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    std::vector<xcb_randr_get_crtc_info_cookie_t> crtcCookies;
    for (int i = 0; i < crtcCount; ++i)
        crtcCookies.push_back(xcb_randr_get_crtc_info(c, crtcIds[i], timestamp));
    std::vector<xcb_randr_get_output_info_cookie_t> outputCookies;
    std::vector<xcb_randr_get_output_property_cookie_t> edidCookies;
    for (int i = 0; i < outputCount; ++i) {
        outputCookies.push_back(xcb_randr_get_output_info(c, outputIds[i], timestamp));
        // The length counts 4-byte units, so 64 asks for 256 bytes.
        edidCookies.push_back(
            xcb_randr_get_output_property(c, outputIds[i], edidAtom, XCB_ATOM_ANY, 0, kEdidLongs, 0, 0));
    }
    xcb_randr_get_monitors_cookie_t monitorsCookie{};
    // The final 1 asks for active monitors only, so the monitor path needs no check of its own.
    if (monitors_) monitorsCookie = xcb_randr_get_monitors(c, connection_->root(), 1);

    std::map<xcb_randr_crtc_t, Crtc> crtcs;
    for (int i = 0; i < crtcCount; ++i) {
        auto info = owned(xcb_randr_get_crtc_info_reply(c, crtcCookies[i], nullptr));
        if (!info) continue;
        crtcs[crtcIds[i]] = {{double(info->x), double(info->y), double(info->width), double(info->height)},
                             info->mode != XCB_NONE,
                             degreesOf(info->rotation)};
    }
    std::map<xcb_randr_output_t, Output> outputs;
    for (int i = 0; i < outputCount; ++i) {
        Output output;
        if (auto info = owned(xcb_randr_get_output_info_reply(c, outputCookies[i], nullptr))) {
            const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
            output.name.assign(name, name + xcb_randr_get_output_info_name_length(info.get()));
            output.crtc = info->crtc;
        }
        if (auto property = owned(xcb_randr_get_output_property_reply(c, edidCookies[i], nullptr))) {
            // A missing property answers with format 0 and leaves the EDID empty.
            if (property->format == 8) {
                const auto* data = xcb_randr_get_output_property_data(property.get());
                output.edid.assign(data, data + xcb_randr_get_output_property_data_length(property.get()));
            }
        }
        outputs[outputIds[i]] = std::move(output);
    }

    std::vector<ArrangedScreen> screens;
    if (monitors_) {
        auto reply = owned(xcb_randr_get_monitors_reply(c, monitorsCookie, nullptr));
        if (!reply) return std::nullopt;
        std::vector<xcb_get_atom_name_cookie_t> nameCookies;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            // Names are requested during the walk and collected after it, again to share a round
            // trip. One cookie and one screen are added per monitor, so index i matches in both.
            nameCookies.push_back(xcb_get_atom_name(c, it.data->name));
            ArrangedScreen screen;
            screen.bounds = {double(it.data->x), double(it.data->y), double(it.data->width),
                             double(it.data->height)};
            const auto* ids = xcb_randr_monitor_info_outputs(it.data);
            for (int o = 0; o < xcb_randr_monitor_info_outputs_length(it.data); ++o) {
                const auto found = outputs.find(ids[o]);
                if (found == outputs.end()) continue;
                screen.outputNames.push_back(found->second.name);
                // The first output with a non-empty EDID supplies it for the whole monitor.
                if (screen.edid.empty()) screen.edid = found->second.edid;
                const auto crtc = crtcs.find(found->second.crtc);
                // Only the first listed output sets the rotation: with outputs at 90 and 0
                // degrees, the screen gets 90.
                if (crtc != crtcs.end() && o == 0) screen.rotationDegrees = crtc->second.rotationDegrees;
            }
            screens.push_back(std::move(screen));
        }
        for (std::size_t i = 0; i < nameCookies.size(); ++i) {
            if (auto name = owned(xcb_get_atom_name_reply(c, nameCookies[i], nullptr))) {
                const char* text = xcb_get_atom_name_name(name.get());
                screens[i].name.assign(text, text + xcb_get_atom_name_name_length(name.get()));
            }
        }
        return screens;
    }
    // Here each lit output becomes its own screen, in order of output id. Two outputs mirrored
    // from one CRTC give two screens with equal bounds.
    for (const auto& [id, output] : outputs) {
        const auto crtc = crtcs.find(output.crtc);
        if (crtc == crtcs.end() || !crtc->second.active) continue;
        screens.push_back(
            {output.name, {output.name}, output.edid, crtc->second.bounds, crtc->second.rotationDegrees, {}});
    }
    return screens;
}

}  // namespace lumora::platform
