// Cost of the gate engine per channel-sample, called one stereo sample at a time
// as the shell's loop calls it.
#include "gate_dsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int frames = 48000;

// Phrases and pauses: a 220 Hz tone that swings between -70 and -10 dBFS, so the
// gate opens, holds, closes and glides several times a second.
std::vector<float> phrases(double phaseOffset)
{
    std::vector<float> out(frames);
    for (int i = 0; i < frames; ++i) {
        const double t = i / 48000.0;
        const double envelopeDb = -40.0 + 30.0 * std::sin(2 * M_PI * 3.0 * t + phaseOffset);
        out[i] = static_cast<float>(std::pow(10.0, envelopeDb / 20.0) * std::sin(2 * M_PI * 220.0 * t));
    }
    return out;
}

void runStereo(benchmark::State& state, float scale, bool automate)
{
    vlg::GateDsp dsp;
    dsp.prepare(48000);
    vlg::Values values = vlg::defaultValues;
    values[vlg::holdId] = 0.005; // 10 ms, so the gate moves often
    dsp.setParameters(values);
    const auto inLeft = phrases(0.0), inRight = phrases(0.4);
    std::vector<float> outLeft(frames), outRight(frames);
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            if (automate && (i & 63) == 0) {
                values[vlg::thresholdId] = 0.45 + 0.1 * ((i >> 6) & 1);
                dsp.setParameters(values);
            }
            outLeft[i] = inLeft[i] * scale;
            outRight[i] = inRight[i] * scale;
            float* channels[2] = {&outLeft[i], &outRight[i]};
            dsp.process(channels, 2, 1);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    state.counters["per_channel_sample"] = benchmark::Counter(
        2.0 * frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Gating(benchmark::State& state) { runStereo(state, 1.0f, false); }
void Closed(benchmark::State& state) { runStereo(state, 0.001f, false); }
void Automated(benchmark::State& state) { runStereo(state, 1.0f, true); }

BENCHMARK(Gating);
BENCHMARK(Closed);
BENCHMARK(Automated);

} // namespace
