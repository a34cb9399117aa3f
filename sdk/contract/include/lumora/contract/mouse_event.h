#pragma once

#include <chrono>

namespace lumora::sdk {

enum class MouseEventType { leftMouseDown, leftMouseUp, leftMouseDragged };

// A global mouse event as the pointer-event source reports it: the kind and where the pointer is,
// in global screen coordinates (origin at the top left of the primary screen, y downwards).
struct MouseEvent {
    MouseEventType type = MouseEventType::leftMouseDown;
    double x = 0;
    double y = 0;
    std::chrono::steady_clock::time_point timestamp{};
};

}  // namespace lumora::sdk
