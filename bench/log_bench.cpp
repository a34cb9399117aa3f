// Encrypted service-log lines per second through the file logger.
#include <benchmark/benchmark.h>

#include <memory>

#include "lumora/contract/file_logger.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/system_log.h"

namespace {

struct LogFixture {
    lumora::platform::TemporaryFolder folder{"lumora-log-bench"};
    lumora::platform::MemorySystemLog systemLog;
    lumora::sdk::FileLogger logger{lumora::sdk::KavoCryptKeys{}, lumora::platform::systemClock(), systemLog};
    LogFixture() { logger.initLogFile(folder.path().string()); }
};

LogFixture& fixture() {
    static LogFixture shared;
    return shared;
}

void BM_LogLine(benchmark::State& state) {
    auto& logger = fixture().logger;
    const std::string message = "[VCPAPI] GetVCPFeature 0x10 current 50 maximum 100";
    for (auto _ : state) {
        logger.logInformation(message);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
