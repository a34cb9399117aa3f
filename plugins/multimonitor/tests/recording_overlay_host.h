/*
 * Stands in for the overlay windows in tests without opening any: showing stores a frame under the
 * window's title, closing erases it, and windowFrame answers from that same map.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "frames/overlay_host.h"

namespace lumora::multimonitor::testing {

// Keeps the overlay windows by title, with the last content shown, and logs each call.
class RecordingOverlayHost final : public OverlayHost {
public:
    void showFrameEvent(const Rect& frame, const OverlayContent& shown) override {
        windows[kFrameEventTitle] = frame;
        content = shown;
        calls.push_back("show FrameEvent");
    }
    // Replaces the content alone: it leaves no entry in `calls` and needs no open window.
    void updateFrameEvent(const OverlayContent& shown) override { content = shown; }
    void showScreenID(std::int64_t screenID, const Rect& frame) override {
        windows[frameIDTitle(screenID)] = frame;
        calls.push_back("show " + frameIDTitle(screenID));
    }
    void showFrameMask(const Rect& frame) override {
        windows[kFrameMaskTitle] = frame;
        calls.push_back("show FrameMask");
    }
    // Gives nullopt for a title that was not shown or has been closed.
    std::optional<Rect> windowFrame(const std::string& title) const override {
        const auto it = windows.find(title);
        return it == windows.end() ? std::nullopt : std::optional(it->second);
    }
    bool closeWindow(const std::string& title) override {
        // Closing a title that is not open returns false and logs nothing.
        if (windows.erase(title) == 0) return false;
        calls.push_back("close " + title);
        return true;
    }

    std::map<std::string, Rect> windows;
    OverlayContent content;
    std::vector<std::string> calls;
};

}  // namespace lumora::multimonitor::testing
