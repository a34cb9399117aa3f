#pragma once

// What the X11 services share over XCB: owned replies, a screen by its number, the RandR version probe,
// RandR's rotation bits in degrees and a RECORD context of every client's device events.
#include <xcb/randr.h>
#include <xcb/record.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace lumora::platform::xcb {

// _NET_MOVERESIZE_WINDOW's first word (EWMH): the gravity in bits 0-7, which of x, y, width and height
// are given in bits 8-11, and who asks in bits 12-13 (1: the application, 2: a tool acting for the user,
// as pagers do).
constexpr std::uint32_t kStaticGravity = 10;
constexpr std::uint32_t kGivesX = 1u << 8;
constexpr std::uint32_t kGivesY = 1u << 9;
constexpr std::uint32_t kGivesWidth = 1u << 10;
constexpr std::uint32_t kGivesHeight = 1u << 11;
constexpr std::uint32_t kGivesAll = kGivesX | kGivesY | kGivesWidth | kGivesHeight;
constexpr std::uint32_t kFromApplication = 1u << 12;
constexpr std::uint32_t kFromTool = 2u << 12;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// An XCB reply (malloc'd by XCB, possibly null) freed with its holder.
template <typename T>
Reply<T> owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

// A window's property of 32-bit items (at most `count`), empty when it is missing or of another type.
inline std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type, std::uint32_t count) {
    std::vector<std::uint32_t> items;
    if (!c || property == XCB_ATOM_NONE) return items;
    const auto reply = owned(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr));
    if (!reply || reply->format != 32 || reply->type != type) return items;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    items.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    return items;
}

// Screen `number` of the server (the one xcb_connect names), null when the server has none of that number.
inline const xcb_screen_t* screenOf(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data : nullptr;
}

// The server's RandR: its version (we ask for 1.5) and its first event and error numbers on `c`.
struct RandrVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint8_t firstEvent = 0;
    std::uint8_t firstError = 0;

    bool atLeast(std::uint32_t wantedMajor, std::uint32_t wantedMinor) const {
        return major > wantedMajor || (major == wantedMajor && minor >= wantedMinor);
    }
};

// Nothing when the server has no RandR.
inline std::optional<RandrVersion> randrVersion(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (!extension || !extension->present) return std::nullopt;
    auto version = owned(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version) return std::nullopt;
    return RandrVersion{version->major_version, version->minor_version, extension->first_event,
                        extension->first_error};
}

// A CRTC's rotation bits as clockwise degrees: 0, 90, 180 or 270.
inline int degreesOf(std::uint16_t rotation) {
    if (rotation & XCB_RANDR_ROTATION_ROTATE_90) return 90;
    if (rotation & XCB_RANDR_ROTATION_ROTATE_180) return 180;
    if (rotation & XCB_RANDR_ROTATION_ROTATE_270) return 270;
    return 0;
}

// The categories of a RECORD reply (the extension's protocol; its XCB header names none of them).
enum class RecordCategory : std::uint8_t { fromServer = 0, startOfData = 4, endOfData = 5 };

// Enables a RECORD context on `c` for the device events `first` to `last` of every client as the
// server processes them (a pointer warped by any client among them), and gives the connection over to
// the context's stream of replies to that one request. Its cookie once the server said the stream has
// begun, so that no event from then on is missed; nothing without RECORD or when the server refuses.
inline std::optional<xcb_record_enable_context_cookie_t> recordDeviceEvents(xcb_connection_t* c,
                                                                            std::uint8_t first,
                                                                            std::uint8_t last) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_record_id);
    if (!extension || !extension->present) return std::nullopt;
    std::free(xcb_record_query_version_reply(c, xcb_record_query_version(c, 1, 13), nullptr));
    const xcb_record_context_t context = xcb_generate_id(c);
    xcb_record_range_t range{};
    range.device_events.first = first;
    range.device_events.last = last;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    if (xcb_generic_error_t* error =
            xcb_request_check(c, xcb_record_create_context_checked(c, context, 0, 1, 1, &clients, &range))) {
        std::free(error);
        return std::nullopt;
    }
    const xcb_record_enable_context_cookie_t cookie = xcb_record_enable_context(c, context);
    const auto started = owned(xcb_record_enable_context_reply(c, cookie, nullptr));
    if (!started || started->category != static_cast<std::uint8_t>(RecordCategory::startOfData))
        return std::nullopt;
    return cookie;
}

}  // namespace lumora::platform::xcb
