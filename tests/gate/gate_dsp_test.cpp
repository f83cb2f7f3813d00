/*
 * Checks the gate by feeding it constant levels or noise and reading back its gain in dB, its
 * state fields or its exact output. A case turns plain settings into normalized values with
 * settings, builds a gate with started, and runs silence until the parameters have glided to their
 * targets, because a fresh gate starts from its defaults and not from the values just set. The
 * harness then steps samples through the same gate, so each trace continues from the state the one
 * before it left. Level cases use neighbouring floats around a threshold, while the later cases
 * compare two gates that must agree sample for sample.
 */
#include "gate_dsp.h"
#include "engine_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using vlg::GateDsp;
using vlg::Values;

// Normalized values for plain settings, inverted from the parameter ranges.
double thresholdN(double dB) { return (dB + 80.0) / 80.0; }
// Range and hold are linear from zero: 60 dB of 80 gives 0.75, and 100 ms of 2000 gives 0.05.
double rangeN(double dB) { return dB / 80.0; }
double holdN(double ms) { return ms / 2000.0; }
// Attack and release are logarithmic. An attack of 0.1 ms gives 0, 1 ms about 0.303 and 200 ms
// gives 1; the release runs from 10 ms at 0 to 3000 ms at 1.
double attackN(double ms) { return std::log(ms / 0.1) / std::log(2000.0); }
double releaseN(double ms) { return std::log(ms / 10.0) / std::log(300.0); }
// The output gain spans -12 to +24 dB, so 0 dB lies at 12/36, a third of the way and not in the
// middle.
double outputN(double dB) { return (dB + 12.0) / 36.0; }

// Takes the settings in the order of the parameter ids, which index Values elsewhere in these
// tests; swapping two entries would quietly set the wrong parameters.
Values settings(double thresholdDb, double rangeDb, double holdMs, double attackMs, double releaseMs,
                double outputDb = 0.0, double bypass = 0.0)
{
    return {thresholdN(thresholdDb), rangeN(rangeDb),   holdN(holdMs), attackN(attackMs),
            releaseN(releaseMs),     outputN(outputDb), bypass};
}

GateDsp started(double rate, const Values& values)
{
    // The rate must come first: prepare puts the parameters back to their defaults, so values set
    // before it would be lost.
    GateDsp dsp;
    dsp.prepare(rate);
    dsp.setParameters(values);
    return dsp;
}

// Lets the parameters glide to their targets on silence; a closed gate stays closed.
void settleOnSilence(GateDsp& dsp, double seconds = 1.0)
{
    // One second at 48 kHz is 48000 silent steps. The count follows the gate's own sampleRate, so
    // the glide gets the same time at every rate.
    for (int i = 0; i < static_cast<int>(seconds * dsp.sampleRate); ++i)
        harness::step(dsp, 0.0f, 0.0f);
}

double levelOf(double dB) { return std::pow(10.0, dB / 20.0); }
// The largest float strictly below the level. The cast rounds to nearest and may land on or above
// it, in which case one step down follows: for 1.0 the result is the float just under 1.
float floatBelow(double level)
{
    float f = static_cast<float>(level);
    return f < level ? f : std::nextafter(f, 0.0f);
}
// The counterpart of floatBelow: the smallest float that is not below the level, so the two
// results are neighbours with the threshold between them.
float floatAtOrAbove(double level)
{
    float f = static_cast<float>(level);
    return f >= level ? f : std::nextafter(f, 2.0f);
}

// A tolerance of 0.0 demands exact equality, which the open-gate checks use to show that the
// output equals the input.
bool allNear(const std::vector<double>& trace, double value, double tolerance)
{
    for (double g : trace)
        if (std::fabs(g - value) > tolerance)
            return false;
    return true;
}

// The parameter is the threshold in dB. The instances include both ends of its range, -80 and 0,
// and one value that is not a whole number.
class Thresholds : public testing::TestWithParam<double>
{ };

TEST_P(Thresholds, ClosedGateOpensAtTheOpenLevelAndNotBelow)
{
    const double thresholdDb = GetParam();
    // The hold of 100 ms and release of 100 ms play no part while the gate is shut; the 1 ms
    // attack sets how far the first opening sample moves.
    GateDsp dsp = started(48000, settings(thresholdDb, 60, 100, 1, 100));
    settleOnSilence(dsp);
    const double open = levelOf(thresholdDb);

    // Just below the threshold, and anywhere in the 3 dB below it, a closed gate stays shut.
    EXPECT_TRUE(allNear(harness::gainTrace(dsp, floatBelow(open), 9600), -60.0, 1e-4));
    // This level would keep an open gate open, so it shows that the 3 dB between close and open
    // level does not open a closed one.
    EXPECT_TRUE(allNear(harness::gainTrace(dsp, static_cast<float>(levelOf(thresholdDb - 1.5)), 9600), -60.0, 1e-4));

    // With a 1 ms attack at 48 kHz the time constant is 48 samples, so the first one should lift
    // the gain from -60 to about -58.8 dB, clear of the -59.5 dB limit.
    const auto opening = harness::gainTrace(dsp, floatAtOrAbove(open), 2);
    EXPECT_GT(opening[0], -60.0 + 0.5) << "the first sample at the threshold starts the attack";
}

TEST_P(Thresholds, OpenGateStaysOpenDownToTheCloseLevel)
{
    const double thresholdDb = GetParam();
    // A short hold of 10 ms, 480 samples, keeps the traces below short, and the 0.1 ms attack
    // opens the gate fully well within 4800 samples.
    GateDsp dsp = started(48000, settings(thresholdDb, 60, 10, 0.1, 100));
    settleOnSilence(dsp);
    ASSERT_EQ(harness::settledGainDb(dsp, 1.0f, 4800), 0.0);

    // At the close level, three hold times and more: 0 dB throughout, out equals in.
    const float atClose = floatAtOrAbove(levelOf(thresholdDb - 3.0));
    // An open gate that wrongly treated this level as too low would start closing after 480
    // samples, so 1540 samples are enough to show it.
    EXPECT_TRUE(allNear(harness::gainTrace(dsp, atClose, 3 * 480 + 100), 0.0, 0.0));
    EXPECT_TRUE(allNear(harness::gainTrace(dsp, static_cast<float>(levelOf(thresholdDb - 1.0)), 2000), 0.0, 0.0));

    // Just below it the hold runs out and the gate closes.
    const auto closing = harness::gainTrace(dsp, floatBelow(levelOf(thresholdDb - 3.0)), 4800);
    // After the 480 held samples 4320 remain, 90 ms of a 100 ms release: about -60 * (1 -
    // exp(-0.9)), or -35.6 dB, so -20 leaves a wide margin.
    EXPECT_LT(closing.back(), -20.0);
}

INSTANTIATE_TEST_SUITE_P(Levels, Thresholds, testing::Values(-80.0, -40.0, -20.5, -6.0, 0.0));

TEST(GateDsp, ThresholdAtZeroDbOpensAtExactlyFullScale)
{
    GateDsp dsp = started(48000, settings(0, 60, 100, 1, 100));
    settleOnSilence(dsp);
    // The float just under full scale must not open the gate, while 1.0 itself must, on its first
    // sample. This fails if the threshold level is rounded to either side.
    EXPECT_TRUE(allNear(harness::gainTrace(dsp, std::nextafter(1.0f, 0.0f), 100), -60.0, 1e-4));
    EXPECT_GT(harness::gainTrace(dsp, 1.0f, 1)[0], -59.5);
    EXPECT_TRUE(dsp.gateOpen);
}

// The expected count is the hold time times the rate, rounded to nearest: 37.3 ms at 22050 Hz is
// 822.465, giving 822, and 12.37 ms at 8000 Hz is 98.96, giving 99.
struct HoldCase {
    double rate, holdMs;
    int samples;
};

class Hold : public testing::TestWithParam<HoldCase>
{ };

// With the level just under the close level, exactly holdSamples samples keep the
// gain at 0 dB (output equal to input) and the next one starts closing.
TEST_P(Hold, KeepsTheGateOpenForTheHoldTimeInSamples)
{
    const auto c = GetParam();
    // The close level is 3 dB under the threshold of -30, so the trace below uses the float just
    // under -33 dB.
    GateDsp dsp = started(c.rate, settings(-30, 40, c.holdMs, 0.1, 10));
    settleOnSilence(dsp);
    ASSERT_EQ(harness::settledGainDb(dsp, 0.5f, 2000), 0.0);

    const auto trace = harness::gainTrace(dsp, floatBelow(levelOf(-33.0)), c.samples + 10);
    // Indices start at zero, so the index of the first gain below 0 dB equals the number of held
    // samples. With a hold of 0 the very first sample closes.
    const int firstClosing = harness::firstIndex(trace, [](double g) { return g < 0.0; });
    EXPECT_EQ(firstClosing, c.samples);
}

INSTANTIATE_TEST_SUITE_P(Times, Hold,
                         testing::Values(HoldCase{48000, 100, 4800}, HoldCase{44100, 100, 4410}, HoldCase{8000, 0, 0},
                                         HoldCase{96000, 2000, 192000}, HoldCase{22050, 37.3, 822},
                                         HoldCase{8000, 12.37, 99}, HoldCase{768000, 1, 768}));

// The output gain adds to both states: a range of 60 with -12 dB gives -72 dB closed and -12 dB
// open. A range of 0 leaves no difference between the two.
struct FloorCase {
    double rangeDb, outputDb;
};

class RangeFloor : public testing::TestWithParam<FloorCase>
{ };

TEST_P(RangeFloor, ClosedGainIsMinusRangeAndOpenGainIsZeroBeforeTheOutputGain)
{
    const auto c = GetParam();
    GateDsp dsp = started(48000, settings(-40, c.rangeDb, 20, 1, 10, c.outputDb));
    settleOnSilence(dsp);
    // At -60 dB this is below the close level of -43 dB, while the 0.25 used afterwards is about
    // -12 dB and opens the same gate.
    const float quiet = static_cast<float>(levelOf(-60));
    EXPECT_NEAR(harness::settledGainDb(dsp, quiet, 48000), -c.rangeDb + c.outputDb, 1e-5);
    EXPECT_NEAR(harness::settledGainDb(dsp, 0.25f, 48000), c.outputDb, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Floors, RangeFloor,
                         testing::Values(FloorCase{0, 0}, FloorCase{0, 6}, FloorCase{20, 0}, FloorCase{60, -12},
                                         FloorCase{80, 24}, FloorCase{80, 0}));

struct TimingCase {
    double rate, attackMs, releaseMs;
};

class TimeConstants : public testing::TestWithParam<TimingCase>
{ };

// The gain in dB glides exponentially: opening from -60 dB it has 1/e of the way
// left after the attack time, closing after the release time.
TEST_P(TimeConstants, AttackOpensAndReleaseCloses)
{
    const auto c = GetParam();
    // The hold is 0 so that the fall starts with the first quiet sample and its crossing measures
    // the release alone.
    GateDsp dsp = started(c.rate, settings(-40, 60, 0, c.attackMs, c.releaseMs));
    settleOnSilence(dsp);
    const float loud = static_cast<float>(levelOf(-10)), quiet = static_cast<float>(levelOf(-70));

    const double attackSamples = c.attackMs * 1e-3 * c.rate;
    // Thirty time constants leave about 6e-12 dB of the 60, so the last gain must read exactly 0.
    // The extra 200 samples help where the attack lasts under ten samples.
    const auto rise = harness::gainTrace(dsp, loud, static_cast<int>(30 * attackSamples) + 200);
    const int attackCross = harness::firstIndex(rise, [](double g) { return g >= -60.0 * std::exp(-1.0); });
    // After n samples -60 * exp(-n / attackSamples) is left. For 48 samples the crossing comes
    // with the 48th, at index 47, hence the minus one; one sample of slack absorbs rounding.
    EXPECT_NEAR(attackCross, std::ceil(attackSamples - 1), 1.0);
    EXPECT_EQ(rise.back(), 0.0);

    const double releaseSamples = c.releaseMs * 1e-3 * c.rate;
    const auto fall = harness::gainTrace(dsp, quiet, static_cast<int>(2 * releaseSamples) + 10);
    // Closing is measured from the top: 63.2 % of the way down from 0 to -60 dB is about -37.9 dB.
    const int releaseCross = harness::firstIndex(fall, [](double g) { return g <= -60.0 * (1.0 - std::exp(-1.0)); });
    EXPECT_NEAR(releaseCross, std::ceil(releaseSamples - 1), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Settings, TimeConstants,
                         testing::Values(TimingCase{48000, 1, 100}, TimingCase{44100, 10, 50},
                                         TimingCase{96000, 0.1, 10}, TimingCase{8000, 200, 3000},
                                         TimingCase{768000, 5, 20}));

TEST(GateDsp, StartsClosedAtTheDefaultRangeAndOpensWithTheDefaultAttack)
{
    // The settings ask for a range of 20 dB and an attack of 50 ms, but without settling the gate
    // still stands at -60 dB and opens with a 1 ms attack, 48 samples at this rate.
    GateDsp dsp = started(48000, settings(-40, 20, 100, 50, 100));
    EXPECT_EQ(dsp.gainDb, -60.0);
    EXPECT_FALSE(dsp.gateOpen);
    const auto first = harness::gainTrace(dsp, 0.5f, 1);
    EXPECT_NEAR(first[0], -60.0 * std::exp(-1.0 / 48.0), 0.01);
}

TEST(GateDsp, BypassFadesOutGateAndOutputGainThenPassesBitForBit)
{
    // Closed, the gain is the range plus the output gain, -60 + 24 = -36 dB, so the fade has to
    // remove both.
    Values v = settings(-20, 60, 10, 1, 10, 24);
    GateDsp dsp = started(48000, v);
    const float quiet = static_cast<float>(levelOf(-50));
    ASSERT_NEAR(harness::settledGainDb(dsp, quiet, 48000), -36.0, 1e-5);

    v[vlg::bypassId] = 1.0;
    dsp.setParameters(v);
    const auto fade = harness::gainTrace(dsp, quiet, 960); // 20 ms
    // The fade is linear in amplitude, not in dB. From 0.0158 towards 1 with a time constant of 20
    // ms, one time constant reaches about 0.638.
    const double closed = std::pow(10.0, -36.0 / 20.0);
    EXPECT_NEAR(std::pow(10.0, fade.back() / 20.0), 1.0 + std::exp(-1.0) * (closed - 1.0), 2e-4);

    // Another second lets wet reach exactly 0. The comparison below is of bytes, so even a
    // rounding difference in one sample would fail it.
    harness::gainTrace(dsp, quiet, 48000);
    auto left = harness::noise(48000, static_cast<float>(levelOf(-30)), 1);
    auto right = harness::noise(48000, static_cast<float>(levelOf(-30)), 2);
    const auto inLeft = left, inRight = right;
    harness::run(dsp, left, right);
    EXPECT_EQ(0, std::memcmp(left.data(), inLeft.data(), left.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(right.data(), inRight.data(), right.size() * sizeof(float)));
    EXPECT_EQ(dsp.wet, 0.0);
    EXPECT_EQ(dsp.gainDb, -60.0) << "the gate keeps running while bypassed";
}

TEST(GateDsp, MonoDetectsAndWritesChannelZeroOnly)
{
    const float quiet = static_cast<float>(levelOf(-60));
    GateDsp mono = started(48000, vlg::defaultValues);
    GateDsp stereo = started(48000, vlg::defaultValues);
    for (int i = 0; i < 4800; ++i) {
        // The samples are set anew in each pass because process writes its output over its input.
        float l = quiet, r = 1.0f;
        float* channels[2] = {&l, &r};
        // The second pointer is there, but the channel count is 1: the loud right sample must
        // neither open the gate nor be changed.
        mono.process(channels, 1, 1);
        ASSERT_EQ(r, 1.0f);
        stereo.process(channels, 2, 1);
    }
    EXPECT_FALSE(mono.gateOpen);
    EXPECT_EQ(mono.gainDb, -60.0);
    EXPECT_TRUE(stereo.gateOpen) << "a loud right channel opens the linked gate";
    EXPECT_GT(stereo.gainDb, -1.0);
}

TEST(GateDsp, WithoutChannelsTheStateStillAdvances)
{
    GateDsp dsp = started(48000, settings(-40, 60, 1, 0.1, 10));
    settleOnSilence(dsp);
    harness::gainTrace(dsp, 0.5f, 100);
    ASSERT_TRUE(dsp.gateOpen);
    float untouched = 0.5f;
    float* channels[1] = {&untouched};
    // With no channels the detector sees silence. As in the Hold cases, all 48 held samples leave
    // the gate open and the 49th closes it.
    dsp.process(channels, 0, 48); // the hold of 1 ms at 48 kHz runs out
    EXPECT_TRUE(dsp.gateOpen);
    dsp.process(channels, 0, 1);
    EXPECT_FALSE(dsp.gateOpen);
    EXPECT_EQ(untouched, 0.5f);
}

TEST(GateDsp, LargerSampleCountsMatchOneSampleCalls)
{
    auto left = harness::noise(8192, 0.2f, 5);
    auto right = harness::noise(8192, 0.01f, 6);
    // The quiet stretch lasts 68 ms, longer than the 5 ms hold and the 40 ms release, so both runs
    // open, hold, close and open again.
    for (std::size_t i = 2000; i < 5000; ++i)
        left[i] *= 0.01f;
    auto blockLeft = left, blockRight = right;
    GateDsp single = started(44100, settings(-30, 50, 5, 0.5, 40, 6));
    GateDsp block = started(44100, settings(-30, 50, 5, 0.5, 40, 6));
    harness::run(single, left, right);
    float* channels[2] = {blockLeft.data(), blockRight.data()};
    block.process(channels, 2, 8192);
    EXPECT_EQ(left, blockLeft);
    EXPECT_EQ(right, blockRight);
}

TEST(GateDsp, NanSamplesNeverReachTheDetector)
{
    for (int channel : {0, 1}) {
        auto left = harness::noise(9600, 0.02f, 7), right = harness::noise(9600, 0.01f, 8);
        auto refLeft = left, refRight = right;
        auto& poisoned = channel == 0 ? left : right;
        auto& reference = channel == 0 ? refLeft : refRight;
        // Two neighbouring bad samples and a single one. The reference run has silence in their
        // place, so equal outputs mean the detector counts a NaN as zero.
        for (int i : {1000, 1001, 5000}) {
            poisoned[i] = std::numeric_limits<float>::quiet_NaN();
            reference[i] = 0.0f;
        }
        GateDsp a = started(48000, settings(-40, 60, 2, 0.1, 20));
        GateDsp b = started(48000, settings(-40, 60, 2, 0.1, 20));
        harness::run(a, left, right);
        harness::run(b, refLeft, refRight);
        // At a poisoned index the output stays NaN, which equals nothing, so the whole frame is
        // left out there; every other frame of both channels must match exactly.
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (std::isnan(poisoned[i]))
                continue;
            ASSERT_EQ(left[i], refLeft[i]) << "channel " << channel << " sample " << i;
            ASSERT_EQ(right[i], refRight[i]) << "channel " << channel << " sample " << i;
        }
        EXPECT_TRUE(std::isnan(poisoned[1000]) && std::isnan(poisoned[1001]) && std::isnan(poisoned[5000]));
    }
}

// Both numbers are normalized values for the same parameter; equivalent is the ordinary value that
// must give the same output.
struct ParameterCase {
    int id;
    double value, equivalent;
};

class ParameterValues : public testing::TestWithParam<ParameterCase>
{ };

TEST_P(ParameterValues, ActExactlyLikeTheirSafeEquivalent)
{
    const auto c = GetParam();
    Values odd = settings(-35, 30, 20, 2, 60, 3);
    Values safe = odd;
    odd[c.id] = c.value;
    safe[c.id] = c.equivalent;
    GateDsp a = started(48000, odd);
    GateDsp b = started(48000, safe);
    // The left channel is loud, then 8000 samples a thousand times quieter, then loud again, so a
    // difference in any of the gate's times or levels can show in the output.
    auto left = harness::noise(24000, 0.05f, 9), right = harness::noise(24000, 0.001f, 10);
    for (std::size_t i = 8000; i < 16000; ++i)
        left[i] *= 0.001f;
    auto refLeft = left, refRight = right;
    harness::run(a, left, right);
    harness::run(b, refLeft, refRight);
    EXPECT_EQ(left, refLeft);
    EXPECT_EQ(right, refRight);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<ParameterCase> parameterCases()
{
    std::vector<ParameterCase> cases;
    // Values that are not finite fall back to the default of that parameter, infinity included,
    // whereas finite ones are clamped to 0 and 1.
    for (int id = 0; id < 6; ++id) {
        const double d = vlg::defaultValues[static_cast<std::size_t>(id)];
        cases.insert(cases.end(), {{id, nan, d}, {id, inf, d}, {id, -inf, d}, {id, 1.7, 1.0}, {id, -0.3, 0.0}});
    }
    // Bypass is a switch: from 0.5 upwards it is on, below that off, and an infinite value turns
    // it off even though 7.0 turns it on.
    const int b = vlg::bypassId;
    cases.insert(
        cases.end(),
        {{b, nan, 0.0}, {b, inf, 0.0}, {b, -inf, 0.0}, {b, -1.0, 0.0}, {b, 0.49, 0.0}, {b, 0.5, 1.0}, {b, 7.0, 1.0}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Odd, ParameterValues, testing::ValuesIn(parameterCases()));

TEST(GateDsp, PrepareRestartsClosedAndKeepsAbsurdRatesDefined)
{
    // Each setting checked below starts away from its default, so the fields show that prepare
    // restores defaults: a hold of 100 ms, 9600 samples at 96 kHz, and not the 500 ms set here.
    GateDsp dsp = started(44100, settings(-60, 20, 500, 1, 10, 0, 1.0));
    harness::gainTrace(dsp, 0.5f, 44100);
    dsp.prepare(96000);
    EXPECT_EQ(dsp.gainDb, -60.0);
    EXPECT_NEAR(dsp.gainLinear, 0.001, 1e-17);
    EXPECT_FALSE(dsp.gateOpen);
    EXPECT_EQ(dsp.wet, 1.0);
    EXPECT_EQ(dsp.holdSamples, 9600);
    EXPECT_NEAR(dsp.openLevel, 0.01, 1e-17);
    EXPECT_NEAR(dsp.closeLevel, std::pow(10.0, -43.0 / 20.0), 1e-17);

    // The default hold of 0.1 s would be 1e11 samples at this rate.
    dsp.prepare(1e12); // a hold beyond 32 bits saturates instead of overflowing
    EXPECT_EQ(dsp.holdSamples, std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(std::isfinite(harness::gainTrace(dsp, 0.5f, 16).back()));
    dsp.prepare(nan);
    EXPECT_EQ(dsp.sampleRate, 8000.0);
}

TEST(GateDsp, StableAtEveryRateWithParametersAtTheirExtremes)
{
    // The highest output gain, 24 dB, is a factor of about 15.85; the small extra share allows for
    // rounding to float.
    const double maxFactor = std::pow(10.0, 24.0 / 20.0) * (1.0 + 1e-6);
    harness::runAtExtremes<GateDsp, Values>(
        started, [&](const GateDsp& dsp, float in, const std::array<float, 2>& out, const harness::Where& where) {
            // The gain has to stay inside the widest range, 0 to -80 dB, and wet between 0 and 1.
            // Subnormal gains are excluded because arithmetic on them can be very slow.
            EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1])) << where;
            EXPECT_LE(std::fabs(out[0]), std::fabs(in) * maxFactor) << where;
            EXPECT_TRUE(dsp.gainDb <= 0.0 && dsp.gainDb >= -80.0) << where;
            EXPECT_TRUE(dsp.wet >= 0.0 && dsp.wet <= 1.0) << where;
            EXPECT_NE(std::fpclassify(dsp.gainLinear), FP_SUBNORMAL) << where;
            return !::testing::Test::HasFailure();
        });
}

} // namespace
