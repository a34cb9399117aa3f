/*
 * Checks how ARDevice decodes input reports and which output reports it and ARDeviceManager write.
 * Input is posted to the notification center as if a HID device had delivered it; the resulting
 * notifications collect in posted and the written reports in a recording writer. Creating a device
 * already writes one report, so tests that compare the writer's contents either expect it or clear
 * it first. The last tests cover the HID record and the matching table without the fixture.
 */
#include "lumora/glassesdevice/ar_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "lumora/glassesdevice/report_builder.h"
#include "lumora/platform/sim/simulated_hid_service.h"
#include "recording_writer.h"

namespace lumora::glassesdevice {
namespace {

using testing::outputReport;
using testing::RecordingWriter;

// A decoded device over a simulated HID device, with every posted notification recorded.
class ARDeviceTest : public ::testing::Test {
protected:
    ARDeviceTest() {
        platform::HIDDeviceInfo info;
        info.vendorId = glassesVendorId();
        info.productId = kGlassesProductId;
        info.maxInputReportSize = 64;
        info.locationId = 0x1234;
        hid = std::make_shared<platform::SimulatedHIDDevice>(info, nullptr);
        // Observers are in place before the device exists, so posted also holds anything sent
        // during its creation.
        for (const auto name :
             {notifications::IMUDataNotification, notifications::TouchBarNotification,
              notifications::BrightnessChangedNotification, notifications::VolumeChangedNotification}) {
            center.addObserver(name, [this](const Notification& n) { posted.push_back(n); });
        }
        device = ARDevice::create(HIDDevice::from(hid), center, writer, clock);
    }

    int count(std::string_view name) const {
        return static_cast<int>(std::count_if(posted.begin(), posted.end(),
                                              [name](const Notification& n) { return n.name == name; }));
    }

    // Without an explicit source the report appears to come from the fixture's own device, the
    // only source the decoder accepts.
    void receive(const std::vector<std::uint8_t>& report, platform::HIDDevicePtr source = nullptr) {
        center.post(notifications::HIDDeviceDataReceived, {},
                    {{"data", report}, {"source", source ? source : platform::HIDDevicePtr(hid)}});
    }

    platform::ManualClock clock;
    NotificationCenter center;
    RecordingWriter writer;
    std::shared_ptr<platform::SimulatedHIDDevice> hid;
    // Members are destroyed in reverse order, so the device goes before the writer, center and
    // clock it was created with.
    std::shared_ptr<ARDevice> device;
    std::vector<Notification> posted;
};

TEST_F(ARDeviceTest, SensorReportDecodesEveryField) {
    SensorReportFields fields;
    fields.gyroscope = {1000, -2000, 3000.5f};
    fields.acceleration = {0.1f, -0.2f, 9.8f};
    fields.magneticField = {0.3f, 0.4f, -0.6f};
    fields.touchCode = 4;
    fields.brightness = 7;
    fields.volume = 3;
    fields.pSensor = 12.5f;
    fields.lightSensor = 300.25f;
    receive(sensorReport(fields));
    const ARDeviceInfo info = device->getDeviceInfo();
    // Exact comparison works even for values such as 0.1f, because the builder copies the float
    // bits unchanged.
    EXPECT_EQ(info.imuData.gyroscope, fields.gyroscope);
    EXPECT_EQ(info.imuData.acceleration, fields.acceleration);
    EXPECT_EQ(info.magnetometerData.magneticField, fields.magneticField);
    EXPECT_EQ(info.brightness, 7);
    EXPECT_EQ(info.volume, 3);
    EXPECT_EQ(info.pSensor, 12.5f);
    EXPECT_EQ(info.lightSensor, 300.25f);
    // Asserted rather than expected, since posted.back() needs a non-empty list.
    ASSERT_EQ(count(notifications::IMUDataNotification), 1);
    // The order of the notifications is part of the check: the IMU data comes last, and the entry
    // at index 1 carries the brightness.
    const Notification& imu = posted.back();
    EXPECT_EQ(std::any_cast<IMUData>(imu.userInfo.at("imuData")), info.imuData);
    EXPECT_EQ(std::any_cast<MagnetometerData>(imu.userInfo.at("magData")), info.magnetometerData);
    EXPECT_EQ(std::any_cast<float>(imu.userInfo.at("pSensor")), 12.5f);
    EXPECT_EQ(count(notifications::TouchBarNotification), 1);
    EXPECT_EQ(std::any_cast<std::uint8_t>(posted[1].userInfo.at("brightness")), 7);
}

TEST_F(ARDeviceTest, ShortAndUnknownReportsAreIgnored) {
    auto report = sensorReport({});
    // Byte 50 is the brightness. A non-zero value there would show up in the device info if the
    // short report were decoded after all.
    report[50] = 9;
    // 63 bytes is one short of a full report.
    receive(std::vector<std::uint8_t>(report.begin(), report.begin() + 63));
    receive(commandReply(0x0900));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(device->getDeviceInfo().brightness, 0);
}

TEST_F(ARDeviceTest, OtherCommandsPrintTheirBytes) {
    ::testing::internal::CaptureStdout();
    receive(commandReply(0x0300));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The command is little-endian, so 0x0300 prints as 00030000. The other 60 bytes are zero and
    // give 120 digits, 64 bytes in all.
    EXPECT_EQ(out, "bytes:00030000" + std::string(120, '0') + "\n");
}

TEST_F(ARDeviceTest, VersionRepliesAreTrimmedAndCutAtNul) {
    receive(commandReply(0x0200, "1.2.3"));
    EXPECT_EQ(device->getDeviceInfo().firmwareVersion, std::optional<std::string>("1.2.3"));
    // The literal ends at its embedded NUL when it becomes a string_view, so "garbage" never
    // reaches the reply. The text starts at byte 13 and fills bytes 13 to 17; the NUL and a stray
    // character are therefore put at 18 and 19 by hand.
    auto reply = commandReply(0x0600, "  4.5\0garbage");
    reply[18] = 0;
    reply[19] = 'x';
    receive(reply);
    // The reply to 0x0600 replaces the version that 0x0200 had set, as both fill the same field.
    EXPECT_EQ(device->getDeviceInfo().firmwareVersion, std::optional<std::string>("4.5"));
}

// Brightness and volume are announced only on a change, while IMU data is posted for each report.
TEST_F(ARDeviceTest, SameBrightnessTwicePostsOnce) {
    SensorReportFields fields;
    fields.brightness = 5;
    fields.volume = 2;
    receive(sensorReport(fields));
    receive(sensorReport(fields));
    EXPECT_EQ(count(notifications::BrightnessChangedNotification), 1);
    EXPECT_EQ(count(notifications::VolumeChangedNotification), 1);
    EXPECT_EQ(count(notifications::IMUDataNotification), 2);
}

TEST_F(ARDeviceTest, ReportsOfAnotherDeviceNeverReachTheDecoder) {
    // Vendor and product match the fixture's device, so they cannot be what tells the two apart.
    platform::HIDDeviceInfo other;
    other.vendorId = glassesVendorId();
    other.productId = kGlassesProductId;
    const auto second = std::make_shared<platform::SimulatedHIDDevice>(other, nullptr);
    SensorReportFields fields;
    fields.brightness = 4;
    fields.touchCode = 4;
    receive(sensorReport(fields), second);
    center.post(notifications::HIDDeviceDataReceived, {}, {{"data", sensorReport(fields)}});  // no source
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(device->getDeviceInfo().brightness, 0);
}

TEST_F(ARDeviceTest, OutputReportsArePaddedBehindReportIdZero) {
    ARDeviceManager manager(device);
    // The expected values show the limits: 0 is raised to 1 and 15 is lowered to 0x0A, while 5
    // passes unchanged.
    manager.setScreenBrightness(0);
    manager.setScreenBrightness(15);
    manager.setScreenBrightness(5);
    // The flag is sent inverted: false gives 0x01 and true gives 0x00.
    manager.setTouchBarDirect(false);
    manager.setTouchBarDirect(true);
    // Modes 6 and 7 are out of range and write nothing, so the expected list stops at 5.
    for (int mode = 0; mode <= 7; ++mode) manager.setDisplayMode(static_cast<std::uint8_t>(mode));
    device->setAutoBrightness(true);
    // Surrounding white space is trimmed from the command; only the bytes 1 and 2 are sent.
    device->sendCommad("  \x01\x02\n");
    // The first entry is the request written when the fixture created the device.
    std::vector<std::vector<std::uint8_t>> expected{
        outputReport({0x00, 0x02}), outputReport({0x07, 0x01}),       outputReport({0x07, 0x0A}),
        outputReport({0x07, 0x05}), outputReport({0x00, 0x1B, 0x01}), outputReport({0x00, 0x1B, 0x00})};
    for (std::uint8_t mode = 0; mode <= 5; ++mode) expected.push_back(outputReport({0x08, mode}));
    expected.push_back(outputReport({0x07, 0x01}));
    expected.push_back(outputReport({0x01, 0x02}));
    EXPECT_EQ(writer.reports(), expected);
    // 64 bytes of report plus the leading report id.
    for (const auto& report : writer.reports()) EXPECT_EQ(report.size(), 65u);
}

TEST_F(ARDeviceTest, OverLongCommandIsRefusedAndSizeZeroGivesTheEmptyReport) {
    // Drops the report from the device's creation, so the counts below cover the commands alone.
    writer.clear();
    ::testing::internal::CaptureStdout();
    device->sendCommad(std::string(65, 'a'));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::HasSubstr("longer than the report size"));
    EXPECT_TRUE(writer.reports().empty());
    // 64 characters fill the report exactly and are still accepted, one fewer than the refused
    // command.
    device->sendCommad(std::string(64, 'a'));
    EXPECT_EQ(writer.reports().size(), 1u);

    HIDDevice sizeless = HIDDevice::from(hid);
    sizeless.reportSize = 0;
    RecordingWriter other;
    const auto empty = ARDevice::create(sizeless, center, other, clock);
    // With a report size of 0 the request made on creation shrinks to the report id alone.
    EXPECT_EQ(other.reports(), (std::vector<std::vector<std::uint8_t>>{{0x00}}));
}

// A manager over a null device answers with an empty optional or 0, and its setters return without
// effect.
TEST_F(ARDeviceTest, ManagerWithoutDeviceDoesNothing) {
    ARDeviceManager manager(nullptr);
    EXPECT_EQ(manager.getDeviceInfo(), std::nullopt);
    EXPECT_EQ(manager.getPSensorData(), 0.0f);
    manager.setScreenBrightness(3);
    manager.setDisplayMode(1);
}

TEST(HIDDeviceRecord, MissingAndTooWidePropertiesTakeTheirDefaults) {
    platform::HIDDeviceInfo info;
    // 0x8000 is 32768, one more than a signed 16-bit field can hold, so the record falls back to
    // 0.
    info.vendorId = 0x8000;  // wider than the 16-bit field
    info.productId = kGlassesProductId;
    info.product = "K7";
    const auto device = std::make_shared<platform::SimulatedHIDDevice>(info, nullptr);
    const HIDDevice record = HIDDevice::from(device);
    EXPECT_EQ(record.vendorId, 0);
    EXPECT_EQ(record.productId, kGlassesProductId);
    // No location was given, which leaves the id at 0.
    EXPECT_EQ(record.id, 0);
    EXPECT_EQ(record.reportSize, 0);
    EXPECT_EQ(record.name, "K7");
    EXPECT_EQ(record.manufacturer, "");
    EXPECT_EQ(record.pairs, "");
    // Ids stay positive: the top bit of the location is dropped, and 0x80000000, which would leave
    // 0, becomes 1 instead.
    EXPECT_EQ(deviceIdForLocation(0xFFFFFFFFu), 0x7FFFFFFF);
    EXPECT_EQ(deviceIdForLocation(0x80000000u), 1);
}

TEST(GlassesMatching, DevelopmentPairsOnlyWhenAskedFor) {
    EXPECT_EQ(glassesMatchingTable(false), (std::vector<HIDMonitorData>{{glassesVendorId(), 0x1B3C}}));
    // The development pairs are added after the regular one, and the comparison checks that order
    // too.
    EXPECT_EQ(glassesMatchingTable(true),
              (std::vector<HIDMonitorData>{{glassesVendorId(), 0x1B3C}, {0x0483, 0x5750}, {0x1234, 0x5678}}));
    // Pins the id to a literal, because the other tests take it from the function and would follow
    // a change unnoticed.
    EXPECT_EQ(glassesVendorId(), 0x2ECF);
}

}  // namespace
}  // namespace lumora::glassesdevice
