// The de-esser's engine on plain arrays, called one sample at a time as the
// shell calls it. Expected numbers come from the table mappings, the
// Linkwitz-Riley magnitude law and the reduction law, computed here.
#include "deesser_dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using vlds::DeEsserDsp;
using vlds::Values;

constexpr double pi = std::numbers::pi;

// Normalized values from plain ones, by the table mapping.
double thresholdNorm(double dB) { return (dB + 60.0) / 60.0; }
double frequencyNorm(double hz) { return std::log(hz / 2000.0) / std::log(6.0); }
double rangeNorm(double dB) { return dB / 18.0; }
double attackNorm(double ms) { return std::log(ms / 0.1) / std::log(200.0); }
double releaseNorm(double ms) { return std::log(ms / 10.0) / std::log(30.0); }

double toDb(double ratio) { return 20.0 * std::log10(ratio); }

// Magnitude of the fourth-order Linkwitz-Riley high band at f (the low band is
// 1 minus this), for a digital split placed at fc by the bilinear transform.
double highBandWeight(double f, double fc, double fs)
{
    const double t = std::tan(pi * f / fs) / std::tan(pi * fc / fs);
    const double q = t * t * t * t;
    return q / (1.0 + q);
}

// Loss in dB of the recombined bands at f when the high band is scaled by g.
double lossDb(double f, double fc, double fs, double g)
{
    const double w = highBandWeight(f, fc, fs);
    return -toDb(w * g + 1.0 - w);
}

// Reduction the detector asks for from a steady high-band peak.
double lawDb(double peakDb, double thresholdDb, double rangeDb)
{
    return std::clamp(0.8 * (peakDb - thresholdDb), 0.0, rangeDb);
}

// Runs the engine the way the shell does: one call per sample, in place.
void runStereo(DeEsserDsp& dsp, std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t i = 0; i < left.size(); ++i) {
        float* channels[2] = {&left[i], &right[i]};
        dsp.process(channels, 2, 1);
    }
}

void runMono(DeEsserDsp& dsp, std::vector<float>& samples)
{
    for (float& s : samples) {
        float* channels[1] = {&s};
        dsp.process(channels, 1, 1);
    }
}

void runSilence(DeEsserDsp& dsp, std::size_t count)
{
    std::vector<float> l(count, 0.0f), r(count, 0.0f);
    runStereo(dsp, l, r);
}

// Prepared at fs with values, glides finished.
void settle(DeEsserDsp& dsp, double fs, const Values& values)
{
    dsp.prepare(fs);
    dsp.setParameters(values);
    runSilence(dsp, static_cast<std::size_t>(0.5 * fs));
}

std::vector<float> sine(double amplitude, double f, double fs, std::size_t count, double fadeSeconds = 0.02)
{
    std::vector<float> x(count);
    const auto fade = static_cast<std::size_t>(fadeSeconds * fs);
    for (std::size_t n = 0; n < count; ++n) {
        // A raised-cosine fade-in keeps the onset from ringing the high band.
        const double ramp = n < fade ? 0.5 - 0.5 * std::cos(pi * static_cast<double>(n) / static_cast<double>(fade))
                                     : 1.0;
        x[n] = static_cast<float>(amplitude * ramp * std::sin(2.0 * pi * f * static_cast<double>(n) / fs));
    }
    return x;
}

// Amplitude of the component at f in x[from, from + count), Hann-windowed.
double amplitudeAt(const std::vector<float>& x, std::size_t from, std::size_t count, double f, double fs)
{
    double re = 0, im = 0, windowSum = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(n) / static_cast<double>(count - 1));
        const double phase = 2.0 * pi * f * static_cast<double>(from + n) / fs;
        re += w * x[from + n] * std::cos(phase);
        im += w * x[from + n] * std::sin(phase);
        windowSum += w;
    }
    return 2.0 * std::hypot(re, im) / windowSum;
}

// The value the shell's reduction hook folds in after each sample.
double meterReduction(const DeEsserDsp& dsp) { return dsp.envelopeDb * dsp.wet; }

TEST(DeEsserTables, DefaultsAreThePlainDefaultsThroughTheTableMapping)
{
    const double plainDefaults[6] = {-28, 6000, 6, 1, 80, 0};
    for (int id = 0; id < 6; ++id) {
        const double plain = vlds::toPlain(id, vlds::defaultValues[id]);
        EXPECT_NEAR(plain, plainDefaults[id], 1e-9 * std::max(1.0, std::fabs(plainDefaults[id]))) << "id " << id;
    }
    EXPECT_EQ(vlds::defaultValues[vlds::bypassId], 0.0);
    EXPECT_EQ(vlds::Identity::stateMagic, (std::uint32_t('V') << 24) | ('L' << 16) | ('D' << 8) | 'S');
}

TEST(DeEsserEngine, DefaultsAt48kGiveThePlainSettings)
{
    DeEsserDsp dsp;
    settle(dsp, 48000, vlds::defaultValues);
    EXPECT_NEAR(dsp.thresholdDb, -28.0, 1e-12);
    EXPECT_NEAR(dsp.rangeDb, 6.0, 1e-12);
    EXPECT_NEAR(dsp.attackCoefficient, std::exp(-1.0 / (48000 * 0.001)), 1e-12);
    EXPECT_NEAR(dsp.releaseCoefficient, std::exp(-1.0 / (48000 * 0.080)), 1e-12);
    EXPECT_NEAR(dsp.outputGain, 1.0, 1e-12);
    EXPECT_EQ(dsp.wet, 1.0);
}

TEST(DeEsserEngine, OutputGainAtItsExtremes)
{
    for (const auto& [normalized, gain] :
         {std::pair{0.0, 0.251188643150958}, std::pair{1.0, std::pow(10.0, 12.0 / 20.0)}}) {
        Values values = vlds::defaultValues;
        values[vlds::outputId] = normalized;
        values[vlds::thresholdId] = 1.0; // 0 dBFS: nothing below it is reduced
        DeEsserDsp dsp;
        settle(dsp, 48000, values);
        EXPECT_NEAR(dsp.outputGain, gain, 1e-12);
        auto l = sine(0.1, 500, 48000, 48000), r = l;
        const auto in = l;
        runStereo(dsp, l, r);
        EXPECT_NEAR(amplitudeAt(l, 24000, 24000, 500, 48000) / amplitudeAt(in, 24000, 24000, 500, 48000), gain,
                    1e-4 * gain);
    }
}

// Without reduction the recombined bands have the flat magnitude of a
// Linkwitz-Riley pair, right through the crossover.
TEST(DeEsserEngine, BandsRecombineFlatWithoutReduction)
{
    Values values = vlds::defaultValues;
    values[vlds::rangeId] = 0.0;
    values[vlds::thresholdId] = 0.0;
    for (const double f : {100.0, 1000.0, 5000.0, 6000.0, 7200.0, 15000.0}) {
        DeEsserDsp dsp;
        settle(dsp, 48000, values);
        auto l = sine(0.8, f, 48000, 48000), r = sine(0.3, f, 48000, 48000);
        const auto inL = l, inR = r;
        runStereo(dsp, l, r);
        EXPECT_NEAR(toDb(amplitudeAt(l, 24000, 24000, f, 48000) / amplitudeAt(inL, 24000, 24000, f, 48000)), 0.0, 0.005)
            << f;
        EXPECT_NEAR(toDb(amplitudeAt(r, 24000, 24000, f, 48000) / amplitudeAt(inR, 24000, 24000, f, 48000)), 0.0, 0.005)
            << f;
        EXPECT_EQ(dsp.envelopeDb, 0.0);
    }
}

// Steady sines above the crossover at several levels: the envelope (with the
// fastest attack and slowest release it follows the peak) and the measured loss
// follow the 0.8 dB-per-dB law, capped by Range, on the Linkwitz-Riley split.
TEST(DeEsserEngine, StaticReductionFollowsTheLaw)
{
    const double fs = 384000, fc = 3000, thresholdDb = -40, rangeDb = 18;
    Values values = vlds::defaultValues;
    values[vlds::thresholdId] = thresholdNorm(thresholdDb);
    values[vlds::frequencyId] = frequencyNorm(fc);
    values[vlds::rangeId] = rangeNorm(rangeDb);
    values[vlds::attackId] = 0.0;
    values[vlds::releaseId] = 1.0;
    for (const double f : {6000.0, 9000.0}) {
        for (const double amplitude : {0.005, 0.02, 0.05, 0.1, 0.5}) {
            DeEsserDsp dsp;
            settle(dsp, fs, values);
            const auto count = static_cast<std::size_t>(0.5 * fs), from = static_cast<std::size_t>(0.3 * fs);
            auto l = sine(amplitude, f, fs, count), r = l;
            const auto in = l;
            runStereo(dsp, l, r);

            const double peakDb = toDb(amplitude * highBandWeight(f, fc, fs));
            const double reduction = lawDb(peakDb, thresholdDb, rangeDb);
            const double expectedLoss = lossDb(f, fc, fs, std::pow(10.0, -reduction / 20.0));
            const double measuredLoss = -toDb(amplitudeAt(l, from, count - from, f, fs) /
                                              amplitudeAt(in, from, count - from, f, fs));
            SCOPED_TRACE(testing::Message() << f << " Hz, amplitude " << amplitude << ", law " << reduction << " dB");
            EXPECT_NEAR(meterReduction(dsp), reduction, 0.05);
            EXPECT_NEAR(measuredLoss, expectedLoss, 0.05);
            if (reduction == 0.0) {
                EXPECT_EQ(dsp.envelopeDb, 0.0);
            }
        }
    }
}

// A loud tone far below the crossover and a sibilant one above it, together:
// only the one above loses level.
TEST(DeEsserEngine, ReducesOnlyAboveTheCrossover)
{
    const double fs = 48000, fc = 6000, low = 200, high = 12000;
    Values values = vlds::defaultValues;
    values[vlds::thresholdId] = 0.0; // -60 dB
    values[vlds::rangeId] = 1.0; // 18 dB
    values[vlds::attackId] = 0.0;
    values[vlds::releaseId] = 1.0;

    {
        DeEsserDsp dsp;
        settle(dsp, fs, values);
        auto l = sine(1.0, low, fs, 48000), r = l;
        const auto in = l;
        runStereo(dsp, l, r);
        EXPECT_EQ(dsp.envelopeDb, 0.0) << "a low tone alone is never reduced";
        EXPECT_NEAR(toDb(amplitudeAt(l, 24000, 24000, low, fs) / amplitudeAt(in, 24000, 24000, low, fs)), 0.0, 0.001);
    }

    DeEsserDsp dsp;
    settle(dsp, fs, values);
    const auto lowTone = sine(0.5, low, fs, 48000), highTone = sine(0.25, high, fs, 48000);
    std::vector<float> l(48000);
    for (std::size_t n = 0; n < l.size(); ++n)
        l[n] = lowTone[n] + highTone[n];
    auto r = l;
    runStereo(dsp, l, r);

    // The high band's peak is far above -60 dB, so the reduction is Range.
    const double g = std::pow(10.0, -18.0 / 20.0);
    EXPECT_NEAR(meterReduction(dsp), 18.0, 0.05);
    EXPECT_NEAR(-toDb(amplitudeAt(l, 24000, 24000, low, fs) / 0.5), lossDb(low, fc, fs, g), 0.01);
    EXPECT_NEAR(-toDb(amplitudeAt(l, 24000, 24000, high, fs) / 0.25), lossDb(high, fc, fs, g), 0.05);
    EXPECT_GT(lossDb(high, fc, fs, g), 15.0);
}

TEST(DeEsserEngine, RangeZeroNeverReduces)
{
    Values values = vlds::defaultValues;
    values[vlds::thresholdId] = 0.0;
    values[vlds::rangeId] = 0.0;
    DeEsserDsp dsp;
    settle(dsp, 48000, values);
    auto l = sine(1.0, 9000, 48000, 48000), r = l;
    const auto in = l;
    for (std::size_t i = 0; i < l.size(); ++i) {
        float* channels[2] = {&l[i], &r[i]};
        dsp.process(channels, 2, 1);
        ASSERT_EQ(dsp.envelopeDb, 0.0) << i;
    }
    EXPECT_NEAR(toDb(amplitudeAt(l, 24000, 24000, 9000, 48000) / amplitudeAt(in, 24000, 24000, 9000, 48000)), 0.0,
                0.005);
}

// The crossover is held at 0.4 x the rate: at the split frequency each band
// carries half the magnitude, so a full-range reduction costs exactly
// -20 log10((g + 1) / 2) there.
TEST(DeEsserEngine, CrossoverIsLimitedBelowNyquist)
{
    struct Case {
        double fs, frequency, expectedCrossover;
    };
    for (const Case& c : {Case{8000, 1.0, 3200}, Case{44100, 1.0, 12000}, Case{48000, vlds::defaultValues[1], 6000}}) {
        Values values = vlds::defaultValues;
        values[vlds::frequencyId] = c.frequency;
        values[vlds::thresholdId] = 0.0;
        values[vlds::rangeId] = 1.0;
        values[vlds::attackId] = 0.0;
        values[vlds::releaseId] = 1.0;
        DeEsserDsp dsp;
        settle(dsp, c.fs, values);
        const auto count = static_cast<std::size_t>(c.fs);
        auto l = sine(0.5, c.expectedCrossover, c.fs, count), r = l;
        const auto in = l;
        runStereo(dsp, l, r);
        const double g = std::pow(10.0, -18.0 / 20.0);
        SCOPED_TRACE(c.fs);
        EXPECT_NEAR(meterReduction(dsp), 18.0, 0.05);
        EXPECT_NEAR(-toDb(amplitudeAt(l, count / 2, count / 2, c.expectedCrossover, c.fs) /
                          amplitudeAt(in, count / 2, count / 2, c.expectedCrossover, c.fs)),
                    -toDb((g + 1.0) / 2.0), 0.03);
    }
}

// A full-scale tone at half the sample rate passes the high band whole and the
// low band not at all, so the detector sees a constant peak and the envelope is
// a clean one-pole step: its time constant is read off between the 1/e and
// 1/e^2 points of the remaining distance.
TEST(DeEsserEngine, AttackAndReleaseTimeConstants)
{
    const double fs = 192000;
    for (const double attackMs : {0.1, 1.0, 20.0}) {
        for (const double releaseMs : {10.0, 80.0, 300.0}) {
            Values values = vlds::defaultValues;
            values[vlds::thresholdId] = 0.0;
            values[vlds::rangeId] = 1.0;
            values[vlds::attackId] = attackNorm(attackMs);
            values[vlds::releaseId] = releaseNorm(releaseMs);
            DeEsserDsp dsp;
            settle(dsp, fs, values);

            std::vector<double> envelope;
            const auto steps = static_cast<std::size_t>(fs * 25 * attackMs / 1000.0) + 1000;
            const auto total = steps + static_cast<std::size_t>(fs * 6 * releaseMs / 1000.0) + 1000;
            for (std::size_t n = 0; n < total; ++n) {
                float l = n < steps ? (n % 2 ? -0.5f : 0.5f) : 0.0f, r = l;
                float* channels[2] = {&l, &r};
                dsp.process(channels, 2, 1);
                envelope.push_back(meterReduction(dsp));
            }
            auto firstIndex = [&](std::size_t from, auto predicate) {
                for (std::size_t n = from; n < envelope.size(); ++n)
                    if (predicate(envelope[n]))
                        return static_cast<double>(n);
                return -1.0;
            };
            const double attackTau = firstIndex(0, [](double e) { return 18.0 - e <= 18.0 * std::exp(-2.0); }) -
                firstIndex(0, [](double e) { return 18.0 - e <= 18.0 * std::exp(-1.0); });
            const double releaseTau = firstIndex(steps, [](double e) { return e <= 18.0 * std::exp(-2.0); }) -
                firstIndex(steps, [](double e) { return e <= 18.0 * std::exp(-1.0); });
            SCOPED_TRACE(testing::Message() << "attack " << attackMs << " ms, release " << releaseMs << " ms");
            EXPECT_NEAR(envelope[steps - 1], 18.0, 1e-6);
            EXPECT_NEAR(attackTau, attackMs * fs / 1000.0, 1.0 + 0.01 * attackMs * fs / 1000.0);
            EXPECT_NEAR(releaseTau, releaseMs * fs / 1000.0, 1.0 + 0.01 * releaseMs * fs / 1000.0);
        }
    }
}

// One detector for both channels: a quiet left channel is reduced as much as a
// sibilant right one.
TEST(DeEsserEngine, DetectorIsStereoLinked)
{
    const double fs = 48000, fc = 6000, f = 10000;
    Values values = vlds::defaultValues;
    values[vlds::thresholdId] = thresholdNorm(-30);
    values[vlds::rangeId] = 1.0;
    DeEsserDsp dsp;
    settle(dsp, fs, values);
    auto l = sine(0.01, f, fs, 48000), r = sine(0.5, f, fs, 48000);
    runStereo(dsp, l, r);
    const double reduction = meterReduction(dsp);
    EXPECT_GT(reduction, 17.0);
    const double expected = lossDb(f, fc, fs, std::pow(10.0, -reduction / 20.0));
    EXPECT_NEAR(-toDb(amplitudeAt(l, 24000, 24000, f, fs) / 0.01), expected, 0.1);
    EXPECT_NEAR(-toDb(amplitudeAt(r, 24000, 24000, f, fs) / 0.5), expected, 0.1);
}

// Mono reads, detects and writes channel 0 alone, exactly as a stereo stream
// with the same signal on both channels.
TEST(DeEsserEngine, MonoMatchesIdenticalStereoChannels)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    std::vector<float> mono(20000);
    for (float& s : mono)
        s = noise(random);
    auto l = mono, r = mono;
    Values values = vlds::defaultValues;
    values[vlds::thresholdId] = thresholdNorm(-40);
    DeEsserDsp monoDsp, stereoDsp;
    monoDsp.prepare(44100);
    monoDsp.setParameters(values);
    stereoDsp.prepare(44100);
    stereoDsp.setParameters(values);
    runMono(monoDsp, mono);
    runStereo(stereoDsp, l, r);
    EXPECT_EQ(mono, l);
    EXPECT_EQ(l, r);
    EXPECT_GT(monoDsp.envelopeDb, 0.0);
}

TEST(DeEsserEngine, WithoutChannelsTheEnvelopeReleases)
{
    DeEsserDsp dsp;
    settle(dsp, 48000, vlds::defaultValues);
    auto l = sine(0.9, 10000, 48000, 4800), r = l;
    runStereo(dsp, l, r);
    const double before = dsp.envelopeDb;
    ASSERT_GT(before, 1.0);
    dsp.process(nullptr, 0, 480); // 10 ms: one eighth of the 80 ms release
    EXPECT_NEAR(dsp.envelopeDb, before * std::exp(-480.0 / 3840.0), 1e-9);
}

// Bypass fades the effect out with the 20 ms glide; once the weight reaches 0
// the output is the input bit for bit, the engine keeps detecting, and the
// meter's reduction is 0.
TEST(DeEsserEngine, BypassFadesOutThenPassesTheInputExactly)
{
    const double fs = 48000;
    Values values = vlds::defaultValues;
    values[vlds::thresholdId] = thresholdNorm(-50);
    DeEsserDsp dsp;
    settle(dsp, fs, values);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);

    values[vlds::bypassId] = 0.5; // exactly one half counts as bypassed
    dsp.setParameters(values);
    const auto fade = static_cast<std::size_t>(0.02 * fs);
    bool settled = false;
    for (std::size_t n = 0; n < static_cast<std::size_t>(fs); ++n) {
        float l = noise(random), r = noise(random);
        const float inL = l, inR = r;
        float* channels[2] = {&l, &r};
        dsp.process(channels, 2, 1);
        if (n + 1 == fade) {
            EXPECT_NEAR(dsp.wet, std::exp(-1.0), 0.002);
        }
        if (dsp.wet == 0.0)
            settled = true;
        if (settled) {
            ASSERT_EQ(l, inL) << n;
            ASSERT_EQ(r, inR) << n;
        }
    }
    EXPECT_TRUE(settled);
    EXPECT_GT(dsp.envelopeDb, 1.0);
    EXPECT_EQ(meterReduction(dsp), 0.0);
}

// Values that are not finite take the id's default (Bypass: 0), out-of-range
// values are clamped: the engine's output is that of the sanitized values.
TEST(DeEsserEngine, NonFiniteAndOutOfRangeValuesNeverReachTheEngine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        int id;
        double given, meant;
    };
    std::vector<Case> cases;
    for (int id = 0; id < 6; ++id) {
        cases.push_back({id, nan, vlds::defaultValues[id]});
        cases.push_back({id, inf, vlds::defaultValues[id]});
        cases.push_back({id, -inf, vlds::defaultValues[id]});
        cases.push_back({id, 7.5, 1.0});
        cases.push_back({id, -2.0, 0.0});
    }
    cases.push_back({vlds::bypassId, nan, 0.0});
    cases.push_back({vlds::bypassId, inf, 0.0});
    cases.push_back({vlds::bypassId, 3.0, 1.0});
    cases.push_back({vlds::bypassId, -1.0, 0.0});

    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(9600);
    for (float& s : input)
        s = noise(random);
    for (const Case& c : cases) {
        Values given = vlds::defaultValues, meant = vlds::defaultValues;
        given[c.id] = c.given;
        meant[c.id] = c.meant;
        DeEsserDsp a, b;
        a.prepare(48000);
        a.setParameters(given);
        b.prepare(48000);
        b.setParameters(meant);
        auto al = input, ar = input, bl = input, br = input;
        runStereo(a, al, ar);
        runStereo(b, bl, br);
        EXPECT_EQ(a.targets, b.targets) << "id " << c.id << " value " << c.given;
        EXPECT_EQ(al, bl) << "id " << c.id << " value " << c.given;
        for (double v : a.smoothed)
            EXPECT_TRUE(v >= 0.0 && v <= 1.0);
    }
}

// Every rate from 8000 Hz to well beyond any host's, every corner of the six
// settings, loud noise with full-scale clicks: finite and bounded.
TEST(DeEsserEngine, StableAtEveryRateWithParametersAtTheirExtremes)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const double fs : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                            192000.0, 352800.0, 384000.0, 768000.0}) {
        const auto count = static_cast<std::size_t>(0.25 * fs);
        for (int corner = 0; corner < 64; ++corner) {
            Values values{};
            for (int id = 0; id < 6; ++id)
                values[id] = (corner >> id) & 1 ? 1.0 : 0.0;
            DeEsserDsp dsp;
            dsp.prepare(fs);
            dsp.setParameters(values);
            float peak = 0;
            for (std::size_t n = 0; n < count; ++n) {
                float l = n % 997 == 0 ? 1.0f : noise(random), r = n % 1009 == 0 ? -1.0f : noise(random);
                float* channels[2] = {&l, &r};
                dsp.process(channels, 2, 1);
                peak = std::max({peak, std::fabs(l), std::fabs(r)});
                if (!std::isfinite(l) || !std::isfinite(r))
                    FAIL() << "not finite at " << fs << " Hz, corner " << corner << ", sample " << n;
            }
            EXPECT_LT(peak, 20.0f) << fs << " Hz, corner " << corner;
            EXPECT_TRUE(std::isfinite(dsp.envelopeDb) && dsp.envelopeDb >= 0.0 && dsp.envelopeDb <= 18.0);
        }
    }
}

// After the input stops, the filter states and the envelope come to exactly 0:
// no denormal tail.
TEST(DeEsserEngine, SilenceEndsInExactZeros)
{
    DeEsserDsp dsp;
    settle(dsp, 96000, vlds::defaultValues);
    std::mt19937 random(9);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> l(9600), r(9600);
    for (std::size_t n = 0; n < l.size(); ++n) {
        l[n] = noise(random);
        r[n] = noise(random);
    }
    runStereo(dsp, l, r);
    ASSERT_GT(dsp.envelopeDb, 0.0);
    std::vector<float> ql(4 * 96000, 0.0f), qr(ql.size(), 0.0f);
    runStereo(dsp, ql, qr);
    EXPECT_EQ(dsp.envelopeDb, 0.0);
    EXPECT_EQ(dsp.highGain, 1.0);
    for (const auto* bank : {&dsp.lowStages, &dsp.highStages})
        for (const auto& channel : *bank)
            for (const auto& stage : channel) {
                EXPECT_EQ(stage.z1, 0.0);
                EXPECT_EQ(stage.z2, 0.0);
            }
    EXPECT_EQ(ql.back(), 0.0f);
}

// A new setting glides with the 20 ms time constant and the coefficients follow
// within eight samples.
TEST(DeEsserEngine, ParameterChangesGlide)
{
    const double fs = 48000;
    DeEsserDsp dsp;
    settle(dsp, fs, vlds::defaultValues);
    Values values = vlds::defaultValues;
    values[vlds::thresholdId] = 1.0;
    dsp.setParameters(values);
    EXPECT_EQ(dsp.thresholdDb, -28.0) << "setParameters only moves targets";
    runSilence(dsp, static_cast<std::size_t>(0.02 * fs));
    const double start = vlds::defaultValues[vlds::thresholdId];
    EXPECT_NEAR(dsp.smoothed[vlds::thresholdId], 1.0 - (1.0 - start) * std::exp(-1.0), 1e-4);
    const double lagging = -60.0 + 60.0 * dsp.smoothed[vlds::thresholdId];
    EXPECT_LT(std::fabs(dsp.thresholdDb - lagging), 60.0 * (1.0 - start) * (1.0 - std::exp(-8.0 / (0.02 * fs))));
}

} // namespace
