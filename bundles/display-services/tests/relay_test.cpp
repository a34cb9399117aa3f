// The relay on a session bus of its own (dbus-run-session): this process owns the application's name,
// so its posts come from the application; a second process posts as a stranger.
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "lumora/platform/notification_center.h"
#include "lumora/platform/process_runner.h"
#include "lumora/platform/serial_queue.h"
#include "mac_service_helper.h"

namespace lumora::macservice {
namespace {

using platform::BusUserInfo;
using platform::BusValue;

// What the host's callback saw and what it answers.
struct Host {
    // Static because the relay takes a plain function pointer, so the callback has no object to
    // reach. The state outlives a test for the same reason, and the fixture's SetUp has to reset
    // it.
    static inline std::mutex mutex;
    static inline std::vector<std::pair<std::string, std::string>> calls;
    static inline std::string answer;
    static inline bool fillBuffer = false;

    // Records the call first, then answers in one of three ways: a buffer filled to its last byte,
    // the set text, or nothing at all. In the last case the buffer stays as the relay handed it
    // over, which is how the tests see whether it still holds an earlier reply.
    static void callback(const char* method, const char* param, char* reply) {
        std::lock_guard lock(mutex);
        calls.emplace_back(method, param);
        if (fillBuffer) {
            std::memset(reply, 'r', kReplyBufferSize);  // breaks the contract: no terminating zero
        } else if (!answer.empty()) {
            // Copies the terminating zero too, so an answer may have at most kReplyBufferSize - 1
            // characters.
            std::strcpy(reply, answer.c_str());
        }
    }
    // Under the lock: the relay's thread may be in the callback.
    static void setAnswer(std::string text) {
        std::lock_guard lock(mutex);
        answer = std::move(text);
    }
    // Leaves an empty list behind, so each call returns just what arrived since the one before.
    // Tests use that both to count calls and to forget earlier ones.
    static std::vector<std::pair<std::string, std::string>> takeCalls() {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
};

// Takes the first of what another thread collects, waiting at most 30 seconds (a test fails rather
// than hangs).
template <typename Item>
std::optional<Item> relayTestTakeFirst(std::mutex& mutex, std::vector<Item>& items) {
    // Polls every 10 ms with the steady clock, which a change of the system time does not move.
    // The lock is held just for the look at the list and not during the sleep, or the collecting
    // thread could not add its item.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (!items.empty()) {
                auto first = std::move(items.front());
                items.erase(items.begin());
                return first;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Nothing came in time; callers check the optional, or fail the test when they read through
    // it.
    return std::nullopt;
}

// Plays the application around a relay in the same process: it owns the application's name, posts
// requests under kLCXToVeyra and collects what the relay sends under kVeyraToLCX. The observer's
// handler runs on the replies_ queue, so received_ is touched under mutex_ only.
class RelayBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = platform::sessionMessageBus();
        if (!bus_) {
            GTEST_SKIP() << "no session bus";
        }
        // The relay hears nobody but the owner of this name, so without the claim each post of the
        // tests would be dropped.
        ASSERT_TRUE(bus_->claimName(kApplicationBusName));
        Host::takeCalls();
        Host::setAnswer({});
        Host::fillBuffer = false;
        replies_ = std::make_shared<platform::SerialQueue>("replies");
        // Observing starts before the relay exists, so nothing it sends can be missed.
        observer_ =
            bus_->observe(kVeyraToLCX, replies_, [this](const platform::BusNotification& notification) {
                std::lock_guard lock(mutex_);
                received_.push_back(notification.userInfo);
            });
        relay_ = std::make_unique<MacServiceHelper>(bus_);
    }
    // Runs after a skipped SetUp as well, when there is no bus and nothing was set up.
    void TearDown() override {
        if (!bus_) {
            return;
        }
        // The sender goes first, then the observer whose handler uses this fixture, and last the
        // queue that handler runs on.
        relay_.reset();
        bus_->removeObserver(observer_);
        replies_.reset();
    }

    // Waits for the next outbound notification.
    std::optional<BusUserInfo> next() { return relayTestTakeFirst(mutex_, received_); }
    // Posts a GetDistance request and returns the next outbound message, whichever request that
    // belongs to. Several tests rely on this: had the relay wrongly answered an earlier message,
    // that reply would come back here in place of the expected one.
    std::optional<BusUserInfo> request(const std::string& id, BusUserInfo extra = {}) {
        BusUserInfo info{{"requestId", id}, {"method", "GetDistance"}, {"param", ""}};
        // Extra values replace the defaults of the same key, so {"param", 3} takes the place of
        // the empty text and {"requestId", 42} that of the id argument.
        for (auto& [key, value] : extra) {
            info[key] = value;
        }
        bus_->post(kLCXToVeyra, info);
        return next();
    }

    std::shared_ptr<platform::MessageBus> bus_;
    std::shared_ptr<platform::SerialQueue> replies_;
    platform::MessageBus::ObserverId observer_ = 0;
    std::unique_ptr<MacServiceHelper> relay_;
    std::mutex mutex_;
    std::vector<BusUserInfo> received_;
};

// The command carries no requestId, so it must reach the host but produce no reply. Whether the
// host already has its answer when the command arrives makes no difference, as nothing is sent
// back for it.
TEST_F(RelayBusTest, CommandsReachTheCallbackUnansweredAndRequestsGetItsReply) {
    relay_->registerLCXMessageCallback(&Host::callback);
    bus_->post(kLCXToVeyra, {{"method", "SetCursorFollow"}, {"param", "1"}});
    Host::setAnswer("2.5");
    const auto reply = request("A-1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (BusUserInfo{{"requestId", "A-1"}, {"reply", "2.5"}})) << "the command got no reply";
    EXPECT_EQ(Host::takeCalls(), (std::vector<std::pair<std::string, std::string>>{{"SetCursorFollow", "1"},
                                                                                   {"GetDistance", ""}}));
}

// Three requests in a row: one without a callback, one with a long answer, and one where the host
// writes nothing. The last would show the long text again if the relay handed out its buffer
// uncleared.
TEST_F(RelayBusTest, RepliesWithoutACallbackOrTextAreEmpty) {
    EXPECT_EQ(request("none")->at("reply"), BusValue(std::string()));
    relay_->registerLCXMessageCallback(&Host::callback);
    Host::setAnswer("a long distance text from before");
    EXPECT_EQ(request("long")->at("reply"), BusValue(Host::answer));
    Host::setAnswer({});
    EXPECT_EQ(request("short")->at("reply"), BusValue(std::string())) << "nothing of the earlier reply";
}

TEST_F(RelayBusTest, ACallbackGivenAtConstructionAnswersTheFirstRequest) {
    // The host's callback is in place before the name is claimed: the application, which asks as
    // soon as it sees the name, never gets the no-callback reply.
    relay_.reset();
    Host::setAnswer("2.5");
    relay_ = std::make_unique<MacServiceHelper>(bus_, &Host::callback);
    EXPECT_EQ(request("first")->at("reply"), BusValue(std::string("2.5")));
}

// Values that are not text take different paths: a param of another type turns into empty text,
// while a request id is sent back with its own type.
TEST_F(RelayBusTest, ValuesOfOtherTypes) {
    relay_->registerLCXMessageCallback(&Host::callback);
    request("p", {{"param", std::int64_t{3}}});
    EXPECT_EQ(Host::takeCalls().at(0).second, "") << "a number param reaches the host as empty text";
    const auto reply = request("", {{"requestId", std::int64_t{42}}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at("requestId"), BusValue(std::int64_t{42}));
    // No method: no callback, no reply; the next request's reply is the next thing posted.
    bus_->post(kLCXToVeyra, {{"requestId", "no-method"}, {"param", "x"}});
    // A reply to the message without a method would have been first in line and carried the id
    // "no-method".
    EXPECT_EQ(request("after")->at("requestId"), BusValue(std::string("after")));
    // The calls were last taken after request "p", so the one with id 42 and "after" remain; a
    // call for the message without a method would make three.
    EXPECT_EQ(Host::takeCalls().size(), 2u) << "the numbered request and the last one";
}

// The host writes kReplyBufferSize times 'r' and no zero. The expected reply is one character
// shorter, because the last byte of the buffer has to serve as the end of the text.
TEST_F(RelayBusTest, AFullBufferIsCutAtItsEnd) {
    relay_->registerLCXMessageCallback(&Host::callback);
    Host::fillBuffer = true;
    const auto reply = request("full");
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::get<std::string>(reply->at("reply")), std::string(kReplyBufferSize - 1, 'r'));
}

// Stopping ends the inbound direction only. The late request is posted before the host's own
// command, yet the command must be the first thing out and the callback must have seen nothing.
TEST_F(RelayBusTest, AfterStopNothingIsRelayedButTheHostStillSends) {
    relay_->registerLCXMessageCallback(&Host::callback);
    relay_->stopObserverThread();
    bus_->post(kLCXToVeyra, {{"requestId", "late"}, {"method", "GetDistance"}, {"param", ""}});
    relay_->sendToLCXCommand("SetDeviceMonitoring", "0");
    const auto sent = next();
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, (BusUserInfo{{"method", "SetDeviceMonitoring"}, {"param", "0"}}));
    EXPECT_TRUE(Host::takeCalls().empty());
}

// The peer posts a complete, well-formed request from its own connection, so the sender is all
// that sets it apart. Its process has ended before "ours" is posted; a stranger that was heard
// would show as a second call.
TEST_F(RelayBusTest, AStrangerIsIgnored) {
    const char* peer = std::getenv("LUMORA_NOTIFY_PEER");
    if (peer == nullptr) {
        GTEST_SKIP() << "no notification peer";
    }
    relay_->registerLCXMessageCallback(&Host::callback);
    platform::ProcessRequest post;
    post.arguments = {peer, "post", kLCXToVeyra, "requestId=stranger", "method=GetDistance", "param="};
    post.timeout = std::chrono::seconds(10);
    ASSERT_TRUE(platform::systemProcessRunner().run(post).succeeded());
    EXPECT_EQ(request("ours")->at("requestId"), BusValue(std::string("ours")));
    EXPECT_EQ(Host::takeCalls().size(), 1u);
}

// A connection of its own that speaks the bus's types directly: the platform's values cannot say
// "unsigned 64-bit" or "object path", which other senders may use for a request id.
class RawBusPeer {
public:
    // The match is in place before the event loop starts. From then on receive runs on the loop's
    // thread, which is why received_ has a mutex.
    RawBusPeer()
        : connection_(sdbus::createSessionBusConnection()),
          object_(sdbus::createObject(*connection_, "/com/kavo/LumoraCenter/RawPeer")) {
        replies_ =
            connection_->addMatch(std::string("type='signal',interface='") +
                                      platform::kNotificationInterface + "',member='" + kVeyraToLCX + "'",
                                  [this](sdbus::Message& message) { receive(message); });
        connection_->enterEventLoopAsync();
    }
    // The loop has to stop before the members go: received_ and mutex_ are declared after the
    // connection and so destroyed before it, while receive could still be using them.
    ~RawBusPeer() { connection_->leaveEventLoop(); }

    // Sends the same signal the application would, but with the id as a raw variant, so its D-Bus
    // type reaches the bus exactly as the test chose it.
    void request(const sdbus::Variant& requestId) {
        auto signal = object_->createSignal(platform::kNotificationInterface, kLCXToVeyra);
        signal << std::map<std::string, sdbus::Variant>{
            {"requestId", requestId}, {"method", sdbus::Variant(std::string("GetDistance"))}};
        object_->emitSignal(signal);
    }
    // The request id of the next reply.
    std::optional<sdbus::Variant> nextReplyId() { return relayTestTakeFirst(mutex_, received_); }

private:
    // Replies are a{ss} when every value is text, a{sv} otherwise.
    void receive(sdbus::Message& message) {
        // For an array, peekType gives the element type as contents, so "{ss}" stands for a{ss}.
        // Reading a message as the wrong one of the two map types would fail, hence the look
        // before the read.
        std::string type, contents;
        message.peekType(type, contents);
        std::optional<sdbus::Variant> id;
        if (contents == "{ss}") {
            std::map<std::string, std::string> texts;
            message >> texts;
            if (texts.count("requestId") != 0) id = sdbus::Variant(texts.at("requestId"));
        } else {
            std::map<std::string, sdbus::Variant> values;
            message >> values;
            if (values.count("requestId") != 0) id = values.at("requestId");
        }
        std::lock_guard lock(mutex_);
        if (id) received_.push_back(*id);
    }

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    // Declared after connection_, so the match is released while its connection still exists.
    sdbus::Slot replies_;
    std::mutex mutex_;
    std::vector<sdbus::Variant> received_;
};

// Each id makes a full round: the peer emits it, the observer on bus_ catches it, the test passes
// it to the relay, and the peer reads the id of the reply. Type and value are both compared, since
// a converted id would no longer match the one the sender is waiting for.
TEST_F(RelayBusTest, ARequestIdOfAnyTypeIsAnsweredUnchanged) {
    RawBusPeer peer;
    // What arrives from the peer, handed to the relay as if from the application (the peer is a
    // stranger to the relay's check of the sender, which other tests cover).
    std::mutex mutex;
    std::vector<platform::BusNotification> inbound;
    auto queue = std::make_shared<platform::SerialQueue>("inbound");
    const auto observer = bus_->observe(kLCXToVeyra, queue, [&](const platform::BusNotification& n) {
        std::lock_guard lock(mutex);
        inbound.push_back(n);
    });
    // The id to send, the D-Bus signature its reply must have, and a comparison in the id's own
    // type, because a variant has to be read as the type it holds.
    struct Case {
        sdbus::Variant id;
        std::string signature;
        std::function<bool(const sdbus::Variant&)> same;
    };
    // The values sit where a conversion would show: 0x8000000000000005 is above the signed 64-bit
    // maximum, 4000000000 above the signed 32-bit one, 65000 above the signed 16-bit one, and 200
    // above the signed 8-bit one.
    const Case cases[] = {
        {sdbus::Variant(std::uint64_t{0x8000000000000005}), "t",
         [](const sdbus::Variant& v) { return v.get<std::uint64_t>() == 0x8000000000000005u; }},
        {sdbus::Variant(sdbus::ObjectPath("/com/kavo/request/7")), "o",
         [](const sdbus::Variant& v) { return v.get<sdbus::ObjectPath>() == "/com/kavo/request/7"; }},
        {sdbus::Variant(std::vector<std::string>{"a", "b"}), "as",
         [](const sdbus::Variant& v) {
             return v.get<std::vector<std::string>>() == std::vector<std::string>{"a", "b"};
         }},
        {sdbus::Variant(std::string("text")), "s",
         [](const sdbus::Variant& v) { return v.get<std::string>() == "text"; }},
        // Integers narrower than 64 bits keep their own type.
        {sdbus::Variant(std::int32_t{-7}), "i",
         [](const sdbus::Variant& v) { return v.get<std::int32_t>() == -7; }},
        {sdbus::Variant(std::uint32_t{4000000000u}), "u",
         [](const sdbus::Variant& v) { return v.get<std::uint32_t>() == 4000000000u; }},
        {sdbus::Variant(std::int16_t{-300}), "n",
         [](const sdbus::Variant& v) { return v.get<std::int16_t>() == -300; }},
        {sdbus::Variant(std::uint16_t{65000}), "q",
         [](const sdbus::Variant& v) { return v.get<std::uint16_t>() == 65000; }},
        {sdbus::Variant(std::uint8_t{200}), "y",
         [](const sdbus::Variant& v) { return v.get<std::uint8_t>() == 200; }},
        {sdbus::Variant(std::int64_t{-7}), "x",
         [](const sdbus::Variant& v) { return v.get<std::int64_t>() == -7; }},
    };
    relay_->registerLCXMessageCallback(&Host::callback);
    Host::setAnswer("2.5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        peer.request(c.id);
        const auto request = relayTestTakeFirst(mutex, inbound);
        ASSERT_TRUE(request);
        ASSERT_EQ(request->userInfo.count("requestId"), 1u) << "the id is kept whatever its type";
        // The sender is made up to pass the relay's check: this user's id, and the application's
        // name among those it owns. The user information is what really came over the bus.
        relay_->processLCXCommand(
            {kLCXToVeyra, request->userInfo, {":app", platform::currentUserId(), {kApplicationBusName}}});
        const auto replyId = peer.nextReplyId();
        ASSERT_TRUE(replyId) << "answered";
        // Checked before the value is read, since same() asks the variant for one fixed type.
        ASSERT_EQ(replyId->peekValueType(), c.signature);
        EXPECT_TRUE(c.same(*replyId));
    }
    bus_->removeObserver(observer);
}

// A missing method and a numeric one are both refused. A param that is not text does not refuse
// the message but becomes empty, and without a requestId it is a command that expects no reply.
TEST(RelayMessageTest, DecodingTakesTextMethodsOnly) {
    EXPECT_FALSE(decodeRelayMessage({{"requestId", "x"}}));
    EXPECT_FALSE(decodeRelayMessage({{"method", std::int64_t{1}}}));
    const auto message = decodeRelayMessage({{"method", "SetIPD"}, {"param", true}});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->param, "");
    EXPECT_FALSE(message->requestId);
}

// Checks the sender rule twice on a simulated bus: first with senders handed straight to
// processLCXCommand, then with posts whose ownership the bus itself fills in.
TEST(RelayMessageTest, OnlyTheApplicationsOwnerIsHeard) {
    auto bus = std::make_shared<platform::SimulatedMessageBus>(":relay");
    MacServiceHelper relay(bus);
    relay.registerLCXMessageCallback(&Host::callback);
    Host::takeCalls();
    const BusUserInfo command{{"method", "SetVantrel"}, {"param", "1"}};
    const auto self = platform::currentUserId();
    const std::vector<std::string> owned{kApplicationBusName};
    relay.processLCXCommand({kLCXToVeyra, command, {":app", self, {}}});  // not the name's owner
    // Owning the name is not enough: the sender's user must be known and the same as ours. Another
    // user's id fails here, an unknown one in the next call.
    relay.processLCXCommand({kLCXToVeyra, command, {":app", self + 1, owned}});
    relay.processLCXCommand({kLCXToVeyra, command, {":app", std::nullopt, owned}});
    EXPECT_TRUE(Host::takeCalls().empty());
    relay.processLCXCommand({kLCXToVeyra, command, {":app", self, owned}});
    // Counted right after the call, with no wait: a message handed over directly has reached the
    // callback by the time processLCXCommand returns.
    EXPECT_EQ(Host::takeCalls().size(), 1u);
    // Through the bus: what the sender owned when it posted counts.
    bus->setOwner(kApplicationBusName, platform::BusSender{":app", self, {}});
    // The owned names are left empty in both posts. The bus knows ":app" as the owner from
    // setOwner, so the first is heard and the second, from ":stranger", is not.
    bus->postAs({":app", self, {}}, kLCXToVeyra, command);
    bus->postAs({":stranger", self, {}}, kLCXToVeyra, command);
    // A request behind them: once its reply is out, both were handled, in order.
    bus->postAs({":app", self, {}}, kLCXToVeyra, {{"requestId", "sync"}, {"method", "GetDistance"}});
    // The two commands before it carry no request id and get no reply, so the first outbound
    // message to appear is the one for "sync".
    auto replied = [&bus] {
        for (const auto& notification : bus->posted()) {
            if (notification.name == kVeyraToLCX) {
                return true;
            }
        }
        return false;
    };
    // Waits at most 3000 times 10 ms, 30 seconds, as the relay handles posts on another thread.
    for (int i = 0; i < 3000 && !replied(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(replied());
    // The command from ":app" and the "sync" request; the stranger's command would make three.
    EXPECT_EQ(Host::takeCalls().size(), 2u) << "the stranger was dropped";
    // The relay claims its own name through the bus it was given, so the owner is the unique name
    // that bus was created with.
    EXPECT_EQ(bus->ownerOf(kRelayBusName)->uniqueName, ":relay");
}

}  // namespace
}  // namespace lumora::macservice
