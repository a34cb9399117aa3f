#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "lumora/platform/desktop_layout.h"
#include "lumora/platform/x11/x11_connection.h"

namespace lumora::platform {

// The screens of an X11 session as RandR arranges them, over the session's shared connection: each
// RandR monitor (from RandR 1.5; before it, each output that shows a picture) with its position and
// size on the root window, its CRTC's rotation and its outputs' "EDID" property. Changes are told from
// RandR's notify events and from the root window's ConfigureNotify, the server's only word on a
// monitor set with `xrandr --setmonitor`. Thread-safe.
class X11RandrLayout final : public DesktopLayout {
public:
    // Null when the server speaks no RandR 1.2 or later.
    static std::shared_ptr<X11RandrLayout> open(std::shared_ptr<X11Connection> connection);
    ~X11RandrLayout() override;

    X11RandrLayout(const X11RandrLayout&) = delete;
    X11RandrLayout& operator=(const X11RandrLayout&) = delete;

    std::optional<std::vector<ArrangedScreen>> screens() override;
    std::string source() const override { return "RandR"; }
    void setChangeCallback(std::shared_ptr<DispatchQueue> queue, std::function<void()> changed) override;

private:
    struct Watch;
    X11RandrLayout(std::shared_ptr<X11Connection> connection, std::uint8_t firstEvent, bool monitors);

    std::shared_ptr<X11Connection> connection_;
    const std::uint8_t firstEvent_;  // RandR's first event number on this connection
    const bool monitors_;            // the server speaks RandR 1.5 (monitors)
    std::shared_ptr<Watch> watch_;
    X11Connection::ListenerId listener_ = 0;
};

}  // namespace lumora::platform
