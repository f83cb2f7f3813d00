// The equaliser's engine as the processing loop drives it (one sample per call),
// with and without the analyser capture, and one analyser frame.
#include "eq_dsp.h"
#include "spectrum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Each timed iteration of the EqDsp benchmarks covers this many frames, about 10.7 ms of audio at
// 48 kHz. The same constant sizes the buffers and scales the counter, so the reported figure stays
// per sample if it changes.
constexpr int blockSize = 512;

// Even band indexes get gain 0.8 and odd ones 0.2, on top of the defaults. This relies on the gain
// ids being consecutive from gainId.
vl::Values activeSettings()
{
    vl::Values values = vl::defaultValues;
    for (int b = 0; b < vl::bandCount; ++b)
        values[vl::gainId + b] = b % 2 ? 0.2 : 0.8;
    values[vl::outputId] = 0.6;
    return values;
}

// The fixed seed gives the same samples on each run, so timings differ by the engine and not by
// the signal.
std::vector<float> noise(std::size_t count)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (float& x : samples)
        x = unit(random);
    return samples;
}

// The counter reports the time per channel-sample, the figure the side-by-side compares.
void perChannelSample(benchmark::State& state, int channels)
{
    // Invert turns samples per second into seconds per sample. A stereo iteration counts 512 * 2 =
    // 1024, so one lasting 10.24 microseconds reports 10 ns.
    state.counters["per_channel_sample"] = benchmark::Counter(static_cast<double>(blockSize) * channels,
                                                              benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

// Both flags are compile-time constants, so the tests inside the sample loop need not cost a
// branch in the variants that skip the work.
template <bool capture, bool gliding>
void EqDspStereoPerSample(benchmark::State& state)
{
    vl::EqDsp dsp;
    dsp.prepare(48000);
    vl::Values values = activeSettings();
    dsp.setParameters(values);
    auto spectrum = std::make_unique<vl::SpectrumBuffer>();
    // Interleaved stereo: frame i sits at 2 * i and 2 * i + 1, hence twice the block size.
    const std::vector<float> input = noise(blockSize * 2);
    std::vector<float> left(blockSize), right(blockSize);
    // Settle the glides so the steady state is measured.
    for (int i = 0; i < 100; ++i) {
        float* channels[2] = {left.data(), right.data()};
        dsp.process(channels, 2, blockSize);
    }

    bool flip = false;
    for (auto _ : state) {
        if (gliding) {
            flip = !flip;
            // The first timed block targets 0.1, the next 0.9, and so on, so a new target arrives
            // every block.
            values[vl::gainId + 2] = flip ? 0.1 : 0.9;
            dsp.setParameters(values);
        }
        for (int i = 0; i < blockSize; ++i) {
            // Refilled from input every block because process gets pointers into these buffers;
            // otherwise one block's output could become the next one's input.
            left[i] = input[2 * i];
            right[i] = input[2 * i + 1];
            if (capture)
                spectrum->capture(left[i], right[i]);
            float* channels[2] = {&left[i], &right[i]};
            dsp.process(channels, 2, 1);
        }
        // Published once per block, after its 512 captures, and inside the timed region.
        if (capture)
            spectrum->publishCaptured();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    perChannelSample(state, 2);
}

// The side-by-side's case: every setting at its default (five bands flat) and
// band 3's gain swept over most of its range, a new value every block.
void EqDspStereoPerSampleOneBandSwept(benchmark::State& state)
{
    vl::EqDsp dsp;
    dsp.prepare(48000);
    vl::Values values = vl::defaultValues;
    dsp.setParameters(values);
    const std::vector<float> input = noise(blockSize * 2);
    std::vector<float> left(blockSize), right(blockSize);
    // Counted in blocks: 2 * 48000 / 512 = 187.5, or two seconds of audio.
    const double period = 2.0 * 48000 / blockSize;
    int block = 0;
    for (auto _ : state) {
        // Runs between 0.05 and 0.95, starting at 0.5 for block 0 and peaking near block 47.
        values[vl::gainId + 2] = 0.5 + 0.45 * std::sin(2.0 * 3.141592653589793 * block++ / period);
        dsp.setParameters(values);
        for (int i = 0; i < blockSize; ++i) {
            left[i] = input[2 * i];
            right[i] = input[2 * i + 1];
            float* channels[2] = {&left[i], &right[i]};
            dsp.process(channels, 2, 1);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    perChannelSample(state, 2);
}

void EqDspMonoPerSample(benchmark::State& state)
{
    vl::EqDsp dsp;
    dsp.prepare(48000);
    dsp.setParameters(activeSettings());
    // One channel, so the samples are not interleaved and the count is just the block size.
    const std::vector<float> input = noise(blockSize);
    std::vector<float> samples(blockSize);
    for (int i = 0; i < 100; ++i) {
        float* channels[1] = {samples.data()};
        dsp.process(channels, 1, blockSize);
    }
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            samples[i] = input[i];
            float* channels[1] = {&samples[i]};
            dsp.process(channels, 1, 1);
        }
        benchmark::DoNotOptimize(samples.data());
    }
    perChannelSample(state, 1);
}

void SpectrumAnalysisUpdate(benchmark::State& state)
{
    auto buffer = std::make_unique<vl::SpectrumBuffer>();
    const std::vector<float> input = noise(2 * vl::SpectrumBuffer::ringSize);
    // Fills the whole ring before timing starts, so the first timed update already has a full ring
    // of noise behind it.
    for (std::uint64_t i = 0; i < vl::SpectrumBuffer::ringSize; ++i)
        buffer->capture(input[2 * i], input[2 * i + 1]);
    buffer->publishCaptured();
    vl::SpectrumAnalysis analysis;
    for (auto _ : state) {
        // One new sample makes the next frame new.
        buffer->capture(0.1f, -0.1f);
        buffer->publishCaptured();
        benchmark::DoNotOptimize(analysis.update(*buffer));
    }
}

BENCHMARK(EqDspStereoPerSample<false, false>)->Name("EqDspStereoPerSample");
BENCHMARK(EqDspStereoPerSample<true, false>)->Name("EqDspStereoPerSampleWithCapture");
BENCHMARK(EqDspStereoPerSample<true, true>)->Name("EqDspStereoPerSampleWithCaptureGliding");
BENCHMARK(EqDspStereoPerSampleOneBandSwept);
BENCHMARK(EqDspMonoPerSample);
BENCHMARK(SpectrumAnalysisUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
