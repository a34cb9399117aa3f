#pragma once

namespace lumora::glassesdevice {

// Head orientation in degrees: roll about y, pitch about x, yaw about z.
struct EulerAngle {
    double roll = 0.0;
    double pitch = 0.0;
    double yaw = 0.0;
    friend bool operator==(const EulerAngle&, const EulerAngle&) = default;
};

}  // namespace lumora::glassesdevice
