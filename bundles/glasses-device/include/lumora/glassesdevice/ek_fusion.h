#pragma once

#include <Eigen/Core>
#include <array>

#include "lumora/glassesdevice/euler_angle.h"

namespace lumora::glassesdevice {

// One motion sample in the fusion's body axes (+z up when level).
struct SensorFusionInput {
    std::array<double, 3> accel{};  // only its direction is used
    std::array<double, 3> gyro{};   // rad/s
    std::array<double, 3> mag{};    // only its direction is used
    double deltaTime = 0.0;         // seconds since the previous accepted sample
};

// Extended Kalman filter over a unit quaternion and three gyro-bias terms, with an accelerometer and a
// magnetometer correction and a smoothed output. Not thread-safe: one owner thread calls update().
// Fixed-size matrices throughout, so a step allocates nothing.
class EKFusion {
public:
    using Matrix7d = Eigen::Matrix<double, 7, 7>;
    using Row7d = Eigen::Matrix<double, 1, 7>;

    // Fixed parameters of the filter (the gravity value is kept for reference; nothing reads it).
    static constexpr double Gravity = 9.87;
    static constexpr double QGyro = 1e-6;
    static constexpr double QGyroBias = 1e-8;
    static constexpr double RAccel = 10.0;
    static constexpr double lamda = 1.004;
    static constexpr double RMagValue = 2.0;
    // Rates below this (rad/s) are not propagated; the corrections still run.
    static constexpr double kDeadBand = 0.015;
    // The covariance starts at the identity and the corrections keep it below; a variance past this
    // only comes from rates no sensor reports, and the filter then restarts.
    static constexpr double kMaxCovariance = 1e3;

    EKFusion();

    // Pitch and roll from the accelerometer; the yaw (degrees) is given, as no sensor of the glasses
    // knows the heading the user faces.
    void initAHRS(const std::array<double, 3>& accel, const std::array<double, 3>& mag,
                  double yawDegrees = 0.0);
    // The next update() initialises pitch and roll from its sample and keeps the last output yaw, so
    // what the user sees ahead stays ahead; nothing else changes until then.
    void reset();
    EulerAngle getEulerAngle() const { return eulerAngle; }
    EulerAngle getRawEulerAngle() const { return rawEulerAngle; }
    void update(const SensorFusionInput& data);

    bool initialised() const { return isInitial; }
    const Row7d& state() const { return currentState; }
    const Row7d& predictedState() const { return predictState; }
    const Matrix7d& covariance() const { return P; }
    double referenceBy() const { return By; }
    double referenceBz() const { return Bz; }

    // Smoothed output angles, degrees; the device service copies it after each step.
    EulerAngle eulerAngle;
    // Angles of the gyro-only integration, degrees.
    EulerAngle rawEulerAngle;

private:
    void predictWithGyro(const SensorFusionInput& data);
    void step(const SensorFusionInput& data, const Eigen::Vector3d& accelUnit);

    bool isInitial = false;
    Eigen::Vector4d predictGyroState = Eigen::Vector4d::Zero();
    Row7d currentState;
    Row7d predictState = Row7d::Zero();
    Matrix7d P = Matrix7d::Identity();
    Matrix7d Q = Matrix7d::Zero();
    Eigen::Matrix3d R = Eigen::Matrix3d::Zero();
    Matrix7d M = Matrix7d::Zero();
    double By = 0.0;
    double Bz = 0.0;
    Eigen::Matrix3d RMag = Eigen::Matrix3d::Zero();
};

// The gyro-only integration matrix: identity plus dt/2 times the rate terms.
Eigen::Matrix4d gyroTransition(double gx, double gy, double gz, double dt);

}  // namespace lumora::glassesdevice
