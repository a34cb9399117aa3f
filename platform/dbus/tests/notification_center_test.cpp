#include "lumora/platform/notification_center.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "lumora/platform/message_bus.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/testing/process_memory.h"

using namespace lumora::platform;
using namespace std::chrono_literals;

namespace {

// The session bus centre delivers on the process's main queue, which these tests install.
class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override { setMainQueue(queue); }
    void TearDown() override { setMainQueue(nullptr); }

    // Drains the main queue until `done` or 30 seconds of real time pass (bus traffic is real; the
    // bound is for a fault, a busy machine must not reach it).
    template <typename Done>
    bool pumpUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            queue->runUntilIdle();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }

    static std::string peer() {
        const char* path = std::getenv("LUMORA_NOTIFY_PEER");
        return path ? path : "";
    }

    std::shared_ptr<ManualQueue> queue = std::make_shared<ManualQueue>();
};

bool sessionBusReachable() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

}  // namespace

TEST(InProcessNotifications, DeliverOnTheirMainQueueAfterPostReturns) {
    auto queue = std::make_shared<ManualQueue>();
    InProcessNotificationCenter center(queue);
    std::vector<std::string> seen;
    const auto first =
        center.addObserver("VeyraMessageFromLCX", [&](const std::string&, const NotificationUserInfo& info) {
            seen.push_back("first:" + info.at("method"));
        });
    center.addObserver("VeyraMessageFromLCX", [&](const std::string&, const NotificationUserInfo& info) {
        seen.push_back("second:" + info.at("method"));
    });
    center.addObserver("Other",
                       [&](const std::string&, const NotificationUserInfo&) { seen.push_back("other"); });

    EXPECT_TRUE(center.post("VeyraMessageFromLCX", {{"method", "Quit"}, {"param", ""}}));
    EXPECT_TRUE(seen.empty());
    queue->runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"first:Quit", "second:Quit"}));

    // Removed between post and delivery: not called.
    center.post("VeyraMessageFromLCX", {{"method", "Again"}});
    center.removeObserver(first);
    queue->runUntilIdle();
    EXPECT_EQ(seen.back(), "second:Again");
    EXPECT_EQ(seen.size(), 3u);
}

TEST(InProcessNotifications, DeliveryQueuedWhenTheCentreGoesAwayCallsNothing) {
    auto queue = std::make_shared<ManualQueue>();
    bool called = false;
    {
        InProcessNotificationCenter center(queue);
        center.addObserver("Name", [&](const std::string&, const NotificationUserInfo&) { called = true; });
        center.post("Name", {});
    }
    queue->runUntilIdle();
    EXPECT_FALSE(called);
}

TEST(NotificationName, OnlyBusMemberNamesAreCarried) {
    EXPECT_TRUE(isValidNotificationName("VeyraMessageFromLCX"));
    EXPECT_TRUE(isValidNotificationName("Brightness_Notification2"));
    for (const char* bad : {"", "2abc", "with.dot", "with space", "a/b"}) {
        EXPECT_FALSE(isValidNotificationName(bad)) << bad;
    }
}

TEST_F(NotificationTest, SessionBusCarriesAPostToAnotherProcess) {
    if (!sessionBusReachable() || peer().empty())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    auto center = makeSessionBusNotificationCenter();
    ASSERT_TRUE(center);
    FILE* waiter = popen((peer() + " wait VeyraMessageFromLCX").c_str(), "r");
    ASSERT_NE(waiter, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, waiter), nullptr);
    EXPECT_STREQ(line, "ready\n");
    EXPECT_TRUE(center->post("VeyraMessageFromLCX", {{"method", "Quit"}, {"param", ""}}));
    std::string received;
    while (fgets(line, sizeof line, waiter) != nullptr) received += line;
    EXPECT_EQ(pclose(waiter), 0);
    EXPECT_EQ(received, "method=Quit\nparam=\n");
    EXPECT_FALSE(center->post("not a member", {}));
}

TEST_F(NotificationTest, SessionBusDeliversAnotherProcessesPostOnTheMainQueue) {
    if (!sessionBusReachable() || peer().empty())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    auto center = makeSessionBusNotificationCenter();
    ASSERT_TRUE(center);
    NotificationUserInfo got;
    bool delivered = false;
    center->addObserver("VeyraResponseToLCX", [&](const std::string& name, const NotificationUserInfo& info) {
        EXPECT_EQ(name, "VeyraResponseToLCX");
        got = info;
        delivered = true;
    });
    // The match is in place once addObserver returns; a peer's post now reaches us.
    ASSERT_EQ(std::system((peer() + " post VeyraResponseToLCX method=Ready param=1").c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return delivered; }));
    EXPECT_EQ(got, (NotificationUserInfo{{"method", "Ready"}, {"param", "1"}}));
}

// A receiver asks the bus who sent a notification, which the bus can tell only while the sender is
// connected: a sender that waits until the receiver has handled its post is known to it however late
// the receiver gets to it; one that ends at once is not. The receiver is stopped until the sender has
// posted (and, where it does not wait, ended).
TEST_F(NotificationTest, ASenderThatWaitsForTheReceiverIsStillKnownToIt) {
    if (!sessionBusReachable() || peer().empty())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    struct Case {
        const char* sender;
        bool waits;
        const char* judged;
    } cases[] = {{" post-and-wait ShowRequest com.kavo.Test.Judge", true, "sender known\n"},
                 {" post ShowRequest", false, "sender unknown\n"}};
    for (const Case& c : cases) {
        FILE* judge = popen((peer() + " judge ShowRequest com.kavo.Test.Judge").c_str(), "r");
        ASSERT_NE(judge, nullptr);
        char line[256] = {};
        ASSERT_NE(fgets(line, sizeof line, judge), nullptr);
        int pid = 0;
        ASSERT_EQ(std::sscanf(line, "ready %d", &pid), 1) << line;
        ::kill(pid, SIGSTOP);
        FILE* sender = popen((peer() + c.sender).c_str(), "r");
        if (c.waits) {
            // It has posted and now waits on the stopped receiver.
            EXPECT_NE(fgets(line, sizeof line, sender), nullptr);
            EXPECT_STREQ(line, "posted\n");
        } else {
            EXPECT_EQ(pclose(sender), 0) << "ended before the receiver read the post";
        }
        ::kill(pid, SIGCONT);
        ASSERT_NE(fgets(line, sizeof line, judge), nullptr) << c.sender;
        EXPECT_STREQ(line, c.judged) << c.sender;
        if (c.waits) {
            EXPECT_EQ(pclose(sender), 0) << "its wait was answered";
        }
        EXPECT_EQ(pclose(judge), 0);
    }
}

// An observer of some keys gets those entries and no other, in either shape of the user information.
TEST_F(NotificationTest, AnObserverOfSomeKeysGetsTheirEntriesOnly) {
    if (!sessionBusReachable()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const auto bus = sessionMessageBus();
    ASSERT_TRUE(bus);
    std::vector<BusUserInfo> received;
    const auto observer = bus->observeKeys("KeyedRequest", {"dataFolder", "count"}, queue,
                                           [&](const BusNotification& n) { received.push_back(n.userInfo); });
    struct Case {
        const char* what;
        BusUserInfo posted;
        BusUserInfo kept;
    };
    const Case cases[] = {
        {"texts (a{ss})",
         {{"dataFolder", "/data"}, {"other", std::string(4096, 'x')}, {"z", "1"}},
         {{"dataFolder", "/data"}}},
        {"values (a{sv})",
         {{"dataFolder", "/data"}, {"count", std::int64_t{5}}, {"other", std::int64_t{7}}, {"flag", true}},
         {{"dataFolder", "/data"}, {"count", std::int64_t{5}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        ASSERT_TRUE(bus->post("KeyedRequest", c.posted));
        ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
        EXPECT_EQ(received.front(), c.kept);
    }
    // Over the bounds anywhere, in a kept entry or in one passed over, the whole notification is
    // refused: the next one of the same sender is the first to arrive.
    BusUserInfo manyEntries{{"dataFolder", "/many"}};
    for (int i = 0; i < 2000; ++i) {
        std::string key = "k";
        key += std::to_string(i);  // appended: GCC 12 falsely reports a literal + string as overlapping
        manyEntries.emplace(std::move(key), std::int64_t{i});
    }
    const std::pair<const char*, BusUserInfo> refused[] = {
        {"a long kept text", {{"dataFolder", std::string(300 * 1024, 'x')}}},
        {"a long text passed over", {{"dataFolder", "/long"}, {"other", std::string(300 * 1024, 'x')}}},
        {"a long kept value", {{"dataFolder", "/data"}, {"count", std::string(300 * 1024, 'x')}, {"n", std::int64_t{1}}}},
        {"too many entries", manyEntries},
    };
    for (const auto& [what, posted] : refused) {
        SCOPED_TRACE(what);
        received.clear();
        ASSERT_TRUE(bus->post("KeyedRequest", posted));
        ASSERT_TRUE(bus->post("KeyedRequest", {{"dataFolder", "/next"}}));
        ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
        EXPECT_EQ(received.front(), (BusUserInfo{{"dataFolder", "/next"}}));
    }
    bus->removeObserver(observer);
}

// Large messages a stranger sends to an observed name are read whole before they are refused: their
// buffers go back to the system once refused, the second and later ones as well as the first.
TEST_F(NotificationTest, RefusedLargeMessagesLeaveNoMemoryBehind) {
    if (!sessionBusReachable() || peer().empty()) GTEST_SKIP() << "no session bus or no peer";
    const auto bus = sessionMessageBus();
    ASSERT_TRUE(bus);
    int markers = 0, others = 0;
    const auto observer = bus->observeKeys("LargeRequest", {"marker"}, queue, [&](const BusNotification& n) {
        ++(n.userInfo.count("marker") ? markers : others);
    });
    // A first round trip, so that the observer's own costs are behind the measurement.
    ASSERT_TRUE(bus->post("LargeRequest", {{"marker", "first"}}));
    ASSERT_TRUE(pumpUntil([&] { return markers == 1; }));
    const std::size_t before = lumora::testing::residentBytes();
    const std::string command = peer() + " flood LargeRequest 4 0 " + std::to_string(8 * 1024 * 1024);
    FILE* flood = popen(command.c_str(), "r");
    ASSERT_NE(flood, nullptr);
    char line[64] = {};
    const bool flooded = std::fgets(line, sizeof line, flood) != nullptr && std::string(line) == "flooded\n";
    EXPECT_EQ(pclose(flood), 0);
    ASSERT_TRUE(flooded);
    // The bus has routed all four before this marker, so its arrival means all four were read.
    ASSERT_TRUE(bus->post("LargeRequest", {{"marker", "after"}}));
    ASSERT_TRUE(pumpUntil([&] { return markers == 2; }));
    const double growthMiB =
        (static_cast<double>(lumora::testing::residentBytes()) - static_cast<double>(before)) / (1024.0 * 1024.0);
    bus->removeObserver(observer);
    EXPECT_EQ(others, 0) << "refused, never delivered";
    // AddressSanitizer holds freed memory back, so under it the resident size says nothing.
    if (::dlsym(RTLD_DEFAULT, "__asan_init") == nullptr) {
        EXPECT_LT(growthMiB, 4.0) << "a refused message's 8 MiB buffer was kept";
    }
}

// A name's owner coming and going is told to its observer, once each, and to no observer of another
// name; an observer removed is told nothing.
TEST_F(NotificationTest, AnOwnerThatComesAndGoesIsTold) {
    if (!sessionBusReachable() || peer().empty())
        GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const auto bus = sessionMessageBus();
    ASSERT_NE(bus, nullptr);
    std::vector<bool> told, toldOther, toldRemoved;
    const auto id = bus->observeOwner("com.kavo.Test.Owner", queue, [&](bool owned) { told.push_back(owned); });
    const auto other =
        bus->observeOwner("com.kavo.Test.Other", queue, [&](bool owned) { toldOther.push_back(owned); });
    const auto removed =
        bus->observeOwner("com.kavo.Test.Owner", queue, [&](bool owned) { toldRemoved.push_back(owned); });
    bus->removeObserver(removed);
    FILE* owner = popen((peer() + " judge Unheard com.kavo.Test.Owner").c_str(), "r");
    ASSERT_NE(owner, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, owner), nullptr);
    int pid = 0;
    ASSERT_EQ(std::sscanf(line, "ready %d", &pid), 1) << line;
    EXPECT_TRUE(pumpUntil([&] { return !told.empty(); }));
    ::kill(pid, SIGTERM);
    pclose(owner);
    EXPECT_TRUE(pumpUntil([&] { return told.size() >= 2; }));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_TRUE(toldOther.empty());
    EXPECT_TRUE(toldRemoved.empty());
    bus->removeObserver(id);
    bus->removeObserver(other);
}

// Connections that come and go are owner changes, which the bus's thread takes in while it holds the
// connection; observers added and removed meanwhile hold the bus's own lock around their calls into
// the connection. Neither may wait for the other.
TEST_F(NotificationTest, ObserversComeAndGoWhileConnectionsDo) {
    if (!sessionBusReachable()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    const auto bus = sessionMessageBus();
    ASSERT_NE(bus, nullptr);
    const auto owner = bus->observeOwner("com.kavo.Test.Churn", queue, [](bool) {});
    FILE* churn = popen(
        "for i in $(seq 150); do dbus-send --session --dest=org.freedesktop.DBus / "
        "org.freedesktop.DBus.Peer.Ping; done; echo done",
        "r");
    ASSERT_NE(churn, nullptr);
    std::atomic<bool> churning{true};
    auto adding = std::async(std::launch::async, [&] {
        int rounds = 0;
        while (churning.load() || rounds < 50) {
            bus->removeObserver(bus->observe("LumoraChurn", queue, [](const BusNotification&) {}));
            ++rounds;
        }
        return rounds;
    });
    char line[64] = {};
    const bool ended = fgets(line, sizeof line, churn) != nullptr;
    pclose(churn);
    churning = false;
    if (adding.wait_for(60s) != std::future_status::ready) {
        std::fprintf(stderr, "adding an observer waits for the bus's thread, which waits for it\n");
        std::_Exit(1);  // the deadlocked threads would hold the test's end too
    }
    EXPECT_TRUE(ended);
    EXPECT_GE(adding.get(), 50);
    bus->removeObserver(owner);
}
