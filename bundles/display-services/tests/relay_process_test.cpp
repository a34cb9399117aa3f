// The relay against other processes on the test's own session bus: a stranger flooding it, and hosts
// that end while the application's messages keep coming. This process owns the application's name.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "lumora/testing/process_memory.h"
#include "lumora/testing/stranger_flood.h"
#include "lumora/platform/process_runner.h"
#include "lumora/platform/serial_queue.h"
#include "mac_service_helper.h"

namespace lumora::macservice {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using lumora::testing::residentBytes;

class RelayProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = platform::sessionMessageBus();
        if (!bus_) {
            GTEST_SKIP() << "no session bus";
        }
        ASSERT_TRUE(bus_->claimName(kApplicationBusName));
    }

    // Posts the application's commands, a{sv} as a number param makes them, until stopped.
    void startPosting() {
        posting_ = true;
        poster_ = std::thread([this] {
            for (std::int64_t i = 0; posting_; ++i) {
                bus_->post(kLCXToVeyra, {{"method", "SetIPD"}, {"param", i}});
                // A steady stream rather than a burst the bus would queue for minutes.
                if (i % 200 == 0) std::this_thread::sleep_for(1ms);
            }
        });
    }
    void stopPosting() {
        posting_ = false;
        if (poster_.joinable()) poster_.join();
    }
    void TearDown() override { stopPosting(); }

    std::shared_ptr<platform::MessageBus> bus_;
    std::atomic<bool> posting_{false};
    std::thread poster_;
};

std::atomic<int> hostCalls{0};
void answerDistance(const char*, const char*, char* reply) {
    ++hostCalls;
    std::snprintf(reply, kReplyBufferSize, "2.5");
}

// The application's requests and when each was answered; shared with the observer, which may still
// run a moment after the test has let go of it.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Clock::time_point> at;
};

// Floods of a process of the same user: small requests to the relay, sent to every observer or to the
// relay's connection alone, and messages far larger than any of ours to a signal the application
// observes or to the relay alone, which the bus thread refuses before copying them. CI floods with a
// tenth of a hostile peer's sizes; LUMORA_FULL_FLOODS=1 floods with all of them (measured by hand: a
// minute or more on two cores).
TEST_F(RelayProcessTest, AStrangersFloodNeitherDelaysTheApplicationNorGrowsTheHost) {
    const char* peer = std::getenv("LUMORA_NOTIFY_PEER");
    if (peer == nullptr) {
        GTEST_SKIP() << "no notification peer";
    }
    const bool full = std::getenv("LUMORA_FULL_FLOODS") != nullptr;
    const std::string small = full ? "100000" : "20000";
    const std::string entries = full ? "1000000" : "100000";
    const std::string large = std::to_string((full ? 60 : 8) * 1024 * 1024);
    struct Flood {
        std::string what;
        const char* signal;
        std::vector<std::string> shape;  // the peer's count [entries bytes [destination]]
    };
    const Flood floods[] = {
        {small + " small requests to the relay", kLCXToVeyra, {small}},
        {small + " small requests to the relay alone", kLCXToVeyra, {small, "0", "40", kRelayBusName}},
        {"8 messages of " + large + " bytes to the relay alone",
         kLCXToVeyra,
         {"8", "0", large, kRelayBusName}},
        {"4 messages of " + entries + " entries to the application", kVeyraToLCX, {"4", entries, "40"}},
        {"8 messages of " + large + " bytes to the application", kVeyraToLCX, {"8", "0", large}},
    };
    for (const auto& row : floods) {
        SCOPED_TRACE(row.what);
        auto answers = std::make_shared<Answers>();
        auto strangers = std::make_shared<std::atomic<int>>(0);
        auto replyQueue = std::make_shared<platform::SerialQueue>("flood.replies");
        const auto observer = bus_->observe(
            kVeyraToLCX, replyQueue, [answers, strangers](const platform::BusNotification& notification) {
                const auto id = notification.userInfo.find("requestId");
                if (id == notification.userInfo.end() || !std::holds_alternative<std::string>(id->second))
                    return;
                const auto& text = std::get<std::string>(id->second);
                if (text.rfind("flood-", 0) == 0) {
                    ++*strangers;
                    return;
                }
                std::lock_guard lock(answers->mutex);
                answers->at.emplace(text, Clock::now());
                answers->changed.notify_all();
            });
        hostCalls = 0;
        MacServiceHelper relay(bus_, &answerDistance);
        std::map<std::string, Clock::time_point> asked;
        auto ask = [&](const std::string& id) {
            asked.emplace(id, Clock::now());
            bus_->post(kLCXToVeyra, {{"requestId", id}, {"method", "GetDistance"}, {"param", ""}});
        };
        auto allAnswered = [&] {
            std::unique_lock lock(answers->mutex);
            return answers->changed.wait_for(lock, 120s, [&] { return answers->at.size() >= asked.size(); });
        };
        // One request answered first, so that the relay's own first costs are behind us.
        ask("warm-up");
        ASSERT_TRUE(allAnswered());
        const std::size_t before = residentBytes();

        lumora::testing::StrangerFlood stranger(peer, row.signal, row.shape);
        // The application asks every 5 ms while the stranger posts, and a moment longer, without waiting
        // for the answers: a request held up behind the flood shows as its own late answer.
        int count = 0;
        for (int after = 0; after < 100; after += stranger.flooding() ? 0 : 1) {
            ask("during-" + std::to_string(count++));
            std::this_thread::sleep_for(5ms);
        }
        const auto& flood = stranger.finish();
        ASSERT_TRUE(flood.succeeded()) << flood.output;
        ASSERT_NE(flood.output.find("flooded"), std::string::npos);
        ASSERT_TRUE(allAnswered()) << "a request of the application went unanswered";
        const std::size_t after = residentBytes();
        bus_->removeObserver(observer);

        std::vector<Clock::duration> roundTrips;
        {
            std::lock_guard lock(answers->mutex);
            for (const auto& [id, sent] : asked) {
                if (id != "warm-up") roundTrips.push_back(answers->at.at(id) - sent);
            }
        }
        std::sort(roundTrips.begin(), roundTrips.end());
        const auto p99 = roundTrips[std::min(roundTrips.size() - 1, roundTrips.size() * 99 / 100)];
        const double growthMiB =
            (static_cast<double>(after) - static_cast<double>(before)) / (1024.0 * 1024.0);
        std::printf("%s: %zu requests, p99 %.2f ms, max %.2f ms, resident %.1f MiB before, growth %.1f MiB\n",
                    row.what.c_str(), roundTrips.size(),
                    std::chrono::duration<double, std::milli>(p99).count(),
                    std::chrono::duration<double, std::milli>(roundTrips.back()).count(),
                    static_cast<double>(before) / (1024.0 * 1024.0), growthMiB);
        EXPECT_EQ(hostCalls.load(), static_cast<int>(asked.size()))
            << "the stranger's requests never reach the host";
        if (row.signal == std::string(kVeyraToLCX)) {
            EXPECT_EQ(strangers->load(), 0) << "refused before they were read";
        }
        // AddressSanitizer holds freed memory back in its quarantine, so under it the resident size says
        // nothing of what the relay keeps. Asked of the process, not the compiler: the test's own code may
        // be built without the sanitizer while the code it tests is built with it.
        const bool underAddressSanitizer = ::dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
        if (!underAddressSanitizer) {
            EXPECT_LT(growthMiB, 10.0);
        }
    }
}

// A host run in a child process, 20 times, while the application posts: each must end with its exit
// code, never a signal.
void runHost(const std::string& mode, const std::string& expected) {
    const char* probe = std::getenv("LUMORA_RELAY_HOST_PROBE");
    const char* bundle = std::getenv("LUMORA_MAC_SERVICE_BUNDLE");
    if (probe == nullptr || bundle == nullptr) {
        GTEST_SKIP() << "no host probe";
    }
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        platform::ProcessRequest request;
        request.arguments = {probe, mode, bundle};
        request.timeout = 60s;
        const auto result = platform::systemProcessRunner().run(request);
        ASSERT_FALSE(result.termSignal) << "ended by signal " << *result.termSignal << ": " << result.output;
        ASSERT_TRUE(result.succeeded()) << result.output;
        EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
    }
}

TEST_F(RelayProcessTest, AHostThatExitsWithoutStoppingTheRelayEndsCleanly) {
    startPosting();
    runHost("exit", "relaying");
}

TEST_F(RelayProcessTest, AHostMayStopTheRelayFromItsOwnCallback) {
    startPosting();
    runHost("stop-in-callback", "stopped after 1");
}

}  // namespace
}  // namespace lumora::macservice
