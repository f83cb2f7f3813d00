#pragma once
// Drives a dynamics engine the way the shell's loop does (one sample per call,
// in place) and measures its gain on the audio itself.
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

namespace harness {

inline double toDb(double ratio) { return 20.0 * std::log10(ratio); }

template <class Dsp>
std::array<float, 2> step(Dsp& dsp, float left, float right, int channelCount = 2)
{
    float l = left, r = right;
    float* channels[2] = {&l, &r};
    dsp.process(channels, channelCount, 1);
    return {l, r};
}

// Feeds a square wave of this magnitude (on both channels) for count samples and
// returns the gain of each sample in dB, measured as output over input.
template <class Dsp>
std::vector<double> gainTrace(Dsp& dsp, float magnitude, int count)
{
    std::vector<double> gains(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float in = (i & 1) ? -magnitude : magnitude;
        const auto out = step(dsp, in, in);
        gains[static_cast<std::size_t>(i)] = toDb(static_cast<double>(out[0]) / in);
    }
    return gains;
}

template <class Dsp>
double settledGainDb(Dsp& dsp, float magnitude, int count)
{
    return gainTrace(dsp, magnitude, count).back();
}

// First index at which the trace satisfies the predicate, or -1.
template <class Predicate>
int firstIndex(const std::vector<double>& trace, Predicate predicate)
{
    for (std::size_t i = 0; i < trace.size(); ++i)
        if (predicate(trace[i]))
            return static_cast<int>(i);
    return -1;
}

// Reproducible white noise in -amplitude..amplitude.
inline std::vector<float> noise(std::size_t count, float amplitude, std::uint32_t seed)
{
    std::vector<float> out(count);
    std::uint32_t s = seed;
    for (auto& v : out) {
        s = s * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// Runs left/right buffers through the engine one sample at a time, in place.
template <class Dsp>
void run(Dsp& dsp, std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t i = 0; i < left.size(); ++i) {
        float* channels[2] = {&left[i], &right[i]};
        dsp.process(channels, 2, 1);
    }
}

// Every rate from 8000 Hz up (neither engine has an upper limit) with each of the
// 128 combinations of parameter ends, all flipped halfway, on loud, silent, tiny
// and full-scale input. Hands each step to check(dsp, in, out, where); check
// returns false to stop at the first failure.
struct Where {
    double rate;
    int combination;
    int sample;
};

inline std::ostream& operator<<(std::ostream& out, const Where& w)
{
    return out << w.rate << " Hz, combination " << w.combination << ", sample " << w.sample;
}

template <class Dsp, class Values, class Start, class Check>
void runAtExtremes(Start started, Check check)
{
    const auto loud = noise(1000, 1.0f, 11);
    for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0,
                        384000.0, 768000.0}) {
        for (int combo = 0; combo < 128; ++combo) {
            Values v{};
            for (int id = 0; id < 7; ++id)
                v[static_cast<std::size_t>(id)] = (combo >> id) & 1;
            Dsp dsp = started(rate, v);
            for (int i = 0; i < 3000; ++i) {
                if (i == 1500) {
                    for (auto& x : v)
                        x = 1.0 - x;
                    dsp.setParameters(v);
                }
                const int phase = (i / 250) % 4;
                const float in = phase == 0 ? loud[static_cast<std::size_t>(i % 1000)]
                    : phase == 1            ? 0.0f
                    : phase == 2            ? 1e-30f * static_cast<float>(1 - 2 * (i & 1))
                                            : (i & 1 ? 1.0f : -1.0f);
                const auto out = step(dsp, in, -in);
                if (!check(dsp, in, out, Where{rate, combo, i}))
                    return;
            }
        }
    }
}

} // namespace harness
