#pragma once
// Signals and measurements shared by the reverb engine tests.
#include "reverb_dsp.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace vlr::test {

inline constexpr double pi = std::numbers::pi;

// Ids of the table, in its order.
enum : int { decay, preDelay, mix, tone, lowCut, size, bypass };

inline Values withValues(std::initializer_list<std::pair<int, double>> changes)
{
    Values v = defaultValues;
    for (const auto& [id, value] : changes)
        v[static_cast<std::size_t>(id)] = value;
    return v;
}

// Runs the engine the way the shell does: one sample at a time.
inline void runStereo(ReverbDsp& dsp, std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t n = 0; n < left.size(); ++n) {
        float* channels[2] = {&left[n], &right[n]};
        dsp.process(channels, 2, 1);
    }
}

inline void runMono(ReverbDsp& dsp, std::vector<float>& samples)
{
    for (auto& s : samples) {
        float* channels[1] = {&s};
        dsp.process(channels, 1, 1);
    }
}

// Silence long enough for every glide (the slowest has a 200 ms time
// constant) to come to rest; the network stays empty.
inline void settle(ReverbDsp& dsp)
{
    std::vector<float> left(static_cast<std::size_t>(5 * dsp.sampleRate), 0.0f);
    std::vector<float> right(left.size(), 0.0f);
    float* channels[2] = {left.data(), right.data()};
    dsp.process(channels, 2, static_cast<int>(left.size()));
}

inline std::unique_ptr<ReverbDsp> settledEngine(double rate, const Values& values)
{
    auto dsp = std::make_unique<ReverbDsp>();
    dsp->prepare(rate);
    dsp->setParameters(values);
    settle(*dsp);
    return dsp;
}

inline std::vector<float> noise(std::size_t count, float amplitude, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> samples(count);
    for (auto& s : samples)
        s = uniform(random);
    return samples;
}

inline std::vector<float> cosine(std::size_t count, double frequency, double rate)
{
    std::vector<float> samples(count);
    for (std::size_t n = 0; n < count; ++n)
        samples[n] = static_cast<float>(std::cos(2 * pi * frequency * static_cast<double>(n) / rate));
    return samples;
}

// Complex amplitude A of y[n] = Re(A e^{j w n}) fitted by least squares over
// samples [from, y.size()); for a steady-state response to cos(w n) it is the
// transfer function at w.
inline std::complex<double> complexAmplitude(const std::vector<float>& y, std::size_t from, double frequency,
                                             double rate)
{
    const double w = 2 * pi * frequency / rate;
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (std::size_t n = from; n < y.size(); ++n) {
        const double c = std::cos(w * static_cast<double>(n));
        const double s = std::sin(w * static_cast<double>(n));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[n] * c;
        ys += y[n] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det; // cos weight
    const double b = (ys * cc - yc * cs) / det; // sin weight
    return {a, -b};
}

} // namespace vlr::test
