// Cost of the compressor engine per channel-sample, called one stereo sample at a
// time as the shell's loop calls it.
#include "comp_dsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Replays one second of precomputed stereo tone per iteration through an engine that each
// benchmark prepares afresh. The three benchmarks share runStereo and differ in the input scale
// and in whether the threshold moves. The engine is not reset between iterations, so its state
// carries over.
constexpr int frames = 48000;

// A vocal-like level ride: a 220 Hz tone whose envelope swings between -40 and 0 dBFS.
std::vector<float> ride(double phaseOffset)
{
    std::vector<float> out(frames);
    for (int i = 0; i < frames; ++i) {
        const double t = i / 48000.0;
        const double envelopeDb = -20.0 + 20.0 * std::sin(2 * M_PI * 1.5 * t + phaseOffset);
        out[i] = static_cast<float>(std::pow(10.0, envelopeDb / 20.0) * std::sin(2 * M_PI * 220.0 * t));
    }
    return out;
}

void runStereo(benchmark::State& state, vlc::CompDsp& dsp, float scale, bool automate)
{
    const auto inLeft = ride(0.0), inRight = ride(0.7);
    std::vector<float> outLeft(frames), outRight(frames);
    vlc::Values values = vlc::defaultValues;
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            if (automate && (i & 63) == 0) {
                // Every 64 samples the threshold flips: 0.5 at i = 0, 0.75 at i = 64, 0.5 again at
                // i = 128.
                values[vlc::thresholdId] = 0.5 + 0.25 * ((i >> 6) & 1);
                dsp.setParameters(values);
            }
            // The engine works in place, so each sample is copied afresh; otherwise the next
            // iteration would process its own output.
            outLeft[i] = inLeft[i] * scale;
            outRight[i] = inRight[i] * scale;
            float* channels[2] = {&outLeft[i], &outRight[i]};
            dsp.process(channels, 2, 1);
        }
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
    // Inverting the rate gives time per channel-sample: the loop's time divided by 96,000 for each
    // iteration.
    state.counters["per_channel_sample"] = benchmark::Counter(
        2.0 * frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Compressing(benchmark::State& state)
{
    vlc::CompDsp dsp;
    dsp.prepare(48000);
    dsp.setParameters(vlc::defaultValues);
    runStereo(state, dsp, 1.0f, false);
}

void BelowKnee(benchmark::State& state)
{
    vlc::CompDsp dsp;
    dsp.prepare(48000);
    dsp.setParameters(vlc::defaultValues);
    // A scale of 0.05 is about -26 dB, so the envelope swings between -66 and -26 dBFS.
    runStereo(state, dsp, 0.05f, false);
}

void Automated(benchmark::State& state)
{
    vlc::CompDsp dsp;
    dsp.prepare(48000);
    dsp.setParameters(vlc::defaultValues);
    runStereo(state, dsp, 1.0f, true);
}

BENCHMARK(Compressing);
BENCHMARK(BelowKnee);
BENCHMARK(Automated);

} // namespace
