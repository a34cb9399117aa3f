/*
 * Runs readVCPParameterValue against a simulated monitor and checks two results side by side: the
 * fields of the returned reading and the log lines left on the way. The order of the requests is
 * seen through the log, so the exact message texts matter. A case that needs a monitor builds a
 * fresh one, so altered codes and request counts do not carry over, while DeviceStatus::Series is
 * process-wide and has to be put back.
 */
#include "model/picture_reading.h"

#include <gtest/gtest.h>

#include "presets_test_support.h"

using namespace lumora::presets;
using namespace lumora::presets::testing;
using lumora::platform::ManualClock;
using lumora::platform::SimulatedMonitor;
using lumora::sdk::ChannelCell;
using lumora::sdk::DeviceStatus;
using lumora::sdk::ProductLine;

namespace {

// Sets the process-wide series for one scope. The destructor stores NONE and not the value it
// found, so guards must not be nested: the inner one would leave the outer scope with NONE.
struct SeriesGuard {
    explicit SeriesGuard(ProductLine line) { DeviceStatus::Series.store(line); }
    ~SeriesGuard() { DeviceStatus::Series.store(ProductLine::NONE); }
};

// Monitor and handle refer to the same simulated device: the reading goes through the handle,
// while a test alters codes or looks up request counts through the monitor pointer.
struct MonitorFixture {
    ManualClock clock;
    std::shared_ptr<SimulatedMonitor> monitor;
    lumora::sdk::MonitorHandle handle;

    MonitorFixture() {
        std::map<std::uint8_t, lumora::platform::SimulatedVcpValue> vcp;
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // never end.
        for (int code = 0; code < 256; ++code) {
            vcp[static_cast<std::uint8_t>(code)] = {static_cast<std::uint16_t>(code), 0xFF};
        }
        // The loop gave 0xFD its own number, 1111 1101 in binary, where bit 1 is clear. The value
        // 6 (0110) sets that bit, so a dnlr that was read can be told from an untouched one.
        vcp[0xFD] = {0x06, 0xFF};
        monitor = lumora::sdk::testing::makeMonitor(lumora::sdk::testing::monitorFacts("KVO NK27", "A1"),
                                                    "(vcp(10))", std::move(vcp));
        handle = std::make_shared<ChannelCell>(monitor);
    }
};

std::vector<std::string> readTexts(const RecordingLogger& logger) {
    std::vector<std::string> texts;
    for (const auto& message : logger.messages()) {
        const std::string prefix = "GetVCPValue: ";
        // With position 0, rfind can match at the very start and nowhere else, so retry and
        // warning lines drop out and the requests remain.
        if (message.rfind(prefix, 0) == 0) {
            texts.push_back(message.substr(prefix.size()));
        }
    }
    return texts;
}

// The eighteen requests made for each line, in order. The unanswered-code test leans on the end of
// it: backlight follows gamma, so it shows whether the reading went on.
const std::vector<std::string> kCommonOrder = {"[Pellora]get presetMode",
                                               "[Pellora]get sharpness",
                                               "[Pellora]get glidaraValue",
                                               "[Pellora]get blueLightFilterValue",
                                               "[Pellora]get brightness",
                                               "[Pellora]get contrast",
                                               "[Pellora]get saturation",
                                               "[Pellora]get hue",
                                               "[Pellora]get gainR",
                                               "[Pellora]get gainG",
                                               "[Pellora]get gainB",
                                               "[Pellora]get offsetR",
                                               "[Pellora]get offsetG",
                                               "[Pellora]get offsetB",
                                               "[Pellora]get blackLevelSignal",
                                               "[Pellora]get colorTemp",
                                               "[Pellora]get gamma",
                                               "[Pellora]get backlight"};

TEST(PictureReadingTest, ReadsTheCommonSettingsInOrderAndTheLinesExtraOne) {
    const struct {
        ProductLine line;
        const char* extra;  // null: none
    } cases[] = {{ProductLine::MainStream, "[Pellora]get dnlr"},
                 {ProductLine::Portable, "[Pellora]get dnlr"},
                 {ProductLine::Gaming, "[Pellora]get umbrex"},
                 {ProductLine::Velmor, "[Pellora]get inputRange"},
                 {ProductLine::LightBar, nullptr},
                 {ProductLine::NONE, nullptr}};
    for (const auto& c : cases) {
        MonitorFixture f;
        SeriesGuard series(c.line);
        RecordingLogger logger;
        const auto reading = readVCPParameterValue(&logger, f.handle, c.line, f.clock);
        auto expected = kCommonOrder;
        if (c.extra) {
            expected.push_back(c.extra);
        }
        EXPECT_EQ(readTexts(logger), expected);
        // Each simulated code answers its own number as the current value.
        EXPECT_EQ(reading.presetMode.curValue, c.line == ProductLine::Velmor ? 0xE3 : 0xDC);
        EXPECT_EQ(reading.brightness.curValue, 0x10);
        EXPECT_EQ(reading.backlight.maxValue, 0xFF);
        EXPECT_EQ(reading.umbrex.wasRead, c.line == ProductLine::Gaming);
        EXPECT_EQ(reading.inputRange.wasRead, c.line == ProductLine::Velmor);
        // The null check has to come first, since building a std::string from a null pointer is
        // undefined.
        EXPECT_EQ(reading.dnlrWasRead, c.extra && std::string(c.extra) == "[Pellora]get dnlr");
        EXPECT_EQ(reading.dnlr, reading.dnlrWasRead);  // 0xFD reads 6: bit 1 set
        // No case requests this code, so the field keeps its defaults although the simulated
        // monitor would answer it.
        EXPECT_FALSE(reading.inputAutoRotation.wasRead);
        EXPECT_EQ(reading.inputAutoRotation.curValue, 0);
    }
}

// A code the monitor leaves unanswered ends the reading there, said once: each code after it would
// cost the same waits. A code it answers as unsupported was answered: asked once, and the reading goes on.
TEST(PictureReadingTest, AnUnansweredCodeEndsTheReadingAndAnUnsupportedOneDoesNot) {
    const struct {
        const char* name;
        bool silent;  // else unsupported
    } cases[] = {{"silent gamma", true}, {"unsupported gamma", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorFixture f;
        if (c.silent) {
            f.monitor->setSilentCode(0x72, true);
        } else {
            f.monitor->removeVcp(0x72);
        }
        RecordingLogger logger;
        const auto reading = readVCPParameterValue(&logger, f.handle, ProductLine::Gaming, f.clock);
        const auto messages = logger.messages();
        const auto gamma = std::find(messages.begin(), messages.end(), "GetVCPValue: [Pellora]get gamma");
        ASSERT_NE(gamma, messages.end());
        const std::vector<std::string> expected =
            c.silent ? std::vector<std::string>{"GetVCPValue: [Pellora]get gamma",
                                                "Retry 1 to [Pellora]get gamma failed: the monitor did not "
                                                "answer",
                                                "[Pellora]The monitor did not answer 0x72; the rest of the "
                                                "reading is left out"}
                     : std::vector<std::string>{"GetVCPValue: [Pellora]get gamma",
                                                "GetVCPValue: [Pellora]get backlight"};
        // Without this check, stepping the iterator by the expected length could go past the end
        // of the log, which is undefined.
        ASSERT_GE(messages.end() - gamma, static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_EQ(std::vector<std::string>(gamma, gamma + static_cast<std::ptrdiff_t>(expected.size())),
                  expected);
        // The 0x in the search text keeps the retry line out of the count: that line also says the
        // monitor did not answer, but names no code.
        EXPECT_EQ(logger.count("did not answer 0x"), c.silent ? 1 : 0) << "said once";
        // One request of the transport's ten cycles for the silent code (the transport's retries are the
        // only ones); one reply for the refused one, which is not asked again.
        EXPECT_EQ(f.monitor->statistics().vcpGetsByCode[0x72], c.silent ? 10 : 1);
        EXPECT_FALSE(reading.gamma.wasRead);
        EXPECT_EQ(reading.gamma.curValue, 0);
        EXPECT_EQ(reading.gamma.maxValue, 0);
        // Both codes come after gamma, umbrex as the Gaming extra, so they are read in the
        // unsupported case alone.
        EXPECT_EQ(reading.backlight.wasRead, !c.silent);
        EXPECT_EQ(reading.umbrex.wasRead, !c.silent);
        EXPECT_EQ(reading.unansweredCode, c.silent ? std::optional<std::uint8_t>(0x72) : std::nullopt);
        // True even when gamma stays silent, because the codes before it were answered.
        EXPECT_TRUE(reading.answeredAny);
    }
}

// In binary, 2 (010), 3 (011) and 7 (111) have bit 1 set, while 1 (001) and 4 (100) do not, so a
// plain non-zero test would fail here. The null logger also shows that a reading works without
// one.
TEST(PictureReadingTest, DynamicContrastIsBitOneOfTheStatus) {
    for (const auto& [status, expected] : std::vector<std::pair<std::uint16_t, bool>>{
             {2, true}, {3, true}, {7, true}, {1, false}, {4, false}}) {
        MonitorFixture f;
        f.monitor->setVcp(0xFD, {status, 0xFF});
        EXPECT_EQ(readVCPParameterValue(nullptr, f.handle, ProductLine::MainStream, f.clock).dnlr, expected)
            << status;
    }
}

TEST(PictureReadingTest, WithoutAHandleOneWarningAndNoRead) {
    RecordingLogger logger;
    ManualClock clock;
    // A null handle is turned away before any request: one warning, default fields and no wait on
    // the clock.
    const auto reading = readVCPParameterValue(&logger, nullptr, ProductLine::Gaming, clock);
    EXPECT_EQ(logger.messages(), std::vector<std::string>{"[Pellora]deviceHandle is nil"});
    EXPECT_EQ(logger.lines()[0].level, lumora::sdk::LoggerLevel::Warning);
    EXPECT_FALSE(reading.presetMode.wasRead);
    EXPECT_FALSE(reading.dnlr);
    EXPECT_EQ(clock.sleepCount(), 0);
}

}  // namespace
