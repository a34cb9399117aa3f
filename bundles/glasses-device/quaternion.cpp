/*
 * Converts orientations between quaternions, Euler angles in degrees and rotation matrices, with a
 * few helpers for plain vectors. The conversions out of a quaternion assume unit length and do not
 * check it, so values that have drifted need normalized() first. fromEulerAngle() composes three
 * single-axis turns with the product operator.
 */
#include "lumora/glassesdevice/quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumora::glassesdevice {

double Quaternion::norm() const { return std::sqrt(w * w + x * x + y * y + z * z); }

// Works in place. The norm is taken before any component changes, so all four are divided by the
// same length, which must not be zero.
void Quaternion::normalized() {
    const double n = norm();
    w /= n;
    x /= n;
    y /= n;
    z /= n;
}

// This is the inverse rotation only at unit length.
Quaternion Quaternion::conjugate() const { return {w, -x, -y, -z}; }

EulerAngle Quaternion::getEulerAngle() const {
    // Rounding can push the sine a hair past 1 at pitch ±90°, where asin would give NaN.
    const double sinPitch = std::clamp(2.0 * (w * x + y * z), -1.0, 1.0);
    return {
        std::atan2(2.0 * (w * y - x * z), w * w - x * x - y * y + z * z) * kDegreesPerRadian,
        std::asin(sinPitch) * kDegreesPerRadian,
        std::atan2(2.0 * (w * z - x * y), w * w - x * x + y * y - z * z) * kDegreesPerRadian,
    };
}

// For 90° about z (w = z = 0.7071) the first column comes out as (0, 1, 0), so the x axis turns
// onto y.
Eigen::Matrix3d Quaternion::getRotationMatrixToN() const {
    Eigen::Matrix3d r;
    r << w * w + x * x - y * y - z * z, 2.0 * (x * y - w * z), 2.0 * (w * y + x * z),  //
        2.0 * (x * y + w * z), w * w - x * x + y * y - z * z, 2.0 * (y * z - w * x),   //
        2.0 * (x * z - w * y), 2.0 * (w * x + y * z), w * w - x * x - y * y + z * z;
    return r;
}

// The transpose of a rotation matrix is its inverse.
Eigen::Matrix3d Quaternion::getRotationMatrixToB() const { return getRotationMatrixToN().transpose(); }

Quaternion Quaternion::fromEulerAngle(const EulerAngle& angle) {
    // Goes from degrees straight to half the angle in radians: a yaw of 90 gives w = z = cos 45° =
    // 0.7071.
    constexpr double kHalfRadians = std::numbers::pi / 360.0;
    const Quaternion qz(std::cos(angle.yaw * kHalfRadians), 0, 0, std::sin(angle.yaw * kHalfRadians));
    const Quaternion qy(std::cos(angle.roll * kHalfRadians), 0, std::sin(angle.roll * kHalfRadians), 0);
    const Quaternion qx(std::cos(angle.pitch * kHalfRadians), std::sin(angle.pitch * kHalfRadians), 0, 0);
    // The rightmost factor acts first: pitch about x, then roll about y, then yaw about z. The
    // product does not commute.
    return (qz * qy) * qx;
}

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
    };
}

double getVectorNorm(std::span<const double> v) {
    double sum = 0.0;
    for (const double value : v) sum += value * value;
    return std::sqrt(sum);
}

std::vector<double> vectorNormalize(std::span<const double> v) {
    const double n = getVectorNorm(v);
    std::vector<double> out(v.begin(), v.end());
    // An all-zero vector has no direction and is returned unchanged instead of as NaN.
    if (n == 0.0) return out;
    for (double& value : out) value /= n;
    return out;
}

// {3, 4} gives sqrt(25 / 2) ≈ 3.54. The span must not be empty, because the mean divides by its
// size.
double rms(std::span<const double> v) {
    double sum = 0.0;
    for (const double value : v) sum += value * value;
    return std::sqrt(sum / static_cast<double>(v.size()));
}

}  // namespace lumora::glassesdevice
