#include "lumora/app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "lumora/platform/serial_queue.h"
#include "lumora/platform/sim/manual_queue.h"

namespace lumora::app {
namespace {

TEST(SingleInstance, TheFirstStartOnAFolderHoldsItAndALaterOneIsToldSo) {
    platform::TemporaryFolder home;
    const auto data = home.path() / "Kavo" / "LumoraCenter";
    SingleInstance first(data);
    EXPECT_FALSE(first.anotherIsRunning());
    EXPECT_TRUE(std::filesystem::is_directory(data));
    {
        SingleInstance second(home.path() / "Kavo" / ".." / "Kavo" / "LumoraCenter");
        EXPECT_TRUE(second.anotherIsRunning()) << "the same folder by another path";
        SingleInstance elsewhere(home.path() / "test-data");
        EXPECT_FALSE(elsewhere.anotherIsRunning()) << "a run with its own data folder";
    }
    // A folder that cannot be made holds no one back.
    std::ofstream(home.path() / "plain") << "x";
    EXPECT_FALSE(SingleInstance(home.path() / "plain" / "data").anotherIsRunning());
}

TEST(SingleInstance, ALaterStartsRequestShowsTheWindowOfTheStartOnItsFolderOnly) {
    platform::TemporaryFolder home;
    auto bus = std::make_shared<platform::SimulatedMessageBus>(":1.10");
    auto queue = std::make_shared<platform::ManualQueue>();
    SingleInstance running(home.path() / "data");
    int shown = 0;
    running.answerShowRequests(bus, queue, [&] { ++shown; });

    SingleInstance later(home.path() / "data");
    ASSERT_TRUE(later.anotherIsRunning());
    // The later start waits for the answer, which the application gives on its own queue.
    auto asking = std::async(std::launch::async, [&] { return later.askToShowWindow(*bus); });
    while (asking.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        queue->runUntilIdle();
    }
    EXPECT_TRUE(asking.get());
    EXPECT_EQ(shown, 1);

    const auto request = bus->posted().front();
    struct Case {
        const char* what;
        platform::BusSender sender;
        platform::BusUserInfo userInfo;
    };
    const Case ignored[] = {
        {"another user", {":1.11", platform::currentUserId() + 1, {}}, request.userInfo},
        {"a user the bus could not tell", {":1.11", std::nullopt, {}}, request.userInfo},
        {"another data folder",
         {":1.11", platform::currentUserId(), {}},
         {{SingleInstance::kDataFolderKey, (home.path() / "other").string()}}},
        {"no data folder", {":1.11", platform::currentUserId(), {}}, {}},
        {"a folder that is not text",
         {":1.11", platform::currentUserId(), {}},
         {{SingleInstance::kDataFolderKey, std::int64_t{1}}}},
    };
    for (const auto& row : ignored) {
        bus->postAs(row.sender, SingleInstance::kShowWindowNotification, row.userInfo);
        queue->runUntilIdle();
        EXPECT_EQ(shown, 1) << row.what;
    }
}

// The activation token a later start was given goes with its request to the running one, which is
// handed it with the request; what is no desktop's token reaches no window system.
TEST(SingleInstance, ALaterStartsActivationTokenReachesTheRunningOne) {
    platform::TemporaryFolder home;
    auto bus = std::make_shared<platform::SimulatedMessageBus>(":1.15");
    auto queue = std::make_shared<platform::ManualQueue>();
    SingleInstance running(home.path() / "data");
    std::vector<std::string> tokens;
    running.answerShowRequests(bus, queue, [&](const std::string& token) { tokens.push_back(token); });
    SingleInstance later(home.path() / "data");
    auto asking = std::async(std::launch::async, [&] {
        return later.askToShowWindow(*bus, std::chrono::seconds(15), {}, "kwin-1234_TIME5678");
    });
    while (asking.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        queue->runUntilIdle();
    }
    EXPECT_TRUE(asking.get());
    EXPECT_EQ(tokens, std::vector<std::string>{"kwin-1234_TIME5678"});
    tokens.clear();

    struct Case {
        const char* what;
        platform::BusValue token;
        std::string handed;
    };
    const Case cases[] = {
        {"a token", std::string("3f2a-9c1e"), "3f2a-9c1e"},
        {"an empty one", std::string(), ""},
        {"one with a space", std::string("a b"), ""},
        {"one with a control character", std::string("a\nb"), ""},
        {"one past 512 bytes", std::string(513, 'a'), ""},
        {"512 bytes", std::string(512, 'a'), std::string(512, 'a')},
        {"a number", std::int64_t{7}, ""},
    };
    const auto folder = std::filesystem::weakly_canonical(home.path() / "data").string();
    int sender = 40;
    for (const auto& row : cases) {
        const platform::BusSender from{":1." + std::to_string(++sender), platform::currentUserId(), {}};
        bus->postAs(from, SingleInstance::kShowWindowNotification,
                    {{SingleInstance::kDataFolderKey, folder}, {SingleInstance::kActivationTokenKey, row.token}});
        queue->runUntilIdle();
        ASSERT_EQ(tokens.size(), 1u) << row.what;
        EXPECT_EQ(tokens.back(), row.handed) << row.what;
        tokens.clear();
    }
}

// With three starts at once, the two refused ones said the window was shown while the running one
// had heard neither: a later start says so only once the running one answered, which it does once
// it has shown the window, and it asks again until then.
TEST(SingleInstance, ALaterStartReportsTheWindowShownOnlyOnceTheRunningOneSaysSo) {
    platform::TemporaryFolder home;
    auto bus = std::make_shared<platform::SimulatedMessageBus>(":1.20");
    SingleInstance running(home.path() / "data");
    SingleInstance later(home.path() / "data");
    ASSERT_TRUE(later.anotherIsRunning());
    EXPECT_FALSE(later.askToShowWindow(*bus, std::chrono::milliseconds(0))) << "no one has answered";

    auto queue = std::make_shared<platform::SerialQueue>("application");
    std::atomic<int> shown = 0;
    running.answerShowRequests(bus, queue, [&] { ++shown; });
    EXPECT_TRUE(later.askToShowWindow(*bus));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(later.askToShowWindow(*bus)) << "asked again, answered again";
    EXPECT_EQ(shown, 1) << "shown once for the one start";
}

// A folder, a link or a pipe planted at the lock's name made the lock fail, and every later start ran
// on the same data folder: it is kept aside as a damaged file is, a new lock is made, and a later start
// is held back again.
TEST(SingleInstance, WhatIsNoLockFileAtTheLocksNameIsKeptAsideAndTheRuleHolds) {
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>> plants = {
        {"a folder", [](const auto& at) { std::filesystem::create_directory(at); }},
        {"a link to a folder",
         [](const auto& at) {
             std::filesystem::create_directory_symlink(at.parent_path().parent_path(), at);
         }},
        {"a dangling link", [](const auto& at) { std::filesystem::create_symlink("/nonexistent/lock", at); }},
        {"a pipe", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const auto& [what, plant] : plants) {
        platform::TemporaryFolder home;
        const auto data = home.path() / "data";
        std::filesystem::create_directories(data);
        plant(data / "lumora-center.lock");
        ::testing::internal::CaptureStderr();
        SingleInstance first(data);
        const std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(first.holdsTheFolder()) << what;
        EXPECT_FALSE(first.cannotLock()) << what << ": " << first.lockProblem();
        EXPECT_NE(logged.find("is no lock file; kept as lumora-center.lock."), std::string::npos)
            << what << ": " << logged;
        SingleInstance second(data);
        EXPECT_TRUE(second.anotherIsRunning()) << what;
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            aside += entry.path().extension() == ".damaged" ? 1 : 0;
        }
        EXPECT_EQ(aside, 1) << what;
        EXPECT_TRUE(std::filesystem::is_regular_file(data / "lumora-center.lock")) << what;
    }
}

}  // namespace
}  // namespace lumora::app
