#pragma once

#include <cmath>

#include "lumora/glassesdevice/ek_fusion.h"
#include "lumora/glassesdevice/quaternion.h"

namespace lumora::glassesdevice::testing {

// A sample whose accelerometer and magnetometer agree with the orientation q (body axes), for a
// reference field (0, 0.4, -0.6) and gravity 9.8.
inline SensorFusionInput consistentSample(const Quaternion& q, std::array<double, 3> gyro, double dt) {
    const Eigen::Matrix3d toB = q.getRotationMatrixToB();
    const Eigen::Vector3d accel = toB * Eigen::Vector3d(0, 0, 9.8);
    const Eigen::Vector3d mag = toB * Eigen::Vector3d(0, 0.4, -0.6);
    return {{accel(0), accel(1), accel(2)}, gyro, {mag(0), mag(1), mag(2)}, dt};
}

// A rotation of `angle` radians about one body axis (0 x, 1 y, 2 z).
inline Quaternion axisRotation(int axis, double angle) {
    Quaternion q(std::cos(angle / 2), 0, 0, 0);
    const double s = std::sin(angle / 2);
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    return q;
}

}  // namespace lumora::glassesdevice::testing
