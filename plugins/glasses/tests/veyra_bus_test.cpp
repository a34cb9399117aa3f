// The channel against the real relay: veyra-host in its host mode, on a private session bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "lumora/platform/child_process.h"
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

class VeyraBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* host = std::getenv("LUMORA_VEYRA_HOST");
        bus = platform::sessionMessageBus();
        if (!host || !bus) {
            GTEST_SKIP() << "needs a session bus and LUMORA_VEYRA_HOST";
        }
        // The relay hears only the owner of the application's name, as the application is.
        ASSERT_TRUE(bus->claimName("com.kavo.LumoraCenter"));
        output = folder.path() / "host.jsonl";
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
        if (hostProcess && !exited) {
            hostProcess->terminate();
            pumpUntil([&] { return exited.has_value(); });
        }
    }

    template <typename Done>
    bool pumpUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            queue->runUntilIdle();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }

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

    platform::TemporaryFolder folder;
    std::filesystem::path output;
    std::shared_ptr<platform::ManualQueue> queue = std::make_shared<platform::ManualQueue>();
    std::shared_ptr<platform::MessageBus> bus;
    std::unique_ptr<VeyraIPC> channel;
    std::shared_ptr<platform::ChildProcess> hostProcess;
    std::optional<platform::ExitStatus> exited;
};

}  // namespace

TEST_F(VeyraBusTest, GetDistanceIsAnsweredAndAReplyFromAnotherSenderIsIgnored) {
    std::optional<std::string> reply;
    channel->postWaitResponse("GetDistance", "", [&](std::optional<std::string> r) { reply = r; });
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply, "2.5");

    // This process does not own the host's name: its "reply" is not taken for the host's.
    bool answered = false;
    channel->postWaitResponse("GetDistance", "", [&](std::optional<std::string>) { answered = true; });
    bus->post(kVeyraToLCX, {{"requestId", "not-pending"}, {"reply", "9.9"}});
    bus->post(kVeyraToLCX, {{"method", "SetDeviceMonitoring"}, {"param", "0"}});
    ASSERT_TRUE(pumpUntil([&] { return answered; })) << "the host's own answer still arrives";
}

TEST_F(VeyraBusTest, ThePushArrivesWholeAndInOrder) {
    platform::MemoryUserDefaults store;
    GlassesSettings settings(store, queue);
    platform::SimulatedColorProfiles profiles;
    ColourProfiles colour(profiles, nullptr, nullptr);
    auto device = std::make_shared<sdk::LumoraDevice>("K7", "1", "K7", nullptr);
    pushSettings(settings, *channel, colour, device, nullptr);
    channel->post("Quit", "");
    ASSERT_TRUE(pumpUntil([&] { return exited.has_value(); }));
    EXPECT_EQ(exited->exitCode, 0);
    const auto lines = hostLines();
    ASSERT_EQ(lines.size(), 8u);
    const char* methods[] = {"SetDistance",     "SetIPD",    "SetCursorFollow", "SetVantrel",
                             "SetLowPowerMode", "SetLayout", "SetBrightness",   "Quit"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].first, methods[i]);
    }
    EXPECT_EQ(lines[0].second, "2.5");
    EXPECT_EQ(lines[5].second, std::string(workLayoutPreset));
}
