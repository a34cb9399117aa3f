#pragma once

// Another program on a test's X server that paints: windows filled with one colour each (0xRRGGBB on a
// 24-bit screen), drawn by the server before each call returns.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace lumora::testing {

class XTestPainter {
public:
    explicit XTestPainter(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~XTestPainter() { xcb_disconnect(c_); }
    XTestPainter(const XTestPainter&) = delete;
    XTestPainter& operator=(const XTestPainter&) = delete;

    xcb_window_t paint(int x, int y, int width, int height, std::uint32_t rgb) {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {rgb, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window);
        sync();
        return window;
    }
    void repaint(xcb_window_t window, std::uint32_t rgb) {
        xcb_change_window_attributes(c_, window, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(c_, 0, window, 0, 0, 0, 0);
        sync();
    }

private:
    // The server has drawn everything asked so far once it answers.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    xcb_connection_t* c_;
    xcb_window_t root_;
};

}  // namespace lumora::testing
