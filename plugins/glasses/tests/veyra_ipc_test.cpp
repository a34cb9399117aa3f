/*
 * Exercises the request and command channel to the host application against a recording bus and a
 * queue that the tests run by hand, so time moves only when a test advances it. Outgoing traffic
 * is read back from the bus's list of posts. Incoming traffic is posted under a chosen sender
 * identity, and the queue is then run until idle so that the channel has dealt with it before the
 * expectations. A request and its reply are tied together by the "requestId" text, which the tests
 * copy from the recorded post. The later tests turn to who may be heard and to which process
 * counts as the awaited host.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "veyra_fixture.h"

using namespace lumora;
using namespace lumora::veyra;
using lumora::veyra::testing::RecordingBus;

namespace {

// Keeps the values in arrival order, so that a test can compare the whole sequence and notice a
// missing or extra call.
struct Receiver final : DeviceMonitoringReceiver {
    void setDeviceMonitoring(bool enabled) override { calls.push_back(enabled); }
    std::vector<bool> calls;
};

class VeyraIPCTest : public ::testing::Test {
protected:
    // Reads the newest post only, so call it straight after postWaitResponse. A plain command has
    // no "requestId", and at() would throw for it.
    std::string lastRequestId() const {
        return std::get<std::string>(bus->posts.back().userInfo.at("requestId"));
    }
    // A message as the host application's relay sends it, handled on the main queue.
    void fromHost(const platform::BusUserInfo& info,
                  const platform::BusSender& sender = RecordingBus::kHost) {
        bus->postAs(sender, kVeyraToLCX, info);
        queue->runUntilIdle();
    }

    // The queue and the bus stand before the channel because members are initialised in
    // declaration order and the channel's initialiser uses both.
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<RecordingBus> bus = std::make_shared<RecordingBus>();
    VeyraIPC channel{bus, queue};
};

}  // namespace

TEST_F(VeyraIPCTest, CommandsAndRequestsHaveTheirShapes) {
    channel.post("SetIPD", "63.5");
    EXPECT_EQ(bus->posts.back().name, "VeyraMessageFromLCX");
    EXPECT_EQ(bus->posts.back().userInfo, (platform::BusUserInfo{{"method", "SetIPD"}, {"param", "63.5"}}));

    channel.postWaitResponse("GetDistance", "", [](std::optional<std::string>) {});
    const auto first = lastRequestId();
    channel.postWaitResponse("GetDistance", "", [](std::optional<std::string>) {});
    EXPECT_NE(lastRequestId(), first);
    // 36 characters is the length of a UUID in text form: 32 hex digits and four hyphens. The loop
    // below accepts upper-case letters only.
    ASSERT_EQ(first.size(), 36u);
    for (const char c : first) {
        // The cast matters because isdigit is undefined for a negative char.
        EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))
            << first;
    }
    // The SetIPD command expects no answer, so only the two requests are pending.
    EXPECT_EQ(channel.pendingRequestCount(), 2u);
}

TEST_F(VeyraIPCTest, ARequestWithoutReplyEndsWithNoneAtTheTimeLimit) {
    std::vector<std::string> seen;
    channel.postWaitResponse("GetDistance", "",
                             [&](std::optional<std::string> r) { seen.push_back(r.value_or("none")); });
    const auto id = lastRequestId();
    // One millisecond short of the limit nothing may have run. The next millisecond reaches the
    // limit exactly, and that is already enough to end the request.
    queue->advance(VeyraIPC::kReplyTimeLimit - std::chrono::milliseconds(1));
    EXPECT_TRUE(seen.empty());
    queue->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(seen, (std::vector<std::string>{"none"}));
    EXPECT_EQ(channel.pendingRequestCount(), 0u);
    fromHost({{"requestId", id}, {"reply", "2.5"}});  // too late: the completion has run
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(VeyraIPCTest, RepliesReachTheirOwnCompletionsOnceInEitherOrder) {
    std::vector<std::string> seen;
    channel.postWaitResponse(
        "GetDistance", "", [&](std::optional<std::string> r) { seen.push_back("a:" + r.value_or("none")); });
    // Each id has to be read before the next request is posted, since only the last post is looked
    // at.
    const auto a = lastRequestId();
    channel.postWaitResponse(
        "GetDistance", "", [&](std::optional<std::string> r) { seen.push_back("b:" + r.value_or("none")); });
    const auto b = lastRequestId();

    // A reply that also carries "method" is a reply only.
    fromHost({{"requestId", b}, {"reply", "3.5"}, {"method", "SetDeviceMonitoring"}, {"param", "0"}});
    fromHost({{"requestId", a}, {"reply", std::int64_t{4}}});  // no text under "reply": none
    fromHost({{"requestId", b}, {"reply", "again"}});          // a second reply is ignored
    fromHost({{"requestId", "unknown"}, {"reply", "x"}});
    // The order is that of the replies, not of the requests: b was answered first.
    EXPECT_EQ(seen, (std::vector<std::string>{"b:3.5", "a:none"}));
    EXPECT_EQ(channel.pendingRequestCount(), 0u);
}

TEST_F(VeyraIPCTest, AReplyDeliveredInsideThePostStillFindsItsCompletion) {
    // With inline delivery the observer below answers while postWaitResponse is still posting. The
    // completion is found only if it was stored before the post went out.
    bus->deliverInline = true;
    bus->observe(kLCXToVeyra, queue, [&](const platform::BusNotification& n) {
        if (n.userInfo.count("requestId")) {
            bus->postAs(RecordingBus::kHost, kVeyraToLCX,
                        {{"requestId", n.userInfo.at("requestId")}, {"reply", "2.5"}});
        }
    });
    std::optional<std::string> reply;
    channel.postWaitResponse("GetDistance", "", [&](std::optional<std::string> r) { reply = r; });
    // The queue has not been run since the request, so the completion must have finished by the
    // time postWaitResponse returned.
    EXPECT_EQ(reply, "2.5");
}

TEST_F(VeyraIPCTest, SetDeviceMonitoringOnlyZeroStops) {
    fromHost({{"method", "SetDeviceMonitoring"}, {"param", "0"}});  // no receiver yet: ignored
    auto receiver = std::make_shared<Receiver>();
    channel.setPluginInstance(receiver);
    const platform::BusUserInfo cases[] = {
        {{"method", "SetDeviceMonitoring"}, {"param", "0"}},
        {{"method", "SetDeviceMonitoring"}, {"param", "1"}},
        {{"method", "SetDeviceMonitoring"}, {"param", ""}},
        {{"method", "SetDeviceMonitoring"}, {"param", "false"}},
        {{"method", "SetDeviceMonitoring"}},
        // A "requestId" that is not text makes a method message.
        {{"method", "SetDeviceMonitoring"}, {"param", "0"}, {"requestId", std::int64_t{7}}},
        {{"method", "Other"}, {"param", "0"}},
        {{"method", true}},
        {},
    };
    for (const auto& info : cases) {
        fromHost(info);
    }
    // Six of the nine messages count. "0" gives false; "1", empty text, "false" and a missing
    // "param" each give true; the message with a numeric "requestId" gives false, as its "param"
    // is "0". The other three, and the one sent before the receiver was set, leave no trace.
    EXPECT_EQ(receiver->calls, (std::vector<bool>{false, true, true, true, true, false}));
}

TEST_F(VeyraIPCTest, OnlyTheOwnerOfTheHostNameUnderOurUserIdIsHeard) {
    auto receiver = std::make_shared<Receiver>();
    channel.setPluginInstance(receiver);
    bool answered = false;
    channel.postWaitResponse("GetDistance", "", [&](std::optional<std::string>) { answered = true; });
    const auto id = lastRequestId();
    // Each entry spoils one part of the identity and keeps the rest valid, so each part is shown
    // to be checked by itself.
    const platform::BusSender strangers[] = {
        {":1.stranger", platform::currentUserId(), {}},      // not the owner
        {RecordingBus::kHost.uniqueName, std::nullopt, {}},  // no user id
        {RecordingBus::kHost.uniqueName, platform::currentUserId() + 1, {}},
    };
    for (const auto& sender : strangers) {
        fromHost({{"requestId", id}, {"reply", "9.9"}}, sender);
        fromHost({{"method", "SetDeviceMonitoring"}, {"param", "0"}}, sender);
    }
    // Now the usual sender is refused as well: its unique name counts only while it owns the
    // host's bus name.
    bus->owners.erase(kHostBusName);  // no relay runs
    fromHost({{"requestId", id}, {"reply", "9.9"}});
    EXPECT_FALSE(answered);
    EXPECT_TRUE(receiver->calls.empty());
    EXPECT_EQ(channel.pendingRequestCount(), 1u) << "a forged reply does not use up the request";
}

TEST_F(VeyraIPCTest, TheWaitIsForTheHostOfTheGivenProcessNotForAnyOwnerOfTheName) {
    using std::chrono::milliseconds;
    bus->processIds[RecordingBus::kHost.uniqueName] = 4100;  // a host left from an earlier start
    // The name is owned, but by process 4100 and not 4200. A limit of zero asks about the present
    // moment.
    EXPECT_FALSE(channel.waitForHost(4200, milliseconds(0)));
    bus->owners[kHostBusName] = {":1.new", platform::currentUserId(), {}};
    bus->processIds[":1.new"] = 4200;
    EXPECT_TRUE(channel.waitForHost(4200, milliseconds(0)));
    // The opposite question fails as long as the name has an owner.
    EXPECT_FALSE(channel.waitForNoHost(milliseconds(0)));
    bus->owners.erase(kHostBusName);
    EXPECT_FALSE(channel.waitForHost(4200, milliseconds(30))) << "no owner at all";
    EXPECT_TRUE(channel.waitForNoHost(milliseconds(0))) << "free for the next host";
}
