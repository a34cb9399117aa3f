#include "lumora/glassesdevice/ek_fusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>

#include "fusion_samples.h"

namespace lumora::glassesdevice {
namespace {

using testing::axisRotation;
using testing::consistentSample;

constexpr double kDt = 1.0 / 72.0;

SensorFusionInput sample(std::array<double, 3> accel, std::array<double, 3> gyro = {0, 0, 0},
                         std::array<double, 3> mag = {0, 0.4, -0.6}) {
    return {accel, gyro, mag, kDt};
}

bool finiteAngles(const EulerAngle& a) {
    return std::isfinite(a.roll) && std::isfinite(a.pitch) && std::isfinite(a.yaw);
}

TEST(EKFusionInit, AnglesAndMagneticReferenceFromTheFirstSample) {
    EKFusion level;
    level.update(sample({0, 0, 9.8}));
    EXPECT_EQ(level.eulerAngle, (EulerAngle{0, 0, 0}));
    EXPECT_NEAR(level.referenceBy(), 0.5547002, 1e-7);
    EXPECT_NEAR(level.referenceBz(), -0.8320503, 1e-7);

    EKFusion tilted;
    tilted.update(sample({-1, 0, 1}));
    EXPECT_NEAR(tilted.eulerAngle.roll, 45.0, 1e-12);
    EXPECT_NEAR(tilted.eulerAngle.pitch, 0.0, 1e-12);
    EXPECT_NEAR(tilted.eulerAngle.yaw, 0.0, 1e-12);
}

TEST(EKFusionInit, FirstSampleAlreadyIntegratesTheGyro) {
    EKFusion fusion;
    fusion.update(sample({0, 0, 9.8}, {0, 0, 0.5}));
    // One step of the unnormalised integration: (1, 0, 0, dt/4) turns by 2·atan(dt/4).
    EXPECT_NEAR(fusion.rawEulerAngle.yaw, 2 * std::atan(0.25 * kDt) * kDegreesPerRadian, 1e-12);
    EXPECT_EQ(fusion.eulerAngle.yaw, 0.0);
}

// Turning at 0.5 rad/s about one axis with sensors consistent with the turn; the axis of the result
// catches a swapped axis in the prediction or the corrections.
struct KnownRotation {
    int axis;
    int samples;
    double roll, pitch, yaw;
    double rawYaw;  // of the gyro-only path, checked for the turn about z
};

class EKFusionKnownRotation : public ::testing::TestWithParam<KnownRotation> {};

TEST_P(EKFusionKnownRotation, EndsAtTheReferenceAngles) {
    const KnownRotation& c = GetParam();
    EKFusion fusion;
    std::array<double, 3> gyro{0, 0, 0};
    gyro[static_cast<std::size_t>(c.axis)] = 0.5;
    for (int k = 0; k < c.samples; ++k) {
        fusion.update(consistentSample(axisRotation(c.axis, 0.5 * k * kDt), gyro, kDt));
    }
    EXPECT_NEAR(fusion.eulerAngle.roll, c.roll, 0.05);
    EXPECT_NEAR(fusion.eulerAngle.pitch, c.pitch, 0.05);
    EXPECT_NEAR(fusion.eulerAngle.yaw, c.yaw, 0.05);
    EXPECT_NEAR(fusion.rawEulerAngle.yaw, c.rawYaw, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Axes, EKFusionKnownRotation,
                         ::testing::Values(KnownRotation{2, 145, 0, 0, 57.196, 57.694},
                                           KnownRotation{0, 73, 0, 28.548, 0, 0},
                                           KnownRotation{1, 73, 28.548, 0, 0, 0}));

TEST(EKFusionDeadBand, SmallRatesSkipOnlyTheGyroPropagation) {
    EKFusion fusion;
    fusion.update(sample({0, 0, 9.8}));
    fusion.update(sample({0.3, 0.1, 9.7}, {0.2, 0.0, 0.1}));
    const auto state = fusion.state();
    const EulerAngle angles = fusion.eulerAngle;
    const EulerAngle raw = fusion.rawEulerAngle;
    fusion.update(sample({0.5, 0.5, 9.0}, {0.01, 0.01, 0.01}));
    // No propagation: the prediction is the previous state...
    EXPECT_TRUE(fusion.predictedState().head<4>().isApprox(state.head<4>(), 1e-12));
    // ...which the accelerometer still corrects.
    EXPECT_NE(fusion.state(), state);
    EXPECT_NE(fusion.eulerAngle.pitch, angles.pitch);
    EXPECT_NE(fusion.eulerAngle.roll, angles.roll);
    EXPECT_NE(fusion.rawEulerAngle, raw);  // the gyro-only path runs as ever
}

// A head that tilts slower than the dead band (24° in 30 s, 0.8°/s) is still seen, through the
// accelerometer, and settles at the true pitch once it holds still.
TEST(EKFusionDeadBand, ASlowTiltIsSeen) {
    constexpr double kTilt = 24.0 * std::numbers::pi / 180.0;
    constexpr double kRate = kTilt / 30.0;
    static_assert(kRate < EKFusion::kDeadBand);
    EKFusion fusion;
    const int moving = static_cast<int>(30.0 / kDt);
    for (int k = 0; k <= moving; ++k) {
        fusion.update(consistentSample(axisRotation(0, kRate * k * kDt), {kRate, 0, 0}, kDt));
    }
    const double afterTilt = fusion.eulerAngle.pitch;
    for (int k = 0; k < moving; ++k) {
        fusion.update(consistentSample(axisRotation(0, kTilt), {0, 0, 0}, kDt));
    }
    std::printf("slow tilt to 24°: pitch %.2f° at its end, %.2f° 30 s later\n", afterTilt,
                fusion.eulerAngle.pitch);
    EXPECT_GT(afterTilt, 12.0);
    EXPECT_NEAR(fusion.eulerAngle.pitch, 24.0, 1.0);
}

TEST(EKFusionInvariants, SeededRandomRunStaysAUnitQuaternionWithSymmetricCovariance) {
    std::mt19937 random(20261215);
    std::normal_distribution<double> noise(0.0, 1.0);
    EKFusion fusion;
    for (int k = 0; k < 5000; ++k) {
        fusion.update({{noise(random), noise(random), 9.8 + noise(random)},
                       {noise(random), noise(random), noise(random)},
                       {noise(random), 0.4 + noise(random), -0.6 + noise(random)},
                       kDt});
        ASSERT_TRUE(fusion.initialised()) << "sample " << k;
        const auto& s = fusion.state();
        ASSERT_NEAR(s.head<4>().norm(), 1.0, 1e-12) << "sample " << k;
        ASSERT_EQ(s(4), 0.0);
        ASSERT_EQ(s(5), 0.0);
        ASSERT_EQ(s(6), 0.0);
        ASSERT_LT((fusion.covariance() - fusion.covariance().transpose()).cwiseAbs().maxCoeff(), 1e-9);
        ASSERT_TRUE(finiteAngles(fusion.eulerAngle)) << "sample " << k;
    }
}

// A head that turns about all three axes at once, read by noisy sensors: the rates stay above the dead
// band, so every step runs the prediction and both corrections. The noise comes from mt19937's own
// output, which the standard fixes, so the stream is the same under every library.
inline SensorFusionInput turningNoisySample(int i, std::mt19937& random) {
    const auto noise = [&random](double amplitude) {
        return amplitude * (static_cast<double>(random()) / 4294967295.0 - 0.5);
    };
    const double t = i / 200.0;
    const Quaternion q =
        Quaternion::fromEulerAngle({30 * std::sin(0.7 * t), 20 * std::sin(0.5 * t), 90 * std::sin(0.3 * t)});
    SensorFusionInput s = consistentSample(
        q, {0.4 * std::cos(0.7 * t), 0.2 * std::cos(0.5 * t) + 0.05, 0.5 * std::cos(0.3 * t)}, 1.0 / 200.0);
    for (int axis = 0; axis < 3; ++axis) {
        s.accel[axis] += noise(0.4);
        s.gyro[axis] += noise(0.02);
        s.mag[axis] += noise(0.04);
    }
    return s;
}

// Reference values of the step computed with whole 7x7 matrix products: a faster
// form of the same step must follow it to rounding, also after thousands of steps.
TEST(EKFusionReference, ATurningNoisyRunFollowsTheReferenceSteps) {
    struct Reference {
        int step;
        EulerAngle angles;
        std::array<double, 4> quaternion;
        double covarianceTrace;
    };
    const Reference references[] = {
        {1,
         {1.0858138396155, -0.36990688179867, 0},
         {0.99994989775620, -0.0032278959860854, 0.0094753221214376, 3.0586886714310e-05},
         7},
        {50,
         {4.6857179460930, 4.5781364711289, 5.6937029619896},
         {0.99708557206183, 0.038075748993749, 0.043064902432360, 0.050159879417648},
         0.67985508902777},
        {500,
         {21.064595968443, 31.621555925143, 48.175895709685},
         {0.84255324736678, 0.17229053132378, 0.27012935247927, 0.43295511441371},
         0.073954228202009},
        {4000,
         {1.1021735631605, 19.861980574826, -8.7111539411997},
         {0.98199438124999, 0.17256594283415, -0.0041684421362585, -0.076750600371416},
         0.046960741816180},
        {20000,
         {9.6394284749824, 6.1514561873593, -101.15581327041},
         {0.63436255578047, 0.098954436185525, 0.011941266788472, -0.76658305064119},
         0.051699239763019},
    };
    std::mt19937 random(7);
    EKFusion fusion;
    int step = 0;
    for (const auto& reference : references) {
        while (step < reference.step) {
            fusion.update(turningNoisySample(++step, random));
        }
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_NEAR(fusion.eulerAngle.roll, reference.angles.roll, 1e-9);
        EXPECT_NEAR(fusion.eulerAngle.pitch, reference.angles.pitch, 1e-9);
        EXPECT_NEAR(fusion.eulerAngle.yaw, reference.angles.yaw, 1e-9);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(fusion.state()(i), reference.quaternion[i], 1e-11) << i;
        }
        EXPECT_NEAR(fusion.covariance().trace(), reference.covarianceTrace, 1e-11);
    }
}

TEST(EKFusionReset, NextUpdateReadsTheTiltAfreshAndKeepsTheYaw) {
    EKFusion used;
    for (int k = 0; k < 50; ++k) {
        used.update(consistentSample(axisRotation(2, 0.5 * k * kDt), {0, 0.1, 0.5}, kDt));
    }
    const double yaw = used.eulerAngle.yaw;
    ASSERT_GT(yaw, 10.0);
    const SensorFusionInput next = sample({-1, 0.2, 1}, {0.1, 0.2, 0.3}, {0.1, 0.3, -0.5});
    used.reset();
    used.update(next);
    EKFusion fresh;
    fresh.update(next);
    EXPECT_EQ(fresh.eulerAngle.yaw, 0.0) << "a first sample starts the heading at 0";
    EXPECT_EQ(used.eulerAngle, (EulerAngle{fresh.eulerAngle.roll, fresh.eulerAngle.pitch, yaw}));
    EXPECT_EQ(used.covariance(), fresh.covariance());
    Quaternion q = Quaternion::fromEulerAngle(used.eulerAngle);
    q.normalized();
    EXPECT_NEAR(used.state()(0), q.w, 1e-12);
    EXPECT_NEAR(used.state()(1), q.x, 1e-12);
    EXPECT_NEAR(used.state()(2), q.y, 1e-12);
    EXPECT_NEAR(used.state()(3), q.z, 1e-12);
}

TEST(EKFusionRobustness, NoGravityDirectionFirstWaitsForTheNextSample) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::array<double, 3>& accel :
         {std::array<double, 3>{0, 0, 0}, std::array<double, 3>{nan, 0, 1}}) {
        EKFusion fusion;
        fusion.update(sample(accel));
        EXPECT_FALSE(fusion.initialised());
        fusion.update(sample({-1, 0, 1}));
        EXPECT_TRUE(fusion.initialised());
        EXPECT_NEAR(fusion.eulerAngle.roll, 45.0, 1e-12);
    }
}

TEST(EKFusionRobustness, PitchAtTheVerticalIsFinite) {
    for (const double sign : {1.0, -1.0}) {
        EKFusion fusion;
        fusion.update(sample({0, sign * 9.8, 0}));
        EXPECT_DOUBLE_EQ(fusion.eulerAngle.pitch, sign * 90.0);
        fusion.update(sample({0, sign * 9.8, 0}, {0.2, 0.1, 0.3}));
        EXPECT_TRUE(finiteAngles(fusion.eulerAngle));
    }
}

TEST(EKFusionRobustness, YawSmoothingTakesTheShortWayAcrossOneEighty) {
    EKFusion fusion;
    bool crossed = false;
    double previous = 0.0;
    // Half a turn and a bit more at 0.5 rad/s.
    for (int k = 0; k < 480; ++k) {
        fusion.update(consistentSample(axisRotation(2, 0.5 * k * kDt), {0, 0, 0.5}, kDt));
        const double yaw = fusion.eulerAngle.yaw;
        if (k > 0) {
            const double step = std::remainder(yaw - previous, 360.0);
            ASSERT_LT(std::abs(step), 1.0) << "sample " << k << ": " << previous << " -> " << yaw;
            crossed = crossed || (previous > 170 && yaw < -170);
        }
        previous = yaw;
    }
    EXPECT_TRUE(crossed);
}

TEST(EKFusionRobustness, NonFiniteStepResetsAndKeepsTheLastGoodAngles) {
    EKFusion fusion;
    fusion.update(sample({-1, 0, 1}));
    fusion.update(sample({-1, 0, 1}, {0.2, 0, 0.5}));
    const EulerAngle good = fusion.eulerAngle;
    ASSERT_NE(good.yaw, 0.0);
    // A rate this large overflows the predicted covariance: the innovation has no inverse.
    fusion.update(sample({-1, 0, 1}, {1e200, 1e200, 1e200}));
    EXPECT_EQ(fusion.eulerAngle, good);
    EXPECT_FALSE(fusion.initialised());
    fusion.update(sample({0, 0, 9.8}));
    EXPECT_TRUE(fusion.initialised());
    EXPECT_EQ(fusion.eulerAngle, (EulerAngle{0, 0, good.yaw})) << "level again, the heading kept";
}

// Rates at the float maximum (finite, and still finite after the step) blow the covariance up far
// beyond any sane range, where the corrections can no longer pull the state back: the filter starts
// afresh instead of freezing the head at a wrong attitude.
TEST(EKFusionRobustness, ACovarianceOutOfRangeRestartsTheFilter) {
    EKFusion fusion;
    fusion.update(sample({0, 0, 9.8}));
    const double saturated = std::numeric_limits<float>::max() * std::numbers::pi / 180.0 / 1000.0;
    for (int k = 0; k < 4; ++k) {
        fusion.update(sample({0, 0, 9.8}, {saturated, -saturated, saturated}));
    }
    for (int k = 0; k < 144; ++k) {
        fusion.update(sample({0, 0, 9.8}));
    }
    ASSERT_TRUE(fusion.initialised());
    EXPECT_LT(fusion.covariance().diagonal().maxCoeff(), EKFusion::kMaxCovariance);
    EXPECT_NEAR(fusion.eulerAngle.roll, 0.0, 1.0);
    EXPECT_NEAR(fusion.eulerAngle.pitch, 0.0, 1.0);
    EXPECT_NEAR(fusion.eulerAngle.yaw, 0.0, 1.0);
}

}  // namespace
}  // namespace lumora::glassesdevice
