// Another program's window for the desktop tests: one top-level window with the name, class, place
// and hints asked for, its process in _NET_WM_PID. Prints the window's id once the window is mapped,
// then serves the server until it goes or the process is ended. A dock is a panel along the top edge
// of the root at its place: it reserves the band from the top to its bottom edge, along its own width
// (_NET_WM_STRUT_PARTIAL), as a panel of one monitor does; a bottom dock is the same along the bottom
// edge, from its top edge down.
//   x_test_client NAME CLASS X Y WIDTH HEIGHT [fixed] [maximized] [nopid] [dock|bottomdock]
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t value = XCB_ATOM_NONE;
    if (reply) value = reply->atom;
    std::free(reply);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7 || std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: x_test_client NAME CLASS X Y WIDTH HEIGHT [fixed] [maximized] [nopid] [dock|bottomdock]\n");
        return argc < 7 && !(argc > 1 && std::strcmp(argv[1], "--help") == 0) ? 2 : 0;
    }
    const std::string name = argv[1];
    const std::string className = argv[2];
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    const int width = std::atoi(argv[5]), height = std::atoi(argv[6]);
    bool fixed = false, maximized = false, noProcess = false, dock = false, bottom = false;
    for (int i = 7; i < argc; ++i) {
        fixed = fixed || std::strcmp(argv[i], "fixed") == 0;
        maximized = maximized || std::strcmp(argv[i], "maximized") == 0;
        noProcess = noProcess || std::strcmp(argv[i], "nopid") == 0;
        dock = dock || std::strcmp(argv[i], "dock") == 0;
        bottom = bottom || std::strcmp(argv[i], "bottomdock") == 0;
    }
    dock = dock || bottom;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    const std::string wmClass = name + '\0' + className + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    if (!noProcess) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                            1, &pid);
    }
    // WM_SIZE_HINTS: USPosition | PPosition, and PMinSize | PMaxSize at the window's size when fixed.
    std::uint32_t hints[18] = {};
    hints[0] = 1u | 4u;
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    if (fixed) {
        hints[0] |= 16u | 32u;
        hints[5] = hints[7] = static_cast<std::uint32_t>(width);
        hints[6] = hints[8] = static_cast<std::uint32_t>(height);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    if (maximized) {
        const xcb_atom_t state[] = {atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"),
                                    atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ")};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                            state);
    }
    if (dock) {
        const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &type);
        // left, right, top, bottom, then each band's start and end along its edge.
        std::uint32_t strut[12] = {};
        if (bottom) {
            strut[3] = static_cast<std::uint32_t>(screen->height_in_pixels - y);
            strut[10] = static_cast<std::uint32_t>(x);
            strut[11] = static_cast<std::uint32_t>(x + width - 1);
        } else {
            strut[2] = static_cast<std::uint32_t>(y + height);
            strut[8] = static_cast<std::uint32_t>(x);
            strut[9] = static_cast<std::uint32_t>(x + width - 1);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, strut);
    }
    xcb_map_window(c, window);
    xcb_flush(c);
    bool announced = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if (!announced && (event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            std::printf("%u\n", window);
            std::fflush(stdout);
            announced = true;
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
