/*
 * Checks the reverb engine from outside, through its output, and from inside, through its working
 * values and memories. Each test sets up an engine, runs noise, an impulse, a sine or silence
 * through it in place, and compares the result with a saved copy of the input, a second engine
 * given the same signal, or a formula worked out in the test. Because processing overwrites the
 * buffers, copies of the input have to be taken before the run. Engine state carries over from one
 * run to the next, and the bypass, decay and flushing tests depend on that.
 */
#include "reverb_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlr::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// An engine that has not been prepared must act as an exact identity, hence the equality check
// rather than a tolerance.
TEST(ReverbDsp, PassesInputUntouchedBeforePrepare)
{
    ReverbDsp dsp;
    auto left = noise(64, 0.5f, 1);
    auto right = noise(64, 0.5f, 2);
    const auto inLeft = left, inRight = right;
    runStereo(dsp, left, right);
    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);
}

// The working range is 8000 to 384000 Hz. Values below it, negative ones and NaN end up at 8000,
// infinity ends up at 384000, and 44100 shows that a value inside the range is kept.
TEST(ReverbDsp, PrepareLimitsTheSampleRate)
{
    struct Case {
        double given, used;
    };
    for (const auto [given, used] : {Case{1000, 8000}, Case{-5, 8000}, Case{nan, 8000}, Case{inf, 384000},
                                     Case{768000, 384000}, Case{44100, 44100}}) {
        SCOPED_TRACE(given);
        ReverbDsp a, b;
        a.prepare(given);
        b.prepare(used);
        EXPECT_EQ(a.sampleRate, used);
        // Matching rate fields do not show that delays and coefficients were derived from the
        // limited rate. Identical noise through both engines does, since any difference in them
        // would change the output bits.
        auto leftA = noise(4000, 0.5f, 3), rightA = noise(4000, 0.5f, 4);
        auto leftB = leftA, rightB = rightA;
        runStereo(a, leftA, rightA);
        runStereo(b, leftB, rightB);
        EXPECT_EQ(leftA, leftB);
        EXPECT_EQ(rightA, rightB);
    }
}

// Finite values are clamped to 0..1, so -3 becomes 0 and 7 becomes 1. Non-finite values are not
// clamped but replaced by the parameter's default: a mix of -inf gives 0.18, not 0.
TEST(ReverbDsp, BadParameterValuesNeverReachTheWorkingValues)
{
    struct Case {
        int id;
        double given, target;
    };
    const Case cases[] = {
        {decay, nan, 0.6495607655709434},
        {preDelay, inf, 0.16666666666666666},
        {mix, -inf, 0.18},
        {tone, nan, 0.6194594401574398},
        {lowCut, -3, 0},
        {size, 7, 1},
        {bypass, nan, 0},
        {bypass, 2, 1},
        {mix, 0.25, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.given);
        ReverbDsp dsp;
        dsp.prepare(48000);
        Values v = withValues({{decay, 0.9}, {preDelay, 0.9}, {mix, 0.9}, {tone, 0.9}, {lowCut, 0.9}, {size, 0.9}});
        v[static_cast<std::size_t>(c.id)] = c.given;
        dsp.setParameters(v);
        EXPECT_EQ(dsp.targets[static_cast<std::size_t>(c.id)], c.target);

        // A second of full-scale noise gives the glide time to move towards the targets, so a bad
        // value that slipped into it would show in the smoothed values or as a non-finite output.
        auto left = noise(48000, 1.0f, 5), right = noise(48000, 1.0f, 6);
        runStereo(dsp, left, right);
        for (double s : dsp.smoothed)
            EXPECT_TRUE(s >= 0 && s <= 1) << s;
        for (std::size_t n = 0; n < left.size(); ++n)
            ASSERT_TRUE(std::isfinite(left[n]) && std::isfinite(right[n])) << n;
    }
}

// A wetTarget of 1 means the effect is heard, 0 means it is bypassed. The threshold itself counts
// as bypassed. Infinity is replaced like any other non-finite value, so it leaves the effect on
// although it is above 0.5.
TEST(ReverbDsp, BypassSwitchesAtHalf)
{
    struct Case {
        double value, wetTarget;
    };
    for (const auto [value, wetTarget] : {Case{0, 1}, Case{0.4999, 1}, Case{0.5, 0}, Case{1, 0}, Case{inf, 1}}) {
        ReverbDsp dsp;
        dsp.prepare(48000);
        dsp.setParameters(withValues({{bypass, value}}));
        EXPECT_EQ(dsp.wetTarget, wetTarget) << value;
    }
}

TEST(ReverbDsp, PrepareSnapsToTheDefaultsAndDiscardsTheTail)
{
    // The settings are far from the defaults and the decay is the longest, so both stale parameter
    // values and a leftover tail would be easy to see after the second prepare.
    const auto dsp = settledEngine(48000, withValues({{decay, 1}, {mix, 1}, {size, 0}}));
    auto left = noise(20000, 0.5f, 7), right = noise(20000, 0.5f, 8);
    runStereo(*dsp, left, right);

    dsp->prepare(48000);
    EXPECT_EQ(dsp->smoothed, defaultValues);
    EXPECT_EQ(dsp->targets, defaultValues);
    // One second of silence is longer than the pre-delay and the longest line together, so
    // anything left in a buffer would be read out within the run. The default mix keeps the wet
    // gain above zero, so it would also be audible.
    std::vector<float> silentLeft(48000, 0.0f), silentRight(48000, 0.0f);
    runStereo(*dsp, silentLeft, silentRight);
    EXPECT_TRUE(std::all_of(silentLeft.begin(), silentLeft.end(), [](float s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(silentRight.begin(), silentRight.end(), [](float s) { return s == 0; }));
}

// Mix 0 and a fully faded bypass leave the dry path bit-exact.
TEST(ReverbDsp, MixZeroPassesTheInputExactly)
{
    // The longest decay keeps the network full of signal while its gain is 0. Exact equality
    // therefore needs a dry gain of exactly 1 and a wet gain of exactly 0.
    const auto dsp = settledEngine(48000, withValues({{mix, 0}, {decay, 1}}));
    auto left = noise(48000, 1.0f, 9), right = noise(48000, 1.0f, 10);
    const auto inLeft = left, inRight = right;
    runStereo(*dsp, left, right);
    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);
}

// With the same input, an engine at mix m differs from one at full mix only by
// the equal-power gains: out_m = cos(m pi/2) x + sin(m pi/2) wet, where wet is
// the full-mix output (whose dry gain is exactly 0).
TEST(ReverbDsp, MixFollowsTheEqualPowerLaw)
{
    const auto input = noise(12000, 0.5f, 11);
    std::vector<float> silence(24000, 0.0f);
    auto signal = input;
    // The silence after the noise leaves a stretch of pure tail, where the wet gain is checked
    // without a dry signal on top of it.
    signal.insert(signal.end(), silence.begin(), silence.end());

    const auto full = settledEngine(48000, withValues({{mix, 1}}));
    auto wetL = signal, wetR = signal;
    // The first reflection is due at 0.038 x 48000 = 1824 samples, so the 1800 samples checked
    // below stop just short of it.
    runStereo(*full, wetL, wetR);
    // Before the first reflection (25 ms + 13 ms) full mix is silent: no dry left.
    for (std::size_t n = 0; n < 1800; ++n)
        ASSERT_EQ(wetL[n], 0.0f) << n;

    for (double m : {0.18, 0.5, 0.9, 1.0}) {
        SCOPED_TRACE(m);
        const auto dsp = settledEngine(48000, withValues({{mix, m}}));
        auto left = signal, right = signal;
        runStereo(*dsp, left, right);
        // cos(pi / 2) in double precision is about 6e-17 rather than 0, so full mix is written out
        // as its own case, as the engine treats it.
        const double dry = m >= 1 ? 0 : std::cos(m * pi / 2);
        const double wetGain = std::sin(m * pi / 2);
        EXPECT_NEAR(dry * dry + wetGain * wetGain, 1, 1e-12);
        for (std::size_t n = 0; n < signal.size(); ++n) {
            ASSERT_NEAR(left[n], dry * signal[n] + wetGain * wetL[n], 2e-6) << n;
            ASSERT_NEAR(right[n], dry * signal[n] + wetGain * wetR[n], 2e-6) << n;
        }
    }
}

// The first output of a full-mix impulse response is the left early reflection
// 13 ms after the pre-delay (the right one at 17 ms).
TEST(ReverbDsp, ImpulseResponseStartsAfterThePreDelay)
{
    struct Case {
        double rate, preDelayValue;
    };
    for (const auto [rate, p] : {Case{48000, 0}, Case{48000, 0.16666666666666666}, Case{44100, 1}, Case{8000, 0.37},
                                 Case{96000, 0.5}, Case{384000, 1}}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, pre-delay " << p);
        const auto dsp = settledEngine(rate, withValues({{mix, 1}, {preDelay, p}}));
        // The window has to outlast the latest onset, 150 ms of pre-delay plus 17 ms. If no sample
        // were non-zero, the search would return the buffer's length, which lies beyond the upper
        // bound and fails the test.
        const auto count = static_cast<std::size_t>(0.2 * rate);
        std::vector<float> left(count, 0.0f), right(count, 0.0f);
        left[0] = right[0] = 1.0f;
        runStereo(*dsp, left, right);

        const double preDelaySamples = 0.150 * p * rate;
        const struct {
            const std::vector<float>& out;
            double firstReflection;
        } channels[] = {{left, 0.013}, {right, 0.017}};
        for (const auto& [out, reflection] : channels) {
            // At 44100 Hz with full pre-delay the left reflection is due at 6615 + 573.3 = 7188.3
            // samples, so the onset is 7188. A fractional delay spreads the impulse over two
            // neighbouring samples, and rounding can move the edge, so 7187 to 7189 are accepted.
            const auto onset = static_cast<std::size_t>(std::floor(preDelaySamples + reflection * rate));
            const auto first = static_cast<std::size_t>(
                std::find_if(out.begin(), out.end(), [](float s) { return s != 0; }) - out.begin());
            EXPECT_GE(first + 1, onset);
            EXPECT_LE(first, onset + 1);
        }
    }
}

// A band-pass (RBJ, 0 dB peak) run over a recorded response.
std::vector<double> bandPass(const std::vector<float>& x, double centre, double q, double rate)
{
    // The coefficients are already divided by a0. This filter shape has no b1 term, so x1 is kept
    // only to become x2 one sample later.
    const double w0 = 2 * pi * centre / rate, alpha = std::sin(w0) / (2 * q), a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0;
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        y[n] = b0 * x[n] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

// Energy decay (backward-integrated, both channels) of a full-mix impulse
// response around 250 Hz. Every line loses 60 dB per RT60 whatever its length
// and the feedback matrix is orthogonal, so without damping every mode would
// decay in exactly RT60. The tone low-pass and the linear interpolation of the
// line reads take a little more per pass; the network decays no faster than
// its most lossy line and no slower than its least lossy one.
TEST(ReverbDsp, TailFallsSixtyDecibelsInTheDecayTime)
{
    struct Case {
        double rate, decayValue, sizeValue;
    };
    const double centre = 250;
    for (const auto [rate, p, s] : {Case{48000, 0, 0.4}, Case{48000, 0.6495607655709434, 0.4}, Case{48000, 1, 1},
                                    Case{8000, 0.5, 0}, Case{192000, 0.3, 0.7}}) {
        // The decay value maps exponentially to seconds: 0 gives 0.4 s, 1 gives 0.4 x 20 = 8 s,
        // and 0.6495607655709434 gives 2.8 s.
        const double rt60 = 0.4 * std::pow(20.0, p);
        SCOPED_TRACE(testing::Message() << rate << " Hz, RT60 " << rt60);

        const std::complex<double> z1 = std::polar(1.0, -2 * pi * centre / rate);
        // One-pole coefficient of the tone low-pass at full tone. The corner is 16000 Hz unless
        // 0.45 x the rate is lower, as at 8000 Hz, where it is 3600 Hz. The damping below is this
        // filter's magnitude at the band's centre.
        const double c = 1 - std::exp(-2 * pi * std::min(16000.0, 0.45 * rate) / rate);
        const double damping = std::abs(c / (1.0 - (1 - c) * z1));
        double leastLoss = 1e9, mostLoss = 0; // dB per second beyond 60 / RT60
        for (double ms : {31.1, 37.7, 41.3, 43.9, 53.1, 61.7, 71.9, 79.3}) {
            // The first line at size 0.4 and 48000 Hz is 0.0311 x 1.1 x 48000 = 1642.08 samples
            // long, so a read mixes two neighbours with weights 0.92 and 0.08. That average is
            // what costs a little level.
            const double samples = ms / 1000 * (0.5 + 1.5 * s) * rate;
            const double f = samples - std::floor(samples);
            const double interpolation = std::abs((1 - f) + f * z1);
            // The loss of one pass in dB, times the passes per second. A line of 1642.08 samples
            // at 48000 Hz is passed about 29.2 times a second, so short lines suffer most from a
            // given loss per pass.
            const double loss = -20 * std::log10(damping * interpolation) * rate / samples;
            leastLoss = std::min(leastLoss, loss);
            mostLoss = std::max(mostLoss, loss);
        }
        // Losses in dB per second add up, decay times do not. With an RT60 of 2.8 s the base rate
        // is 21.43 dB/s, and 1 dB/s more would shorten the decay to 60 / 22.43 = 2.68 s.
        const double shortest = 60 / (60 / rt60 + mostLoss), longest = 60 / (60 / rt60 + leastLoss);

        const auto dsp = settledEngine(rate, withValues({{mix, 1}, {decay, p}, {size, s}, {tone, 1}, {lowCut, 0}}));
        // Recording for twice the RT60 lets the tail fall by about 120 dB, so the energy cut off
        // at the end does not bend the curve at the -35 dB point.
        const auto count = static_cast<std::size_t>(2 * rt60 * rate + 0.2 * rate);
        std::vector<float> left(count, 0.0f), right(count, 0.0f);
        left[0] = right[0] = 1.0f;
        runStereo(*dsp, left, right);
        const auto bandLeft = bandPass(left, centre, 1.4, rate), bandRight = bandPass(right, centre, 1.4, rate);

        // Each entry holds the energy from that sample to the end, so the curve never rises. The
        // extra last entry stays 0: it starts the backward sum and guarantees that the search in
        // timeAt stops inside the vector.
        std::vector<double> remaining(count + 1, 0.0);
        for (std::size_t n = count; n-- > 0;)
            remaining[n] = remaining[n + 1] + bandLeft[n] * bandLeft[n] + bandRight[n] * bandRight[n];
        const auto timeAt = [&](double db) {
            const double level = remaining[0] * std::pow(10.0, db / 10);
            std::size_t n = 0;
            while (remaining[n] > level)
                ++n;
            return static_cast<double>(n) / rate;
        };
        // The fall from -5 to -35 dB is 30 dB, so its duration is doubled to give the time for 60.
        // Starting at -5 dB keeps the uneven first reflections out of the measurement.
        const double measured = 2 * (timeAt(-35) - timeAt(-5));
        EXPECT_GT(measured, 0.97 * shortest);
        EXPECT_LT(measured, 1.03 * longest);
    }
}

// Full-mix output is the low-cut filter followed by a fixed linear system, so
// the ratio of the responses at two low-cut settings is the ratio of the
// one-pole high-pass responses y = a (y' + x - x'), a = exp(-2 pi fc / rate).
TEST(ReverbDsp, LowCutShapesTheWetPathAsAOnePoleHighPass)
{
    const double rate = 48000;
    const auto highPass = [&](double corner, double frequency) {
        const double a = std::exp(-2 * pi * corner / rate);
        const std::complex<double> z1 = std::polar(1.0, -2 * pi * frequency / rate);
        return std::abs(a * (1.0 - z1) / (1.0 - a * z1));
    };
    const auto low = settledEngine(rate, withValues({{mix, 1}, {decay, 0}, {lowCut, 0}}));
    const auto high = settledEngine(rate, withValues({{mix, 1}, {decay, 0}, {lowCut, 1}}));
    for (double f : {40.0, 100.0, 250.0, 600.0, 1500.0, 5000.0}) {
        SCOPED_TRACE(f);
        // Both engines are reused for each frequency without a reset. With an RT60 of 0.4 s, the
        // 1.1 s skipped before the fit take the previous sine's tail and the onset of the new one
        // down by about 165 dB.
        const auto input = cosine(static_cast<std::size_t>(1.4 * rate), f, rate);
        auto lowL = input, lowR = input, highL = input, highR = input;
        runStereo(*low, lowL, lowR);
        runStereo(*high, highL, highR);
        const auto from = static_cast<std::size_t>(1.1 * rate);
        const double lowLevel = std::abs(complexAmplitude(lowL, from, f, rate));
        const double highLevel = std::abs(complexAmplitude(highL, from, f, rate));
        // Keeps the ratio below meaningful: a level near zero would make the division blow up or
        // compare nothing but rounding noise.
        ASSERT_GT(lowLevel, 1e-3);
        // Low-cut values 1 and 0 put the corner at 80 x 7.5 = 600 Hz and at 80 Hz. The expected
        // ratio is about 0.14 at 40 Hz and about 0.96 at 5000 Hz.
        const double expected = highPass(600, f) / highPass(80, f);
        EXPECT_NEAR(highLevel / lowLevel, expected, 2e-4 * expected + 1e-6);
    }
}

TEST(ReverbDsp, BypassPassesTheInputOnceFadedAndKeepsTheTailRunning)
{
    const double rate = 48000;
    const auto values = withValues({{mix, 0.6}, {decay, 0.8}});
    const auto bypassed = settledEngine(rate, values);
    // The reference is never bypassed but receives the same input in every phase, so its network
    // shows what the bypassed one should contain at the release.
    const auto reference = settledEngine(rate, values);

    auto warmL = noise(24000, 0.5f, 12), warmR = noise(24000, 0.5f, 13);
    auto refL = warmL, refR = warmR;
    runStereo(*bypassed, warmL, warmR);
    runStereo(*reference, refL, refR);

    bypassed->setParameters(withValues({{mix, 0.6}, {decay, 0.8}, {bypass, 1}}));
    // 20 ms glide to within 1e-9: about 0.41 s.
    auto fadeL = noise(24000, 0.5f, 14), fadeR = noise(24000, 0.5f, 15);
    auto fadeRefL = fadeL, fadeRefR = fadeR;
    runStereo(*bypassed, fadeL, fadeR);
    runStereo(*reference, fadeRefL, fadeRefR);
    // An exponential glide only approaches its target, so an exact 0 requires the engine to snap
    // to it once close enough. The bit-exact comparison of the next run rests on this.
    EXPECT_EQ(bypassed->wet, 0.0);

    auto left = noise(48000, 0.5f, 16), right = noise(48000, 0.5f, 17);
    const auto inLeft = left, inRight = right;
    auto otherL = left, otherR = right;
    runStereo(*bypassed, left, right);
    // The reference output of this phase is not compared. The run is still needed, because
    // skipping it would leave the two networks with different contents for the tail check.
    runStereo(*reference, otherL, otherR);
    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);

    // Released over silence: the network ran on while bypassed, so the tail is
    // the reference's tail faded in by the 20 ms glide w_n = 1 - (1 - c)^(n+1).
    bypassed->setParameters(values);
    std::vector<float> tailL(24000, 0.0f), tailR(24000, 0.0f);
    auto tailRefL = tailL, tailRefR = tailR;
    runStereo(*bypassed, tailL, tailR);
    runStereo(*reference, tailRefL, tailRefR);
    const double c = 1 - std::exp(-1 / (0.02 * rate));
    double energy = 0;
    for (std::size_t n = 0; n < tailL.size(); ++n) {
        // The first sample already has one glide step, w = c, about 0.00104, and after 960 samples
        // (20 ms) w reaches 1 - 1/e, about 0.632.
        const double w = 1 - std::pow(1 - c, static_cast<double>(n + 1));
        ASSERT_NEAR(tailL[n], w * tailRefL[n], 1e-6) << n;
        ASSERT_NEAR(tailR[n], w * tailRefR[n], 1e-6) << n;
        energy += double(tailL[n]) * tailL[n];
    }
    // Two silent tails would satisfy every comparison above, so this makes sure that there was a
    // tail to compare.
    EXPECT_GT(energy, 1.0);
}

// One channel is both inputs, and the output is the dry signal plus the mean
// of the two wet signals: the mean of a stereo run on the same input.
TEST(ReverbDsp, MonoOutputIsTheMeanOfTheStereoOutputs)
{
    const auto values = withValues({{mix, 0.7}, {preDelay, 0.1}});
    const auto mono = settledEngine(44100, values);
    const auto stereo = settledEngine(44100, values);
    auto samples = noise(30000, 0.5f, 18);
    // With the same samples on both sides, the dry part of the stereo mean is the input itself,
    // just as in mono. Only rounding is left for the tolerance to absorb.
    auto left = samples, right = samples;
    runMono(*mono, samples);
    runStereo(*stereo, left, right);
    for (std::size_t n = 0; n < samples.size(); ++n)
        ASSERT_NEAR(samples[n], (double(left[n]) + right[n]) / 2, 1e-6) << n;
}

TEST(ReverbDsp, ChannelsBeyondTheSecondAreNotTouched)
{
    const auto dsp = settledEngine(48000, withValues({{mix, 1}}));
    float a = 0.5f, b = -0.25f, c = 0.75f;
    float* channels[3] = {&a, &b, &c};
    // Each one-sample block writes back into the same variables, so an output is also the next
    // input. The check on the first channel shows that the three-channel call was really processed
    // and not just ignored.
    for (int n = 0; n < 3000; ++n)
        dsp->process(channels, 3, 1);
    EXPECT_EQ(c, 0.75f);
    EXPECT_NE(a, 0.5f);
}

TEST(ReverbDsp, ABlockGivesTheSameResultAsSingleSamples)
{
    const auto values = withValues({{decay, 0.3}, {mix, 0.5}, {size, 0.9}});
    ReverbDsp single, block;
    single.prepare(48000);
    block.prepare(48000);
    // Setting the values straight after prepare, without settling, keeps the glide running during
    // the comparison. Block boundaries must therefore not affect when the working values are
    // refreshed either.
    single.setParameters(values);
    block.setParameters(values);
    auto left = noise(9000, 0.5f, 19), right = noise(9000, 0.5f, 20);
    auto blockL = left, blockR = right;
    runStereo(single, left, right);
    float* channels[2] = {blockL.data(), blockR.data()};
    block.process(channels, 2, static_cast<int>(blockL.size()));
    EXPECT_EQ(left, blockL);
    EXPECT_EQ(right, blockR);

    // Empty or negative counts must return without touching a sample. The array holds a single
    // pointer, so nothing beyond it may be read either.
    float untouched = 0.5f;
    float* one[1] = {&untouched};
    block.process(one, 1, 0);
    block.process(one, 0, 1);
    block.process(one, -1, -1);
    EXPECT_EQ(untouched, 0.5f);
}

TEST(ReverbDsp, WorkingValuesFollowTheParameterValues)
{
    struct Case {
        double rate;
        Values values;
        int line;
        double lineDelay, lineGain, damping, dry, wet, preDelaySamples;
    };
    // Gain of one pass through a line so that repeated passes lose 60 dB per RT60. A delay of
    // 0.1586 s with 8 s gives 10^(-0.0595), about 0.872.
    const auto gain = [](double delaySeconds, double rt60) { return std::pow(10.0, -3 * delaySeconds / rt60); };
    // Parameters a case does not set keep their defaults, which the expected numbers rely on: a
    // size factor of 1.1, an RT60 of 2.8 s, a tone corner of 6500 Hz and a pre-delay of 25 ms,
    // which is 1200 samples at 48000 Hz.
    const Case cases[] = {
        // Longest line at full size and decay: 158.6 ms.
        {48000, withValues({{decay, 1}, {size, 1}, {mix, 1}}), 7, 7612.8, gain(0.1586, 8),
         1 - std::exp(-2 * pi * 6500 / 48000), 0, 1, 1200},
        // The tone corner stops at 0.45 x the sample rate.
        {22050, withValues({{tone, 1}, {decay, 0}, {size, 0}, {mix, 0}, {preDelay, 1}}), 0, 0.01555 * 22050,
         gain(0.01555, 0.4), 1 - std::exp(-2 * pi * 9922.5 / 22050), 1, 0, 0.150 * 22050},
        {8000, withValues({{tone, 0}, {mix, 0.5}, {preDelay, 0}}), 3, 0.0439 * 1.1 * 8000, gain(0.0439 * 1.1, 2.8),
         1 - std::exp(-2 * pi * 1500 / 8000), std::sqrt(0.5), std::sqrt(0.5), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto dsp = settledEngine(c.rate, c.values);
        const auto j = static_cast<std::size_t>(c.line);
        EXPECT_NEAR(dsp->lineDelays[j], c.lineDelay, 1e-9 * c.lineDelay);
        EXPECT_NEAR(dsp->lineGains[j], c.lineGain, 1e-9);
        EXPECT_NEAR(dsp->dampingCoefficient, c.damping, 1e-9);
        EXPECT_NEAR(dsp->dryGain, c.dry, 1e-12);
        EXPECT_NEAR(dsp->wetGain, c.wet, 1e-12);
        EXPECT_NEAR(dsp->preDelaySamples, c.preDelaySamples, 1e-9);
    }
    // Full mix: no dry signal at all, not cos(pi / 2).
    EXPECT_EQ(settledEngine(48000, withValues({{mix, 1}}))->dryGain, 0.0);
}

// The working values follow a glide at most every 16 samples.
TEST(ReverbDsp, WorkingValuesRefreshEverySixteenSamples)
{
    const auto dsp = settledEngine(48000, defaultValues);
    // Only the decay moves, and the glide has to outlast the 200 samples observed. Otherwise a
    // refresh would produce the same gain again and go unnoticed.
    dsp->setParameters(withValues({{decay, 0.2}}));
    std::vector<int> changes;
    double last = dsp->lineGains[0];
    float left = 0, right = 0;
    float* channels[2] = {&left, &right};
    for (int n = 0; n < 200; ++n) {
        dsp->process(channels, 2, 1);
        if (dsp->lineGains[0] != last)
            changes.push_back(n);
        last = dsp->lineGains[0];
    }
    // 200 samples hold 12 or 13 refreshes. The first may fall anywhere in the first 16 samples,
    // because settling leaves the refresh cycle at an unspecified point; after that the spacing is
    // exact.
    ASSERT_GE(changes.size(), 10u);
    EXPECT_LT(changes[0], 16);
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i] - changes[i - 1], 16);
}

// True if each stored value is exactly zero or at least 1e-30 in magnitude. NaN fails both
// comparisons, so it is reported as well; infinity is not.
bool storesOnlyFlushedValues(const ReverbDsp& dsp)
{
    const auto flushed = [](double v) { return v == 0 || std::fabs(v) >= 1e-30; };
    const auto memoryFlushed = [&](const ReverbDsp::Delay& d) {
        return std::all_of(d.buffer.begin(), d.buffer.end(), flushed);
    };
    return std::all_of(dsp.lines.begin(), dsp.lines.end(), memoryFlushed) &&
        std::all_of(dsp.preDelays.begin(), dsp.preDelays.end(), memoryFlushed) &&
        std::all_of(dsp.diffusers.begin(), dsp.diffusers.end(), memoryFlushed) &&
        std::all_of(dsp.dampStates.begin(), dsp.dampStates.end(), flushed) &&
        std::all_of(dsp.lowCutY.begin(), dsp.lowCutY.end(), flushed);
}

// Stricter than the check above: every delay buffer and filter state must be exactly zero, not
// merely free of tiny values.
bool isSilent(const ReverbDsp& dsp)
{
    const auto zero = [](double v) { return v == 0; };
    const auto memoryZero = [&](const ReverbDsp::Delay& d) {
        return std::all_of(d.buffer.begin(), d.buffer.end(), zero);
    };
    return std::all_of(dsp.lines.begin(), dsp.lines.end(), memoryZero) &&
        std::all_of(dsp.preDelays.begin(), dsp.preDelays.end(), memoryZero) &&
        std::all_of(dsp.diffusers.begin(), dsp.diffusers.end(), memoryZero) &&
        std::all_of(dsp.dampStates.begin(), dsp.dampStates.end(), zero) &&
        std::all_of(dsp.lowCutY.begin(), dsp.lowCutY.end(), zero);
}

// A dying tail is flushed to exact zeros instead of sinking into denormals,
// and input below the flush level never enters the memories.
TEST(ReverbDsp, DecayingTailIsFlushedToZero)
{
    for (double rate : {8000.0, 48000.0, 384000.0}) {
        SCOPED_TRACE(rate);
        const auto dsp = settledEngine(rate, withValues({{decay, 0}, {mix, 1}, {tone, 1}}));
        std::vector<float> left(static_cast<std::size_t>(0.5 * rate), 0.0f), right(left.size(), 0.0f);
        left[0] = right[0] = 1.0f;
        runStereo(*dsp, left, right);
        bool subnormalOutput = false;
        // Twelve further half seconds make 6.5 s in all. At 60 dB per 0.4 s, an impulse of 1 needs
        // about 4 s to fall 600 dB to 1e-30, so the memories should be empty well before the end,
        // while the earlier rounds inspect them during the decay.
        for (int half = 0; half < 12; ++half) {
            ASSERT_TRUE(storesOnlyFlushedValues(*dsp)) << half;
            std::vector<float> silenceL(left.size(), 0.0f), silenceR(left.size(), 0.0f);
            runStereo(*dsp, silenceL, silenceR);
            for (std::size_t n = 0; n < silenceL.size(); ++n)
                subnormalOutput |= std::fpclassify(silenceL[n]) == FP_SUBNORMAL ||
                    std::fpclassify(silenceR[n]) == FP_SUBNORMAL;
        }
        EXPECT_FALSE(subnormalOutput);
        EXPECT_TRUE(isSilent(*dsp));

        // Tiny input: it passes the dry path, but nothing of it is stored.
        auto tinyL = noise(static_cast<std::size_t>(0.1 * rate), 1e-32f, 21), tinyR = tinyL;
        runStereo(*dsp, tinyL, tinyR);
        EXPECT_TRUE(isSilent(*dsp));
    }
}

// Every rate and every corner of the parameter space, with full-scale noise and
// abrupt jumps between the corners: finite output that stays near the input's
// level (about 1.1 here; a network that gained energy would run far past 8).
TEST(ReverbDsp, StaysStableAtEveryRateWithExtremeParameters)
{
    const double rates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                            88200, 96000, 176400, 192000, 352800, 384000};
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        const auto count = static_cast<std::size_t>(0.12 * rate);
        float peak = 0;
        bool finite = true;
        // Each of the low six bits of the counter sets one parameter to 0 or 1, so 64 rounds cover
        // all combinations. Corner 5, binary 101, sets parameters 0 and 2 to 1; entries past the
        // sixth stay 0.
        for (int corner = 0; corner < 64; ++corner) {
            ReverbDsp dsp;
            dsp.prepare(rate);
            Values v{};
            for (int id = 0; id < 6; ++id)
                v[static_cast<std::size_t>(id)] = (corner >> id) & 1;
            dsp.setParameters(v);
            auto left = noise(count, 1.0f, static_cast<std::uint32_t>(corner));
            // The offset of 100 exceeds the highest corner number, so the two channels never share
            // a seed and carry different noise.
            auto right = noise(count, 1.0f, static_cast<std::uint32_t>(corner + 100));
            left[0] = right[0] = 1.0f;
            runStereo(dsp, left, right);
            for (std::size_t n = 0; n < count; ++n) {
                // Finiteness needs its own flag: comparisons with NaN are false, so std::max can
                // pass over a NaN and leave a harmless-looking peak.
                finite &= std::isfinite(left[n]) && std::isfinite(right[n]);
                peak = std::max({peak, std::fabs(left[n]), std::fabs(right[n])});
            }
        }

        // Jumps between random corners every 50 samples, bypass included.
        ReverbDsp dsp;
        dsp.prepare(rate);
        std::mt19937 random(static_cast<std::uint32_t>(rate));
        auto left = noise(4 * count, 1.0f, 30), right = noise(4 * count, 1.0f, 31);
        for (std::size_t n = 0; n < left.size(); ++n) {
            // 50 is not a multiple of the 16-sample refresh interval, so successive jumps land at
            // different points of the refresh cycle. The first one comes at sample 0, before
            // anything is processed.
            if (n % 50 == 0) {
                Values v;
                for (auto& x : v)
                    x = static_cast<double>(random() & 1);
                dsp.setParameters(v);
            }
            float* channels[2] = {&left[n], &right[n]};
            dsp.process(channels, 2, 1);
            finite &= std::isfinite(left[n]) && std::isfinite(right[n]);
            peak = std::max({peak, std::fabs(left[n]), std::fabs(right[n])});
        }
        EXPECT_TRUE(finite);
        EXPECT_LT(peak, 8.0f);
        // After all the jumps the network is still loud, and even then no value below the flush
        // level may remain in its memories.
        EXPECT_TRUE(storesOnlyFlushedValues(dsp));
    }
}

} // namespace
} // namespace vlr::test
