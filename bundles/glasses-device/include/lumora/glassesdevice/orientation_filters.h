#pragma once

#include <Eigen/Core>
#include <array>

#include "lumora/glassesdevice/ek_fusion.h"
#include "lumora/glassesdevice/euler_angle.h"

namespace lumora::glassesdevice {

// Orientation estimators beside EKFusion, off the live path. Each is used by its owner's thread.

using Vector3 = std::array<double, 3>;

// Four-state quaternion Kalman filter with an accelerometer correction; idle until initialised.
class KalmanFilter {
public:
    void update(const Vector3& accel, const Vector3& gyro, const Vector3& magneto, double dt);
    EulerAngle getCurrentEuler() const;
    void initKalmenFilter(const Vector3& accel, const Vector3& gyro, const Vector3& magneto);

    bool isInitial() const { return initial; }
    const Eigen::Vector4d& state() const { return currentState; }

private:
    Eigen::Vector4d currentState{1, 0, 0, 0};
    Eigen::Vector4d predictState = Eigen::Vector4d::Zero();
    Eigen::Matrix4d P = Eigen::Matrix4d::Zero();
    Eigen::Matrix4d Q = Eigen::Matrix4d::Identity() * 0.001;
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity() * 0.01;
    bool initial = false;
};

// The orientation-filter interface: one step per sample, and the latest angles.
class IIMUFilter {
public:
    virtual ~IIMUFilter() = default;
    virtual void update(const SensorFusionInput& data) = 0;
    virtual EulerAngle getEulerAngle() const = 0;
};

// Four-state Kalman filter with an accelerometer correction that keeps its own Euler angles.
class TwoStepKalmanFilter final : public IIMUFilter {
public:
    TwoStepKalmanFilter(double gyroNoise, double accelNoise, double magNoise);
    void update(const SensorFusionInput& data) override;
    EulerAngle getEulerAngle() const override { return eulerAngle; }

    const Eigen::Vector4d& state() const { return currentState; }
    // Kept for a magnetometer step; update() has none yet.
    const Eigen::Matrix3d& magnetometerNoise() const { return RM; }

private:
    Eigen::Vector4d currentState{1, 0, 0, 0};
    EulerAngle eulerAngle;
    Eigen::Matrix4d P;
    Eigen::Matrix4d Q;
    Eigen::Matrix3d R;
    Eigen::Matrix3d RM;
    Eigen::Matrix4d Mask1 = Eigen::Matrix4d::Identity();
};

// Gradient-descent orientation filter for gyroscope, accelerometer and magnetometer with gyro-drift
// compensation.
class MadgwickFilter {
public:
    void filterUpdate(double w_x, double w_y, double w_z, double a_x, double a_y, double a_z, double m_x,
                      double m_y, double m_z, double deltat);
    EulerAngle getEulerAngle() const;

    std::array<double, 4> quaternion() const { return {SEq_1, SEq_2, SEq_3, SEq_4}; }

    static constexpr double beta = 0.0004232198516546504;
    static constexpr double zeta = 1.51149947019518e-06;

private:
    double SEq_1 = 1, SEq_2 = 0, SEq_3 = 0, SEq_4 = 0;
    double b_x = 1, b_z = 0;
    double w_bx = 0, w_by = 0, w_bz = 0;
};

}  // namespace lumora::glassesdevice
