// The vocal delay's engine on plain arrays, called one sample at a time as the
// shell calls it. Repeat times come from tempo and note value, the repeat
// filters from their one-pole transfer functions, computed here.
#include "delay_dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using vldl::DelayDsp;
using vldl::Values;

constexpr double pi = std::numbers::pi;

Values settings(double tempo, double feedback, double mix, double tone, double lowCut, double width, double note,
                double bypass = 0.0)
{
    return Values{tempo, feedback, mix, tone, lowCut, width, bypass, note};
}

// Repeat time in samples from the plain musical values.
double repeatSamples(double bpm, double beats, double fs) { return 60.0 / bpm * beats * fs; }

double toneCoefficient(double tone, double fs)
{
    return 1.0 - std::exp(-2.0 * pi * std::min(1000.0 * std::pow(12.0, tone), 0.45 * fs) / fs);
}

double lowCutCoefficient(double lowCut, double fs) { return std::exp(-2.0 * pi * 80.0 * std::pow(7.5, lowCut) / fs); }

// |H| at f of the repeat path: the one-pole low-pass y += a (x - y), then the
// high-pass y = b (y' + x - x').
double repeatMagnitude(double f, double tone, double lowCut, double fs)
{
    const double a = toneCoefficient(tone, fs), b = lowCutCoefficient(lowCut, fs);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f / fs);
    return std::abs(a / (1.0 - (1.0 - a) * z1)) * std::abs(b * (1.0 - z1) / (1.0 - b * z1));
}

// Impulse response of the same repeat path, straight from its two difference equations.
std::vector<double> repeatImpulse(double tone, double lowCut, double fs, std::size_t count)
{
    const double a = toneCoefficient(tone, fs), b = lowCutCoefficient(lowCut, fs);
    std::vector<double> h(count);
    double low = 0, lowPrev = 0, high = 0;
    for (std::size_t n = 0; n < count; ++n) {
        low += a * ((n == 0 ? 1.0 : 0.0) - low);
        high = b * (low + high - lowPrev);
        lowPrev = low;
        h[n] = high;
    }
    return h;
}

// Runs the engine the way the shell does: one call per sample, in place.
void runStereo(DelayDsp& dsp, std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t i = 0; i < left.size(); ++i) {
        float* channels[2] = {&left[i], &right[i]};
        dsp.process(channels, 2, 1);
    }
}

void runMono(DelayDsp& dsp, std::vector<float>& samples)
{
    for (float& s : samples) {
        float* channels[1] = {&s};
        dsp.process(channels, 1, 1);
    }
}

// Prepared at fs with values, glides finished (0.7 s is over 20 time constants).
void settle(DelayDsp& dsp, double fs, const Values& values)
{
    dsp.prepare(fs);
    dsp.setParameters(values);
    std::vector<float> l(static_cast<std::size_t>(0.7 * fs), 0.0f), r(l.size(), 0.0f);
    runStereo(dsp, l, r);
}

// Output of a unit impulse on the left input (right silent), count samples.
std::pair<std::vector<float>, std::vector<float>> impulseResponse(DelayDsp& dsp, std::size_t count)
{
    std::vector<float> l(count, 0.0f), r(count, 0.0f);
    l[0] = 1.0f;
    runStereo(dsp, l, r);
    return {l, r};
}

// |DFT| at f of y[from, from + count), phase referred to from.
double dftMagnitude(const std::vector<float>& y, std::size_t from, std::size_t count, double f, double fs)
{
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < count; ++n)
        sum += static_cast<double>(y[from + n]) * std::polar(1.0, -2.0 * pi * f * static_cast<double>(n) / fs);
    return std::abs(sum);
}

TEST(DelayTables, DefaultsAreThePlainDefaultsThroughTheTableMapping)
{
    const double plainDefaults[6] = {100, 30, 15, 6000, 150, 100};
    for (int id = 0; id < 6; ++id) {
        const double plain = vldl::toPlain(id, vldl::defaultValues[id]);
        EXPECT_NEAR(plain, plainDefaults[id], 1e-9 * plainDefaults[id]) << "id " << id;
    }
    EXPECT_EQ(vldl::defaultValues[vldl::bypassId], 0.0);
    EXPECT_EQ(vldl::noteEntries[vldl::noteIndex(vldl::defaultValues[vldl::noteId])], std::string("Dotted 1/8"));
    EXPECT_EQ(vldl::Identity::stateMagic, (std::uint32_t('V') << 24) | ('L' << 16) | ('D' << 8) | 'L');
    EXPECT_EQ(8 + 8 * vldl::Identity::parameterCount, 72);
}

TEST(DelayTables, NoteIndexRoundsHalvesAwayFromZeroAndClamps)
{
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.09, 0}, {0.1, 1}, {0.2, 1}, {0.3, 2},  {0.4, 2}, {0.5, 3},
                                            {0.6, 3}, {0.8, 4},  {0.9, 5}, {1.0, 5}, {-0.4, 0}, {1.7, 5}};
    for (const auto& [value, index] : cases)
        EXPECT_EQ(vldl::noteIndex(value), index) << value;
}

TEST(DelayTables, RepeatTimeSpansThreeSecondsToSixteenthAt240)
{
    EXPECT_DOUBLE_EQ(vldl::repeatSeconds(0.0, 0.6), 3.0); // 40 BPM, "1/2"
    EXPECT_DOUBLE_EQ(vldl::repeatSeconds(1.0, 1.0), 0.0625); // 240 BPM, "1/16"
    EXPECT_DOUBLE_EQ(vldl::repeatSeconds(0.3, 0.4), 0.45); // the defaults
    EXPECT_DOUBLE_EQ(vldl::repeatSeconds(-1.0, 0.0), 1.5); // below the range: 40 BPM
    EXPECT_DOUBLE_EQ(vldl::repeatSeconds(3.0, 0.0), 0.25); // above it: 240 BPM
}

// Every note value at several tempos and rates: nothing comes out before the
// repeat time, and the repeat is the filtered impulse at that (fractional)
// delay, interpolated linearly.
TEST(DelayEngine, RepeatTimesForEveryNoteValue)
{
    const double beats[6] = {1, 0.5, 0.75, 2, 1.0 / 3.0, 0.25};
    for (const double fs : {44100.0, 48000.0, 96000.0}) {
        for (const double tempo : {0.0, 0.3, 0.4, 0.55, 1.0}) {
            for (int note = 0; note < 6; ++note) {
                DelayDsp dsp;
                settle(dsp, fs, settings(tempo, 0.0, 1.0, 1.0, 0.0, 0.0, note / 5.0));
                const double d = repeatSamples(40.0 + 200.0 * tempo, beats[note], fs);
                const auto k = static_cast<std::size_t>(d);
                const double f = d - static_cast<double>(k);
                const auto count = k + 3000;
                const auto [l, r] = impulseResponse(dsp, count);
                const auto h = repeatImpulse(1.0, 0.0, fs, count);

                SCOPED_TRACE(testing::Message() << fs << " Hz, tempo " << tempo << ", note " << note << ", d " << d);
                for (std::size_t n = 0; n < k; ++n)
                    ASSERT_EQ(l[n], 0.0f) << "early output at " << n;
                double worst = 0;
                for (std::size_t n = k; n < count; ++n) {
                    const double expected = (1.0 - f) * h[n - k] + (n > k ? f * h[n - k - 1] : 0.0);
                    worst = std::max(worst, std::fabs(l[n] - expected));
                }
                EXPECT_LT(worst, 1e-6);
                EXPECT_EQ(*std::max_element(r.begin(), r.end()), 0.0f);
            }
        }
    }
}

// With a whole-number repeat time D and Width 0 each line feeds only itself;
// with Width 100 % only the other line, so the repeats alternate sides.
TEST(DelayEngine, WidthRoutesTheFeedback)
{
    const double fs = 48000, mix = 0.5, feedback = 0.5;
    const std::size_t d = 24000; // 120 BPM, "1/4"
    const double a = toneCoefficient(vldl::defaultValues[3], fs), b = lowCutCoefficient(vldl::defaultValues[4], fs);
    const double fb = 0.85 * feedback, wetGain = std::sin(mix * pi / 2), dryGain = std::cos(mix * pi / 2);
    for (const double width : {0.0, 1.0}) {
        DelayDsp dsp;
        settle(dsp, fs, settings(0.4, feedback, mix, vldl::defaultValues[3], vldl::defaultValues[4], width, 0.0));
        const auto [l, r] = impulseResponse(dsp, 3 * d + 10);
        SCOPED_TRACE(width);
        EXPECT_NEAR(l[0], dryGain, 1e-7);
        for (std::size_t n = 1; n < d; ++n)
            ASSERT_EQ(l[n], 0.0f) << n;
        EXPECT_NEAR(l[d], wetGain * a * b, 1e-7);
        const auto& second = width == 0.0 ? l : r;
        const auto& other = width == 0.0 ? r : l;
        EXPECT_NEAR(second[2 * d], wetGain * fb * a * b * a * b, 1e-7);
        EXPECT_EQ(other[2 * d], 0.0f);
        EXPECT_EQ(other[2 * d + 1], 0.0f);
        if (width == 0.0) {
            EXPECT_EQ(*std::max_element(r.begin(), r.end()), 0.0f);
            EXPECT_EQ(*std::min_element(r.begin(), r.end()), 0.0f);
        } else {
            EXPECT_NEAR(l[3 * d], wetGain * fb * fb * std::pow(a * b, 3), 1e-7);
            EXPECT_EQ(r[3 * d], 0.0f);
        }
    }
}

// Each repeat is the previous one through the feedback gain and the repeat
// filters once more: the spectrum of repeat r + 1 over that of repeat r is
// 0.85 x Feedback x |H(f)| at every frequency.
TEST(DelayEngine, FeedbackDecaysByGainAndFiltersPerRepeat)
{
    const double fs = 48000;
    const std::size_t d = 24000;
    for (const double feedback : {0.2, 0.6, 1.0}) {
        DelayDsp dsp;
        settle(dsp, fs, settings(0.4, feedback, 1.0, vldl::defaultValues[3], vldl::defaultValues[4], 0.0, 0.0));
        const auto [l, r] = impulseResponse(dsp, 6 * d);
        for (const double f : {200.0, 1000.0, 4000.0}) {
            const double h = repeatMagnitude(f, vldl::defaultValues[3], vldl::defaultValues[4], fs);
            EXPECT_NEAR(dftMagnitude(l, d, d, f, fs), h, 1e-5);
            for (std::size_t repeat = 1; repeat <= 4; ++repeat) {
                const double ratio = dftMagnitude(l, (repeat + 1) * d, d, f, fs) /
                    dftMagnitude(l, repeat * d, d, f, fs);
                EXPECT_NEAR(ratio, 0.85 * feedback * h, 1e-4)
                    << "feedback " << feedback << ", " << f << " Hz, repeat " << repeat;
            }
        }
    }
}

// The repeats' spectrum is the tone low-pass times the low-cut high-pass; the
// tone cutoff stops at 0.45 x the rate.
TEST(DelayEngine, ToneAndLowCutShapeTheRepeats)
{
    struct Case {
        double fs, tone, lowCut;
    };
    for (const Case& c :
         {Case{48000, 0.0, 1.0}, Case{48000, 1.0, 0.0}, Case{48000, vldl::defaultValues[3], vldl::defaultValues[4]},
          Case{8000, 1.0, 0.0}, Case{384000, 0.5, 0.5}}) {
        DelayDsp dsp;
        settle(dsp, c.fs, settings(0.4, 0.0, 1.0, c.tone, c.lowCut, 0.0, 0.0));
        const auto d = static_cast<std::size_t>(0.5 * c.fs);
        const auto [l, r] = impulseResponse(dsp, 2 * d);
        for (const double f : {40.0, 80.0, 150.0, 600.0, 1000.0, 3000.0, 3600.0, 6000.0, 12000.0, 20000.0}) {
            if (f >= c.fs / 2)
                continue;
            const double expected = repeatMagnitude(f, c.tone, c.lowCut, c.fs);
            EXPECT_NEAR(dftMagnitude(l, d, d, f, c.fs), expected, 1e-5 + 1e-4 * expected)
                << c.fs << " Hz rate, tone " << c.tone << ", low-cut " << c.lowCut << ", at " << f << " Hz";
        }
    }
    // The cap itself: at 8000 Hz the tone's 12000 Hz becomes 3600 Hz, where a
    // one-pole low-pass designed there is 3 dB down from its own response at 0 Hz.
    EXPECT_NEAR(toneCoefficient(1.0, 8000), 1.0 - std::exp(-2.0 * pi * 0.45), 1e-15);
}

// Equal power: dry = cos(m pi / 2) and wet = sin(m pi / 2), read from the dry
// impulse and the first repeat. Mix 100 % has no dry at all; Mix 0 % passes the
// input bit for bit while the lines keep running.
TEST(DelayEngine, MixIsEqualPower)
{
    const double fs = 48000;
    const std::size_t d = 24000;
    const double ab = toneCoefficient(vldl::defaultValues[3], fs) * lowCutCoefficient(vldl::defaultValues[4], fs);
    for (const double mix : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        DelayDsp dsp;
        settle(dsp, fs, settings(0.4, 0.0, mix, vldl::defaultValues[3], vldl::defaultValues[4], 0.0, 0.0));
        const auto [l, r] = impulseResponse(dsp, d + 1);
        const double dry = l[0], wet = l[d] / ab;
        EXPECT_NEAR(dry, std::cos(mix * pi / 2), 1e-7) << mix;
        EXPECT_NEAR(wet, std::sin(mix * pi / 2), 1e-6) << mix;
        EXPECT_NEAR(dry * dry + wet * wet, 1.0, 2e-6) << mix;
        if (mix == 1.0) {
            EXPECT_EQ(l[0], 0.0f);
        }
    }

    DelayDsp dsp;
    settle(dsp, fs, settings(0.4, 1.0, 0.0, 0.5, 0.5, 0.5, 0.0));
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> l(2 * d), r(2 * d);
    for (std::size_t n = 0; n < l.size(); ++n) {
        l[n] = noise(random);
        r[n] = noise(random);
    }
    auto outL = l, outR = r;
    runStereo(dsp, outL, outR);
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);
    EXPECT_NE(dsp.highL, 0.0) << "the repeats keep circulating";
}

// A mono bus feeds the same input into both lines and outputs the mean of the
// two repeats: the same as a stereo bus with the signal on both sides.
TEST(DelayEngine, MonoMatchesIdenticalStereoChannels)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> mono(60000);
    for (float& s : mono)
        s = noise(random);
    auto l = mono, r = mono;
    const Values values = settings(1.0, 0.8, 0.6, 0.4, 0.3, 0.5, 1.0);
    DelayDsp monoDsp, stereoDsp;
    monoDsp.prepare(44100);
    monoDsp.setParameters(values);
    stereoDsp.prepare(44100);
    stereoDsp.setParameters(values);
    runMono(monoDsp, mono);
    runStereo(stereoDsp, l, r);
    EXPECT_EQ(mono, l);
    EXPECT_EQ(l, r);
    EXPECT_NE(monoDsp.highL, 0.0);
}

// Bypass fades to the dry input with the 30 ms time constant (0.5 counts as
// bypassed) and then passes it bit for bit; the lines keep running, so a
// repeat fed while bypassed is heard once the effect is back in.
TEST(DelayEngine, BypassPassesTheInputExactlyAndKeepsTheLines)
{
    const double fs = 48000;
    const std::size_t d = 24000;
    Values values = settings(0.4, 0.3, 0.5, vldl::defaultValues[3], vldl::defaultValues[4], 0.0, 0.0);
    DelayDsp dsp;
    settle(dsp, fs, values);
    values[vldl::bypassId] = 0.5;
    dsp.setParameters(values);

    std::mt19937 random(4);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    bool settled = false; // snapped to 0 within 1e-9: about 21 time constants
    for (std::size_t n = 0; n < 2 * d; ++n) {
        float l = noise(random), r = noise(random);
        const float inL = l, inR = r;
        float* channels[2] = {&l, &r};
        dsp.process(channels, 2, 1);
        if (n + 1 == static_cast<std::size_t>(0.03 * fs)) {
            EXPECT_NEAR(dsp.wet, std::exp(-1.0), 0.002);
        }
        settled = settled || dsp.wet == 0.0;
        if (settled) {
            ASSERT_EQ(l, inL) << n;
            ASSERT_EQ(r, inR) << n;
        }
    }
    ASSERT_TRUE(settled);

    // Silence to empty the lines, then an impulse while still bypassed.
    std::vector<float> quietL(2 * d, 0.0f), quietR(2 * d, 0.0f);
    runStereo(dsp, quietL, quietR);
    std::vector<float> l(d + 1, 0.0f), r(d + 1, 0.0f);
    l[0] = 1.0f;
    for (std::size_t n = 0; n <= d; ++n) {
        if (n == d / 2) {
            values[vldl::bypassId] = 0.0;
            dsp.setParameters(values);
        }
        float* channels[2] = {&l[n], &r[n]};
        dsp.process(channels, 2, 1);
    }
    EXPECT_EQ(l[0], 1.0f) << "bypassed: dry only";
    const double ab = toneCoefficient(vldl::defaultValues[3], fs) * lowCutCoefficient(vldl::defaultValues[4], fs);
    EXPECT_NEAR(l[d], std::sin(0.5 * pi / 2) * ab, 0.01 * ab);
}

// A Note change jumps at the next refresh (within 16 samples); a Tempo change
// glides with the 30 ms time constant.
TEST(DelayEngine, NoteJumpsTempoGlides)
{
    const double fs = 48000;
    Values values = vldl::defaultValues;
    DelayDsp dsp;
    settle(dsp, fs, values);
    EXPECT_NEAR(dsp.delaySamples, 21600, 1e-6);

    auto run = [&](std::size_t count) {
        std::vector<float> l(count, 0.0f), r(count, 0.0f);
        runStereo(dsp, l, r);
    };
    const std::pair<double, double> notes[] = {{0.0, 1.0}, {0.3, 0.75}, {0.9, 0.25},
                                               {0.1, 0.5}, {0.6, 2.0},  {0.8, 1.0 / 3.0}};
    for (const auto& [note, beats] : notes) {
        values[vldl::noteId] = note;
        dsp.setParameters(values);
        run(16);
        EXPECT_NEAR(dsp.delaySamples, repeatSamples(100, beats, fs), 1e-6) << note;
    }

    values[vldl::noteId] = 0.0; // 1/4 at 100 BPM: 28800 samples
    dsp.setParameters(values);
    run(16);
    values[vldl::tempoId] = 0.4; // toward 120 BPM: 24000 samples
    dsp.setParameters(values);
    run(16);
    EXPECT_GT(dsp.delaySamples, 28700);
    run(static_cast<std::size_t>(0.03 * fs) - 16);
    const double tempoThen = 0.3 + 0.1 * (1.0 - std::exp(-1.0));
    EXPECT_NEAR(dsp.delaySamples, repeatSamples(40 + 200 * tempoThen, 1.0, fs), 0.005 * 28800);
    run(static_cast<std::size_t>(fs));
    EXPECT_NEAR(dsp.delaySamples, 24000, 1e-6);
}

// Lines of floor(3.1 x rate) + 8 samples, the rate held to 8000..384000 Hz; at
// 384000 Hz the longest repeat (3 s) fits and returns on time.
TEST(DelayEngine, LinesAreSizedForTheRateUpTo384k)
{
    const std::pair<double, std::size_t> cases[] = {{8000, 24808}, {48000, 148808},   {384000, 1190408},
                                                    {7000, 24808}, {768000, 1190408}, {44100, 136718}};
    DelayDsp dsp;
    for (const auto& [rate, length] : cases) {
        dsp.prepare(rate);
        EXPECT_EQ(dsp.lineL.size(), length) << rate;
        EXPECT_EQ(dsp.lineR.size(), length) << rate;
        EXPECT_EQ(dsp.sampleRate, std::clamp(rate, 8000.0, 384000.0));
    }

    settle(dsp, 384000, settings(0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.6)); // 40 BPM, "1/2"
    EXPECT_NEAR(dsp.delaySamples, 1152000, 1e-6);
    const auto [l, r] = impulseResponse(dsp, 1152000 + 10);
    for (std::size_t n = 0; n < 1152000; ++n)
        ASSERT_EQ(l[n], 0.0f) << n;
    EXPECT_NEAR(l[1152000], toneCoefficient(1.0, 384000) * lowCutCoefficient(0.0, 384000), 1e-7);
}

TEST(DelayEngine, BeforePrepareAndWithoutSamplesNothingChanges)
{
    DelayDsp fresh;
    std::vector<float> l = {0.5f, -0.25f, 1.0f}, r = {0.1f, 0.2f, 0.3f};
    const auto inL = l, inR = r;
    runStereo(fresh, l, r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);

    DelayDsp dsp;
    settle(dsp, 48000, vldl::defaultValues);
    const auto index = dsp.writeIndex;
    float* channels[2] = {l.data(), r.data()};
    dsp.process(channels, 2, 0);
    dsp.process(channels, 0, 3);
    EXPECT_EQ(dsp.writeIndex, index);
    EXPECT_EQ(l, inL);
}

// Values that are not finite take the id's default (Bypass: 0), out-of-range
// values are clamped: the engine's output is that of the sanitized values.
TEST(DelayEngine, NonFiniteAndOutOfRangeValuesNeverReachTheEngine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        int id;
        double given, meant;
    };
    std::vector<Case> cases;
    for (const int id : {0, 1, 2, 3, 4, 5, 7}) {
        cases.push_back({id, nan, vldl::defaultValues[id]});
        cases.push_back({id, inf, vldl::defaultValues[id]});
        cases.push_back({id, -inf, vldl::defaultValues[id]});
        cases.push_back({id, 4.0, 1.0});
        cases.push_back({id, -0.5, 0.0});
    }
    cases.push_back({vldl::bypassId, nan, 0.0});
    cases.push_back({vldl::bypassId, -inf, 0.0});
    cases.push_back({vldl::bypassId, 9.0, 1.0});

    std::mt19937 random(8);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(8000);
    for (float& s : input)
        s = noise(random);
    for (const Case& c : cases) {
        Values given = settings(0.5, 0.9, 0.5, 0.5, 0.5, 0.5, 1.0), meant = given;
        given[c.id] = c.given;
        meant[c.id] = c.meant;
        DelayDsp a, b;
        a.prepare(8000);
        a.setParameters(given);
        b.prepare(8000);
        b.setParameters(meant);
        auto al = input, ar = input, bl = input, br = input;
        runStereo(a, al, ar);
        runStereo(b, bl, br);
        EXPECT_EQ(a.targets, b.targets) << "id " << c.id << " value " << c.given;
        EXPECT_EQ(al, bl) << "id " << c.id << " value " << c.given;
        EXPECT_EQ(ar, br) << "id " << c.id << " value " << c.given;
    }
}

// Every corner of the seven settings at every rate: finite and bounded.
TEST(DelayEngine, StableAtEveryRateWithParametersAtTheirExtremes)
{
    std::mt19937 random(6);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const double fs : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                            192000.0, 352800.0, 384000.0}) {
        const auto count = static_cast<std::size_t>(0.25 * fs);
        for (int corner = 0; corner < 128; ++corner) {
            Values values{};
            for (const int id : {0, 1, 2, 3, 4, 5, 7})
                values[id] = (corner >> (id == 7 ? 6 : id)) & 1 ? 1.0 : 0.0;
            DelayDsp dsp;
            dsp.prepare(fs);
            dsp.setParameters(values);
            float peak = 0;
            for (std::size_t n = 0; n < count; ++n) {
                float l = noise(random), r = n % 2 ? 1.0f : -1.0f;
                float* channels[2] = {&l, &r};
                dsp.process(channels, 2, 1);
                if (!std::isfinite(l) || !std::isfinite(r))
                    FAIL() << "not finite at " << fs << " Hz, corner " << corner << ", sample " << n;
                peak = std::max({peak, std::fabs(l), std::fabs(r)});
            }
            EXPECT_LT(peak, 50.0f) << fs << " Hz, corner " << corner;
        }
    }
}

// Full feedback on the shortest repeats, ten seconds of loud noise: the level
// stays bounded (the loop gain is below 0.85), and once the input stops every
// line sample and filter state ends at exactly 0, with no denormal left over.
TEST(DelayEngine, NoRunawayAndTheTailEndsInExactZeros)
{
    struct Case {
        double fs, feedback, tone, width;
    };
    for (const Case& c : {Case{8000, 1.0, 1.0, 0.0}, Case{8000, 1.0, 1.0, 1.0}, Case{8000, 1.0, 0.5, 0.5},
                          Case{48000, 0.5, 0.0, 0.3}}) {
        DelayDsp dsp;
        settle(dsp, c.fs, settings(1.0, c.feedback, 1.0, c.tone, 0.0, c.width, 1.0));
        std::mt19937 random(10);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        const auto loud = static_cast<std::size_t>(10 * c.fs);
        float peak = 0;
        for (std::size_t n = 0; n < loud; ++n) {
            float l = noise(random), r = noise(random);
            float* channels[2] = {&l, &r};
            dsp.process(channels, 2, 1);
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
        }
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, feedback " << c.feedback << ", tone " << c.tone);
        EXPECT_LT(peak, 20.0f);
        std::vector<float> l(static_cast<std::size_t>(60 * c.fs), 0.0f), r(l.size(), 0.0f);
        runStereo(dsp, l, r);
        EXPECT_EQ(std::count(dsp.lineL.begin(), dsp.lineL.end(), 0.0), static_cast<long>(dsp.lineL.size()));
        EXPECT_EQ(std::count(dsp.lineR.begin(), dsp.lineR.end(), 0.0), static_cast<long>(dsp.lineR.size()));
        for (const double state : {dsp.lowL, dsp.lowR, dsp.lowPrevL, dsp.lowPrevR, dsp.highL, dsp.highR})
            EXPECT_EQ(state, 0.0);
        EXPECT_EQ(l.back(), 0.0f);
    }
}

} // namespace
