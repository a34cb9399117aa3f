// Encrypted service-log lines per second through the file logger, beside the same line appended bare
// to a file, so that the cost of the log reads as a ratio on whichever machine runs it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>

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

// The comparison: the plain line and a line break, one write on an append handle under one lock, as the
// logger writes its encrypted line.
struct BareAppendFixture {
    lumora::platform::TemporaryFolder folder{"lumora-log-bench-bare"};
    int fd = ::open((folder.path() / "bare.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    std::mutex mutex;
    ~BareAppendFixture() { ::close(fd); }
};

void BM_BareAppend(benchmark::State& state) {
    static BareAppendFixture shared;
    const std::string line = "[VCPAPI] GetVCPFeature 0x10 current 50 maximum 100\n";
    for (auto _ : state) {
        const std::lock_guard lock(shared.mutex);
        benchmark::DoNotOptimize(::write(shared.fd, line.data(), line.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareAppend)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
