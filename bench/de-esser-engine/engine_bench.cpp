// Cost of the de-esser's engine as the shell drives it: one call per sample.
// The items counter is channel-samples, the unit of the side-by-side figure.
#include "deesser_dsp.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<float> noise(std::size_t count, unsigned seed, float level)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-level, level);
    std::vector<float> x(count);
    for (float& s : x)
        s = dist(random);
    return x;
}

// At the default settings (-28 dB, Range 6 dB) noise of level 0.05 keeps the
// high-band peak mostly between the threshold and full reduction, where the
// detector needs a logarithm every sample; level 0.8 keeps it at Range.
void perSample(benchmark::State& state, int channelCount, bool moving, float level)
{
    vlds::DeEsserDsp dsp;
    dsp.prepare(48000);
    vlds::Values values = vlds::defaultValues;
    dsp.setParameters(values);
    const std::size_t length = 4096;
    auto left = noise(length, 1, level), right = noise(length, 2, level);
    std::size_t i = 0, calls = 0;
    for (auto _ : state) {
        float l = left[i], r = right[i];
        float* channels[2] = {&l, &r};
        dsp.process(channels, channelCount, 1);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (length - 1);
        // A parameter kept gliding exercises the coefficient refresh.
        if (moving && ++calls % 2048 == 0) {
            values[vlds::frequencyId] = values[vlds::frequencyId] > 0.5 ? 0.2 : 0.8;
            dsp.setParameters(values);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * channelCount);
}

void stereoInLaw(benchmark::State& state) { perSample(state, 2, false, 0.05f); }
void stereoAtRange(benchmark::State& state) { perSample(state, 2, false, 0.8f); }
void stereoGliding(benchmark::State& state) { perSample(state, 2, true, 0.05f); }
void monoInLaw(benchmark::State& state) { perSample(state, 1, false, 0.05f); }

BENCHMARK(stereoInLaw);
BENCHMARK(stereoAtRange);
BENCHMARK(stereoGliding);
BENCHMARK(monoInLaw);

} // namespace
