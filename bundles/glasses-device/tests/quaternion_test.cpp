/*
 * Checks quaternion products, conversions to and from Euler angles in degrees, rotation matrices
 * and the vector helpers against values worked out by hand. Two helpers compare component by
 * component with a tolerance; the edge cases are the vertical pitch, the zero vector and the empty
 * vector.
 */
#include "lumora/glassesdevice/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace lumora::glassesdevice {
namespace {

// Compares signs too, so q and -q count as different although they stand for the same rotation.
void expectQuaternion(const Quaternion& q, double w, double x, double y, double z, double tolerance = 1e-12) {
    EXPECT_NEAR(q.w, w, tolerance);
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
}

void expectAngles(const EulerAngle& a, double roll, double pitch, double yaw, double tolerance) {
    EXPECT_NEAR(a.roll, roll, tolerance);
    EXPECT_NEAR(a.pitch, pitch, tolerance);
    EXPECT_NEAR(a.yaw, yaw, tolerance);
}

TEST(Quaternion, HamiltonProductDependsOnOrder) {
    const Quaternion i(0, 1, 0, 0), j(0, 0, 1, 0);
    // With i, j and k as the unit quaternions, i * j is k and j * i is -k, so swapped operands
    // would show in the sign.
    expectQuaternion(i * j, 0, 0, 0, 1);
    expectQuaternion(j * i, 0, 0, 0, -1);
}

TEST(Quaternion, EulerAnglesRoundTripOnlyForOneAxis) {
    // Roll turns about y here: half of 90° gives cos 45° = sin 45° = 0.70711, in w and y.
    const Quaternion roll = Quaternion::fromEulerAngle({90, 0, 0});
    expectQuaternion(roll, 0.70711, 0, 0.70711, 0, 1e-5);
    expectAngles(roll.getEulerAngle(), 90, 0, 0, 1e-9);
    // Composed yaw-roll-pitch but read back yaw-pitch-roll, so three angles do not survive the trip.
    expectAngles(Quaternion::fromEulerAngle({10, 20, 30}).getEulerAngle(), 10.62758, 19.68350, 26.38356,
                 1e-5);
}

TEST(Quaternion, PitchAtTheVerticalIsNinetyNotNaN) {
    // 2(w·x + y·z) rounds above 1 for these.
    const double h = std::sqrt(0.5) * (1 + 1e-15);
    // An arcsine of anything above 1 is NaN, so the argument has to be limited to [-1, 1] for this
    // to read exactly 90.
    EXPECT_DOUBLE_EQ(Quaternion(h, h, 0, 0).getEulerAngle().pitch, 90.0);
    EXPECT_DOUBLE_EQ(Quaternion(h, -h, 0, 0).getEulerAngle().pitch, -90.0);
}

TEST(Quaternion, RotationMatricesOfAQuarterTurnAboutZ) {
    const Quaternion q(std::cos(std::numbers::pi / 4), 0, 0, std::sin(std::numbers::pi / 4));
    Eigen::Matrix3d toN;
    // The first column is (0, 1, 0): the turn carries the x axis onto y. The opposite direction is
    // the transpose.
    toN << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    EXPECT_TRUE(q.getRotationMatrixToN().isApprox(toN, 1e-12));
    EXPECT_TRUE(q.getRotationMatrixToB().isApprox(toN.transpose(), 1e-12));
}

TEST(Quaternion, NormalizedInPlace) {
    Quaternion q(2, 0, 0, 0);
    q.normalized();
    expectQuaternion(q, 1, 0, 0, 0);
}

TEST(VectorHelpers, NormNormaliseAndRms) {
    const std::vector<double> v34{3, 4};
    EXPECT_EQ(vectorNormalize(v34), (std::vector<double>{0.6, 0.8}));
    const std::vector<double> zero{0, 0, 0};
    // A zero vector comes back unchanged instead of being divided by its zero norm.
    EXPECT_EQ(vectorNormalize(zero), zero);
    EXPECT_EQ(getVectorNorm(std::vector<double>{}), 0.0);
    // The root of the mean square: sqrt((9 + 16) / 2) = sqrt(12.5).
    EXPECT_NEAR(rms(v34), 3.5355339, 1e-7);
    // Unlike the norm, the rms of an empty vector is not finite, so callers need at least one
    // value.
    EXPECT_FALSE(std::isfinite(rms(std::vector<double>{})));
}

}  // namespace
}  // namespace lumora::glassesdevice
