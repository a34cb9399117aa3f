// The application's answers to a later start while a process of the same user floods the signals it
// observes on the session bus: per flood shape, the time one show request takes to be answered while the
// stranger posts (manual time per request), with the requests asked during the flood, those answered,
// and the resident memory the flood left behind.
//   showRequestUnderFlood/0  4 a{sv} of 100000 entries
//   showRequestUnderFlood/1  8 byte arrays of 8 MiB
//   showRequestUnderFlood/2  20000 small requests
// LUMORA_FULL_FLOODS=1 floods with a hostile peer's full sizes (ten times the above).
// Run by hand on a bus of its own:
//   LUMORA_NOTIFY_PEER=build/tests/platform_notify_peer dbus-run-session -- build/bench/bus_flood_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lumora/app/single_instance.h"
#include "lumora/platform/message_bus.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/serial_queue.h"
#include "lumora/testing/process_memory.h"
#include "lumora/testing/stranger_flood.h"

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;

struct FloodShape {
    const char* signal;
    std::vector<std::string> shape;  // the peer's count [entries bytes]
};

FloodShape floodShape(std::int64_t index) {
    const bool full = std::getenv("LUMORA_FULL_FLOODS") != nullptr;
    const std::string small = full ? "100000" : "20000";
    const std::string entries = full ? "1000000" : "100000";
    const std::string large = std::to_string((full ? 60 : 8) * 1024 * 1024);
    switch (index) {
        case 0:
            return {app::SingleInstance::kShowWindowNotification, {"4", entries, "40"}};
        case 1:
            return {app::SingleInstance::kKVMSwitchNotification, {"8", "0", large}};
        default:
            return {app::SingleInstance::kShowWindowNotification, {small}};
    }
}

void showRequestUnderFlood(benchmark::State& state) {
    const char* peer = std::getenv("LUMORA_NOTIFY_PEER");
    const auto bus = platform::sessionMessageBus();
    if (peer == nullptr || !bus) {
        state.SkipWithError("needs a session bus (dbus-run-session) and LUMORA_NOTIFY_PEER");
        return;
    }
    platform::TemporaryFolder data("bus-flood-bench");
    app::SingleInstance instance(data.path());
    if (!instance.holdsTheFolder()) {
        state.SkipWithError("the data folder's lock cannot be held");
        return;
    }
    auto mainQueue = std::make_shared<platform::SerialQueue>("flood.main");
    std::atomic<int> shown{0};
    instance.answerShowRequests(bus, mainQueue, [&] { ++shown; });
    // The first answer's own costs (the observer, the bus's first questions) behind us.
    if (!instance.askToShowWindow(*bus, std::chrono::seconds(30))) {
        state.SkipWithError("the first show request was not answered");
        return;
    }
    const FloodShape flood = floodShape(state.range(0));
    const std::size_t before = testing::residentBytes();
    testing::StrangerFlood stranger(peer, flood.signal, flood.shape);
    std::int64_t duringFlood = 0;
    std::int64_t answered = 0;
    for (auto _ : state) {
        const bool flooding = stranger.flooding();
        const auto asked = Clock::now();
        const bool answer = instance.askToShowWindow(*bus, std::chrono::seconds(30));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - asked).count());
        if (flooding) ++duringFlood;
        if (answer) ++answered;
    }
    const auto& result = stranger.finish();
    if (!result.succeeded()) state.SkipWithError("the flooding peer failed");
    const std::size_t after = testing::residentBytes();
    state.counters["askedDuringFlood"] = static_cast<double>(duringFlood);
    state.counters["answered"] = static_cast<double>(answered);
    state.counters["residentGrowthMiB"] =
        (static_cast<double>(after) - static_cast<double>(before)) / (1024.0 * 1024.0);
}

BENCHMARK(showRequestUnderFlood)->DenseRange(0, 2)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
