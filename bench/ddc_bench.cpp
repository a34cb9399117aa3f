// DDC/CI requests against the simulated monitor with the protocol's real waits, and the same
// requests with the waits only counted, to separate the protocol's floor from our own cost; and what
// the capability cache, which spares a known monitor the capability string's seconds, costs to read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "lumora/monitor/capability_cache.h"
#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/sim/simulated_monitor.h"
#include "lumora/platform/stored_json.h"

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

// A capability cache of a few hundred monitors, about 1 MB, each record stored by the cache itself:
// strings of some 1.9 KB, a long vcp list with value lists, as a monitor with many presets sends (the
// file's bound on values, 4096, holds no more than 682 records).
struct CacheFixture {
    static constexpr std::size_t kSize = 1024 * 1024;
    lumora::platform::TemporaryFolder folder{"lumora-ddc-bench-cache"};
    std::filesystem::path file =
        folder.path() / lumora::sdk::CapabilityCache::kFolderName / lumora::sdk::CapabilityCache::kFileName;
    std::string text;
    std::string lastModel;
    int records = 0;

    static std::string capabilityString(int monitor) {
        char model[16];
        std::snprintf(model, sizeof model, "NK%04d", monitor);
        std::string text =
            std::string("(prot(monitor)type(LCD)model(") + model + ")cmds(01 02 03 07 0C E3 F3)vcp(";
        char code[48];
        for (int c = 0; c < 300; ++c) {
            std::snprintf(code, sizeof code, c % 8 == 0 ? "%02X(00 01 02 03 04 05 06) " : "%02X ", c % 256);
            text += code;
        }
        return text + ")mswhql(1)asset_eep(40)mccs_ver(2.2))";
    }
    CacheFixture() {
        lumora::platform::ManualClock clock;
        for (; text.size() < kSize - 3000; ++records) {
            char model[16];
            std::snprintf(model, sizeof model, "NK%04d", records);
            lastModel = model;
            const int monitor = records;
            lumora::sdk::CapabilityCache::capabilities(
                folder.path(), model, "S" + std::to_string(100000 + monitor),
                [] { return std::string("1.0"); }, [monitor] { return capabilityString(monitor); }, nullptr,
                clock);
            std::error_code error;
            const auto before = text.size();
            text = lumora::platform::readOwnFile(file, error, 2 * kSize).value_or("");
            if (text.size() <= before) break;  // kept aside: past one of the file's bounds
        }
    }
    bool whole() const {
        return lumora::platform::jsonArrayElementTexts(text).size() == std::size_t(records);
    }
};

CacheFixture& cacheFixture() {
    static CacheFixture shared;
    return shared;
}

void cacheCounters(benchmark::State& state) {
    const auto& cache = cacheFixture();
    if (!cache.whole()) state.SkipWithError("the cache kept its file aside");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(cache.text.size()));
    state.counters["records"] = cache.records;
    state.counters["file_bytes"] = double(cache.text.size());
}

// The syntax check of the whole file before one record is parsed, and the parser's own for scale.
void BM_CacheFileWellFormed(benchmark::State& state) {
    const auto& text = cacheFixture().text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lumora::platform::jsonWellFormed(text));
    }
    cacheCounters(state);
}
void BM_CacheFileAccept(benchmark::State& state) {
    const auto& text = cacheFixture().text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::accept(text));
    }
    cacheCounters(state);
}
void BM_CacheFileParse(benchmark::State& state) {
    const auto& text = cacheFixture().text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
    cacheCounters(state);
}
BENCHMARK(BM_CacheFileWellFormed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheFileAccept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheFileParse)->Unit(benchmark::kMillisecond);

// A lookup of the file's last monitor as a new process makes it: the file read, checked and its record
// parsed. The file's time is moved on first, outside the timing, so the process's own copy of what it
// read before is not taken.
void BM_CacheLookUp(benchmark::State& state) {
    auto& cache = cacheFixture();
    lumora::platform::ManualClock clock;
    std::size_t answered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::last_write_time(
            cache.file, std::filesystem::last_write_time(cache.file) + std::chrono::milliseconds(1));
        state.ResumeTiming();
        answered += lumora::sdk::CapabilityCache::capabilities(
                        cache.folder.path(), cache.lastModel, "", [] { return std::string("1.0"); },
                        [] { return std::string(); }, nullptr, clock)
                        .size();
    }
    if (answered == 0) state.SkipWithError("the record was not found");
    cacheCounters(state);
}
BENCHMARK(BM_CacheLookUp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
