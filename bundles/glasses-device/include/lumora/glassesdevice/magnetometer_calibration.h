#pragma once

#include <Eigen/Core>
#include <array>
#include <cstddef>
#include <deque>
#include <vector>

namespace lumora::glassesdevice {

// Estimators of the magnetometer's hard- and soft-iron distortion, off the live path. Each belongs to
// its owner's thread.

// Levenberg-Marquardt fit of a nine-parameter correction (first-order rotation, scales, offsets) over a
// window of samples; once the window is full every update refits it.
class LMCalibrate {
public:
    explicit LMCalibrate(std::size_t size = 50) : windowSize(size) {}

    std::vector<double> getResidual(const std::array<double, 9>& p) const;
    void update(const std::vector<double>& sample);
    void reset();
    std::vector<double> applyCalibrate(const std::vector<double>& v) const;

    bool isStatic() const { return isStatic_; }
    std::size_t sampleCount() const { return samples.size(); }
    const std::array<double, 9>& parameters() const { return parameter; }
    int fitCount() const { return fits; }

private:
    static constexpr std::array<double, 9> kInitialParameters{0, 0, 0, 1, 1, 1, 0, 0, 0};
    void LMUpdate(int iterations, double lambda);

    std::deque<std::vector<double>> samples;
    std::size_t windowSize;
    std::array<double, 9> parameter = kInitialParameters;
    bool isStatic_ = false;
    int fits = 0;
};

// Least-squares ellipsoid fit over DataSize distinct samples; calibrates once.
class MagnetoCalibrate {
public:
    static constexpr std::size_t DataSize = 50;

    void update(const std::vector<double>& magData);
    // The corrected sample; the input itself before a calibration or where the result is not finite.
    std::vector<double> applyData(const std::vector<double>& magData) const;

    bool isCalibrate = false;
    std::size_t sampleCount() const { return magDatas.size(); }
    const Eigen::Vector3d& centre() const { return O; }
    const Eigen::Matrix3d& axes() const { return R; }
    const Eigen::Matrix3d& eigenvalues() const { return G; }

private:
    void calibrate();

    std::deque<std::vector<double>> magDatas;
    Eigen::Vector3d O = Eigen::Vector3d::Zero();
    Eigen::Matrix3d R = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d G = Eigen::Matrix3d::Zero();
};

// Recursive least-squares sphere fit: |m|² = wᵀ·(m, 1), so w₀..w₂ are twice the hard-iron offset.
class RLS {
public:
    explicit RLS(double lamdaValue);

    void update(const std::vector<double>& input);
    std::vector<double> getFilterData(const std::vector<double>& input) const;

    bool isFit = false;
    const Eigen::Vector4d& weights() const { return w; }
    void setWeights(const Eigen::Vector4d& weights) { w = weights; }
    double covarianceValue() const { return covariance; }

private:
    double getCovariance() const;

    double lamda;
    Eigen::Matrix4d P;
    Eigen::Vector4d w = Eigen::Vector4d::Zero();
    double covariance = 1000.0;
    std::vector<double> lastInput{0, 0, 0};
};

}  // namespace lumora::glassesdevice
