#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frames/overlay_geometry.h"

namespace lumora::multimonitor {

inline constexpr const char* kFrameEventTitle = "FrameEvent";
inline constexpr const char* kFrameMaskTitle = "FrameMask";
inline std::string frameIDTitle(std::int64_t screenID) { return "FrameID-" + std::to_string(screenID); }

// What the "FrameEvent" window shows: its targets, whether the favourites panel is visible and
// which target is highlighted.
struct OverlayContent {
    OverlayGeometry geometry;
    bool panelVisible = false;
    std::optional<std::size_t> highlighted;
};

// The overlay windows of a drag: frameless, on top, never activating and input-transparent top-level
// windows, found by title. Frames are top-down global coordinates. Main queue.
class OverlayHost {
public:
    virtual ~OverlayHost() = default;

    virtual void showFrameEvent(const Rect& frame, const OverlayContent& content) = 0;
    virtual void updateFrameEvent(const OverlayContent& content) = 0;
    virtual void showScreenID(std::int64_t screenID, const Rect& frame) = 0;
    virtual void showFrameMask(const Rect& frame) = 0;
    // The frame of the first window with that title, if one is open.
    virtual std::optional<Rect> windowFrame(const std::string& title) const = 0;
    // Closes the first window with that title; false when none is open.
    virtual bool closeWindow(const std::string& title) = 0;
};

}  // namespace lumora::multimonitor
