// EKFusion::update over a pre-generated stream whose rates lie above the dead band, so every step
// runs the prediction and both corrections. Reported as samples per second on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "lumora/glassesdevice/ek_fusion.h"

namespace {

using lumora::glassesdevice::EKFusion;
using lumora::glassesdevice::SensorFusionInput;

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
    const std::vector<SensorFusionInput> stream = makeStream(4096);
    EKFusion fusion;
    std::size_t i = 0;
    for (auto _ : state) {
        fusion.update(stream[i]);
        benchmark::DoNotOptimize(fusion.eulerAngle);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EKFusionUpdate);

}  // namespace

BENCHMARK_MAIN();
