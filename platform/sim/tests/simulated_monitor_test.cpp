/*
 * Exercises a simulated monitor at the byte level: requests are written to address 0x37, replies
 * are read back from it, and EDID bytes are read from 0x50. Most tests build a small monitor with
 * monitorWith, frame a message with request and fetch the answer with readReply. A reply has to be
 * requested before it can be read, and it is consumed by a successful read. Other tests cover the
 * JSON definitions, the shipped monitor files and the injected faults.
 */
#include "lumora/platform/sim/simulated_monitor.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

using lumora::platform::loadSimulatedMonitors;
using lumora::platform::SimulatedMonitor;
using lumora::platform::SimulatedMonitorDefinition;
using lumora::platform::SimulatedVcpValue;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A request frame as a host sends it after the 0x51 data address; checksum over 0x6E, 0x51 and the frame.
Bytes request(Bytes message) {
    // For the message 01 10 the length byte is 0x80 | 2 = 0x82. The checksum starts at 0x6E ^ 0x51
    // = 0x3F and runs through 0xBD and 0xBC to 0xAC, giving the frame 82 01 10 AC.
    Bytes frame;
    frame.reserve(message.size() + 2);
    frame.push_back(static_cast<std::uint8_t>(0x80 | message.size()));
    for (auto b : message) frame.push_back(b);
    std::uint8_t sum = 0x6E ^ 0x51;
    for (auto b : frame) sum ^= b;
    frame.push_back(sum);
    return frame;
}

SimulatedMonitor monitorWith(const std::string& capabilities = "(vcp(10))", std::size_t chunkSize = 32) {
    SimulatedMonitorDefinition definition;
    definition.name = "test";
    definition.capabilities = capabilities;
    definition.capabilityChunkSize = chunkSize;
    // Current 60 and maximum 100; the reply bytes and the clamping checks below depend on these
    // two values.
    definition.vcp[0x10] = {60, 100};
    definition.edid.resize(128);
    // Each EDID byte equals its own index, so a read shows directly which offset it came from. It
    // is not a valid EDID block.
    std::iota(definition.edid.begin(), definition.edid.end(), 0);
    return SimulatedMonitor(std::move(definition));
}

// A failed read is turned into an empty vector, so callers can test for "no reply" with empty().
// Indexing the result is only valid when a reply is known to be waiting.
Bytes readReply(SimulatedMonitor& monitor, std::size_t length) {
    Bytes reply(length);
    if (!monitor.read(0x37, 0x00, reply)) return {};
    return reply;
}

}  // namespace

TEST(SimulatedMonitorDefinition, RejectsMalformedDefinitionsWithAReason) {
    // Each definition has one defect, paired with text the error must contain. The limits show in
    // the values: "00ff0" has an odd number of digits, "00ff" is only two bytes long, U+20AC does
    // not fit in one byte, and 65536 is one more than 16 bits hold.
    const std::pair<const char*, const char*> cases[] = {
        {"[1, 2]", "not a JSON object"},
        {R"({"edid": ""})", "\"name\""},
        {R"({"name": "m", "edid": "00ff0"})", "\"edid\""},
        {R"({"name": "m", "edid": "00ff"})", "\"edid\""},
        {R"({"name": "m", "capabilities": "\u20ac"})", "\"capabilities\""},
        {R"({"name": "m", "capabilityChunkSize": 33})", "\"capabilityChunkSize\""},
        {R"({"name": "m", "vcp": {"1G": {"current": 1, "maximum": 2}}})", "\"1G\""},
        {R"({"name": "m", "vcp": {"10": {"current": 1, "maximum": 65536}}})", "\"10\""},
        {R"({"name": "m", "vcp": {"10": [1, 2]}})", "\"10\""},
        {R"({"name": "m", "faults": {"failNextWrites": -1}})", "\"failNextWrites\""},
        {R"({"name": "m", "faults": {"silent": 1}})", "\"silent\""},
    };
    for (const auto& [text, reason] : cases) {
        std::string error;
        EXPECT_FALSE(SimulatedMonitorDefinition::fromJson(text, &error)) << text;
        EXPECT_NE(error.find(reason), std::string::npos) << text << " gave " << error;
    }
    // Covers what must be accepted: an unknown key, a character that fits in one byte (U+00B5),
    // and a VCP code written with the 0x prefix in lower case. The path is not given and is
    // derived from the name.
    const auto good = SimulatedMonitorDefinition::fromJson(
        R"({"name": "m", "extra": 1, "capabilities": "5\u00b5s", "vcp": {"0x0a": {"current": 1, "maximum": 2}},
            "faults": {"silent": true, "failNextReads": 2}})");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->path, "sim/m");
    EXPECT_EQ(good->vcp.at(0x0A), (SimulatedVcpValue{1, 2}));
    EXPECT_TRUE(good->faults.silent);
    EXPECT_EQ(good->faults.failNextReads, 2);
}

TEST(SimulatedMonitorDefinition, ShippedMonitorsAreTheMakersAndLoadInNameOrder) {
    std::vector<std::string> errors;
    const auto monitors = loadSimulatedMonitors(LUMORA_SIMULATED_MONITORS_DIR, &errors);
    // The streamed errors.front() is evaluated only when the expectation fails, and then the
    // vector has an element.
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0]->name(), "KR32U");
    EXPECT_EQ(monitors[1]->name(), "NK27QG");
    for (const auto& monitor : monitors) {
        const auto edid = monitor->edid();
        ASSERT_EQ(edid.size(), 128u);
        // An EDID block is valid when its bytes sum to 0 modulo 256.
        EXPECT_EQ(std::accumulate(edid.begin(), edid.end(), 0u) % 256, 0u) << monitor->name();
        // Three letters of five bits each, with A as 1: K=11, V=22 and O=15 give 0x2C00 + 0x2C0 +
        // 0xF = 0x2ECF.
        EXPECT_EQ(edid[8] << 8 | edid[9], 0x2ECF) << monitor->name();  // "KVO"
        EXPECT_NE(monitor->capabilities().find("model(" + monitor->name() + ")"), std::string::npos);
        EXPECT_TRUE(monitor->vcp(0xEF)) << "the series code the presets page checks";
    }
    std::vector<std::string> missing;
    EXPECT_TRUE(loadSimulatedMonitors("/nonexistent-folder", &missing).empty());
    EXPECT_EQ(missing.size(), 1u);
}

TEST(SimulatedMonitor, AnswersAVcpGetWithACorrectReplyFrame) {
    auto monitor = monitorWith();
    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    // 0x88 announces eight bytes: the reply opcode 0x02, result 0, code 0x10, type 0, maximum
    // 0x0064 = 100 and current 0x003C = 60. The checksum starts from 0x50 instead of the request's
    // seed and comes to 0xFC.
    const Bytes expected{0x6E,
                         0x88,
                         0x02,
                         0x00,
                         0x10,
                         0x00,
                         0x00,
                         0x64,
                         0x00,
                         0x3C,
                         0x50 ^ 0x6E ^ 0x88 ^ 0x02 ^ 0x10 ^ 0x64 ^ 0x3C};
    EXPECT_EQ(readReply(monitor, 11), expected);
    EXPECT_TRUE(readReply(monitor, 11).empty()) << "a reply is read once";

    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x99})));
    // Index 3 is the result byte, which was 0x00 in the supported reply above.
    EXPECT_EQ(readReply(monitor, 11)[3], 0x01) << "an unknown code is answered as unsupported";
    EXPECT_EQ(monitor.recentFrames().back(), request({0x01, 0x99}));
}

TEST(SimulatedMonitor, SetChangesTheTableWithinItsMaximum) {
    auto monitor = monitorWith();
    // Values travel high byte first: 00 32 is 50, while 01 00 in the next set is 256 and is cut to
    // the maximum of 100. Code 0x42 is not in the table and is not added, yet that set still
    // counts towards the three.
    EXPECT_TRUE(monitor.write(0x37, 0x51, request({0x03, 0x10, 0x00, 0x32})));
    EXPECT_EQ(monitor.vcp(0x10), (SimulatedVcpValue{50, 100}));
    EXPECT_TRUE(monitor.write(0x37, 0x51, request({0x03, 0x10, 0x01, 0x00})));
    EXPECT_EQ(monitor.vcp(0x10)->current, 100);
    EXPECT_TRUE(monitor.write(0x37, 0x51, request({0x03, 0x42, 0x00, 0x01})));
    EXPECT_FALSE(monitor.vcp(0x42));
    EXPECT_TRUE(readReply(monitor, 11).empty()) << "a set has no reply";
    EXPECT_EQ(monitor.statistics().vcpSets, 3);
}

TEST(SimulatedMonitor, DropsFramesARealMonitorWouldNotTake) {
    auto badChecksum = request({0x01, 0x10});
    badChecksum.back() ^= 0x01;
    auto truncated = request({0x03, 0x10, 0x00, 0x32});
    truncated.pop_back();
    auto trailing = request({0x01, 0x10});
    trailing.push_back(0x00);
    // Each entry spoils one thing only. In the last, 0x2C is the correct checksum for 02 01 10
    // (0x3F ^ 0x02 ^ 0x01 ^ 0x10), so the missing high bit alone must cause the rejection.
    const std::pair<const char*, std::pair<std::uint8_t, Bytes>> cases[] = {
        {"bad checksum", {0x51, badChecksum}},
        {"truncated", {0x51, truncated}},
        {"bytes after the checksum", {0x51, trailing}},
        {"foreign source address", {0x50, request({0x01, 0x10})}},
        {"length without the high bit", {0x51, Bytes{0x02, 0x01, 0x10, 0x2C}}},
    };
    for (const auto& [what, write] : cases) {
        // A fresh monitor for each case keeps rejectedFrames starting from zero.
        auto monitor = monitorWith();
        ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x10})));  // a reply is waiting
        EXPECT_TRUE(monitor.write(0x37, write.first, write.second)) << what << ": the bytes are acknowledged";
        EXPECT_EQ(monitor.statistics().rejectedFrames, 1) << what;
        EXPECT_TRUE(readReply(monitor, 11).empty()) << what << ": no reply, and the old one is dropped";
    }
}

TEST(SimulatedMonitor, ServesTheCapabilityStringInChunks) {
    auto monitor = monitorWith("(prot(monitor)\xC2\xB5)", 4);  // 16 bytes on the wire
    // Offset 12 lands on the "r" of "monitor". The two UTF-8 bytes of the micro sign go out as the
    // single byte B5, which is why the text has 16 bytes and the chunk ends with the closing
    // parenthesis.
    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0xF3, 0x00, 0x0C})));
    // 38 bytes hold the largest reply: address, length, opcode, two offset bytes, 32 bytes of text
    // and the checksum. This one is shorter: 0x87 announces opcode, offset and four text bytes, so
    // the checksum is at index 9.
    const auto reply = readReply(monitor, 38);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 9),
              (Bytes{0x6E, 0x87, 0xE3, 0x00, 0x0C, 'r', ')', 0xB5, ')'}));
    std::uint8_t sum = 0x50;
    for (int i = 0; i < 9; ++i) sum ^= reply[i];
    EXPECT_EQ(reply[9], sum);

    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0xF3, 0x00, 0x10})));
    // 0x83 covers just the opcode and the two offset bytes. Offset 16 equals the text length, so
    // no text follows.
    EXPECT_EQ(readReply(monitor, 38)[1], 0x83) << "past the end the chunk is empty";
}

TEST(SimulatedMonitor, InjectsFaults) {
    auto monitor = monitorWith("(abcdefgh)", 4);
    // The faults are counters: two writes fail and the third goes through, leaving the reply that
    // the read checks below need.
    monitor.failNextWrites(2);
    EXPECT_FALSE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    EXPECT_FALSE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    EXPECT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    monitor.failNextReads(1);
    EXPECT_TRUE(readReply(monitor, 11).empty());
    EXPECT_FALSE(readReply(monitor, 11).empty()) << "a failed read leaves the reply waiting";

    monitor.corruptNextReplyChecksums(1);
    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    auto reply = readReply(monitor, 11);
    // Recomputes the checksum over the first ten bytes of the reply; the eleventh must differ from
    // it.
    std::uint8_t sum = 0x50;
    for (int i = 0; i < 10; ++i) sum ^= reply[i];
    EXPECT_NE(reply[10], sum);

    monitor.echoWrongCapabilityOffset(1);
    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0xF3, 0x00, 0x04})));
    reply = readReply(monitor, 38);
    // The reply names offset 8, one chunk of 4 beyond the requested 4, yet its text starts at
    // index 4 of "(abcdefgh)", the "d".
    EXPECT_EQ(reply[4], 0x08);
    EXPECT_EQ(reply[5], 'd') << "the text is of the offset asked for";

    monitor.setSilent(true);
    // Silence affects both addresses, the commands at 0x37 and the EDID at 0x50. Unlike a silent
    // code, it makes the write itself fail.
    EXPECT_FALSE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    EXPECT_FALSE(monitor.read(0x50, 0x00, reply));
    monitor.setSilent(false);
    EXPECT_FALSE(monitor.write(0x3A, 0x51, request({0x01, 0x10}))) << "no chip at that address";
}

TEST(SimulatedMonitor, ASilentCodeIsNeverAnsweredAndTheRestWorks) {
    auto monitor = monitorWith();
    monitor.setVcp(0x72, {2, 5});
    monitor.setSilentCode(0x72, true);
    // The write is acknowledged and only the reply is missing, so a host notices nothing until it
    // reads.
    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x72})));
    EXPECT_TRUE(readReply(monitor, 11).empty());
    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    EXPECT_FALSE(readReply(monitor, 11).empty());
    monitor.setSilentCode(0x72, false);
    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x72})));
    EXPECT_FALSE(readReply(monitor, 11).empty());

    const auto definition =
        SimulatedMonitorDefinition::fromJson(R"({"name": "m", "faults": {"silentCodes": ["72", "0xE3"]}})");
    ASSERT_TRUE(definition);
    // Codes are hexadecimal strings with or without 0x. The number 114 below is the same value as
    // 0x72 but is refused because it is not a string.
    EXPECT_EQ(definition->faults.silentCodes, (std::set<std::uint8_t>{0x72, 0xE3}));
    std::string error;
    EXPECT_FALSE(
        SimulatedMonitorDefinition::fromJson(R"({"name": "m", "faults": {"silentCodes": [114]}})", &error));
    EXPECT_NE(error.find("silentCodes"), std::string::npos);
}

// The professional line's firmware reads a plain preset back with 0xFF in the low byte; the write log
// keeps what was sent.
TEST(SimulatedMonitor, VelmorPictureModeReadBackAndTheWriteLog) {
    const auto definition = SimulatedMonitorDefinition::fromJson(
        R"({"name": "KR", "velmorPictureModeReadBack": true, "vcp": {"E3": {"current": 256, "maximum": 8447}}})");
    ASSERT_TRUE(definition);
    SimulatedMonitor monitor(*definition);
    // Only some values with a zero low byte change: 0x0A00 and 0x0100 do, 0x1400 and 0x1000 do
    // not. 0x0F02 already has a low byte and stays. All lie below the maximum of 8447 (0x20FF), so
    // clamping plays no part.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0x0A00, 0x0AFF}, {0x1400, 0x1400}, {0x0F02, 0x0F02}, {0x1000, 0x1000}, {0x0100, 0x01FF}};
    for (const auto& [written, readBack] : cases) {
        ASSERT_TRUE(monitor.write(0x37, 0x51,
                                  request({0x03, 0xE3, static_cast<std::uint8_t>(written >> 8),
                                           static_cast<std::uint8_t>(written & 0xFF)})));
        EXPECT_EQ(monitor.vcp(0xE3)->current, readBack) << written;
    }
    ASSERT_EQ(monitor.vcpWrites().size(), 5u);
    EXPECT_EQ(monitor.vcpWrites()[0], (std::pair<std::uint8_t, std::uint16_t>{0xE3, 0x0A00}));
    monitor.resetStatistics();
    EXPECT_TRUE(monitor.vcpWrites().empty());
    EXPECT_FALSE(SimulatedMonitorDefinition::fromJson(R"({"name": "m", "velmorPictureModeReadBack": 1})"));
}

TEST(SimulatedMonitor, ReadsTheEdidFromAnOffsetAndWrapsAround) {
    auto monitor = monitorWith();
    Bytes block(4);
    ASSERT_TRUE(monitor.read(0x50, 126, block));
    // Offsets wrap modulo 128: 126, 127, then 0 and 1.
    EXPECT_EQ(block, (Bytes{126, 127, 0, 1}));
    monitor.setEdid({});
    EXPECT_FALSE(monitor.read(0x50, 0, block));
}

TEST(SimulatedMonitor, RecordsAReplyReadByAnotherThreadThanItsRequester) {
    auto monitor = monitorWith();
    // The same thread writes and reads first, to show that this records no violation.
    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    EXPECT_FALSE(readReply(monitor, 11).empty());
    EXPECT_TRUE(monitor.integrityViolations().empty());

    ASSERT_TRUE(monitor.write(0x37, 0x51, request({0x01, 0x10})));
    std::thread other([&] { readReply(monitor, 11); });
    // Joined before the violations are inspected, so the read has finished by then.
    other.join();
    ASSERT_EQ(monitor.integrityViolations().size(), 1u);
    EXPECT_NE(monitor.integrityViolations()[0].find("VCP get 0x10"), std::string::npos);
}
