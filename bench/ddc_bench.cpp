// DDC/CI requests against the simulated monitor with the protocol's real waits, and the same
// requests with the waits only counted, to separate the protocol's floor from our own cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/sim/simulated_monitor.h"

namespace {

using lumora::platform::Clock;
using lumora::platform::ManualClock;
using lumora::platform::SimulatedMonitor;
using lumora::platform::SimulatedMonitorDefinition;
using lumora::sdk::SiliconDDC;

constexpr std::size_t kCapabilityLength = 200;
constexpr std::size_t kChunk = 32;

std::shared_ptr<SimulatedMonitor> benchMonitor() {
    SimulatedMonitorDefinition definition;
    definition.name = "bench";
    definition.vcp[0x10] = {50, 100};
    std::string capabilities = "(prot(monitor)type(LCD)model(NK27QG)cmds(01 02 03 07 0C E3 F3)vcp(";
    while (capabilities.size() < kCapabilityLength - 2) capabilities += "10 ";
    capabilities.resize(kCapabilityLength - 2);
    definition.capabilities = capabilities + "))";
    return std::make_shared<SimulatedMonitor>(std::move(definition));
}

// Runs one request per iteration and reports the mean cost beyond the protocol's waits.
template <typename Request>
void measure(benchmark::State& state, Clock& clock, std::chrono::microseconds floor, Request request) {
    auto monitor = benchMonitor();
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!request(monitor.get(), clock)) state.SkipWithError("request failed");
        total += std::chrono::steady_clock::now() - start;
    }
    const auto perRequest =
        std::chrono::duration<double, std::micro>(total).count() / double(state.iterations());
    state.counters["floor_ms"] = double(floor.count()) / 1000.0;
    state.counters["overhead_us"] = perRequest - double(floor.count());
}

bool get(SimulatedMonitor* monitor, Clock& clock) {
    std::uint16_t current = 0, maximum = 0;
    return SiliconDDC::readVCP(monitor, 0x10, current, maximum, clock);
}

bool set(SimulatedMonitor* monitor, Clock& clock) { return SiliconDDC::writeVCP(monitor, 0x10, 42, clock); }

bool capabilities(SimulatedMonitor* monitor, Clock& clock) {
    return SiliconDDC::readCapabilities(monitor, clock).size() == kCapabilityLength;
}

// The text chunks and the empty chunk that ends the string, one exchange of 100 ms each.
constexpr auto kCapabilityFloor =
    std::chrono::microseconds((kCapabilityLength + kChunk - 1) / kChunk * 100'000 + 100'000);

using std::chrono::microseconds;

// With the machine's clock: the protocol's waits are really slept.
void BM_VcpGet(benchmark::State& state) {
    measure(state, lumora::platform::systemClock(), microseconds(100'000), get);
}
void BM_VcpSet(benchmark::State& state) {
    measure(state, lumora::platform::systemClock(), microseconds(50'000), set);
}
void BM_CapabilityString200(benchmark::State& state) {
    measure(state, lumora::platform::systemClock(), kCapabilityFloor, capabilities);
}
BENCHMARK(BM_VcpGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_VcpSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_CapabilityString200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// With the waits only counted: what framing, checking, locking and the simulated monitor cost.
void BM_VcpGetNoWaits(benchmark::State& state) {
    ManualClock clock;
    measure(state, clock, microseconds(0), get);
}
void BM_VcpSetNoWaits(benchmark::State& state) {
    ManualClock clock;
    measure(state, clock, microseconds(0), set);
}
void BM_CapabilityString200NoWaits(benchmark::State& state) {
    ManualClock clock;
    measure(state, clock, microseconds(0), capabilities);
}
BENCHMARK(BM_VcpGetNoWaits)->UseRealTime();
BENCHMARK(BM_VcpSetNoWaits)->UseRealTime();
BENCHMARK(BM_CapabilityString200NoWaits)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
