// Copying one captured BGRA frame into the buffer the host reads (sequence counter included), beside
// a plain memcpy of the same size. Run by hand: build/bench/capture_bench
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame_buffer.h"

namespace {

void publishedCopy(benchmark::State& state) {
    const auto width = state.range(0);
    const auto height = state.range(1);
    auto buffer = lumora::capture::FrameBuffer::make(width, height);
    std::vector<std::uint8_t> source(static_cast<std::size_t>(width * height * 4), 0x5A);
    for (auto _ : state) {
        buffer->copy(source.data(), width * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

void plainMemcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0) * state.range(1) * 4);
    std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

}  // namespace

BENCHMARK(publishedCopy)->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(plainMemcpy)->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK_MAIN();
