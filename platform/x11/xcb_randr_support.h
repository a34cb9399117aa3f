#pragma once

// What the RandR services of linux/ share: owned XCB replies and RandR's rotation bits in degrees.
#include <xcb/randr.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace lumora::platform::xcb {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// An XCB reply (malloc'd by XCB, possibly null) freed with its holder.
template <typename T>
Reply<T> owned(T* reply) {
    return Reply<T>(reply, &std::free);
}

// A CRTC's rotation bits as clockwise degrees: 0, 90, 180 or 270.
inline int degreesOf(std::uint16_t rotation) {
    if (rotation & XCB_RANDR_ROTATION_ROTATE_90) return 90;
    if (rotation & XCB_RANDR_ROTATION_ROTATE_180) return 180;
    if (rotation & XCB_RANDR_ROTATION_ROTATE_270) return 270;
    return 0;
}

}  // namespace lumora::platform::xcb
