#include "lumora/app/single_instance.h"

#include <gtest/gtest.h>

#include <fstream>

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
    EXPECT_TRUE(later.askToShowWindow(*bus));
    EXPECT_EQ(shown, 0) << "shown on the application's queue";
    queue->runUntilIdle();
    EXPECT_EQ(shown, 1);

    const auto request = bus->posted().back();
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

}  // namespace
}  // namespace lumora::app
