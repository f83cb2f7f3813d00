// Cost of the reverb engine as the shell drives it: one sample per call.
// Reports the time per channel-sample (a mono call runs the whole stereo
// network for one channel-sample).
#include "reverb_dsp.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::size_t blockSize = 512;

std::vector<float> noise(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.25f, 0.25f);
    std::vector<float> samples(count);
    for (auto& s : samples)
        s = uniform(random);
    return samples;
}

// Arguments: sample rate, channel count, whether a parameter moves every block.
void processOneSampleAtATime(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const int channelCount = static_cast<int>(state.range(1));
    const bool automate = state.range(2) != 0;

    vlr::ReverbDsp dsp;
    dsp.prepare(rate);
    vlr::Values values = vlr::defaultValues;
    dsp.setParameters(values);
    const auto inputL = noise(1 << 16, 1), inputR = noise(1 << 16, 2);
    std::vector<float> left(blockSize), right(blockSize);
    std::size_t position = 0;
    std::size_t block = 0;

    for (auto _ : state) {
        if (automate) {
            // The decay swept up and down, as a host's automation would.
            values[0] = static_cast<double>(block % 200) / 200.0;
            dsp.setParameters(values);
        }
        ++block;
        for (std::size_t n = 0; n < blockSize; ++n) {
            left[n] = inputL[position + n];
            right[n] = inputR[position + n];
        }
        position = (position + blockSize) & 0xFFFF;
        for (std::size_t n = 0; n < blockSize; ++n) {
            float* channels[2] = {&left[n], &right[n]};
            dsp.process(channels, channelCount, 1);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const auto channelSamples = static_cast<double>(state.iterations() * blockSize) * channelCount;
    // Seconds per channel-sample, shown with an SI prefix (n = nanoseconds).
    state.counters["per_channel_sample"] = benchmark::Counter(
        channelSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(processOneSampleAtATime)
    ->ArgNames({"rate", "channels", "automated"})
    ->Args({48000, 2, 0})
    ->Args({48000, 2, 1})
    ->Args({48000, 1, 0})
    ->Args({96000, 2, 1})
    ->Args({384000, 2, 1});

} // namespace
