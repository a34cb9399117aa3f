#pragma once

#include <Eigen/Core>
#include <span>
#include <vector>

#include "lumora/glassesdevice/euler_angle.h"

namespace lumora::glassesdevice {

// A Hamilton quaternion (w scalar, x y z vector). A plain value; the filters copy it freely.
class Quaternion {
public:
    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Quaternion() = default;
    Quaternion(double wValue, double xValue, double yValue, double zValue)
        : w(wValue), x(xValue), y(yValue), z(zValue) {}

    double norm() const;
    // Divides the four fields by the norm in place; a zero quaternion becomes non-finite.
    void normalized();
    Quaternion conjugate() const;
    // Yaw about z, then pitch about x, then roll about y, in degrees.
    EulerAngle getEulerAngle() const;
    // Body to reference frame.
    Eigen::Matrix3d getRotationMatrixToN() const;
    // Reference to body frame (the transpose of the above).
    Eigen::Matrix3d getRotationMatrixToB() const;

    // Composes yaw about z, roll about y, pitch about x (another order than getEulerAngle reads back).
    static Quaternion fromEulerAngle(const EulerAngle& angle);

    friend Quaternion operator*(const Quaternion& a, const Quaternion& b);
};

// Euclidean norm; 0 for an empty array.
double getVectorNorm(std::span<const double> v);
// v / |v|; the input unchanged when its norm is 0.
std::vector<double> vectorNormalize(std::span<const double> v);
// Root mean square; an empty array gives a non-finite result.
double rms(std::span<const double> v);

// Degrees per radian, shared by the filters.
inline constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace lumora::glassesdevice
