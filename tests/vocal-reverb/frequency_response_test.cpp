// The engine's steady-state response to sines, compared with a frequency-domain
// model of the same signal flow built here from transfer functions: low cut,
// pre-delay taps, allpass diffusers, and the eight-line network solved as a
// linear system (I - M G Q) o = M b / 4.
#include "reverb_signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <complex>
#include <string>

namespace vlr::test {
namespace {

using cplx = std::complex<double>;

struct Response {
    cplx leftToLeft, leftToRight, rightToLeft, rightToRight;
};

// Wet response (full mix) of the signal flow at one frequency.
Response model(double rate, const Values& values, double frequency)
{
    const double p0 = values[decay], p1 = values[preDelay], p3 = values[tone], p4 = values[lowCut], p5 = values[size];
    const double rt60 = 0.4 * std::pow(20.0, p0);
    const double preDelaySamples = 0.150 * p1 * rate;
    const double toneCorner = std::min(1500 * std::pow(16000.0 / 1500.0, p3), 0.45 * rate);
    const double lowCutCorner = 80 * std::pow(7.5, p4);
    const double sizeFactor = 0.5 + 1.5 * p5;

    const cplx z1 = std::polar(1.0, -2 * pi * frequency / rate); // one sample of delay
    const auto delay = [&](double samples) { // linear interpolation between floor and floor + 1
        const double k = std::floor(samples), f = samples - k;
        return (1 - f) * std::pow(z1, k) + f * std::pow(z1, k + 1);
    };
    const double a = std::exp(-2 * pi * lowCutCorner / rate);
    const cplx highPass = a * (1.0 - z1) / (1.0 - a * z1);
    const double c = 1 - std::exp(-2 * pi * toneCorner / rate);
    const cplx lowPass = c / (1.0 - (1 - c) * z1);
    const auto allpass = [&](double ms) {
        const cplx d = delay(rate * ms / 1000);
        return (d - 0.65) / (1.0 - 0.65 * d);
    };

    const cplx tap = highPass * delay(preDelaySamples);
    const cplx early[2] = {highPass * delay(preDelaySamples + 0.013 * rate),
                           highPass * delay(preDelaySamples + 0.017 * rate)};
    const cplx cross = highPass * delay(preDelaySamples + 0.029 * rate);
    const cplx diffused[2] = {tap * allpass(4.7) * allpass(7.3), tap * allpass(5.3) * allpass(8.9)};

    const double lineMs[8] = {31.1, 37.7, 41.3, 43.9, 53.1, 61.7, 71.9, 79.3};
    const double feedSign[8] = {1, 1, -1, -1, 1, 1, -1, -1};
    const double leftTapSign[8] = {1, -1, 1, -1, 1, -1, 1, -1};
    const double rightTapSign[8] = {1, 1, -1, -1, 1, 1, -1, -1};

    // The network's response to a signal entering one input channel.
    const auto network = [&](int channel) {
        std::array<std::array<cplx, 9>, 8> m{}; // augmented matrix [I - M G Q | M b / 4]
        for (int j = 0; j < 8; ++j) {
            const double samples = lineMs[j] / 1000 * sizeFactor * rate;
            const double gain = std::pow(10.0, -3 * samples / (rt60 * rate));
            const cplx through = lowPass * delay(samples);
            for (int i = 0; i < 8; ++i)
                m[j][i] = (i == j ? 1.0 : 0.0) - through * gain * ((i == j ? 1.0 : 0.0) - 0.25);
            m[j][8] = (j % 2 == channel) ? through * 0.25 * feedSign[j] * diffused[channel] : 0.0;
        }
        for (int col = 0; col < 8; ++col) {
            int pivot = col;
            for (int r = col + 1; r < 8; ++r)
                if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                    pivot = r;
            std::swap(m[col], m[pivot]);
            for (int r = 0; r < 8; ++r) {
                if (r == col)
                    continue;
                const cplx factor = m[r][col] / m[col][col];
                for (int k = col; k < 9; ++k)
                    m[r][k] -= factor * m[col][k];
            }
        }
        cplx left = 0, right = 0;
        for (int j = 0; j < 8; ++j) {
            const cplx o = m[j][8] / m[j][j];
            left += leftTapSign[j] * o;
            right += rightTapSign[j] * o;
        }
        return std::pair{0.5 * left, 0.5 * right};
    };

    const auto [fromLeftL, fromLeftR] = network(0);
    const auto [fromRightL, fromRightR] = network(1);
    return {0.3 * early[0] + fromLeftL, 0.18 * cross + fromLeftR, 0.18 * cross + fromRightL,
            0.3 * early[1] + fromRightR};
}

struct Setting {
    const char* name;
    double rate;
    Values values;
};

// Settles for 3 x RT60 (180 dB) and fits over the next 0.15 s.
struct Measurement {
    std::size_t count, from;
};
Measurement span(const Setting& s)
{
    const double rt60 = 0.4 * std::pow(20.0, s.values[decay]);
    const auto from = static_cast<std::size_t>((3 * rt60 + 0.2) * s.rate);
    return {from + static_cast<std::size_t>(0.15 * s.rate), from};
}

void expectClose(cplx measured, cplx expected)
{
    EXPECT_LT(std::abs(measured - expected), 2e-5 + 1e-4 * std::abs(expected))
        << "measured " << measured << " (" << std::abs(measured) << "), model " << expected << " ("
        << std::abs(expected) << ")";
}

const Setting settings[] = {
    {"defaults", 48000, withValues({{mix, 1}})},
    {"dark tone, short decay", 48000, withValues({{mix, 1}, {tone, 0}, {decay, 0}})},
    {"bright tone, short decay", 48000, withValues({{mix, 1}, {tone, 1}, {decay, 0}})},
    {"small, long pre-delay", 44100, withValues({{mix, 1}, {size, 0}, {preDelay, 1}, {decay, 0.2}})},
    {"large, high low cut", 96000, withValues({{mix, 1}, {size, 1}, {lowCut, 1}, {decay, 0.1}})},
    {"tone limited by the rate", 22050, withValues({{mix, 1}, {tone, 1}, {decay, 0}, {preDelay, 0}})},
    {"lowest rate", 8000, withValues({{mix, 1}, {tone, 0.5}, {decay, 0.3}, {size, 0.7}})},
};

// A setting a test, so that the settings, each seconds of audio a frequency, run side by side.
class StereoResponse : public testing::TestWithParam<Setting>
{ };

TEST_P(StereoResponse, MatchesTheModel)
{
    const Setting& s = GetParam();
    const auto [count, from] = span(s);
    for (double f : {150.0, 730.0, 2400.0, 3500.0, 6100.0, 9700.0}) {
        if (f >= 0.45 * s.rate)
            continue;
        SCOPED_TRACE(f);
        const Response expected = model(s.rate, s.values, f);
        const auto dsp = settledEngine(s.rate, s.values);
        auto left = cosine(count, f, s.rate);
        std::vector<float> right(count, 0.0f);
        runStereo(*dsp, left, right);
        expectClose(complexAmplitude(left, from, f, s.rate), expected.leftToLeft);
        expectClose(complexAmplitude(right, from, f, s.rate), expected.leftToRight);

        const auto other = settledEngine(s.rate, s.values);
        std::vector<float> silentLeft(count, 0.0f);
        auto driven = cosine(count, f, s.rate);
        runStereo(*other, silentLeft, driven);
        expectClose(complexAmplitude(silentLeft, from, f, s.rate), expected.rightToLeft);
        expectClose(complexAmplitude(driven, from, f, s.rate), expected.rightToRight);
    }
}

INSTANTIATE_TEST_SUITE_P(ReverbFrequencyResponse, StereoResponse, testing::ValuesIn(settings),
                         [](const testing::TestParamInfo<Setting>& instance) {
                             std::string name = instance.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Mono: one channel feeds both sides and hears the dry signal plus the mean of
// the two wet sides, here at 40 % mix.
TEST(ReverbFrequencyResponse, MonoMatchesTheModel)
{
    const Setting s{"mono", 48000, withValues({{mix, 0.4}, {decay, 0.15}, {tone, 0.3}})};
    const auto [count, from] = span(s);
    for (double f : {220.0, 1900.0, 7300.0}) {
        SCOPED_TRACE(f);
        const Response r = model(s.rate, s.values, f);
        const cplx wet = (r.leftToLeft + r.rightToLeft + r.leftToRight + r.rightToRight) / 2.0;
        const cplx expected = std::cos(0.4 * pi / 2) + std::sin(0.4 * pi / 2) * wet;
        const auto dsp = settledEngine(s.rate, s.values);
        auto samples = cosine(count, f, s.rate);
        runMono(*dsp, samples);
        expectClose(complexAmplitude(samples, from, f, s.rate), expected);
    }
}

// The model comparison above can only catch a wrong tone if tone matters at the
// frequencies used: it must move the response far beyond the tolerance.
TEST(ReverbFrequencyResponse, ToneSettingsDifferMeasurably)
{
    const auto dark = withValues({{mix, 1}, {tone, 0}, {decay, 0}});
    const auto bright = withValues({{mix, 1}, {tone, 1}, {decay, 0}});
    for (double f : {3500.0, 6100.0, 9700.0}) {
        const cplx d = model(48000, dark, f).leftToLeft;
        const cplx b = model(48000, bright, f).leftToLeft;
        EXPECT_GT(std::abs(d - b), 0.05 * std::abs(b)) << f;
    }
}

} // namespace
} // namespace vlr::test
