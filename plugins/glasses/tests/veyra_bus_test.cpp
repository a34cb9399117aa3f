// The channel against the real relay: veyra-host in its host mode, on a private session bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "lumora/testing/process_memory.h"
#include "lumora/platform/child_process.h"
#include "lumora/platform/process_runner.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/manual_queue.h"
#include "lumora/testing/recording_logger.h"
#include "model/layout_presets.h"
#include "model/settings_push.h"

using namespace lumora;
using namespace lumora::veyra;
using namespace std::chrono_literals;

namespace {

using lumora::testing::residentBytes;

// Starts a real host process for each test and connects a channel to it. Replies and the exit
// status arrive through the manual queue, so they take effect only while a test pumps it.
class VeyraBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* host = std::getenv("LUMORA_VEYRA_HOST");
        // Without a bus or a host path the test is skipped. TearDown still runs then, which is why
        // it checks for a null process.
        bus = platform::sessionMessageBus();
        if (!host || !bus) {
            GTEST_SKIP() << "needs a session bus and LUMORA_VEYRA_HOST";
        }
        // The relay hears only the owner of the application's name, as the application is.
        ASSERT_TRUE(bus->claimName("com.kavo.LumoraCenter"));
        output = folder.path() / "host.jsonl";
        // The shell is there only to redirect the output, and both paths are passed as arguments,
        // so they need no quoting. exec replaces the shell, so the process id waited for below is
        // the host's own.
        std::string error;
        // The host prints each message it receives as one JSON line.
        hostProcess = platform::systemProcessSpawner().spawn(
            {{"/bin/sh", "-c", "exec \"$0\" -monitor 2 --simulate > \"$1\"", host, output.string()}, {}, {}},
            queue, [this](const platform::ExitStatus& status) { exited = status; }, error);
        ASSERT_TRUE(hostProcess) << error;
        channel = std::make_unique<VeyraIPC>(bus, queue);
        ASSERT_TRUE(channel->waitForHost(hostProcess->pid(), 30s)) << "the relay never claimed its name";
    }
    void TearDown() override {
        // A test that made the host quit has already set the exit status, so there is nothing left
        // to stop.
        if (hostProcess && !exited) {
            hostProcess->terminate();
            // The exit callback writes into this fixture, so it has to run before the fixture is
            // destroyed.
            pumpUntil([&] { return exited.has_value(); });
        }
    }

    // Drains the queue on the calling thread until the condition holds or 30 seconds have passed.
    // The condition is tested once more at the end, so one met in the last round still counts.
    template <typename Done>
    bool pumpUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            queue->runUntilIdle();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }

    // Reads the whole file again on each call. A line that is not a JSON object with a method is
    // skipped: parsing without exceptions gives a discarded value, which is not an object.
    std::vector<std::pair<std::string, std::string>> hostLines() const {
        std::vector<std::pair<std::string, std::string>> lines;
        std::ifstream in(output);
        for (std::string line; std::getline(in, line);) {
            const auto json = nlohmann::json::parse(line, nullptr, false);
            if (json.is_object() && json.contains("method")) {
                lines.emplace_back(json.value("method", ""), json.value("param", ""));
            }
        }
        return lines;
    }

    // Declared first and so destroyed last, after the channel and the process handle.
    platform::TemporaryFolder folder;
    std::filesystem::path output;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::MessageBus> bus;
    std::unique_ptr<VeyraIPC> channel;
    std::shared_ptr<platform::ChildProcess> hostProcess;
    // Empty while the host runs; set by the exit callback.
    std::optional<platform::ExitStatus> exited;
};

}  // namespace

TEST_F(VeyraBusTest, GetDistanceIsAnsweredAndAReplyFromAnotherSenderIsIgnored) {
    std::optional<std::string> reply;
    // A callback without a value leaves the reply empty, so the wait below would run to its limit
    // and fail.
    channel->postWaitResponse("GetDistance", "", [&](std::optional<std::string> r) { reply = r; });
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply, "2.5");

    // This process does not own the host's name: its "reply" is not taken for the host's.
    bool answered = false;
    channel->postWaitResponse("GetDistance", "", [&](std::optional<std::string>) { answered = true; });
    // Neither post comes from the owner of the host's name, and the request id matches nothing
    // pending. The request made just before must still finish.
    bus->post(kVeyraToLCX, {{"requestId", "not-pending"}, {"reply", "9.9"}});
    bus->post(kVeyraToLCX, {{"method", "SetDeviceMonitoring"}, {"param", "0"}});
    ASSERT_TRUE(pumpUntil([&] { return answered; })) << "the host's own answer still arrives";
}

TEST_F(VeyraBusTest, ThePushArrivesWholeAndInOrder) {
    platform::MemoryUserDefaults store;
    GlassesSettings settings(store, queue);
    platform::SimulatedColorProfiles profiles;
    ColourProfiles colour(profiles, nullptr, nullptr);
    // A push without a device sends nothing, so one is needed even though no real glasses are
    // attached.
    auto device = std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr);
    pushSettings(settings, *channel, colour, device, nullptr);
    // Posted after the settings on the same channel, so the host reaches it last. Once it has
    // exited, its output file is complete and can be read without polling.
    channel->post("Quit", "");
    ASSERT_TRUE(pumpUntil([&] { return exited.has_value(); }));
    EXPECT_EQ(exited->exitCode, 0);
    const auto lines = hostLines();
    // Seven settings messages and the Quit.
    ASSERT_EQ(lines.size(), 8u);
    const char* methods[] = {"SetDistance",     "SetIPD",    "SetCursorFollow", "SetVantrel",
                             "SetLowPowerMode", "SetLayout", "SetBrightness",   "Quit"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].first, methods[i]);
    }
    EXPECT_EQ(lines[0].second, "2.5");
    EXPECT_EQ(lines[5].second, std::string(workLayoutPreset));
}

// A process that owns no name sends the application's reply signal without end: the bus drops it before
// this process reads it, so the main queue stays quick and nothing piles up.
TEST_F(VeyraBusTest, AStrangersFloodOfRepliesCostsTheApplicationNothing) {
    const char* peer = std::getenv("LUMORA_NOTIFY_PEER");
    if (peer == nullptr) {
        GTEST_SKIP() << "no notification peer";
    }
    using Clock = std::chrono::steady_clock;
    std::optional<std::string> warmUp;
    // One full exchange first, so that what the first request allocates is already in the memory
    // figure taken below.
    channel->postWaitResponse("GetDistance", "", [&](std::optional<std::string> r) { warmUp = r; });
    ASSERT_TRUE(pumpUntil([&] { return warmUp.has_value(); }));
    const std::size_t before = residentBytes();

    // Atomic because the thread clears it while the loop below reads it. The result of the run is
    // a plain object and is read only after the join.
    std::atomic<bool> flooding{true};
    platform::ProcessResult flood;
    // run() blocks until the peer ends, so it has a thread of its own and this one stays free to
    // pump the queue.
    std::thread stranger([&] {
        platform::ProcessRequest request;
        request.arguments = {peer, "flood", kVeyraToLCX, "20000"};
        request.timeout = 120s;
        flood = platform::systemProcessRunner().run(request);
        flooding = false;
    });
    // Every 5 ms while the stranger posts, and a moment longer: a marker posted to the main queue, and a
    // request to the host, each timed to when it ran or was answered.
    std::vector<Clock::duration> markers;
    std::vector<Clock::duration> replies;
    int asked = 0;
    // The counter stays at 0 while the flood lasts and then counts 40 more rounds, at least 200
    // ms, to catch effects that come late.
    for (int after = 0; after < 40; after += flooding ? 0 : 1) {
        const auto posted = Clock::now();
        queue->post([&markers, posted] { markers.push_back(Clock::now() - posted); });
        ++asked;
        channel->postWaitResponse("GetDistance", "", [&replies, posted](std::optional<std::string> r) {
            // Only real answers are counted, so a request that ends without one makes the wait for
            // all replies fail.
            if (r) replies.push_back(Clock::now() - posted);
        });
        queue->runUntilIdle();
        std::this_thread::sleep_for(5ms);
    }
    stranger.join();
    ASSERT_TRUE(flood.succeeded()) << flood.output;
    ASSERT_NE(flood.output.find("flooded"), std::string::npos);
    // Answers to the last requests may still be on their way and need the queue to be pumped.
    ASSERT_TRUE(pumpUntil([&] { return static_cast<int>(replies.size()) == asked; }))
        << replies.size() << " of " << asked << " requests answered";
    // Both figures become doubles before the subtraction, because unsigned values would wrap if
    // the memory had shrunk.
    const double growthMiB =
        (static_cast<double>(residentBytes()) - static_cast<double>(before)) / (1024.0 * 1024.0);
    // Sorted so that back() is the slowest. The loop makes at least 40 rounds, so neither vector
    // is empty.
    std::sort(markers.begin(), markers.end());
    std::sort(replies.begin(), replies.end());
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf(
        "20000 stranger replies: main queue marker max %.2f ms; %d requests, reply max %.2f ms; resident "
        "growth %.1f MiB\n",
        ms(markers.back()), asked, ms(replies.back()), growthMiB);
    EXPECT_LT(markers.back(), 1s) << "the main queue kept up";
    EXPECT_LT(growthMiB, 4.0);
}
