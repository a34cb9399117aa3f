#include "lumora/glassesdevice/veyra_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>

#include "lumora/glassesdevice/c_interface.h"
#include "lumora/glassesdevice/report_writer.h"
#include "lumora/glassesdevice/simulated_glasses.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/platform/sim/simulated_hid_service.h"
#include "recording_writer.h"
#include "service_fixture.h"

namespace lumora::glassesdevice {
namespace {

using namespace std::chrono_literals;
using testing::outputReport;

// The service without its HID thread: the test posts the monitor's and the decoder's notifications
// itself, on its own thread, with the clock in hand.
class VeyraDeviceTest : public testing::ServiceFixture {
protected:
    void sample(Vector3f accel = {0, 0, -9.8f}, Vector3f gyro = {0, 30000, 0}, Vector3f mag = {0.6f, 0, 0.4f},
                float pSensor = 1.5f) {
        service.notificationCenter().post(
            notifications::IMUDataNotification, {},
            {{"imuData", IMUData{accel, gyro}}, {"magData", MagnetometerData{mag}}, {"pSensor", pSensor}});
    }
};

TEST_F(VeyraDeviceTest, RateLimitDropsEarlySamplesWithoutMovingTheLastUpdate) {
    attach(1);
    ASSERT_TRUE(service.connect());
    clock.advance(14ms);
    sample();
    ASSERT_EQ(service.fusionSteps(), 1u);
    clock.advance(10ms);
    sample();
    EXPECT_EQ(service.fusionSteps(), 1u);
    clock.advance(4ms);
    sample();
    ASSERT_EQ(service.fusionSteps(), 2u);
    EXPECT_NEAR(service.lastFusionInput()->deltaTime, 0.014, 1e-9);
    EXPECT_EQ(service.pSensorValue(), 1.5f);
}

TEST_F(VeyraDeviceTest, AxesAndUnitsAreRemappedForTheFusion) {
    attach(1);
    ASSERT_TRUE(service.connect());
    struct Case {
        Vector3f accel, gyro, mag;
        std::array<double, 3> fusedAccel, fusedGyro, fusedMag;
    };
    const double degree = std::numbers::pi / 180.0;
    const Case cases[] = {
        {{1, 2, 3}, {1000, 0, 0}, {1, 2, 3}, {-1, -2, -3}, {degree, 0, 0}, {2, 3, -1}},
        {{0, 0, -9.5f}, {0, 0, 1000}, {0, 0, 0}, {0, 0, 9.5}, {0, -degree, 0}, {0, 0, 0}},
        {{0, 0, -9.5f}, {0, 1000, 0}, {0, 0, 0}, {0, 0, 9.5}, {0, 0, degree}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        clock.advance(20ms);
        sample(c.accel, c.gyro, c.mag);
        const auto input = service.lastFusionInput();
        ASSERT_TRUE(input);
        for (int i = 0; i < 3; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_NEAR(input->accel[k], c.fusedAccel[k], 1e-6) << i;
            EXPECT_NEAR(input->gyro[k], c.fusedGyro[k], 1e-12) << i;
            EXPECT_NEAR(input->mag[k], c.fusedMag[k], 1e-6) << i;
        }
    }
}

TEST_F(VeyraDeviceTest, ConnectSendsVersionRequestAndTouchModeAgainAfterDisconnect) {
    attach(1);
    ASSERT_TRUE(service.connect());
    const std::vector<std::vector<std::uint8_t>> atConnect{outputReport({0x00, 0x02}),
                                                           outputReport({0x00, 0x1B, 0x01})};
    EXPECT_EQ(writer.reports(), atConnect);
    EXPECT_TRUE(service.connect());  // already connected: nothing new
    EXPECT_EQ(writer.reports(), atConnect);
    service.disconnect();
    EXPECT_FALSE(service.isConnected());
    ASSERT_TRUE(service.connect());
    EXPECT_EQ(writer.reports().size(), 4u);
    EXPECT_EQ(writer.reports()[2], atConnect[0]);
    EXPECT_EQ(writer.reports()[3], atConnect[1]);
}

TEST_F(VeyraDeviceTest, RemovalEndsOnlyTheConnectedDevicesConnection) {
    attach(1);
    attach(2);
    ASSERT_TRUE(service.connect());
    remove(2);
    EXPECT_TRUE(service.isConnected());
    EXPECT_EQ(service.devicesDesc().ids, (std::vector<std::int32_t>{1}));
    remove(1);
    EXPECT_FALSE(service.isConnected());
    EXPECT_EQ(removedIds(), (std::vector<std::int32_t>{2, 1}));
    remove(9);  // never listed: still reported
    EXPECT_EQ(removedIds().back(), 9);
}

TEST_F(VeyraDeviceTest, ConnectTakesTheFirstAttached) {
    attach(7);
    attach(3);
    ASSERT_TRUE(service.connect());
    writer.clear();
    remove(3);
    EXPECT_TRUE(service.isConnected());
    remove(7);
    EXPECT_FALSE(service.isConnected());
}

TEST_F(VeyraDeviceTest, StopClearsTheListSoNoStaleDeviceConnects) {
    attach(1);
    service.stopService();
    EXPECT_TRUE(service.devicesDesc().ids.empty());
    service.startService();
    EXPECT_FALSE(service.connect());
    service.stopService();
}

std::vector<std::string> veyraDebugTexts;
void recordVeyraDebugText(const char* text) { veyraDebugTexts.emplace_back(text); }

TEST_F(VeyraDeviceTest, OnlyAGapOfSecondsRestartsTheTiltAndTheHostHearsOfIt) {
    veyraDebugTexts.clear();
    service.SetDebugCallback(&recordVeyraDebugText);
    attach(1);
    ASSERT_TRUE(service.connect());
    clock.advance(20ms);
    sample();
    clock.advance(20ms);
    sample({0, 0, -9.8f}, {0, 30000, 0});
    EXPECT_FALSE(service.fusionRestartedLastStep());
    const EulerAngle turned = service.getEuler();
    EXPECT_GT(turned.yaw, 0.0);
    clock.advance(1500ms);  // a long pause, not yet a gap: the measured interval is fused
    sample({0, 0, -9.8f}, {0, 30000, 0});
    EXPECT_FALSE(service.fusionRestartedLastStep());
    EXPECT_EQ(service.lastFusionInput()->deltaTime, 1.5);
    const EulerAngle fused = service.getEuler();
    EXPECT_GT(fused.yaw, turned.yaw + 10.0) << "the 1.5 s at 30°/s turn the head on";
    EXPECT_TRUE(veyraDebugTexts.empty());
    clock.advance(3s);
    sample({0, 0, -9.8f}, {0, 30000, 0});
    EXPECT_TRUE(service.fusionRestartedLastStep());
    // Restarted from this sample: the 3 s at 30°/s are not integrated, and the heading stays.
    EXPECT_NEAR(service.getEuler().yaw, fused.yaw, 1e-9);
    EXPECT_EQ(
        veyraDebugTexts,
        (std::vector<std::string>{"[kavoVeyra] No motion sample for 3.0 s: tilt restarted, heading kept"}));
    service.SetDebugCallback(nullptr);
}

TEST_F(VeyraDeviceTest, DisplayModeAndFrequency) {
    service.setDisplayMode(1);  // not connected: nothing at all
    EXPECT_EQ(service.updateInterval(), VeyraDevice::kDefaultInterval);
    attach(1);
    ASSERT_TRUE(service.connect());
    writer.clear();
    service.setDisplayMode(1);
    EXPECT_EQ(service.updateInterval(), VeyraDevice::kSlowModeInterval);
    service.setDisplayMode(7);
    EXPECT_EQ(service.updateInterval(), VeyraDevice::kDefaultInterval);
    EXPECT_EQ(writer.reports(), (std::vector<std::vector<std::uint8_t>>{outputReport({0x08, 0x01})}));
    service.setBrightness(0);
    service.setBrightness(200);
    EXPECT_EQ(writer.reports()[1], outputReport({0x07, 0x01}));
    EXPECT_EQ(writer.reports()[2], outputReport({0x07, 0x0A}));

    service.setUpdateRate(-5);
    EXPECT_EQ(service.updateInterval(), VeyraDevice::kDefaultInterval);
    service.setUpdateRate(0);
    EXPECT_EQ(service.updateInterval(), 0.0);
    const auto before = service.fusionSteps();
    sample();
    sample();
    EXPECT_EQ(service.fusionSteps(), before + 2);
}

// Simulated glasses turning about the vertical at a constant rate, their reports (1000 a second)
// decoded by the connected device while the manual clock follows them, so the true heading is known
// at every moment.
class TurningGlassesTest : public VeyraDeviceTest {
protected:
    static constexpr double kRate = 0.5;  // rad/s

    explicit TurningGlassesTest(double rate = kRate) : rate_(rate) {
        definition_.rotationRate = {0, 0, rate_};
        attach(1);
        connected_ = service.connect();
    }
    void turn(double seconds) {
        for (int n = static_cast<int>(std::lround(seconds * 1000)); n > 0; --n) {
            clock.advance(1ms);
            t_ += 0.001;
            deliver(SimulatedGlasses::reportAt(definition_, t_), std::nullopt);
        }
    }
    // No report for a while (the glasses or the link paused): the glasses turn on meanwhile.
    void gap(double seconds) {
        clock.advance(microseconds(seconds));
        t_ += seconds;
    }
    // The HID thread held up (a slow host callback) while the reports kept arriving, one a
    // millisecond: they are decoded in a burst afterwards, each with the moment it arrived.
    void heldUp(double seconds) {
        const auto start = clock.monotonicNow();
        clock.advance(microseconds(seconds));
        const int count = static_cast<int>(std::lround(seconds * 1000));
        for (int n = 1; n <= count; ++n) {
            t_ += 0.001;
            deliver(SimulatedGlasses::reportAt(definition_, t_), start + n * 1ms);
        }
    }
    // The link held the reports back (one a millisecond) and hands them over at once, all arriving at
    // the same moment.
    void backlog(double seconds) {
        clock.advance(microseconds(seconds));
        const auto at = clock.monotonicNow();
        for (int n = static_cast<int>(std::lround(seconds * 1000)); n > 0; --n) {
            t_ += 0.001;
            deliver(SimulatedGlasses::reportAt(definition_, t_), at);
        }
    }
    // Reports whose gyroscope reads the float maximum on every axis, as a saturated sensor sends.
    void saturated(double seconds) {
        for (int n = static_cast<int>(std::lround(seconds * 1000)); n > 0; --n) {
            clock.advance(1ms);
            t_ += 0.001;
            auto report = SimulatedGlasses::reportAt(definition_, t_);
            const float maximum = std::numeric_limits<float>::max();
            for (std::size_t offset = 12; offset < 24; offset += 4) {
                std::memcpy(report.data() + offset, &maximum, sizeof maximum);
            }
            deliver(std::move(report), std::nullopt);
        }
    }
    void deliver(std::vector<std::uint8_t> report, std::optional<std::chrono::steady_clock::time_point> at) {
        const auto steps = service.fusionSteps();
        UserInfo info{{"data", std::move(report)},
                      {"source", std::static_pointer_cast<platform::HIDDevice>(devices.front())}};
        if (at) info.emplace("arrivedAt", *at);
        service.notificationCenter().post(notifications::HIDDeviceDataReceived, {}, std::move(info));
        if (service.fusionSteps() == steps) return;
        if (steps == 0) startedAt_ = t_;
        fusedAt_ = t_;
    }
    static std::chrono::microseconds microseconds(double seconds) {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
    }
    // Fused heading minus the true one at the last fused sample, degrees, in [-180, 180]; the heading
    // counts from where the fusion started.
    double headingError() const {
        const double error =
            service.getEuler().yaw - rate_ * (fusedAt_ - startedAt_) * 180.0 / std::numbers::pi;
        return std::remainder(error, 360.0);
    }

    bool connected_ = false;
    const double rate_;

protected:
    SimulatedGlassesDefinition definition_;

private:
    double t_ = 0;
    double startedAt_ = 0;
    double fusedAt_ = 0;
};

TEST_F(TurningGlassesTest, AGapIsFusedWithItsMeasuredInterval) {
    ASSERT_TRUE(connected_);
    turn(1.0);
    const double beforeGap = headingError();
    gap(0.15);
    turn(0.001);
    EXPECT_FALSE(service.fusionRestartedLastStep());
    EXPECT_GT(service.lastFusionInput()->deltaTime, 0.15) << "the whole interval since the last sample";
    turn(2.0);
    std::printf("heading error: %.2f° before the gap, %.2f° 2 s after a 150 ms gap\n", beforeGap,
                headingError());
    EXPECT_NEAR(headingError(), beforeGap, 0.3) << "nothing of the turn during the gap is lost";
}

// Samples stop for this many seconds in the middle of the turn, while the glasses turn on.
class TurningGlassesAcrossAGap : public TurningGlassesTest, public ::testing::WithParamInterface<double> {};

TEST_P(TurningGlassesAcrossAGap, KeepTheHeadingTheyHadAndReadTheTiltAfresh) {
    veyraDebugTexts.clear();
    service.SetDebugCallback(&recordVeyraDebugText);
    ASSERT_TRUE(connected_);
    turn(1.0);
    const EulerAngle before = service.getEuler();
    const double errorBefore = headingError();
    gap(GetParam());
    turn(0.001);
    EXPECT_TRUE(service.fusionRestartedLastStep());
    const EulerAngle after = service.getEuler();
    const double jump = std::remainder(after.yaw - before.yaw, 360.0);
    std::printf(
        "%.1f s gap: yaw %.2f° before, %.2f° after (moved %.2f°); heading error %.2f° before, %.2f° "
        "after\n",
        GetParam(), before.yaw, after.yaw, jump, errorBefore, headingError());
    EXPECT_NEAR(jump, 0.0, 1.0) << "the screens stay where they were";
    EXPECT_NEAR(after.roll, 0.0, 1.0);
    EXPECT_NEAR(after.pitch, 0.0, 1.0);
    EXPECT_EQ(veyraDebugTexts.size(), 1u);
    // The restarted filter's corrections settle within a second or two; the turn is not lost meanwhile.
    turn(3.0);
    EXPECT_NEAR(std::remainder(service.getEuler().yaw - after.yaw, 360.0),
                3 * kRate * 180.0 / std::numbers::pi, 2.0)
        << "the turn goes on from there";
    service.SetDebugCallback(nullptr);
}

INSTANTIATE_TEST_SUITE_P(OfSeconds, TurningGlassesAcrossAGap, ::testing::Values(2.5, 10.0));

// One run of the turning glasses on a service of its own, so that a table of runs can be set against
// a run of the same length without a pause.
class TurningRun final : public TurningGlassesTest {
public:
    explicit TurningRun(double rate) : TurningGlassesTest(rate) {}
    void TestBody() override {}
    using TurningGlassesTest::backlog;
    using TurningGlassesTest::connected_;
    using TurningGlassesTest::gap;
    using TurningGlassesTest::headingError;
    using TurningGlassesTest::turn;
    VeyraDevice& device() { return service; }
};

// A turn of 30 °/s: one second of samples, a pause (no sample, or samples held back and handed over at
// once), two seconds of samples. Up to the restart limit the pause is fused with its measured interval,
// so the heading ends as near the truth as a run without a pause; beyond it the tilt restarts and the
// heading is the one from before the pause, the turn going on from there.
TEST(FusionAcrossPauses, KeepTheTurnUpToTheLimitAndTheHeadingBeyondIt) {
    struct Pause {
        double seconds;
        bool backlog;
    };
    const Pause table[] = {{0.15, false}, {1.0, false}, {1.5, false}, {1.9, false},
                           {2.5, false},  {10.0, false}, {1.0, true}};
    const double rate = 30.0 * std::numbers::pi / 180.0;
    std::printf("pause      restart  error after  no-pause error  difference  yaw moved over the pause\n");
    for (const Pause& pause : table) {
        TurningRun run(rate);
        ASSERT_TRUE(run.connected_);
        run.turn(1.0);
        const double before = run.device().getEuler().yaw;
        pause.backlog ? run.backlog(pause.seconds) : run.gap(pause.seconds);
        run.turn(0.001);
        const bool restarted = run.device().fusionRestartedLastStep();
        const double moved = std::remainder(run.device().getEuler().yaw - before, 360.0);
        run.turn(2.0);
        const double error = run.headingError();
        TurningRun reference(rate);
        reference.turn(3.001 + pause.seconds);
        const double referenceError = reference.headingError();
        std::printf("%5.2f s%s %-8s %10.2f° %14.2f° %10.2f° %10.2f°\n", pause.seconds,
                    pause.backlog ? " backlog" : "        ", restarted ? "yes" : "no", error, referenceError,
                    error - referenceError, moved);
        const bool beyond = pause.seconds > VeyraDevice::kRestartGap;
        EXPECT_EQ(restarted, beyond) << pause.seconds;
        if (!beyond) {
            EXPECT_NEAR(error, referenceError, 2.0) << pause.seconds << " s: the turn during the pause is kept";
            EXPECT_NEAR(moved, 30.0 * pause.seconds, 2.0) << pause.seconds;
        } else {
            EXPECT_NEAR(moved, 0.0, 1.0) << pause.seconds << " s: the heading from before the pause is kept";
            EXPECT_NEAR(std::remainder(error - (referenceError - 30.0 * pause.seconds), 360.0), 0.0, 2.0)
                << pause.seconds << " s: only the turn during the pause is missing";
        }
    }
}

TEST_F(TurningGlassesTest, SamplesHeldUpBehindASlowCallbackKeepTheirArrival) {
    veyraDebugTexts.clear();
    service.SetDebugCallback(&recordVeyraDebugText);
    ASSERT_TRUE(connected_);
    turn(1.0);
    const double before = headingError();
    heldUp(2.5);
    EXPECT_FALSE(service.fusionRestartedLastStep());
    EXPECT_NEAR(service.lastFusionInput()->deltaTime, VeyraDevice::kDefaultInterval, 0.002);
    turn(0.5);
    std::printf("heading error: %.2f° before, %.2f° after 2.5 s held up\n", before, headingError());
    EXPECT_NEAR(headingError(), before, 0.3);
    EXPECT_TRUE(veyraDebugTexts.empty()) << "no restart: samples kept coming";
    service.SetDebugCallback(nullptr);
}

TEST_F(TurningGlassesTest, SaturatedGyroReadingsAreDroppedAndLeaveTheHeadLevel) {
    definition_.rotationRate = {0, 0, 0};
    ASSERT_TRUE(connected_);
    turn(0.5);
    saturated(0.05);
    EXPECT_EQ(service.samplesOutOfRange(), 50u);
    turn(2.0);
    const EulerAngle head = service.getEuler();
    std::printf("after 50 ms of saturated gyro readings: roll %.2f°, pitch %.2f°, yaw %.2f°\n", head.roll,
                head.pitch, head.yaw);
    EXPECT_NEAR(head.roll, 0.0, 1.0);
    EXPECT_NEAR(head.pitch, 0.0, 1.0);
    EXPECT_NEAR(head.yaw, 0.0, 1.0);
}

// Frames per second, seconds of turning, and the heading error allowed after it (degrees): coarse
// steps lag a fraction of a step behind through the output smoothing.
struct LowRate {
    std::int64_t fps;
    double seconds, tolerance;
};

class TurningGlassesAtLowRate : public TurningGlassesTest, public ::testing::WithParamInterface<LowRate> {};

TEST_P(TurningGlassesAtLowRate, ProducesOrientation) {
    const LowRate& c = GetParam();
    ASSERT_TRUE(connected_);
    service.setUpdateRate(c.fps);
    turn(c.seconds);
    EXPECT_FALSE(service.fusionRestartedLastStep());
    EXPECT_GT(std::abs(service.getEuler().yaw), 30.0) << "the orientation moves";
    std::printf("%lld fps: heading error %.2f°\n", static_cast<long long>(c.fps), headingError());
    EXPECT_LT(std::abs(headingError()), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(OneToNineFps, TurningGlassesAtLowRate,
                         ::testing::Values(LowRate{1, 5.0, 4.0}, LowRate{2, 4.0, 2.0}, LowRate{5, 3.0, 1.0},
                                           LowRate{9, 3.0, 1.0}));

void sleepCallback() {}
void wakeCallback() {}

TEST_F(VeyraDeviceTest, SleepAndWakeFillTheirOwnSlots) {
    service.SetSystemSleepCallback(&sleepCallback);
    service.SetSystemWakeCallback(&wakeCallback);
    EXPECT_EQ(service.sleepCallback(), &sleepCallback);
    EXPECT_EQ(service.wakeCallback(), &wakeCallback);
}

TEST(EulerText, CompactJsonOrUnknownErrorForAnAngleThatIsNotFinite) {
    char* text = capi::eulerText({1.5, -2, 0});
    const auto parsed = nlohmann::json::parse(text);
    std::free(text);
    EXPECT_EQ(parsed, (nlohmann::json{{"roll", 1.5}, {"pitch", -2.0}, {"yaw", 0.0}}));
    text = capi::eulerText({std::nan(""), 0, 0});
    EXPECT_STREQ(text, "unknown error");
    std::free(text);
}

}  // namespace
}  // namespace lumora::glassesdevice

namespace lumora::glassesdevice {
namespace {

// A host setting the brightness again and again while the glasses cannot take reports, then once they
// can: a line when the writes start failing and one when they work again, for each device on its own.
TEST(SerialReportWriterTest, SaysOncePerDeviceWhenWritesStartFailingAndWhenTheyWorkAgain) {
    std::vector<std::string> lines;  // written on the writer's queue, read after drain()
    SerialReportWriter writer([&lines](const std::string& line) { lines.push_back(line); });
    auto queue = std::make_shared<platform::ManualQueue>();
    auto device = [&queue](const char* path) {
        platform::HIDDeviceInfo info;
        info.path = path;
        return std::make_shared<platform::SimulatedHIDDevice>(info, queue);
    };
    auto glasses = device("glasses");
    auto other = device("other");
    ASSERT_TRUE(glasses->open());
    ASSERT_TRUE(other->open());
    const std::vector<std::uint8_t> brightness{0x02, 0x07, 0x05};
    writer.write(glasses, brightness);
    writer.drain();
    glasses->setReportsFail(true);
    for (int i = 0; i < 1000; ++i) writer.write(glasses, brightness);
    other->setReportsFail(true);
    writer.write(other, brightness);
    writer.write(other, brightness);
    writer.drain();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[kavoVeyra] Failed to write report to device glasses; further failures are not "
                         "reported until a write works",
                         "[kavoVeyra] Failed to write report to device other; further failures are not "
                         "reported until a write works"}));
    glasses->setReportsFail(false);
    for (int i = 0; i < 10; ++i) writer.write(glasses, brightness);
    writer.drain();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "[kavoVeyra] Writing reports to device glasses works again");
    glasses->setReportsFail(true);
    writer.write(glasses, brightness);
    writer.drain();
    EXPECT_EQ(lines.size(), 4u) << "failing again is said again";
}

}  // namespace
}  // namespace lumora::glassesdevice
