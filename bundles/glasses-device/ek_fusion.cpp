#include "lumora/glassesdevice/ek_fusion.h"

#include <Eigen/LU>
#include <algorithm>
#include <cmath>

#include "lumora/glassesdevice/quaternion.h"

namespace lumora::glassesdevice {
namespace {

Eigen::Vector3d normalise(const Eigen::Vector3d& v) {
    const double n = v.norm();
    return n == 0.0 ? v : Eigen::Vector3d(v / n);
}

void normaliseQuaternionPart(EKFusion::Row7d& state) {
    const double n = state.head<4>().norm();
    if (n != 0.0) state.head<4>() /= n;
}

Quaternion quaternionOf(const EKFusion::Row7d& state) { return {state(0), state(1), state(2), state(3)}; }

// Into (-180, 180].
double wrapDegrees(double angle) {
    double wrapped = std::remainder(angle, 360.0);
    if (wrapped <= -180.0) wrapped += 360.0;
    return wrapped;
}

// Follows the new angle by 0.8 of the shorter way round, so a turn through ±180° is not smoothed the
// long way across 0.
double smooth(double previous, double next) {
    return wrapDegrees(previous + 0.8 * wrapDegrees(next - previous));
}

bool finite(const EulerAngle& a) {
    return std::isfinite(a.roll) && std::isfinite(a.pitch) && std::isfinite(a.yaw);
}

// The products below work on the blocks that are not known zeros or identity: the filter's matrices
// are 7x7, and Eigen multiplies matrices that large through its general kernel, which costs more
// than the arithmetic of these small blocks.
using FusionMatrix34d = Eigen::Matrix<double, 3, 4>;
using FusionMatrix43d = Eigen::Matrix<double, 4, 3>;
using FusionMatrix73d = Eigen::Matrix<double, 7, 3>;
using FusionMatrix74d = Eigen::Matrix<double, 7, 4>;

// F P F^T + Q for F = [[a, b], [0, I]]: the gyro transition of the quaternion and its bias terms.
EKFusion::Matrix7d predictedCovariance(const EKFusion::Matrix7d& p, const Eigen::Matrix4d& a,
                                       const FusionMatrix43d& b, const EKFusion::Matrix7d& q) {
    EKFusion::Matrix7d fp = p;  // F's last three rows keep P's
    fp.topRows<4>().noalias() = a * p.topRows<4>();
    fp.topRows<4>().noalias() += b * p.bottomRows<3>();
    EKFusion::Matrix7d out;
    out.leftCols<4>().noalias() = fp.leftCols<4>() * a.transpose();
    out.leftCols<4>().noalias() += fp.rightCols<3>() * b.transpose();
    out.rightCols<3>() = fp.rightCols<3>();
    return out + q;
}

// The Kalman gain P H^T (H P H^T + R)^-1 of a measurement of the quaternion part only, H = [h, 0].
// False when the innovation has no inverse.
bool quaternionMeasurementGain(const EKFusion::Matrix7d& p, const FusionMatrix34d& h,
                               const Eigen::Matrix3d& r, FusionMatrix73d& gain) {
    const FusionMatrix73d pht = p.leftCols<4>() * h.transpose();
    Eigen::Matrix3d sInverse;
    bool invertible = false;
    (h * pht.topRows<4>() + r).computeInverseWithCheck(sInverse, invertible);
    if (invertible) {
        gain.noalias() = pht * sInverse;
    }
    return invertible;
}

// The Joseph form (I - K H) P (I - K H)^T + K R K^T for H = [h, 0], which keeps P symmetric and
// positive under rounding.
EKFusion::Matrix7d josephCovariance(const EKFusion::Matrix7d& p, const FusionMatrix73d& k,
                                    const FusionMatrix34d& h, const Eigen::Matrix3d& r) {
    const FusionMatrix74d kh = k * h;  // the columns of K H that are not zero
    EKFusion::Matrix7d left = p;
    left.noalias() -= kh * p.topRows<4>();
    EKFusion::Matrix7d out = left;
    out.noalias() -= left.leftCols<4>() * kh.transpose();
    out.noalias() += k * r * k.transpose();
    return out;
}

}  // namespace

Eigen::Matrix4d gyroTransition(double gx, double gy, double gz, double dt) {
    const double h = 0.5 * dt;
    Eigen::Matrix4d phi;
    phi << 1, -h * gx, -h * gy, -h * gz,  //
        h * gx, 1, h * gz, -h * gy,       //
        h * gy, -h * gz, 1, h * gx,       //
        h * gz, h * gy, -h * gx, 1;
    return phi;
}

EKFusion::EKFusion() : currentState(Row7d::Zero()) { currentState(0) = 1.0; }

void EKFusion::reset() { isInitial = false; }

void EKFusion::initAHRS(const std::array<double, 3>& accel, const std::array<double, 3>& mag,
                        double yawDegrees) {
    P.setIdentity();
    Q.setZero();
    Q.diagonal() << QGyro, QGyro, QGyro, QGyro, QGyroBias, QGyroBias, QGyroBias;
    R = Eigen::Matrix3d::Identity() * RAccel;
    RMag = Eigen::Matrix3d::Identity() * RMagValue;
    currentState << 1, 0, 0, 0, 0, 0, 0;

    const Eigen::Vector3d a(accel[0], accel[1], accel[2]);
    // Clamped: rounding can give a ratio a hair past 1 when the head points straight up or down.
    const double pitch0 = std::asin(std::clamp(a(1) / a.norm(), -1.0, 1.0));
    const double roll0 = std::atan2(-a(0), a(2));
    const Eigen::Vector3d mn = normalise(Eigen::Vector3d(mag[0], mag[1], mag[2]));

    M.setZero();
    M.diagonal() << 1, 1, 1, 0, lamda, lamda, lamda;
    eulerAngle = rawEulerAngle = {roll0 * kDegreesPerRadian, pitch0 * kDegreesPerRadian, yawDegrees};

    Quaternion q0 = Quaternion::fromEulerAngle(eulerAngle);
    q0.normalized();
    const Quaternion h = q0 * Quaternion(0, mn(0), mn(1), mn(2)) * q0.conjugate();
    By = std::sqrt(h.x * h.x + h.y * h.y);
    Bz = h.z;

    currentState.head<4>() << q0.w, q0.x, q0.y, q0.z;
    predictGyroState << q0.w, q0.x, q0.y, q0.z;
    isInitial = true;
}

void EKFusion::predictWithGyro(const SensorFusionInput& data) {
    predictGyroState =
        gyroTransition(data.gyro[0], data.gyro[1], data.gyro[2], data.deltaTime) * predictGyroState;
    rawEulerAngle =
        Quaternion(predictGyroState(0), predictGyroState(1), predictGyroState(2), predictGyroState(3))
            .getEulerAngle();
}

void EKFusion::update(const SensorFusionInput& data) {
    const Eigen::Vector3d accel(data.accel[0], data.accel[1], data.accel[2]);
    if (!isInitial) {
        // A zero or non-finite accelerometer vector has no direction to start from: wait for the next.
        const double n = accel.norm();
        if (n == 0.0 || !std::isfinite(n)) return;
        // The first output's yaw is 0; after a restart it is the last good one.
        initAHRS(data.accel, data.mag, std::isfinite(eulerAngle.yaw) ? eulerAngle.yaw : 0.0);
        predictWithGyro(data);
        return;
    }
    predictWithGyro(data);
    step(data, normalise(accel));
}

void EKFusion::step(const SensorFusionInput& data, const Eigen::Vector3d& accelUnit) {
    Eigen::Vector3d omega(data.gyro[0] - currentState(4), data.gyro[1] - currentState(5),
                          data.gyro[2] - currentState(6));
    // Below the dead band only the gyro propagation stops (a zero rate leaves the quaternion where it
    // is); the accelerometer goes on correcting pitch and roll, so a slow tilt is still seen.
    for (int i = 0; i < 3; ++i) {
        if (std::abs(omega(i)) < kDeadBand) omega(i) = 0.0;
    }

    const Eigen::Matrix4d a = gyroTransition(omega(0), omega(1), omega(2), data.deltaTime);
    FusionMatrix43d b;
    {
        const double w = currentState(0), x = currentState(1), y = currentState(2), z = currentState(3);
        b << 0.5 * x, 0.5 * y, 0.5 * z,   //
            -0.5 * w, 0.5 * z, -0.5 * y,  //
            -0.5 * z, -0.5 * w, 0.5 * x,  //
            0.5 * y, -0.5 * x, -0.5 * w;
    }
    // The bias terms are carried unchanged.
    predictState.head<4>() = (a * currentState.head<4>().transpose()).transpose();
    predictState.tail<3>() = currentState.tail<3>();
    normaliseQuaternionPart(predictState);
    const Matrix7d pp = predictedCovariance(P, a, b, Q);

    const double w = predictState(0), x = predictState(1), y = predictState(2), z = predictState(3);

    // Accelerometer correction.
    const Eigen::Vector3d ha(2 * (x * z - w * y), 2 * (w * x + y * z), w * w - x * x - y * y + z * z);
    FusionMatrix34d hA;
    hA << -2 * y, 2 * z, -2 * w, 2 * x,  //
        2 * x, 2 * w, 2 * z, 2 * y,      //
        2 * w, -2 * x, -2 * y, 2 * z;
    Row7d xa = predictState;
    Row7d xy = predictState;
    Matrix7d pa = pp;
    FusionMatrix73d k;
    // An innovation without an inverse means the covariance has left every sane range: no later
    // correction could run either, so the filter starts afresh from the next sample.
    if (!quaternionMeasurementGain(pp, hA, R, k)) {
        reset();
        return;
    }
    {
        const Eigen::Matrix<double, 7, 1> correction = k * (accelUnit - ha);
        xa += correction.transpose();
        normaliseQuaternionPart(xa);
        xy += (M * correction).transpose();
        pa = josephCovariance(pp, k, hA, R);
    }
    const EulerAngle accelAngles = quaternionOf(xa).getEulerAngle();
    currentState.head<4>() = xa.head<4>();

    // Magnetometer correction, at the same predicted quaternion; it reaches the output yaw only.
    const Eigen::Vector3d hm(2 * By * (x * y + w * z) + 2 * Bz * (x * z - w * y),
                             By * (w * w - x * x + y * y - z * z) + 2 * Bz * (y * z + w * x),
                             2 * By * (y * z - w * x) + Bz * (w * w - x * x - y * y + z * z));
    FusionMatrix34d hM;
    hM << 2 * (By * z - Bz * y), 2 * (By * y + Bz * z), 2 * (By * x - Bz * w), 2 * (By * w + Bz * x),
        2 * (By * w + Bz * x), 2 * (Bz * w - By * x), 2 * (By * y + Bz * z), 2 * (Bz * y - By * z),
        2 * (Bz * w - By * x), -2 * (By * w + Bz * x), 2 * (By * z - Bz * y), 2 * (By * y + Bz * z);
    const Eigen::Vector3d zm = normalise(Eigen::Vector3d(data.mag[0], data.mag[1], data.mag[2]));
    Row7d xf = xy;
    FusionMatrix73d km;
    if (!quaternionMeasurementGain(pp, hM, RMag, km)) {
        reset();
        return;
    }
    {
        Row7d dm = (km * (zm - hm)).transpose();
        dm(1) = dm(2) = 0.0;
        P = josephCovariance(pa, km, hM, RMag);
        xf += dm;
    }
    Quaternion yawQuaternion = quaternionOf(xf);
    yawQuaternion.normalized();
    const double yawN = yawQuaternion.getEulerAngle().yaw;

    const EulerAngle previous = eulerAngle;
    eulerAngle = {smooth(previous.roll, accelAngles.roll), smooth(previous.pitch, accelAngles.pitch),
                  smooth(previous.yaw, yawN)};
    // Non-finite values would never clear, and a covariance far beyond its sane range (rates no sensor
    // reports) makes every later correction too weak to pull the state back: keep the last good output
    // and start afresh from the next sample.
    if (!finite(eulerAngle) || !currentState.allFinite() || !P.allFinite() ||
        P.diagonal().maxCoeff() > kMaxCovariance) {
        eulerAngle = previous;
        reset();
    }
}

}  // namespace lumora::glassesdevice
