/*
 * Feeds hand-made motion samples to three orientation filters and checks the quaternion or Euler
 * angles they hold afterwards. Level samples must leave the identity orientation alone, while zero
 * accelerometer vectors must not turn the state into NaN. Each test builds its own filter, so
 * nothing carries over between them.
 */
#include "lumora/glassesdevice/orientation_filters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lumora/glassesdevice/quaternion.h"

namespace lumora::glassesdevice {
namespace {

bool allFinite(const EulerAngle& a) {
    return std::isfinite(a.roll) && std::isfinite(a.pitch) && std::isfinite(a.yaw);
}

TEST(KalmanFilter, IdleUntilInitialisedThenLevelStaysLevel) {
    KalmanFilter filter;
    // Tilted and turning input on purpose: before initKalmenFilter an update must leave the state
    // at exactly the identity.
    filter.update({0.3, 0, 1}, {0.5, 0, 0}, {0, 0, 0}, 0.01);
    EXPECT_EQ(filter.state(), Eigen::Vector4d(1, 0, 0, 0));
    filter.initKalmenFilter({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    filter.update({0, 0, 1}, {0, 0, 0}, {0, 0, 0}, 0.01);
    EXPECT_TRUE(filter.state().isApprox(Eigen::Vector4d(1, 0, 0, 0), 1e-12));
}

TEST(KalmanFilter, ZeroAccelerometerKeepsThePrediction) {
    KalmanFilter filter;
    filter.initKalmenFilter({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    // A zero accelerometer vector has no direction to correct with, so only the gyroscope counts:
    // 0.5 rad/s for 0.1 s is 0.05 rad of yaw, about 2.86°.
    filter.update({0, 0, 0}, {0, 0, 0.5}, {0, 0, 0}, 0.1);
    EXPECT_TRUE(filter.state().allFinite());
    EXPECT_NEAR(filter.getCurrentEuler().yaw, 0.05 * kDegreesPerRadian, 1e-3);
}

TEST(TwoStepKalmanFilter, LevelAtRestStaysLevelAndZeroAccelStaysFinite) {
    TwoStepKalmanFilter filter(1e-7, 2, 1);
    filter.update({{0, 0, 9.8}, {0, 0, 0}, {0, 0, 0}, 0.01});
    EXPECT_TRUE(filter.state().isApprox(Eigen::Vector4d(1, 0, 0, 0), 1e-12));
    EXPECT_EQ(filter.getEulerAngle(), (EulerAngle{0, 0, 0}));
    filter.update({{0, 0, 0}, {0, 0, 0.5}, {0, 0, 0}, 0.01});
    EXPECT_TRUE(allFinite(filter.getEulerAngle()));
    EXPECT_EQ(filter.magnetometerNoise(), Eigen::Matrix3d::Identity());
}

TEST(MadgwickFilter, FromRestAndWithAPerfectSampleStaysFinite) {
    MadgwickFilter filter;
    EXPECT_EQ(filter.getEulerAngle(), (EulerAngle{0, 0, 0}));
    // Agrees exactly with q = (1, 0, 0, 0) and b = (1, 0): the gradient is zero.
    filter.filterUpdate(0, 0, 0, 0, 0, 1, 1, 0, 0, 0.01);
    EXPECT_EQ(filter.quaternion(), (std::array<double, 4>{1, 0, 0, 0}));
    // This sample disagrees with the starting orientation, so the gradient is no longer zero and
    // the correction step really runs.
    for (int i = 0; i < 100; ++i) filter.filterUpdate(0.1, 0, 0.2, 0.1, 0, 1, 1, 0.1, 0, 0.01);
    EXPECT_TRUE(allFinite(filter.getEulerAngle()));
}

}  // namespace
}  // namespace lumora::glassesdevice
