// The application's answers to later starts while a process of the same user floods the signals it
// observes on the test's own session bus: every show request is answered throughout, and what the flood
// sends is refused or passed over without the process keeping it. How long an answer takes under the
// flood is measured by bench/bus_flood_bench; here time bounds only a hang.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "lumora/testing/process_memory.h"
#include "lumora/testing/stranger_flood.h"
#include "lumora/app/single_instance.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/process_runner.h"
#include "lumora/platform/serial_queue.h"

namespace lumora::app {
namespace {

using namespace std::chrono_literals;

using lumora::testing::residentBytes;

// CI floods with a tenth of a hostile peer's sizes; LUMORA_FULL_FLOODS=1 floods with all of them
// (measured by hand: a minute or more on two cores).
TEST(SessionBusFlood, EveryShowRequestIsAnsweredAndTheFloodIsNotKept) {
    const char* peer = std::getenv("LUMORA_NOTIFY_PEER");
    const auto bus = platform::sessionMessageBus();
    if (peer == nullptr || !bus) {
        GTEST_SKIP() << "no session bus or no notification peer";
    }
    platform::TemporaryFolder data("bus-flood");
    SingleInstance instance(data.path());
    ASSERT_TRUE(instance.holdsTheFolder());
    auto mainQueue = std::make_shared<platform::SerialQueue>("flood.main");
    std::atomic<int> shown{0}, switches{0};
    instance.answerShowRequests(bus, mainQueue, [&] { ++shown; });
    instance.answerKVMSwitchRequests(bus, mainQueue, [&](const std::string&) { ++switches; });

    const bool full = std::getenv("LUMORA_FULL_FLOODS") != nullptr;
    const std::string small = full ? "100000" : "20000";
    const std::string entries = full ? "1000000" : "100000";
    const std::string large = std::to_string((full ? 60 : 8) * 1024 * 1024);
    struct Flood {
        std::string what;
        const char* signal;
        std::vector<std::string> shape;  // the peer's count [entries bytes]
    };
    const Flood floods[] = {
        {"4 a{sv} of " + entries + " entries", SingleInstance::kShowWindowNotification, {"4", entries, "40"}},
        {"8 byte arrays of " + large + " bytes", SingleInstance::kKVMSwitchNotification, {"8", "0", large}},
        {small + " small requests", SingleInstance::kShowWindowNotification, {small}},
    };
    // A request that waits behind the flood is still answered once the flood is read; only one that
    // the flood kept from its answer for good meets this bound.
    constexpr auto kHang = 60s;
    // The first answer's own costs (the observer, the bus's first questions) behind us.
    ASSERT_TRUE(instance.askToShowWindow(*bus, kHang));
    for (const auto& row : floods) {
        SCOPED_TRACE(row.what);
        const std::size_t before = residentBytes();
        lumora::testing::StrangerFlood stranger(peer, row.signal, row.shape);
        // A later start asks while the stranger posts, and a few times after.
        int asked = 0, answered = 0, askedDuringFlood = 0;
        for (int after = 0; after < 5; after += stranger.flooding() ? 0 : 1) {
            askedDuringFlood += stranger.flooding() ? 1 : 0;
            ++asked;
            answered += instance.askToShowWindow(*bus, kHang) ? 1 : 0;
            std::this_thread::sleep_for(20ms);
        }
        const auto& flood = stranger.finish();
        ASSERT_TRUE(flood.succeeded()) << flood.output;
        ASSERT_NE(flood.output.find("flooded"), std::string::npos);
        const std::size_t after = residentBytes();
        const double growthMiB =
            (static_cast<double>(after) - static_cast<double>(before)) / (1024.0 * 1024.0);
        std::printf("%s: %d show requests (%d during the flood), %d answered, resident %.1f MiB before, "
                    "%.1f MiB after\n",
                    row.what.c_str(), asked, askedDuringFlood, answered,
                    static_cast<double>(before) / (1024.0 * 1024.0),
                    static_cast<double>(after) / (1024.0 * 1024.0));
        EXPECT_EQ(answered, asked) << "a show request went unanswered behind the flood";
        EXPECT_GE(asked, 5);
        // AddressSanitizer holds freed memory back, so under it the resident size says nothing.
        if (::dlsym(RTLD_DEFAULT, "__asan_init") == nullptr) {
            EXPECT_LT(growthMiB, 20.0);
        }
    }
    EXPECT_EQ(shown.load(), 1) << "one asking start, one window shown";
    EXPECT_EQ(switches.load(), 0) << "the stranger's requests name no data folder";
}

}  // namespace
}  // namespace lumora::app
