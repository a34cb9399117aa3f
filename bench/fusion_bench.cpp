// EKFusion::update over a pre-generated stream whose rates lie above the dead band, so every step
// runs the prediction and both corrections, beside a loop that only reads the same samples: the
// floor any step over that stream stands on. Both are reported as samples per second on one core,
// and at the end of the run as their ratio (run it under `taskset -c N`).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lumora/glassesdevice/ek_fusion.h"

namespace {

using lumora::glassesdevice::EKFusion;
using lumora::glassesdevice::SensorFusionInput;

constexpr std::size_t kFusionStreamLength = 4096;  // a power of two: the index wraps with a mask

std::vector<SensorFusionInput> makeStream(std::size_t count) {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::vector<SensorFusionInput> stream(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 1000.0;
        stream[i] = {{std::sin(t) + noise(random), noise(random), 9.8 + noise(random)},
                     {0.3 + noise(random), -0.2 + noise(random), 0.5 + noise(random)},
                     {noise(random), 0.4 + noise(random), -0.6 + noise(random)},
                     1.0 / 1000.0};
    }
    return stream;
}

void BM_EKFusionUpdate(benchmark::State& state) {
    const std::vector<SensorFusionInput> stream = makeStream(kFusionStreamLength);
    EKFusion fusion;
    std::size_t i = 0;
    for (auto _ : state) {
        fusion.update(stream[i]);
        benchmark::DoNotOptimize(fusion.eulerAngle);
        i = (i + 1) & (kFusionStreamLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EKFusionUpdate);

// Every value of each sample is read and folded into one sum, as a step reads them.
void BM_ReadSamplesOnly(benchmark::State& state) {
    const std::vector<SensorFusionInput> stream = makeStream(kFusionStreamLength);
    double sum = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        const SensorFusionInput& sample = stream[i];
        for (int axis = 0; axis < 3; ++axis) {
            sum += sample.accel[axis] + sample.gyro[axis] + sample.mag[axis];
        }
        sum += sample.deltaTime;
        benchmark::DoNotOptimize(sum);
        i = (i + 1) & (kFusionStreamLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadSamplesOnly);

// Shows the runs as usual and keeps each benchmark's samples per second (its median when the run
// repeats) for the ratio.
class FusionRateReporter final : public benchmark::ConsoleReporter {
public:
    // In colour only on a terminal, so that a saved run reads as plain text.
    FusionRateReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                auto& kept = rates_[run.run_name.function_name];
                if (median || !kept.fromMedian) {
                    kept = {rate->second.value, median};
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double rate(const std::string& name) const {
        const auto found = rates_.find(name);
        return found == rates_.end() ? 0.0 : found->second.value;
    }

private:
    struct Rate {
        double value = 0.0;
        bool fromMedian = false;
    };
    std::map<std::string, Rate> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    FusionRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double fusion = reporter.rate("BM_EKFusionUpdate");
    const double readOnly = reporter.rate("BM_ReadSamplesOnly");
    if (fusion > 0.0 && readOnly > 0.0) {
        std::printf("fusion step: %.0f samples/s; reading only: %.0f samples/s; fusion/read-only: %.4f\n",
                    fusion, readOnly, fusion / readOnly);
    }
    return 0;
}
