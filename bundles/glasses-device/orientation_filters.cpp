/*
 * Estimates head orientation as a quaternion (w, x, y, z) by integrating gyroscope rates and
 * pulling the result towards the measured direction of gravity. The two Kalman filters predict
 * with gyroTransition and correct with the accelerometer alone, while MadgwickFilter takes a
 * gradient step that also uses the magnetometer. Each filter carries its state from one update to
 * the next, so samples must come in time order with the interval since the previous one. The
 * angles come from the quaternion through getEulerAngle.
 */
#include "lumora/glassesdevice/orientation_filters.h"

#include <Eigen/LU>
#include <cmath>

#include "lumora/glassesdevice/quaternion.h"

namespace lumora::glassesdevice {
namespace {

// The direction of an accelerometer vector; false when it has none (zero or non-finite).
bool accelDirection(const Eigen::Vector3d& accel, Eigen::Vector3d& unit) {
    const double n = accel.norm();
    if (n == 0.0 || !std::isfinite(n)) return false;
    // Only the direction is kept, so the accelerometer's unit does not matter to the Kalman
    // filters.
    unit = accel / n;
    return true;
}

// The reference frame's z axis seen from the body, for a unit quaternion: the level orientation
// (1, 0, 0, 0) gives (0, 0, 1).
Eigen::Vector3d gravityModel(const Eigen::Vector4d& q) {
    const double w = q(0), x = q(1), y = q(2), z = q(3);
    return {2 * (x * z - w * y), 2 * (w * x + y * z), w * w - x * x - y * y + z * z};
}

EulerAngle eulerOf(const Eigen::Vector4d& q) { return Quaternion(q(0), q(1), q(2), q(3)).getEulerAngle(); }

}  // namespace

// Starts level whatever the sensors read, as the arguments are unused. It must run before update,
// which does nothing until then.
void KalmanFilter::initKalmenFilter(const Vector3&, const Vector3&, const Vector3&) {
    currentState << 1, 0, 0, 0;
    predictState << 1, 0, 0, 0;
    P.setZero();
    Q = Eigen::Matrix4d::Identity() * 0.006;
    R = Eigen::Matrix3d::Identity() * 0.005;
    initial = true;
}

void KalmanFilter::update(const Vector3& accel, const Vector3& gyro, const Vector3&, double dt) {
    if (!initial) return;
    const Eigen::Matrix4d f = gyroTransition(gyro[0], gyro[1], gyro[2], dt);
    // The process noise grows with the interval: at dt = 0.01 each diagonal entry gains 0.00006.
    P = f * P * f.transpose() + dt * Q;
    predictState = f * currentState;
    predictState.normalize();
    Eigen::Vector3d a;
    // Without a gravity direction there is nothing to correct with: keep the prediction.
    if (!accelDirection({accel[0], accel[1], accel[2]}, a)) {
        currentState = predictState;
        return;
    }
    const double w = predictState(0), x = predictState(1), y = predictState(2), z = predictState(3);
    Eigen::Matrix<double, 3, 4> h;
    // Multiplied by the state this matrix gives exactly gravityModel, for example 2(xz - wy) in
    // the first row, so it serves as the measurement prediction below.
    h << -y, z, -w, x,  //
        x, w, z, y,     //
        w, -x, -y, z;
    const Eigen::Vector3d innovation = a - h * predictState;
    Eigen::Matrix3d sInverse;
    bool invertible = false;
    (h * P * h.transpose() + R).computeInverseWithCheck(sInverse, invertible);
    if (!invertible) {
        currentState = predictState;
        return;
    }
    const Eigen::Matrix<double, 4, 3> k = P * h.transpose() * sInverse;
    // The correction is added linearly and leaves the unit sphere, so the state is normalized
    // again before it is read as a rotation.
    currentState = (predictState + k * innovation).normalized();
    P = (Eigen::Matrix4d::Identity() - k * h) * P;
}

EulerAngle KalmanFilter::getCurrentEuler() const { return eulerOf(currentState); }

// The small starting covariance makes the filter hold to its initial state at first. The three
// noise values become the diagonals of the noise matrices, and Q is added once per update whatever
// the interval.
TwoStepKalmanFilter::TwoStepKalmanFilter(double gyroNoise, double accelNoise, double magNoise)
    : P(Eigen::Matrix4d::Identity() * 1e-7),
      Q(Eigen::Matrix4d::Identity() * gyroNoise),
      R(Eigen::Matrix3d::Identity() * accelNoise),
      RM(Eigen::Matrix3d::Identity() * magNoise) {}

void TwoStepKalmanFilter::update(const SensorFusionInput& data) {
    const Eigen::Matrix4d f = gyroTransition(data.gyro[0], data.gyro[1], data.gyro[2], data.deltaTime);
    const Eigen::Vector4d predicted = f * currentState;
    const Eigen::Matrix4d pp = f * P * f.transpose() + Q;
    // Storing the prediction first means that a sample without a usable gravity direction, or with
    // a singular matrix, still advances the orientation.
    currentState = predicted;
    P = pp;
    Eigen::Vector3d a;
    if (accelDirection({data.accel[0], data.accel[1], data.accel[2]}, a)) {
        const double w = predicted(0), x = predicted(1), y = predicted(2), z = predicted(3);
        Eigen::Matrix<double, 3, 4> h;
        // The derivative of gravityModel by w, x, y and z. The model is quadratic, so this matrix
        // times the state would be twice the prediction; the innovation therefore calls
        // gravityModel itself.
        h << -2 * y, 2 * z, -2 * w, 2 * x,  //
            2 * x, 2 * w, 2 * z, 2 * y,     //
            2 * w, -2 * x, -2 * y, 2 * z;
        Eigen::Matrix3d sInverse;
        bool invertible = false;
        (h * pp * h.transpose() + R).computeInverseWithCheck(sInverse, invertible);
        if (invertible) {
            const Eigen::Matrix<double, 4, 3> k = pp * h.transpose() * sInverse;
            currentState = predicted + Mask1 * k * (a - gravityModel(predicted));
            P = (Eigen::Matrix4d::Identity() - k * h) * pp;
        }
    }
    // Runs with or without a correction, because the angles below need a unit quaternion.
    currentState /= currentState.norm();
    eulerAngle = eulerOf(currentState);
}

// One step of the Madgwick filter, with rates in radians per second. The acceleration and field
// are not normalized here and are compared with unit-length models, so they must arrive as unit
// vectors: when level, a_z = 1 gives an error of 0, but 9.8 would give -8.8.
void MadgwickFilter::filterUpdate(double w_x, double w_y, double w_z, double a_x, double a_y, double a_z,
                                  double m_x, double m_y, double m_z, double deltat) {
    const double q1 = SEq_1, q2 = SEq_2, q3 = SEq_3, q4 = SEq_4;
    Eigen::Matrix<double, 6, 1> f;
    // The first three rows are the gravity error, the last three the error against the reference
    // field (b_x, 0, b_z) turned into the body frame.
    f << 2 * (q2 * q4 - q1 * q3) - a_x, 2 * (q1 * q2 + q3 * q4) - a_y, 1 - 2 * (q2 * q2 + q3 * q3) - a_z,
        2 * b_x * (0.5 - q3 * q3 - q4 * q4) + 2 * b_z * (q2 * q4 - q1 * q3) - m_x,
        2 * b_x * (q2 * q3 - q1 * q4) + 2 * b_z * (q1 * q2 + q3 * q4) - m_y,
        2 * b_x * (q1 * q3 + q2 * q4) + 2 * b_z * (0.5 - q2 * q2 - q3 * q3) - m_z;
    Eigen::Matrix<double, 6, 4> j;
    j << -2 * q3, 2 * q4, -2 * q1, 2 * q2,  //
        2 * q2, 2 * q1, 2 * q4, 2 * q3,     //
        0, -4 * q2, -4 * q3, 0,             //
        -2 * b_z * q3, 2 * b_z * q4, -4 * b_x * q3 - 2 * b_z * q1, -4 * b_x * q4 + 2 * b_z * q2,
        -2 * b_x * q4 + 2 * b_z * q2, 2 * b_x * q3 + 2 * b_z * q1, 2 * b_x * q2 + 2 * b_z * q4,
        -2 * b_x * q1 + 2 * b_z * q3,  //
        2 * b_x * q3, 2 * b_x * q4 - 4 * b_z * q2, 2 * b_x * q1 - 4 * b_z * q3, 2 * b_x * q2;
    Eigen::Vector4d g = j.transpose() * f;
    // A sample that agrees exactly with the estimate has no gradient to follow (0/0 otherwise).
    const double gNorm = g.norm();
    if (gNorm > 0.0 && std::isfinite(gNorm)) {
        // Only the direction of the gradient is used, so the pull per step is beta times deltat
        // however large the error is.
        g /= gNorm;
    } else {
        g.setZero();
    }

    // Twice the conjugate of the estimate times the gradient: the error as a rotation rate about
    // the body axes. Its running sum, scaled by zeta, is the gyroscope bias, updated before it is
    // subtracted from the rates.
    const double e_x = 2 * q1 * g(1) - 2 * q2 * g(0) - 2 * q3 * g(3) + 2 * q4 * g(2);
    const double e_y = 2 * q1 * g(2) + 2 * q2 * g(3) - 2 * q3 * g(0) - 2 * q4 * g(1);
    const double e_z = 2 * q1 * g(3) - 2 * q2 * g(2) + 2 * q3 * g(1) - 2 * q4 * g(0);
    w_bx += e_x * deltat * zeta;
    w_by += e_y * deltat * zeta;
    w_bz += e_z * deltat * zeta;

    const Quaternion rate = Quaternion(q1, q2, q3, q4) * Quaternion(0, w_x - w_bx, w_y - w_by, w_z - w_bz);
    Quaternion next(q1 + (0.5 * rate.w - beta * g(0)) * deltat, q2 + (0.5 * rate.x - beta * g(1)) * deltat,
                    q3 + (0.5 * rate.y - beta * g(2)) * deltat, q4 + (0.5 * rate.z - beta * g(3)) * deltat);
    next.normalized();
    SEq_1 = next.w;
    SEq_2 = next.x;
    SEq_3 = next.y;
    SEq_4 = next.z;

    // The new orientation turns the measured field into the reference frame for the next call. Its
    // horizontal part is folded into b_x, so (0.3, 0.4, -0.5) becomes b_x = 0.5 and b_z = -0.5,
    // and the field's inclination need not be known beforehand.
    const double n1 = SEq_1, n2 = SEq_2, n3 = SEq_3, n4 = SEq_4;
    const double h_x =
        2 * m_x * (0.5 - n3 * n3 - n4 * n4) + 2 * m_y * (n2 * n3 - n1 * n4) + 2 * m_z * (n2 * n4 + n1 * n3);
    const double h_y =
        2 * m_x * (n2 * n3 + n1 * n4) + 2 * m_y * (0.5 - n2 * n2 - n4 * n4) + 2 * m_z * (n3 * n4 - n1 * n2);
    const double h_z =
        2 * m_x * (n2 * n4 - n1 * n3) + 2 * m_y * (n3 * n4 + n1 * n2) + 2 * m_z * (0.5 - n2 * n2 - n3 * n3);
    b_x = std::sqrt(h_x * h_x + h_y * h_y);
    b_z = h_z;
}

EulerAngle MadgwickFilter::getEulerAngle() const {
    return Quaternion(SEq_1, SEq_2, SEq_3, SEq_4).getEulerAngle();
}

}  // namespace lumora::glassesdevice
