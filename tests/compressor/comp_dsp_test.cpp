/*
 * Checks the compressor engine by feeding it generated audio and comparing the gain measured
 * between output and input with a curve computed independently in this test. A typical case
 * prepares an engine, hands it normalized parameter values, drives it through the harness one
 * sample per call, and then looks at the audio or the engine's own fields. Parameter changes
 * glide, so a steady-state check first has to run long enough for both the glide and the gain
 * envelope to finish. Processing is in place, so tests that need the input afterwards copy the
 * buffers before running.
 */
#include "comp_dsp.h"
#include "engine_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using vlc::CompDsp;
using vlc::Values;

// Normalized values for plain settings, inverted from the parameter ranges.
double thresholdN(double dB) { return (dB + 60.0) / 60.0; }
// Logarithmic mapping: ratio 1 gives 0 and ratio 20 gives 1, so ratio 4 sits at about 0.463 rather
// than near the bottom of the range.
double ratioN(double ratio) { return std::log(ratio) / std::log(20.0); }
double kneeN(double dB) { return dB / 24.0; }
// Spans 0.1 ms to 200 ms, a factor of 2000, so 10 ms gives log(100) / log(2000), about 0.606. The
// release mapping below has the same form over 10 ms to 3000 ms.
double attackN(double ms) { return std::log(ms / 0.1) / std::log(2000.0); }
double releaseN(double ms) { return std::log(ms / 10.0) / std::log(300.0); }
// Covers -12 dB to +24 dB, so no make-up is 1/3 and not 0.
double makeupN(double dB) { return (dB + 12.0) / 36.0; }

// Takes plain units and fills Values by position, so the order of the initializer must stay in
// step with the ids the tests use as indices.
Values settings(double thresholdDb, double ratio, double kneeDb, double attackMs, double releaseMs,
                double makeupDb = 0.0, double bypass = 0.0)
{
    return {thresholdN(thresholdDb), ratioN(ratio),     kneeN(kneeDb), attackN(attackMs),
            releaseN(releaseMs),     makeupN(makeupDb), bypass};
}

// prepare leaves the derived values at the defaults, and setParameters then only gives the glide
// its targets. The engine returned here therefore still has to travel to the requested settings
// while it processes its first samples.
CompDsp started(double rate, const Values& values)
{
    CompDsp dsp;
    dsp.prepare(rate);
    dsp.setParameters(values);
    return dsp;
}

// Static curve written in output-level form: unity below the knee, 1/ratio above
// it, a quadratic joining the two across the knee.
double expectedGainDb(double thresholdDb, double ratio, double kneeDb, double inputDb)
{
    const double over = inputDb - thresholdDb;
    double outputDb;
    // A zero knee needs its own branch: with over exactly 0 neither comparison below would hold,
    // and the quadratic would divide 0 by 0. With ratio 4 and knee 6, the quadratic at over = 3
    // gives -0.75 x 36 / 12 = -2.25 dB, the same as the straight line's 0.75 - 3, so the pieces
    // meet.
    if (kneeDb == 0.0)
        outputDb = over > 0.0 ? thresholdDb + over / ratio : inputDb;
    else if (2.0 * over < -kneeDb)
        outputDb = inputDb;
    else if (2.0 * over > kneeDb)
        outputDb = thresholdDb + over / ratio;
    else
        outputDb = inputDb + (1.0 / ratio - 1.0) * std::pow(over + kneeDb / 2.0, 2.0) / (2.0 * kneeDb);
    return outputDb - inputDb;
}

// The result is rounded to float, so callers that need a precise expectation convert the float
// back to dB and do not reuse the nominal level.
float levelOf(double dB) { return static_cast<float>(std::pow(10.0, dB / 20.0)); }

struct CurveCase {
    double thresholdDb, ratio, kneeDb, inputDb;
};

class StaticCurve : public testing::TestWithParam<CurveCase>
{ };

TEST_P(StaticCurve, SettledGainFollowsTheKneeFormula)
{
    const auto c = GetParam();
    // Short attack and release times keep the envelope from limiting the test: one second is 50
    // time constants of the 20 ms parameter glide and 100 of the 10 ms release.
    CompDsp dsp = started(48000, settings(c.thresholdDb, c.ratio, c.kneeDb, 1.0, 10.0));
    const float level = levelOf(c.inputDb);
    const double measured = harness::settledGainDb(dsp, level, 48000);
    const double expected = expectedGainDb(c.thresholdDb, c.ratio, c.kneeDb, harness::toDb(level));
    EXPECT_NEAR(measured, expected, 1e-5) << "input " << c.inputDb << " dBFS";
}

// Inputs lie on both sides of each knee edge. Threshold -30 with knee 24 bends from -42 to -18, so
// -45 is untouched, -40 is inside the bend and -17 is past it. The two cases with only the knee
// changed would give other results at knee 6: at -17 dBFS the hard knee gives -0.75 dB where knee
// 6 gives -1 dB.
INSTANTIATE_TEST_SUITE_P(Levels, StaticCurve,
                         testing::Values(
                             // default shape: threshold -18, ratio 4, knee 6
                             CurveCase{-18, 4, 6, -30}, CurveCase{-18, 4, 6, -21.5}, CurveCase{-18, 4, 6, -20},
                             CurveCase{-18, 4, 6, -18}, CurveCase{-18, 4, 6, -16}, CurveCase{-18, 4, 6, -15.5},
                             CurveCase{-18, 4, 6, -12}, CurveCase{-18, 4, 6, -6}, CurveCase{-18, 4, 6, 0},
                             // the knee alone moved from its default
                             CurveCase{-18, 4, 12, -22.5}, CurveCase{-18, 4, 0, -17},
                             // hard knee
                             CurveCase{-24, 2, 0, -30}, CurveCase{-24, 2, 0, -24.5}, CurveCase{-24, 2, 0, -23.5},
                             CurveCase{-24, 2, 0, -10}, CurveCase{-24, 2, 0, 0},
                             // widest knee
                             CurveCase{-30, 10, 24, -45}, CurveCase{-30, 10, 24, -40}, CurveCase{-30, 10, 24, -35},
                             CurveCase{-30, 10, 24, -30}, CurveCase{-30, 10, 24, -20}, CurveCase{-30, 10, 24, -17},
                             CurveCase{-30, 10, 24, -5},
                             // range ends
                             CurveCase{-60, 20, 0, -70}, CurveCase{-60, 20, 0, -50}, CurveCase{-60, 20, 0, 0},
                             CurveCase{0, 3, 24, -15}, CurveCase{0, 3, 24, -5}, CurveCase{0, 3, 24, 0},
                             CurveCase{-60, 1, 12, 0}));

// Both numbers follow from threshold -18, ratio 4 and knee 6. Full scale is 18 dB over, which
// leaves 4.5 dB over, a change of -13.5 dB. At the threshold the quadratic gives -0.75 x 3^2 / 12
// = -0.5625 dB.
TEST(CompDsp, DefaultsSettleFullScaleAtMinus13Point5AndCentreOfKneeAtMinus0Point5625)
{
    CompDsp full = started(48000, vlc::defaultValues);
    EXPECT_NEAR(harness::settledGainDb(full, 1.0f, 48000), -13.5, 1e-5);

    CompDsp atThreshold = started(48000, vlc::defaultValues);
    // -18 dBFS as a float is a hair off; the knee's slope there is 0.375 dB per dB.
    const float level = levelOf(-18.0);
    const double offset = harness::toDb(level) + 18.0;
    EXPECT_NEAR(harness::settledGainDb(atThreshold, level, 48000), -0.5625 - 0.375 * offset, 1e-5);
}

// The default knee is 6 dB wide around -18 dBFS, so reduction begins at -21 dBFS and anything up
// to there must come out unchanged.
TEST(CompDsp, SignalAtOrBelowKneeFloorPassesBitForBit)
{
    // The largest float at or below -21 dBFS.
    const double floorLevel = std::pow(10.0, -21.0 / 20.0);
    float peak = static_cast<float>(floorLevel);
    // The cast to float may round upward, which would put the peak just inside the knee; one step
    // toward zero brings it back under.
    if (peak > floorLevel)
        peak = std::nextafter(peak, 0.0f);

    CompDsp dsp = started(48000, vlc::defaultValues);
    auto left = harness::noise(20000, peak, 1);
    auto right = harness::noise(20000, peak, 2);
    // The noise need not hit its own limit, so the exact edge value is planted once per channel,
    // with both signs.
    left[100] = peak;
    right[200] = -peak;
    const auto inLeft = left, inRight = right;
    harness::run(dsp, left, right);
    // A byte comparison is stricter than ==, which would accept -0.0 in place of 0.0.
    EXPECT_EQ(0, std::memcmp(left.data(), inLeft.data(), left.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(right.data(), inRight.data(), right.size() * sizeof(float)));
    EXPECT_EQ(dsp.gainDb, 0.0);
}

// The factor is 10^((36 x normalized - 12) / 20). For 0.5 that is +6 dB, about 1.995.
struct MakeupCase {
    double normalized, factor;
};

class Makeup : public testing::TestWithParam<MakeupCase>
{ };

TEST_P(Makeup, AppliesWithRatioOneAtAnyLevel)
{
    Values v = vlc::defaultValues;
    v[vlc::ratioId] = 0.0; // ratio 1: no reduction at all
    v[vlc::releaseId] = 0.0; // what the gliding ratio compressed meanwhile is let go quickly
    v[vlc::makeupId] = GetParam().normalized;
    CompDsp dsp = started(48000, v);
    const double gain = harness::settledGainDb(dsp, 0.5f, 48000);
    // The tolerance scales with the factor, because the range runs from about 0.25 to about 15.8.
    EXPECT_NEAR(std::pow(10.0, gain / 20.0), GetParam().factor, 1e-6 * GetParam().factor);
    // gainDb holds the reduction alone. Make-up shows up in the audio but must not appear here.
    EXPECT_EQ(dsp.gainDb, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Range, Makeup,
                         testing::Values(MakeupCase{0.0, 0.251188643150958}, MakeupCase{1.0 / 3.0, 1.0},
                                         MakeupCase{0.5, 1.9952623149688795}, MakeupCase{1.0, 15.848931924611135}));

struct TimingCase {
    double rate, attackMs, releaseMs;
};

class TimeConstants : public testing::TestWithParam<TimingCase>
{ };

// Gain in dB moves exponentially toward its target: after the time constant a
// fraction 1/e of the way remains, so the crossing lands on sample tau x rate - 1.
TEST_P(TimeConstants, AttackAndReleaseMeasuredOnLevelSteps)
{
    const auto c = GetParam();
    // Threshold -40 with ratio 20 and a hard knee gives a large, sharply defined step: -10 dBFS is
    // 30 dB over, so the target is 1.5 - 30 = -28.5 dB.
    CompDsp dsp = started(c.rate, settings(-40, 20, 0, c.attackMs, c.releaseMs));
    const float quiet = levelOf(-60), loud = levelOf(-10);
    const double target = expectedGainDb(-40, 20, 0, harness::toDb(loud));

    // The quiet level stays below the threshold, so this second lets the parameters finish gliding
    // while the gain remains exactly 0, a known start for the attack.
    EXPECT_EQ(harness::settledGainDb(dsp, quiet, static_cast<int>(c.rate)), 0.0);

    const double attackSamples = c.attackMs * 1e-3 * c.rate;
    // Thirty time constants leave a remainder of e^-30, small enough for the final check against
    // the target. The extra 200 samples matter for the shortest attack, 9.6 samples at 96 kHz.
    const auto rise = harness::gainTrace(dsp, loud, static_cast<int>(30 * attackSamples) + 200);
    const int attackCross = harness::firstIndex(rise, [&](double g) { return g <= target * (1 - std::exp(-1.0)); });
    // 10 ms at 48 kHz is 480 samples, so the crossing is at index 479. The 9.6-sample attack gives
    // 8.6, rounded up to 9.
    EXPECT_NEAR(attackCross, std::ceil(attackSamples - 1), 1.0);
    EXPECT_NEAR(rise.back(), target, 1e-5);

    const double releaseSamples = c.releaseMs * 1e-3 * c.rate;
    // Two time constants are enough, since only the 1/e crossing is read. If the trace never
    // crossed, firstIndex would return -1 and the comparison would fail.
    const auto fall = harness::gainTrace(dsp, quiet, static_cast<int>(2 * releaseSamples) + 10);
    const int releaseCross = harness::firstIndex(fall, [&](double g) { return g >= target * std::exp(-1.0); });
    EXPECT_NEAR(releaseCross, std::ceil(releaseSamples - 1), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Settings, TimeConstants,
                         testing::Values(TimingCase{48000, 10, 100}, TimingCase{44100, 1, 50},
                                         TimingCase{96000, 0.1, 10}, TimingCase{8000, 200, 3000},
                                         TimingCase{768000, 5, 20}));

TEST(CompDsp, BypassFadesWithTwentyMillisecondsThenPassesBitForBit)
{
    CompDsp dsp = started(48000, vlc::defaultValues);
    ASSERT_NEAR(harness::settledGainDb(dsp, 1.0f, 48000), -13.5, 1e-5);

    Values v = vlc::defaultValues;
    v[vlc::bypassId] = 1.0;
    dsp.setParameters(v);
    const auto fade = harness::gainTrace(dsp, 1.0f, 960); // 20 ms
    const double compressed = std::pow(10.0, -13.5 / 20.0);
    // The fade mixes linear gains, not decibels. After one time constant the weight is 1/e, so 1 -
    // 0.368 x (1 - 0.211) gives about 0.710.
    const double expected = 1.0 + std::exp(-1.0) * (compressed - 1.0);
    EXPECT_NEAR(std::pow(10.0, fade.back() / 20.0), expected, 2e-4);

    // Another second lets the fade finish before the bit-exact comparison, which tolerates no
    // remaining trace of the effect.
    harness::gainTrace(dsp, 1.0f, 48000);
    auto left = harness::noise(48000, 1.0f, 3);
    auto right = harness::noise(48000, 1.0f, 4);
    const auto inLeft = left, inRight = right;
    harness::run(dsp, left, right);
    EXPECT_EQ(0, std::memcmp(left.data(), inLeft.data(), left.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(right.data(), inRight.data(), right.size() * sizeof(float)));
    EXPECT_LT(dsp.gainDb, -1.0) << "the gain computer keeps running while bypassed";

    // Because detection went on during bypass, switching back has to arrive at the same steady
    // gain as before.
    dsp.setParameters(vlc::defaultValues);
    EXPECT_NEAR(harness::settledGainDb(dsp, 1.0f, 48000), -13.5, 1e-5);
}

TEST(CompDsp, MakeupFollowsTheBypassWeight)
{
    Values v = vlc::defaultValues;
    v[vlc::ratioId] = 0.0;
    v[vlc::releaseId] = 0.0;
    v[vlc::makeupId] = 1.0;
    CompDsp dsp = started(48000, v);
    harness::gainTrace(dsp, 0.25f, 48000);
    v[vlc::bypassId] = 1.0;
    dsp.setParameters(v);
    for (int i = 0; i < 2000; ++i) {
        const auto out = harness::step(dsp, 0.25f, 0.25f);
        // Output is dry plus wet times the difference, so make-up fades with the effect. Ratio 1
        // removes all reduction, leaving make-up as the only gain to account for.
        ASSERT_NEAR(out[0] / 0.25, 1.0 + dsp.wet * (15.848931924611135 - 1.0), 1e-5) << i;
    }
    // 2000 samples are about 2.08 time constants, leaving a weight near 0.125. The bound proves
    // that the loop above covered a real fade and not a constant weight.
    EXPECT_LT(dsp.wet, 0.2);
}

TEST(CompDsp, MonoReadsAndWritesChannelZeroOnly)
{
    const float quiet = levelOf(-40);
    CompDsp mono = started(48000, vlc::defaultValues);
    CompDsp stereo = started(48000, vlc::defaultValues);
    for (int i = 0; i < 4800; ++i) {
        // Both samples are set afresh on each pass because process overwrites its input. The
        // full-scale right sample would cause heavy reduction if the mono call read it.
        float l = quiet, r = 1.0f;
        float* channels[2] = {&l, &r};
        mono.process(channels, 1, 1);
        ASSERT_EQ(l, quiet);
        ASSERT_EQ(r, 1.0f);
    }
    // The same loud right channel on a stereo bus pulls the quiet left one down: the detector is linked.
    const auto out = harness::gainTrace(stereo, 1.0f, 4800);
    float l = quiet, r = 1.0f;
    float* channels[2] = {&l, &r};
    stereo.process(channels, 2, 1);
    // The quiet left sample comes one step after the full-scale trace, with the right channel
    // still loud, so its gain must continue from the last traced value.
    EXPECT_NEAR(harness::toDb(l / quiet), out.back(), 1e-4);
    EXPECT_LT(out.back(), -10.0);
}

TEST(CompDsp, LargerSampleCountsMatchOneSampleCalls)
{
    auto left = harness::noise(4096, 1.0f, 5);
    auto right = harness::noise(4096, 0.3f, 6);
    auto blockLeft = left, blockRight = right;
    // The two engines must start identically, since the outputs are compared for exact equality.
    // Any state tied to the call and not to the sample, such as a refresh clock restarting with
    // each block, would make them differ.
    CompDsp single = started(44100, settings(-30, 8, 3, 0.5, 40, 6));
    CompDsp block = started(44100, settings(-30, 8, 3, 0.5, 40, 6));
    harness::run(single, left, right);
    float* channels[2] = {blockLeft.data(), blockRight.data()};
    block.process(channels, 2, 4096);
    EXPECT_EQ(left, blockLeft);
    EXPECT_EQ(right, blockRight);
}

// A NaN on channel 0 counts as silence, on channel 1 it is passed over; either way
// it leaves the detector as a zero sample would and passes to the output.
TEST(CompDsp, NanSamplesNeverReachTheDetector)
{
    for (int channel : {0, 1}) {
        auto left = harness::noise(9600, 1.0f, 7), right = harness::noise(9600, 0.5f, 8);
        auto refLeft = left, refRight = right;
        auto& poisoned = channel == 0 ? left : right;
        auto& reference = channel == 0 ? refLeft : refRight;
        for (int i : {1000, 1001, 5000}) {
            poisoned[i] = std::numeric_limits<float>::quiet_NaN();
            reference[i] = 0.0f;
        }
        // A 0.1 ms attack makes the gain react almost at once, so a NaN that influenced the
        // detector would soon show in the following samples.
        CompDsp a = started(48000, settings(-30, 10, 0, 0.1, 20));
        CompDsp b = started(48000, settings(-30, 10, 0, 0.1, 20));
        harness::run(a, left, right);
        harness::run(b, refLeft, refRight);
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (std::isnan(poisoned[i])) {
                // NaN may appear only where it was put in; one anywhere else would mean it had
                // spread through the engine's state. These positions are skipped because NaN never
                // compares equal.
                EXPECT_TRUE(i == 1000 || i == 1001 || i == 5000);
                continue;
            }
            ASSERT_EQ(left[i], refLeft[i]) << "channel " << channel << " sample " << i;
            ASSERT_EQ(right[i], refRight[i]) << "channel " << channel << " sample " << i;
        }
        EXPECT_TRUE(std::isnan(poisoned[1000]));
    }
}

TEST(CompDsp, InfiniteSampleLeavesTheGainFiniteAndRecovering)
{
    // Ratio 1 is the delicate case: a slope of 1/ratio - 1 = 0 times an infinite level is NaN,
    // whereas the higher ratios would give minus infinity.
    for (double ratio : {1.0, 4.0, 20.0}) {
        CompDsp dsp = started(48000, settings(-18, ratio, 6, 10, 20));
        const double settled = harness::settledGainDb(dsp, 0.5f, 48000);
        harness::step(dsp, std::numeric_limits<float>::infinity(), 0.5f);
        ASSERT_TRUE(std::isfinite(dsp.gainDb)) << ratio;
        ASSERT_TRUE(std::isfinite(dsp.gainLinear)) << ratio;
        // Two seconds are 100 time constants of the 20 ms release, ample for the gain to return to
        // its earlier value.
        const auto after = harness::gainTrace(dsp, 0.5f, 96000);
        for (double g : after)
            ASSERT_TRUE(std::isfinite(g));
        EXPECT_NEAR(after.back(), settled, 1e-4) << ratio;
    }
}

struct ParameterCase {
    int id;
    double value, equivalent;
};

class ParameterValues : public testing::TestWithParam<ParameterCase>
{ };

// A value that is not finite takes the id's default (Bypass: off), others are clamped.
TEST_P(ParameterValues, ActExactlyLikeTheirSafeEquivalent)
{
    const auto c = GetParam();
    Values odd = settings(-30, 6, 4, 2, 60, 3);
    Values safe = odd;
    odd[c.id] = c.value;
    safe[c.id] = c.equivalent;
    CompDsp a = started(48000, odd);
    CompDsp b = started(48000, safe);
    auto left = harness::noise(24000, 1.0f, 9), right = harness::noise(24000, 0.1f, 10);
    auto refLeft = left, refRight = right;
    harness::run(a, left, right);
    harness::run(b, refLeft, refRight);
    EXPECT_EQ(left, refLeft);
    EXPECT_EQ(right, refRight);
    // Equality already rejects NaN, but two equal infinities would pass it, so finiteness is
    // checked separately.
    for (float s : left)
        ASSERT_TRUE(std::isfinite(s));
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<ParameterCase> parameterCases()
{
    std::vector<ParameterCase> cases;
    // Infinity is treated as invalid and not as very large: +inf gives the default, while the
    // finite 1.7 is clamped to 1.
    for (int id = 0; id < 6; ++id) {
        const double d = vlc::defaultValues[static_cast<std::size_t>(id)];
        cases.insert(cases.end(), {{id, nan, d}, {id, inf, d}, {id, -inf, d}, {id, 1.7, 1.0}, {id, -0.3, 0.0}});
    }
    // Bypass is a switch decided at one half: 0.49 is off and 0.5 is on.
    const int b = vlc::bypassId;
    cases.insert(
        cases.end(),
        {{b, nan, 0.0}, {b, inf, 0.0}, {b, -inf, 0.0}, {b, -1.0, 0.0}, {b, 0.49, 0.0}, {b, 0.5, 1.0}, {b, 7.0, 1.0}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Odd, ParameterValues, testing::ValuesIn(parameterCases()));

TEST(CompDsp, DerivedValuesFollowEveryEighthSampleAndRestWhenSettled)
{
    CompDsp dsp = started(48000, settings(-50, 4, 6, 10, 100));
    double last = dsp.thresholdDb;
    int changes = 0;
    for (int i = 0; i < 2000; ++i) {
        harness::step(dsp, 0.1f, 0.1f);
        if (dsp.thresholdDb != last) {
            // One sample per call means the eight-sample clock has to keep counting across calls.
            // The first refresh falls on sample 0.
            ASSERT_EQ(i % 8, 0) << "refresh off the eight-sample clock at " << i;
            ASSERT_DOUBLE_EQ(dsp.thresholdDb, -60.0 + 60.0 * dsp.smoothed[vlc::thresholdId]);
            last = dsp.thresholdDb;
            ++changes;
        }
    }
    // 2000 / 8 = 250, so each refresh must have changed the threshold. This holds only while the
    // glide is under way, and 2000 samples are just over two time constants.
    EXPECT_EQ(changes, 250);
    harness::gainTrace(dsp, 0.1f, 48000);
    EXPECT_DOUBLE_EQ(dsp.thresholdDb, -50.0);
    // Sixteen samples span two refresh periods, so at least one refresh point is included whatever
    // the phase of the clock.
    for (int i = 0; i < 16; ++i) {
        harness::step(dsp, 0.1f, 0.1f);
        ASSERT_FALSE(dsp.dirty) << "a settled parameter set must cost no refresh";
    }
}

TEST(CompDsp, PrepareRestartsAtUnityAndFullyIn)
{
    // Starts from a state far from the initial one: deep reduction, a one-second release and
    // bypass on. Anything prepare failed to reset would be visible below.
    CompDsp dsp = started(48000, settings(-40, 20, 0, 1, 1000, 0, 1.0));
    harness::gainTrace(dsp, 1.0f, 48000);
    dsp.prepare(96000);
    EXPECT_EQ(dsp.gainDb, 0.0);
    EXPECT_EQ(dsp.gainLinear, 1.0);
    EXPECT_EQ(dsp.wet, 1.0);
    EXPECT_EQ(dsp.sampleRate, 96000.0);
    // 1920 is 20 ms at 96 kHz, so the coefficient must be computed from the new rate.
    EXPECT_NEAR(dsp.smoothingCoefficient, 1.0 - std::exp(-1.0 / 1920.0), 1e-15);
    EXPECT_DOUBLE_EQ(dsp.thresholdDb, -18.0);
    EXPECT_NEAR(dsp.kneeFloor, std::pow(10.0, -21.0 / 20.0), 1e-15);

    // Rates under 8000 Hz are raised to 8000, and a NaN rate leaves 8000 as well.
    dsp.prepare(100.0);
    EXPECT_EQ(dsp.sampleRate, 8000.0);
    dsp.prepare(nan);
    EXPECT_EQ(dsp.sampleRate, 8000.0);
}

// Every rate from 8000 Hz up (there is no upper limit) with every parameter at either
// end, switched mid-signal, on loud, silent and tiny input: finite and bounded by the
// largest make-up gain.
TEST(CompDsp, StableAtEveryRateWithParametersAtTheirExtremes)
{
    // +24 dB is a factor of about 15.85; the small margin allows for rounding to float.
    const double maxFactor = std::pow(10.0, 24.0 / 20.0) * (1.0 + 1e-6);
    harness::runAtExtremes<CompDsp, Values>(
        started, [&](const CompDsp& dsp, float in, const std::array<float, 2>& out, const harness::Where& where) {
            EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1])) << where;
            // The bound is relative to the input, so silent input must give exactly zero output.
            EXPECT_LE(std::fabs(out[0]), std::fabs(in) * maxFactor) << where;
            EXPECT_TRUE(std::isfinite(dsp.gainDb) && dsp.gainDb <= 0.0) << where;
            EXPECT_TRUE(dsp.wet >= 0.0 && dsp.wet <= 1.0) << where;
            EXPECT_NE(std::fpclassify(dsp.gainLinear), FP_SUBNORMAL) << where;
            // Returning false ends the sweep at the first failing step. Without it, one fault
            // could repeat over 12 rates x 128 combinations x 3000 samples, about 4.6 million
            // steps.
            return !::testing::Test::HasFailure();
        });
}

} // namespace
