// Cost of the vocal delay's engine as the shell drives it: one call per sample.
// The items counter is channel-samples, the unit of the side-by-side figure.
#include "delay_dsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> noise(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-0.8f, 0.8f);
    std::vector<float> x(count);
    for (float& s : x)
        s = dist(random);
    return x;
}

void perSample(benchmark::State& state, int channelCount, bool moving)
{
    vldl::DelayDsp dsp;
    dsp.prepare(48000);
    vldl::Values values = vldl::defaultValues;
    values[vldl::mixId] = 0.5;
    dsp.setParameters(values);
    const std::size_t length = 4096;
    auto left = noise(length, 1), right = noise(length, 2);
    std::size_t i = 0, calls = 0;
    for (auto _ : state) {
        float l = left[i], r = right[i];
        float* channels[2] = {&l, &r};
        dsp.process(channels, channelCount, 1);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (length - 1);
        // A gliding Tempo exercises the coefficient refresh.
        if (moving && ++calls % 4096 == 0) {
            values[vldl::tempoId] = values[vldl::tempoId] > 0.5 ? 0.3 : 0.7;
            dsp.setParameters(values);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * channelCount);
}

// The side-by-side's case: defaults with Mix swept over most of its range
// (two-second period), a new value every 512-sample block.
void stereoMixSwept(benchmark::State& state)
{
    constexpr int blockSize = 512;
    vldl::DelayDsp dsp;
    dsp.prepare(48000);
    vldl::Values values = vldl::defaultValues;
    auto left = noise(blockSize, 1), right = noise(blockSize, 2);
    const double period = 2.0 * 48000 / blockSize;
    int block = 0;
    for (auto _ : state) {
        values[vldl::mixId] = 0.5 + 0.45 * std::sin(2.0 * 3.141592653589793 * block++ / period);
        dsp.setParameters(values);
        for (int i = 0; i < blockSize; ++i) {
            float* channels[2] = {&left[i], &right[i]};
            dsp.process(channels, 2, 1);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockSize * 2);
}

void stereoSettled(benchmark::State& state) { perSample(state, 2, false); }
void stereoGliding(benchmark::State& state) { perSample(state, 2, true); }
void monoSettled(benchmark::State& state) { perSample(state, 1, false); }

BENCHMARK(stereoSettled);
BENCHMARK(stereoGliding);
BENCHMARK(stereoMixSwept);
BENCHMARK(monoSettled);

} // namespace
