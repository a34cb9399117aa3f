/*
 * Learns from magnetometer samples how the measured field departs from a sphere centred on zero,
 * in three separate ways that share no state. LMCalibrate refines a small rotation, scales and an
 * offset over a fixed window, MagnetoCalibrate solves once for an ellipsoid, and RLS adjusts a
 * sphere sample by sample. Each is fed through its update method and corrects vectors through its
 * own apply or filter method. Elements 0 to 2 of a vector are read unchecked, so it must hold at
 * least three.
 */
#include "lumora/glassesdevice/magnetometer_calibration.h"

#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/QR>
#include <algorithm>
#include <cmath>

#include "lumora/glassesdevice/quaternion.h"

namespace lumora::glassesdevice {
namespace {

Eigen::Vector3d column(const std::vector<double>& v) { return {v[0], v[1], v[2]}; }

std::vector<double> values(const Eigen::Vector3d& v) { return {v(0), v(1), v(2)}; }

// Rₚ·Sₚ of the correction model.
Eigen::Matrix3d correctionMatrix(const std::array<double, 9>& p) {
    // A first-order rotation, good for small angles only: with p[2] = 0.1 and p[1] = 0 the first
    // column already has length 1.005.
    Eigen::Matrix3d rotation;
    rotation << 1, p[2], -p[1],  //
        -p[2], 1, p[0],          //
        p[1], -p[0], 1;
    return rotation * Eigen::Vector3d(p[3], p[4], p[5]).asDiagonal();
}

}  // namespace

std::vector<double> LMCalibrate::getResidual(const std::array<double, 9>& p) const {
    std::vector<double> residuals;
    if (samples.empty()) return residuals;
    // Dividing by the mean length makes the fit independent of the sensor's unit: lengths 30 and
    // 50 have mean 40 and become 0.75 and 1.25. A residual is then the corrected length minus 1,
    // so it is zero on the unit sphere.
    double mean = 0.0;
    for (const auto& sample : samples) mean += getVectorNorm(sample);
    mean /= static_cast<double>(samples.size());
    const Eigen::Matrix3d rs = correctionMatrix(p);
    const Eigen::Vector3d offset(p[6], p[7], p[8]);
    residuals.reserve(samples.size());
    for (const auto& sample : samples) {
        residuals.push_back((rs * (column(sample) / mean + offset)).norm() - 1.0);
    }
    return residuals;
}

// The sample that meets a full window is not stored; it triggers a fit over the samples already
// held.
void LMCalibrate::update(const std::vector<double>& sample) {
    if (samples.size() < windowSize) {
        samples.push_back(sample);
        return;
    }
    LMUpdate(100, 0.001);
}

// Levenberg-Marquardt: each round solves a damped least-squares step and keeps it only if the
// residuals shrink, so the parameters never get worse by that measure.
void LMCalibrate::LMUpdate(int iterations, double lambda) {
    ++fits;
    const auto n = static_cast<Eigen::Index>(samples.size());
    for (int iteration = 0; iteration < iterations; ++iteration) {
        const std::vector<double> r = getResidual(parameter);
        const Eigen::Map<const Eigen::VectorXd> residual(r.data(), n);
        Eigen::MatrixXd j(n, 9);
        // Forward differences give the Jacobian one parameter at a time; the factor 1e6 is the
        // division by the 1e-6 shift.
        for (int i = 0; i < 9; ++i) {
            std::array<double, 9> shifted = parameter;
            shifted[static_cast<std::size_t>(i)] += 1e-6;
            const std::vector<double> moved = getResidual(shifted);
            j.col(i) = (Eigen::Map<const Eigen::VectorXd>(moved.data(), n) - residual) * 1e6;
        }
        // The damping on the diagonal keeps the system solvable when the samples leave some
        // parameter undetermined.
        const Eigen::Matrix<double, 9, 9> a =
            j.transpose() * j + lambda * Eigen::Matrix<double, 9, 9>::Identity();
        const Eigen::Matrix<double, 9, 1> b = -(j.transpose() * residual);
        const Eigen::Matrix<double, 9, 1> delta = a.colPivHouseholderQr().solve(b);
        // A window that gives no finite step (all-zero samples, say) cannot be fitted.
        if (!delta.allFinite()) break;
        std::array<double, 9> candidate = parameter;
        for (std::size_t i = 0; i < 9; ++i) candidate[i] += delta(static_cast<Eigen::Index>(i));
        double factor = 2.0;
        // An accepted step relaxes the damping (0.001 to 0.0008), a rejected one doubles it (0.001
        // to 0.002), which shortens the next step. A NaN on either side compares false and so
        // rejects the step.
        if (rms(r) > rms(getResidual(candidate))) {
            parameter = candidate;
            factor = 0.8;
        }
        // A short step counts as convergence even when it was just rejected.
        if (delta.norm() < 0.001) {
            isStatic_ = true;
            return;
        }
        lambda *= factor;
    }
    isStatic_ = false;
}

void LMCalibrate::reset() {
    samples.clear();
    isStatic_ = false;
    parameter = kInitialParameters;
}

std::vector<double> LMCalibrate::applyCalibrate(const std::vector<double>& v) const {
    const Eigen::Vector3d offset(parameter[6], parameter[7], parameter[8]);
    return values(correctionMatrix(parameter) * (column(v) + offset));
}

// Keeps a sample only if it differs from every stored one by at least 0.01 on all three axes;
// closeness on a single axis is enough to drop it. Once calibrated, further samples are ignored.
void MagnetoCalibrate::update(const std::vector<double>& magData) {
    if (isCalibrate) return;
    for (const auto& stored : magDatas) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (std::abs(stored[i] - magData[i]) < 0.01) return;
        }
    }
    magDatas.push_back(magData);
    if (magDatas.size() >= DataSize) calibrate();
}

// Fits a general quadric, moves its centre to the origin and splits the rest into axes and
// eigenvalues. For a sphere of radius 2 around (1, 0, 0), v(0) is 1/3 and v(6) is -1/3, so the
// centre comes out as 1 on x and k as 1/4 of the identity, which is 1/radius².
void MagnetoCalibrate::calibrate() {
    Eigen::Matrix<double, Eigen::Dynamic, 9> d(static_cast<Eigen::Index>(DataSize), 9);
    for (std::size_t row = 0; row < DataSize; ++row) {
        const double x = magDatas[row][0], y = magDatas[row][1], z = magDatas[row][2];
        // The mixed and linear terms carry a factor 2 so that their coefficients go straight into
        // both halves of the symmetric matrix below.
        d.row(static_cast<Eigen::Index>(row)) << x * x, y * y, z * z, 2 * x * y, 2 * x * z, 2 * y * z, 2 * x,
            2 * y, 2 * z;
    }
    // The least-squares solution of D·v = 1, i.e. (DᵀD)⁻¹·Dᵀ·1, through QR on D itself: the normal
    // matrix squares D's condition and loses the centre's digits. Samples in a plane (or otherwise
    // degenerate) leave D short of full rank, and then there is no fit.
    const Eigen::ColPivHouseholderQR<Eigen::Matrix<double, Eigen::Dynamic, 9>> qr(d);
    if (qr.rank() < 9) return;
    const Eigen::Matrix<double, 9, 1> v =
        qr.solve(Eigen::VectorXd::Ones(static_cast<Eigen::Index>(DataSize)));

    Eigen::Matrix4d a;
    a << v(0), v(3), v(4), v(6),  //
        v(3), v(1), v(5), v(7),   //
        v(4), v(5), v(2), v(8),   //
        v(6), v(7), v(8), -1;
    const Eigen::FullPivLU<Eigen::Matrix3d> b(a.topLeftCorner<3, 3>());
    if (!b.isInvertible()) return;
    const Eigen::Vector3d c = -b.solve(Eigen::Vector3d(v(6), v(7), v(8)));
    Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
    // Moving the origin to the centre removes the linear terms, leaving the 3x3 block and one
    // constant to scale by.
    t.block<1, 3>(3, 0) = c.transpose();
    const Eigen::Matrix4d shifted = t * a * t.transpose();
    Eigen::Matrix3d k = shifted.topLeftCorner<3, 3>() * (-1.0 / shifted(3, 3));
    // eval() makes a temporary; without it the transpose would read entries of k already
    // overwritten.
    k = (0.5 * (k + k.transpose())).eval();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(k);
    if (eigen.info() != Eigen::Success) return;
    // Results are stored only after the last check, so a failed fit leaves the object
    // uncalibrated.
    O = c;
    R = eigen.eigenvectors();
    G = eigen.eigenvalues().asDiagonal();
    isCalibrate = true;
}

// Returns the input unchanged before calibration, and also when a zero in G makes the division
// non-finite.
std::vector<double> MagnetoCalibrate::applyData(const std::vector<double>& magData) const {
    if (!isCalibrate) return magData;
    const Eigen::RowVector3d p = (column(magData) - O).transpose() * R.inverse();
    const Eigen::Vector3d result(p(0) / G(0, 0), p(1) / G(1, 1), p(2) / G(2, 2));
    return result.allFinite() ? values(result) : magData;
}

RLS::RLS(double lamdaValue) : lamda(lamdaValue), P(Eigen::Matrix4d::Identity() * 1000.0) {}

// Recursive least squares on |m|² = 2c·m + (r² - |c|²), which is linear in the unknown centre c
// and constant term. Fitting stops for good once the covariance is below 0.1.
void RLS::update(const std::vector<double>& input) {
    if (covariance < 0.1) {
        isFit = true;
        return;
    }
    // With no earlier direction to compare against, the sample only becomes the reference and is
    // not fitted.
    const double lastNorm = getVectorNorm(lastInput);
    if (lastNorm == 0.0) {
        lastInput = input;
        return;
    }
    const Eigen::Vector3d m = column(input);
    const double angle = std::acos(column(lastInput).dot(m) / (m.norm() * lastNorm)) * kDegreesPerRadian;
    if (!(angle >= 2.0)) return;  // too close in direction to the last sample used, or not a number
    lastInput = input;
    const Eigen::Vector4d x(m(0), m(1), m(2), 1.0);
    const double y = m.squaredNorm();
    const double e = y - x.dot(w);
    // The gain weighs the new sample by how uncertain P still is along x. A lamda below 1 inflates
    // P on each update, so older samples fade.
    const Eigen::Vector4d k = P * x / (lamda + x.dot(P * x));
    P = (P - k * x.transpose() * P) / lamda;
    w += e * k;
    covariance = getCovariance();
}

double RLS::getCovariance() const {
    // Rounding leaves P a little asymmetric; the symmetric solver wants an exactly symmetric matrix.
    const Eigen::Matrix4d symmetric = 0.5 * (P + P.transpose());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> eigen(symmetric, Eigen::EigenvaluesOnly);
    // The largest eigenvalue is the uncertainty in the worst-known direction, so one poorly
    // covered direction keeps the fit going.
    return eigen.eigenvalues().cwiseAbs().maxCoeff();
}

// The first three weights are twice the centre: a weight of 20 on x means subtracting 10.
std::vector<double> RLS::getFilterData(const std::vector<double>& input) const {
    return {input[0] - 0.5 * w(0), input[1] - 0.5 * w(1), input[2] - 0.5 * w(2)};
}

}  // namespace lumora::glassesdevice
