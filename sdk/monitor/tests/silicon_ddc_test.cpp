/*
 * Pins down the bytes, retries and waits of SiliconDDC's exchanges with a monitor. A
 * ScriptedChannel plays refused writes and prepared replies and records the transfers, while a
 * ManualClock counts the waits, so a failure can be checked by its exact cost. Later tests run the
 * same calls against simulated monitors loaded from JSON files, which inject faults themselves and
 * report integrity violations. Channel and clock keep state between calls, so a test takes fresh
 * ones or resets the sleeps before it compares totals. The last test puts two threads on one
 * monitor and runs on real time.
 */
#include "lumora/monitor/silicon_ddc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "lumora/platform/clock.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "scripted_channel.h"

using namespace std::chrono_literals;
using lumora::platform::ManualClock;
using lumora::platform::SimulatedMonitor;
using lumora::platform::SimulatedVcpValue;
using lumora::sdk::EDIDBlock;
using lumora::sdk::SiliconDDC;
using lumora::sdk::testing::capabilityReply;
using lumora::sdk::testing::ScriptedChannel;
using lumora::sdk::testing::vcpReply;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Uses EXPECT because ASSERT cannot return from a function with a result. A file that fails to
// load therefore yields a null pointer, and callers must assert on it before they use it.
std::shared_ptr<SimulatedMonitor> shippedMonitor(const std::string& file) {
    std::string error;
    auto monitor =
        SimulatedMonitor::fromFile(std::string(LUMORA_SIMULATED_MONITORS_DIR) + "/" + file, &error);
    EXPECT_TRUE(monitor) << error;
    return monitor;
}

// Lays out an EDID block with a valid header and text descriptors from byte 54 on, 18 bytes apart.
// Four fit: the fourth starts at 108 and ends at 125. No EDID checksum is computed, so readers of
// this block have to accept it by its header.
EDIDBlock edidWithDescriptors(std::initializer_list<std::pair<std::uint8_t, std::string>> descriptors) {
    EDIDBlock block{};
    const Bytes header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header.begin(), header.end(), block.begin());
    std::size_t offset = 54;
    for (const auto& [tag, text] : descriptors) {
        // The bytes before the tag stay zero, which marks the entry as a descriptor rather than a
        // detailed timing.
        block[offset + 3] = tag;
        for (std::size_t i = 0; i < 13; ++i) {
            // Text fills 13 bytes: a shorter one is padded with spaces, a longer one is cut.
            block[offset + 5 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0x20;
        }
        offset += 18;
    }
    return block;
}

}  // namespace

// Compares the first transfer of each call only. With no scripted reply the get and the
// capabilities read go on retrying, and those repeats are of no interest here.
TEST(SiliconDDCFrames, RequestsGoToTheMonitorWithTheHostAddressAndTheirChecksums) {
    struct Case {
        const char* what;
        std::function<void(ScriptedChannel&, ManualClock&)> run;
        Bytes frame;
    };
    const Case cases[] = {
        {"set 0x10 = 50",
         [](ScriptedChannel& c, ManualClock& k) { SiliconDDC::writeVCP(&c, 0x10, 50, k); },
         {0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}},
        {"get 0x10",
         [](ScriptedChannel& c, ManualClock& k) {
             std::uint16_t current = 0, maximum = 0;
             SiliconDDC::readVCP(&c, 0x10, current, maximum, k);
         },
         {0x82, 0x01, 0x10, 0xAC}},
        {"first capabilities request",
         [](ScriptedChannel& c, ManualClock& k) { SiliconDDC::readCapabilities(&c, k); },
         {0x83, 0xF3, 0x00, 0x00, 0x4F}},
    };
    for (const auto& test : cases) {
        ScriptedChannel channel;
        ManualClock clock;
        test.run(channel, clock);
        // Stops the test before front() is called on an empty list, which would be undefined.
        ASSERT_FALSE(channel.transfers.empty()) << test.what;
        const auto& first = channel.transfers.front();
        EXPECT_TRUE(first.isWrite) << test.what;
        EXPECT_EQ(first.chip, 0x37) << test.what;
        EXPECT_EQ(first.address, 0x51) << test.what;
        EXPECT_EQ(first.bytes, test.frame) << test.what;
    }
    // The checksum is an XOR over an inclusive index range, starting from the seed: 0x3F ^ 0x84 =
    // 0xBB, ^ 0x03 = 0xB8, ^ 0x10 = 0xA8, ^ 0x00 leaves it, ^ 0x32 = 0x9A. The seed 0x3F is itself
    // 0x6E ^ 0x51, the two addresses that are not among the bytes.
    EXPECT_EQ(SiliconDDC::checksum(0x3F, Bytes{0x84, 0x03, 0x10, 0x00, 0x32}, 0, 4), 0x9A);
    // The length shares its byte with the 0x80 flag, so 255 cannot be expressed; the expected
    // answer is an empty frame.
    EXPECT_TRUE(SiliconDDC::vcpRequestFrame(Bytes(255, 0)).empty());
}

TEST(SiliconDDCExchange, SetStopsAtTheFirstAcknowledgedWriteWithoutReading) {
    ScriptedChannel channel;
    ManualClock clock;
    channel.writeResults = {false, false, true};
    EXPECT_TRUE(SiliconDDC::writeVCP(&channel, 0x10, 50, clock));
    EXPECT_EQ(channel.writes(), 3);
    EXPECT_EQ(channel.reads(), 0);
    // One 50 ms wait belongs to each write, refused or not: 3 x 50 = 150 ms.
    EXPECT_EQ(clock.sleepCount(), 3);
    EXPECT_EQ(clock.sleptTotal(), 150ms);
}

TEST(SiliconDDCExchange, SilentMonitorCostsTenCyclesOfWaits) {
    ScriptedChannel channel;
    // The script must outlast both calls below, 100 writes each, because an exhausted script
    // answers that the write succeeded.
    channel.writeResults.assign(1000, false);
    ManualClock clock;
    // Odd starting values show that a failed get leaves the outputs untouched.
    std::uint16_t current = 7, maximum = 9;
    EXPECT_FALSE(SiliconDDC::readVCP(&channel, 0x10, current, maximum, clock));
    EXPECT_EQ(current, 7);
    EXPECT_EQ(maximum, 9);
    EXPECT_EQ(channel.writes(), 100);
    EXPECT_EQ(channel.reads(), 10);  // a reply is read even after ten failed writes
    // Ten cycles of ten writes and one read, each with a 50 ms wait: 110 x 50 = 5500 ms. The set
    // below has no reads and so costs 100 x 50 = 5000 ms.
    EXPECT_EQ(clock.sleptTotal(), 5500ms);

    clock.resetSleeps();
    EXPECT_FALSE(SiliconDDC::writeVCP(&channel, 0x10, 1, clock));
    EXPECT_EQ(clock.sleptTotal(), 5000ms);
}

// The quick question whether a monitor answers at all: one request, a write and the read with their
// waits, the fewest the protocol's timing allows, where a feature's get keeps the ten cycles above. A
// write no device acknowledges is the answer itself: no wait, no read.
TEST(SiliconDDCExchange, AProbeOfASilentMonitorCostsOneRequest) {
    struct Case {
        const char* what;
        bool writeTaken;
        std::vector<std::uint8_t> reply;  // empty: the read fails
        SiliconDDC::VCPReadResult result;
        int reads;
        std::chrono::milliseconds slept;
    };
    const Case cases[] = {
        {"refused write", false, {}, SiliconDDC::VCPReadResult::NoAnswer, 0, 0ms},
        {"taken write, no reply", true, {}, SiliconDDC::VCPReadResult::NoAnswer, 1, 100ms},
        {"answer", true, vcpReply(0x10, 42, 100), SiliconDDC::VCPReadResult::Read, 1, 100ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChannel channel;
        // Far more results than one probe needs, so a probe that wrongly retried would show up in
        // the write count and not run into the default success.
        channel.writeResults.assign(1000, c.writeTaken);
        channel.replies = {c.reply};
        ManualClock clock;
        std::uint16_t current = 7, maximum = 9;
        EXPECT_EQ(SiliconDDC::probeVCPFeature(&channel, 0x10, current, maximum, clock), c.result);
        // The output changes only with an answer; in the two other cases the 7 from above must
        // survive.
        EXPECT_EQ(current, c.result == SiliconDDC::VCPReadResult::Read ? 42 : 7);
        EXPECT_EQ(channel.writes(), 1);
        EXPECT_EQ(channel.reads(), c.reads);
        EXPECT_EQ(clock.sleptTotal(), c.slept);
    }
    // For a set, the acknowledgement is the whole answer: a taken write costs its 50 ms, a refused
    // one returns without a wait.
    for (const bool taken : {false, true}) {
        ScriptedChannel channel;
        channel.writeResults.assign(1000, taken);
        ManualClock clock;
        EXPECT_EQ(SiliconDDC::probeWriteVCP(&channel, 0x10, 1, clock), taken);
        EXPECT_EQ(channel.writes(), 1) << "a set asked once is one write";
        EXPECT_EQ(clock.sleptTotal(), taken ? 50ms : 0ms);
    }
}

TEST(SiliconDDCExchange, GetReadsAfterTenFailedWritesAndTakesAValidReply) {
    ScriptedChannel channel;
    // Exactly one cycle's worth of refusals. The read that follows still finds a reply, so no
    // second cycle starts.
    channel.writeResults.assign(10, false);
    channel.replies = {vcpReply(0x10, 42, 100)};
    ManualClock clock;
    std::uint16_t current = 0, maximum = 0;
    EXPECT_TRUE(SiliconDDC::readVCP(&channel, 0x10, current, maximum, clock));
    EXPECT_EQ(current, 42);
    EXPECT_EQ(maximum, 100);
    // Ten waits for the writes and one for the read.
    EXPECT_EQ(clock.sleepCount(), 11);
    EXPECT_EQ(channel.transfers.back().chip, 0x37);
    EXPECT_EQ(channel.transfers.back().address, 0x00);
}

TEST(SiliconDDCExchange, BadChecksumsRetryAndLeaveTheOutputsAloneWhenEveryCycleFails) {
    auto bad = vcpReply(0x10, 42, 100);
    // Flips one bit of the checksum and leaves the message intact, so nothing but the checksum
    // comparison can reject this reply.
    bad.back() ^= 0x01;
    {
        ScriptedChannel channel;
        channel.replies.assign(10, bad);
        ManualClock clock;
        std::uint16_t current = 3, maximum = 4;
        EXPECT_FALSE(SiliconDDC::readVCP(&channel, 0x10, current, maximum, clock));
        EXPECT_EQ(current, 3);
        EXPECT_EQ(maximum, 4);
        EXPECT_EQ(channel.writes(), 10);
        EXPECT_EQ(channel.reads(), 10);
        // Here each cycle is one accepted write and one read: 10 x (50 + 50) = 1000 ms.
        EXPECT_EQ(clock.sleptTotal(), 1000ms);
    }
    {
        // The whole request is written again after a bad reply.
        ScriptedChannel channel;
        // High and low bytes all differ, so swapped bytes or current and maximum taken for each
        // other would be noticed. On the wire the maximum comes first: 04 56 01 23.
        channel.replies = {bad, vcpReply(0x10, 0x0123, 0x0456)};
        ManualClock clock;
        std::uint16_t current = 0, maximum = 0;
        EXPECT_TRUE(SiliconDDC::readVCP(&channel, 0x10, current, maximum, clock));
        EXPECT_EQ(current, 0x0123);
        EXPECT_EQ(maximum, 0x0456);
        EXPECT_EQ(channel.writes(), 2);
    }
    {
        // Result code 0x01: the monitor does not support the code. A valid answer, so not retried,
        // but no value: the outputs stay as they were.
        ScriptedChannel channel;
        channel.replies = {vcpReply(0x10, 0x0123, 0x0456, 0x01)};
        ManualClock clock;
        std::uint16_t current = 3, maximum = 4;
        EXPECT_EQ(SiliconDDC::readVCPFeature(&channel, 0x10, current, maximum, clock),
                  SiliconDDC::VCPReadResult::Unsupported);
        EXPECT_EQ(current, 3);
        EXPECT_EQ(maximum, 4);
        EXPECT_EQ(channel.writes(), 1);
    }
}

// A null channel is a valid argument meaning that there is nothing to talk to. Each call must
// return its empty or false result before it waits or touches an output.
TEST(SiliconDDCExchange, NoServiceFailsAtOnce) {
    ManualClock clock;
    std::uint16_t current = 1, maximum = 2;
    EXPECT_FALSE(SiliconDDC::readVCP(nullptr, 0x10, current, maximum, clock));
    EXPECT_FALSE(SiliconDDC::writeVCP(nullptr, 0x10, 1, clock));
    EXPECT_EQ(SiliconDDC::readCapabilities(nullptr, clock), "");
    EXPECT_FALSE(SiliconDDC::readEDID(nullptr, clock));
    EXPECT_EQ(SiliconDDC::edidDisplayName(nullptr, clock), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(clock.sleepCount(), 0);
    EXPECT_EQ(current, 1);
}

TEST(SiliconDDCCapabilities, LoopCases) {
    // The marker is a chunk without text. It echoes offset 0 even where the read has already
    // reached 9, so an empty chunk ends the read whatever offset it carries.
    const auto endMarker = capabilityReply(0, "");
    Bytes tooLong = capabilityReply(0, std::string(33, 'x'));  // len 36
    Bytes tooShort{0x6E, 0x82, 0xE3, 0x00};
    // Frame 6E 82 E3 00 gets the checksum 0x5F. With that correct, the reply passes the exchange
    // and is turned down only for lacking a complete offset.
    tooShort.push_back(SiliconDDC::checksum(0x50, tooShort, 0, 3));  // len 2, checksum right
    struct Case {
        const char* what;
        std::deque<Bytes> replies;
        std::string text;
        int requests;
    };
    // The request counts show where a bad reply is handled. A too short one costs a single write
    // and counts towards ten errors in a row, while a too long one fails inside the exchange,
    // which then spends its own ten cycles. Text gathered before the errors is kept.
    const Case cases[] = {
        {"chunks until the end marker",
         {capabilityReply(0, "(prot"), capabilityReply(5, "(x))"), endMarker},
         "(prot(x))",
         3},
        {"a wrong echoed offset is asked again",
         {capabilityReply(0, "ab"), capabilityReply(7, "zz"), capabilityReply(2, "cd"), endMarker},
         "abcd",
         4},
        {"errors below ten in a row are survived",
         {tooShort, tooShort, capabilityReply(0, "ok"), endMarker},
         "ok",
         4},
        {"ten errors in a row end the read",
         {capabilityReply(0, "ab"), tooShort, tooShort, tooShort, tooShort, tooShort, tooShort, tooShort,
          tooShort, tooShort, tooShort},
         "ab",
         11},
        // Each failed chunk exchange is ten cycles; ten of them end the read.
        {"a reply too long for the buffer is a failed read", std::deque<Bytes>(100, tooLong), "", 100},
    };
    for (const auto& test : cases) {
        ScriptedChannel channel;
        channel.replies = test.replies;
        ManualClock clock;
        EXPECT_EQ(SiliconDDC::readCapabilities(&channel, clock), test.text) << test.what;
        EXPECT_EQ(channel.writes(), test.requests) << test.what;
    }
}

// A monitor that stops answering part way through its string (every write refused from then on) ends
// the read within that chunk's one exchange, as a bus dead from the start does; asked once, at the
// chunk's first refused write. A monitor that garbles its replies keeps the ten tries of each chunk.
TEST(SiliconDDCCapabilities, AChunkWhoseEveryWriteIsRefusedEndsTheRead) {
    // The write counts include the two chunks that succeeded: 2 + 10 x 10 = 102 with the retries,
    // 2 + 1 = 3 when asked once.
    const struct {
        const char* what;
        bool askOnce;
        int writes;
        int reads;
    } cases[] = {
        {"with the retries", false, 2 + SiliconDDC::kCycles * SiliconDDC::kWritesPerCycle,
         2 + SiliconDDC::kCycles},
        {"asked once", true, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChannel channel;
        channel.replies = {capabilityReply(0, "(prot"), capabilityReply(5, "(x))")};
        channel.writeResults = {true, true};
        // resize keeps the two successes at the front and appends 1000 refusals behind them.
        channel.writeResults.resize(2 + 1000, false);
        ManualClock clock;
        const auto read = SiliconDDC::readCapabilityString(&channel, clock, c.askOnce);
        EXPECT_EQ(read.text, "(prot(x))");
        // Text without the end marker is still handed out; terminated and refused tell the caller
        // that it may be incomplete and why.
        EXPECT_FALSE(read.terminated);
        EXPECT_TRUE(read.refused);
        EXPECT_EQ(channel.writes(), c.writes);
        EXPECT_EQ(channel.reads(), c.reads);
    }
}

TEST(SiliconDDCCapabilities, StopsAfter128AcceptedRepliesAndReadsBytesAsLatin1) {
    ScriptedChannel channel;
    // The echoed 0x1234 does not match the requested 0, so no text is taken. Such replies are no
    // errors in a row, or the read would end after ten; the limit of 128 stops it instead.
    for (int i = 0; i < 200; ++i) channel.replies.push_back(capabilityReply(0x1234, "never"));
    ManualClock clock;
    EXPECT_EQ(SiliconDDC::readCapabilities(&channel, clock), "");
    EXPECT_EQ(channel.writes(), 128);

    ScriptedChannel latin;
    // The second offset is 3 because offsets count the bytes on the wire, not the four bytes of
    // the UTF-8 result.
    latin.replies = {capabilityReply(0, "5\xB5s"), capabilityReply(3, "")};
    EXPECT_EQ(SiliconDDC::readCapabilities(&latin, clock), "5\xC2\xB5s");  // U+00B5 in UTF-8
}

TEST(SiliconDDCEDID, HeaderTest) {
    struct Case {
        Bytes start;
        bool passes;
    };
    // One damaged end byte is tolerated, first or last, but not both at once, and the six 0xFF
    // bytes between them must be exact.
    const Case cases[] = {
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12}, true},
        {{0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true},
        {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, false},
        {{0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}, false},
    };
    for (const auto& test : cases) {
        EDIDBlock block{};
        std::copy(test.start.begin(), test.start.end(), block.begin());
        EXPECT_EQ(SiliconDDC::passesHeaderTest(block), test.passes)
            << int(test.start[0]) << " " << int(test.start[7]);
    }
}

TEST(SiliconDDCEDID, NameAndSerialFromDescriptors) {
    struct Case {
        EDIDBlock block;
        std::string name;
        std::string serial;
    };
    // Names end at the newline, and several name descriptors are joined in order: "KR" and "32U"
    // give "KR32U". Serials stop at the space or the hyphen, while a name keeps its space. The
    // literals are split after \xB5 because a hex escape would otherwise swallow the digit 1 that
    // follows.
    const Case cases[] = {
        {edidWithDescriptors({{0xFC, "MONITOR 27\n"}, {0xFF, "AB12 34"}}), "MONITOR 27", "AB12"},
        {edidWithDescriptors({{0xFD, "ignored"}, {0xFC, "KR\n"}, {0xFC, "32U\n"}}), "KR32U", ""},
        {edidWithDescriptors({{0xFF,
                               "S\xB5"
                               "1-2"}}),
         "",
         "S\xC2\xB5"
         "1"},
    };
    for (const auto& test : cases) {
        const auto [name, serial] = SiliconDDC::nameAndSerial(test.block);
        EXPECT_EQ(name, test.name);
        EXPECT_EQ(serial, test.serial);
    }
}

TEST(SiliconDDCEDID, DetailedTimingsAreNoText) {
    // A detailed timing whose fourth byte (horizontal blanking) happens to read as the name tag.
    auto block = edidWithDescriptors({{0xFC, "TIMING BYTES\n"}, {0xFC, "NK27QG\n"}});
    // Nonzero first bytes turn the first entry into a detailed timing, although byte 57 still
    // holds 0xFC. If that tag alone were trusted, the name would begin with "TIMING BYTES".
    block[54] = 0x02;
    block[55] = 0x3A;
    EXPECT_EQ(SiliconDDC::nameAndSerial(block).first, "NK27QG");
}

TEST(SiliconDDCEDID, ReadRetriesUntilTheHeaderPasses) {
    ScriptedChannel channel;
    auto good = edidWithDescriptors({{0xFC, "NK27QG\n"}});
    Bytes goodBytes(good.begin(), good.end());
    // A wrong header, a failed read and then the good block: both kinds of failure lead to another
    // try.
    channel.replies = {Bytes(128, 0x01), {}, goodBytes};
    ManualClock clock;
    const auto [name, serial] = SiliconDDC::edidDisplayName(&channel, clock);
    EXPECT_EQ(name, "NK27QG");
    EXPECT_EQ(channel.reads(), 3);
    // The EDID is read straight from chip 0x50, without the request that a feature read writes
    // first.
    EXPECT_EQ(channel.writes(), 0);
    EXPECT_EQ(channel.transfers.back().chip, 0x50);
    EXPECT_EQ(clock.sleepCount(), 3);

    ScriptedChannel broken;
    EXPECT_FALSE(SiliconDDC::readEDID(&broken, clock));
    // Unscripted reads fail, so this counts the tries before readEDID gives up.
    EXPECT_EQ(broken.reads(), 10);
}

TEST(SiliconDDCSimulatedMonitor, SetThenGetReturnsTheValueSet) {
    auto monitor = shippedMonitor("NK27QG.json");
    ASSERT_TRUE(monitor);
    ManualClock clock;
    ASSERT_TRUE(SiliconDDC::writeVCP(monitor.get(), 0x10, 73, clock));
    std::uint16_t current = 0, maximum = 0;
    ASSERT_TRUE(SiliconDDC::readVCP(monitor.get(), 0x10, current, maximum, clock));
    EXPECT_EQ(current, 73);
    EXPECT_EQ(maximum, 100);
    EXPECT_EQ(clock.sleptTotal(), 150ms);  // the protocol's floor: 50 ms for the set, 100 ms for the get
    EXPECT_TRUE(monitor->integrityViolations().empty());
}

TEST(SiliconDDCSimulatedMonitor, CapabilityStringOfSeveralChunksReadsBackWhole) {
    auto monitor = shippedMonitor("KR32U.json");
    ASSERT_TRUE(monitor);
    ManualClock clock;
    EXPECT_EQ(SiliconDDC::readCapabilities(monitor.get(), clock), monitor->capabilities());
    // Proves that the shipped string really needed several chunks; a short one would pass the
    // comparison without testing how they are joined.
    EXPECT_GT(monitor->statistics().capabilityRequests, 5);

    // The micro sign is UTF-8 here, while the reader converts each received byte from Latin-1. The
    // texts match only if the sign travels as the single byte 0xB5.
    const std::string text = "(prot(monitor)type(LCD)model(KR32U)response(5\xC2\xB5s)vcp(10 12 14(05 06)))";
    ASSERT_TRUE(monitor->setCapabilities(text));
    // Both faults stay below the limits at which a read gives up, so the string must come back
    // whole.
    monitor->echoWrongCapabilityOffset(2);
    monitor->corruptNextReplyChecksums(3);
    EXPECT_EQ(SiliconDDC::readCapabilities(monitor.get(), clock), text);
}

TEST(SiliconDDCSimulatedMonitor, InjectedFaultsAreRetriedThenSucceed) {
    auto monitor = shippedMonitor("NK27QG.json");
    ASSERT_TRUE(monitor);
    ManualClock clock;
    std::uint16_t current = 0, maximum = 0;
    monitor->corruptNextReplyChecksums(1);
    EXPECT_TRUE(SiliconDDC::readVCP(monitor.get(), 0x12, current, maximum, clock));
    EXPECT_EQ(current, 50);
    EXPECT_EQ(monitor->statistics().vcpGets, 2);
    // The damaged reply costs a full second request: 2 x (50 + 50) = 200 ms.
    EXPECT_EQ(clock.sleptTotal(), 200ms);

    monitor->failNextWrites(12);  // the first cycle's ten writes and two of the second's
    EXPECT_TRUE(SiliconDDC::writeVCP(monitor.get(), 0x12, 10, clock));
    EXPECT_EQ(monitor->vcp(0x12)->current, 10);

    monitor->setSilent(true);
    // The clock still holds the waits of the get and the set above, which would spoil the total
    // below.
    clock.resetSleeps();
    EXPECT_FALSE(SiliconDDC::readVCP(monitor.get(), 0x12, current, maximum, clock));
    EXPECT_EQ(clock.sleptTotal(), 5500ms);
}

TEST(SiliconDDCSimulatedMonitor, ShippedEdidNamesTheMakersMonitor) {
    for (const auto& [file, name, serial] : {std::tuple{"NK27QG.json", "NK27QG", "NK27QG0012345"},
                                             std::tuple{"KR32U.json", "KR32U", "KR32U00067890"}}) {
        auto monitor = shippedMonitor(file);
        ASSERT_TRUE(monitor);
        ManualClock clock;
        // Bytes 8 and 9 hold the id with the high byte first. K, V and O are letters 11, 22 and
        // 15, so 11 << 10 | 22 << 5 | 15 = 0x2ECF.
        const auto edid = SiliconDDC::readEDID(monitor.get(), clock);
        ASSERT_TRUE(edid) << file;
        // Manufacturer id "KVO" packed in five-bit letters: the display vendor id 0x2ECF.
        EXPECT_EQ((*edid)[8] << 8 | (*edid)[9], 0x2ECF) << file;
        EXPECT_EQ(SiliconDDC::edidDisplayName(monitor.get(), clock),
                  (std::pair<std::string, std::string>{name, serial}));
    }
}

TEST(SiliconDDCSimulatedMonitor, TwoThreadsHammeringOneMonitorNeverMixTheirFrames) {
    auto monitor = shippedMonitor("NK27QG.json");
    ASSERT_TRUE(monitor);
    // Each thread gets a code of its own, with a maximum that covers the values it writes. A
    // foreign value read back then means that frames were mixed, not that the other thread set the
    // same feature.
    monitor->setVcp(0x16, {0, 1000});
    monitor->setVcp(0x18, {0, 1000});
    ManualClock clock;
    std::atomic<int> mismatches{0};
    // The second of hammering starts once both threads run, and each takes a hundred turns at least: a
    // loaded machine may start the second thread late, and the two must overlap.
    std::latch bothRunning(2);
    auto hammer = [&](std::uint8_t code) {
        bothRunning.arrive_and_wait();
        // Taken after the latch, so that the wait for the other thread does not use up the second.
        // It needs the real clock, as the manual one only serves the protocol's waits.
        const auto deadline = std::chrono::steady_clock::now() + 1s;
        int turns = 0;
        // Runs until both the hundred turns and the second are over. The value goes from 1 to 1000
        // and then back to 1, and so stays within the maximum.
        for (std::uint16_t value = 1; turns < 100 || std::chrono::steady_clock::now() < deadline;
             value = value % 1000 + 1, ++turns) {
            std::uint16_t current = 0, maximum = 0;
            if (!SiliconDDC::writeVCP(monitor.get(), code, value, clock) ||
                !SiliconDDC::readVCP(monitor.get(), code, current, maximum, clock) || current != value ||
                maximum != 1000) {
                ++mismatches;
            }
        }
    };
    std::thread red(hammer, 0x16);
    std::thread green(hammer, 0x18);
    // Both threads use this function's locals by reference, so they must be joined before the
    // results are read and the locals go away.
    red.join();
    green.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(monitor->integrityViolations().empty()) << monitor->integrityViolations().front();
}
