/*
 * Checks three magnetometer calibrators against synthetic points on spheres and ellipsoids of
 * known centre and radii, so the expected results can be worked out by hand. Each calibrator is
 * fed one sample at a time and decides for itself whether to keep it and when to fit. The tests
 * therefore look at the state between samples as well as at the final fit.
 */
#include "lumora/glassesdevice/magnetometer_calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace lumora::glassesdevice {
namespace {

// Points spread over a sphere (golden-angle spiral), scaled per axis and shifted.
std::vector<std::vector<double>> ellipsoidPoints(int count, Eigen::Vector3d radii, Eigen::Vector3d centre) {
    std::vector<std::vector<double>> points;
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        // Heights sit mid-slice, so the poles are not hit and the root below stays real: for 50
        // points z runs from 0.98 to -0.98.
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const double r = std::sqrt(1.0 - z * z);
        const Eigen::Vector3d p = centre + radii.cwiseProduct(Eigen::Vector3d(r * std::cos(golden * i),
                                                                              r * std::sin(golden * i), z));
        points.push_back({p(0), p(1), p(2)});
    }
    return points;
}

TEST(LMCalibrate, FillsTheWindowThenRefitsIt) {
    LMCalibrate calibrate(50);
    const auto points = ellipsoidPoints(51, {40, 40, 40}, {0, 0, 0});
    EXPECT_EQ(calibrate.applyCalibrate({1, 2, 3}), (std::vector<double>{1, 2, 3}));
    for (int i = 0; i < 50; ++i) calibrate.update(points[static_cast<std::size_t>(i)]);
    EXPECT_EQ(calibrate.sampleCount(), 50u);
    EXPECT_EQ(calibrate.fitCount(), 0);
    // A sphere about the origin already fits: the first step is zero and the fit converges at once.
    for (const double r : calibrate.getResidual({0, 0, 0, 1, 1, 1, 0, 0, 0})) EXPECT_NEAR(r, 0.0, 1e-12);
    // The first 50 samples only fill the window; the 51st triggers the fit, and the count stays at
    // 50.
    calibrate.update(points[50]);
    EXPECT_EQ(calibrate.sampleCount(), 50u);
    EXPECT_EQ(calibrate.fitCount(), 1);
    EXPECT_TRUE(calibrate.isStatic());
    calibrate.reset();
    EXPECT_EQ(calibrate.sampleCount(), 0u);
    EXPECT_FALSE(calibrate.isStatic());
}

TEST(MagnetoCalibrate, FitsAnAxisAlignedEllipsoid) {
    MagnetoCalibrate calibrate;
    // Spiral points that come too close to a stored one in some component are discarded on the way.
    for (const auto& p : ellipsoidPoints(997, {40, 30, 35}, {3, -2, 1})) calibrate.update(p);
    ASSERT_TRUE(calibrate.isCalibrate);
    EXPECT_EQ(calibrate.sampleCount(), 50u);
    EXPECT_TRUE(calibrate.centre().isApprox(Eigen::Vector3d(3, -2, 1), 1e-9));
    // The order of the eigenvalues is not relied on, hence the sort. Each is one over a squared
    // radius: 1/40², 1/35² and 1/30², smallest first.
    std::vector<double> eigenvalues{calibrate.eigenvalues()(0, 0), calibrate.eigenvalues()(1, 1),
                                    calibrate.eigenvalues()(2, 2)};
    std::sort(eigenvalues.begin(), eigenvalues.end());
    EXPECT_NEAR(eigenvalues[0], 1.0 / 1600, 1e-12);
    EXPECT_NEAR(eigenvalues[1], 1.0 / 1225, 1e-12);
    EXPECT_NEAR(eigenvalues[2], 1.0 / 900, 1e-12);
    // This is the centre plus 40 along x, the tip of the longest axis, so one component remains.
    // Its position and sign are left open. Its size, 64000, is 40 times 1600, so the output is not
    // in the input's scale.
    const auto mapped = calibrate.applyData({43, -2, 1});
    std::vector<double> magnitudes{std::abs(mapped[0]), std::abs(mapped[1]), std::abs(mapped[2])};
    std::sort(magnitudes.begin(), magnitudes.end());
    EXPECT_NEAR(magnitudes[0], 0.0, 1e-6);
    EXPECT_NEAR(magnitudes[1], 0.0, 1e-6);
    EXPECT_NEAR(magnitudes[2], 64000.0, 1e-3);
}

TEST(MagnetoCalibrate, DiscardsCloseSamplesAndLeavesPlanarSetsUncalibrated) {
    MagnetoCalibrate calibrate;
    calibrate.update({0, 0, 30});
    // One close component is enough to discard a sample, though x and y are 10 and 20 away.
    calibrate.update({10, 20, 30.005});  // z within 0.01
    EXPECT_EQ(calibrate.sampleCount(), 1u);
    EXPECT_EQ(calibrate.applyData({1, 2, 3}), (std::vector<double>{1, 2, 3}));

    // Samples in one plane leave the normal matrix singular.
    MagnetoCalibrate flat;
    for (int i = 0; i < 50; ++i) flat.update({1.0 + i, 2.0 + 0.5 * i, 0.0});
    EXPECT_FALSE(flat.isCalibrate);
    EXPECT_EQ(flat.applyData({1, 2, 3}), (std::vector<double>{1, 2, 3}));
}

TEST(RLS, SkipsSmallTurnsAndFindsTheSphereCentre) {
    RLS first(0.99);
    first.update({40, 0, 0});
    EXPECT_EQ(first.covarianceValue(), 1000.0);
    const double oneDegree = std::numbers::pi / 180;
    // One degree from the first sample is too small a turn, so the weights stay zero; the quarter
    // turn after it is used.
    first.update({40 * std::cos(oneDegree), 40 * std::sin(oneDegree), 0});
    EXPECT_EQ(first.weights(), Eigen::Vector4d::Zero());
    first.update({0, 40, 0});
    EXPECT_NE(first.weights(), Eigen::Vector4d::Zero());
    EXPECT_NE(first.covarianceValue(), 1000.0);

    RLS offsets(0.99);
    // The first three weights are twice the centre: (2, 4, 6) takes (1, 2, 3) off the data.
    offsets.setWeights({2, 4, 6, 0});
    EXPECT_EQ(offsets.getFilterData({10, 10, 10}), (std::vector<double>{9, 8, 7}));

    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    RLS sphere(0.99);
    for (int i = 0; i < 2000 && !sphere.isFit; ++i) {
        Eigen::Vector3d d(normal(random), normal(random), normal(random));
        // Points on a sphere of radius r about c satisfy |p|² = 2c·p + r² - |c|², which is linear
        // in the weights. For this centre the first three should approach 10, -6 and 4, hence the
        // halving below.
        d = d.normalized() * 40 + Eigen::Vector3d(5, -3, 2);
        sphere.update({d(0), d(1), d(2)});
    }
    EXPECT_TRUE(sphere.isFit);
    EXPECT_LT(sphere.covarianceValue(), 0.1);
    EXPECT_NEAR(0.5 * sphere.weights()(0), 5, 0.05);
    EXPECT_NEAR(0.5 * sphere.weights()(1), -3, 0.05);
    EXPECT_NEAR(0.5 * sphere.weights()(2), 2, 0.05);
}

}  // namespace
}  // namespace lumora::glassesdevice
