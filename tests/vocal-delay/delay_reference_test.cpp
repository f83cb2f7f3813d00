// The engine against a straightforward implementation of the same rules: every
// glided value is stepped every sample, each refresh recomputes every derived
// value, and the mix factors are formed on every sample. The engine steps only
// what moves and recomputes only what depends on a value that moved; neither
// may change a single bit of the output.
#include "delay_dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using vldl::DelayDsp;
using vldl::Values;

constexpr double pi = std::numbers::pi;

// Call prepare first, because process takes positions modulo the line length, which is 0 until
// then. After that, setParameters only moves the targets, and process brings the smoothed values
// to them and calls update. Results are compared bit for bit, so an expression regrouped in a
// mathematically equal way can still fail the test by rounding differently.
struct ReferenceDelay {
    Values smoothed{}, targets{};
    std::vector<double> lineL, lineR;
    double lowL = 0, lowR = 0, lowPrevL = 0, lowPrevR = 0, highL = 0, highR = 0;
    std::size_t w = 0;
    double rate = 48000, coefficient = 0.001, wet = 1, wetTarget = 1;
    double delaySamples = 0, feedbackGain = 0, dryGain = 1, wetGain = 0, toneCoef = 0, lowCutCoef = 0, width = 0;
    // Set when a smoothed value moves and cleared by update, so a change between two refreshes
    // waits for the next one.
    bool dirty = true;
    int counter = 0;

    // Resets the targets to the defaults too, so setParameters has to come after it.
    void prepare(double r)
    {
        rate = std::clamp(r, 8000.0, 384000.0);
        // One-pole step for a 30 ms time constant: at 48000 Hz that is 1440 samples, so each
        // sample covers about 0.07 % of the remaining distance.
        coefficient = 1.0 - std::exp(-1.0 / (0.03 * rate));
        targets = smoothed = vldl::defaultValues;
        wet = wetTarget = 1;
        lowL = lowR = lowPrevL = lowPrevR = highL = highR = 0;
        w = 0;
        // The longest repeat is 3 s (40 BPM, two beats), so 3.1 s leaves headroom: at 48000 Hz the
        // line has 148808 samples for a repeat of at most 144000.
        const auto length = static_cast<std::size_t>(std::floor(rate * 3.1)) + 8;
        lineL.assign(length, 0.0);
        lineR.assign(length, 0.0);
        dirty = true;
        counter = 0;
        update();
    }

    void setParameters(const Values& v)
    {
        for (std::size_t id = 0; id < v.size(); ++id)
            targets[id] = std::isfinite(v[id]) ? std::clamp(v[id], 0.0, 1.0) : vldl::defaultValues[id];
        // Bypass is not glided as a parameter; it selects the target of wet, which fades in its
        // place.
        wetTarget = targets[vldl::bypassId] >= 0.5 ? 0.0 : 1.0;
    }

    void update()
    {
        const double tempo = smoothed[vldl::tempoId];
        const double bpm = tempo < 0.0 ? 40.0 : 40.0 + 200.0 * std::min(tempo, 1.0);
        const double beats = vldl::noteBeats[static_cast<std::size_t>(vldl::noteIndex(smoothed[vldl::noteId]))];
        const double repeat = 60.0 / std::min(bpm, 240.0) * beats;
        // The upper limit keeps the older interpolation tap, one sample beyond the whole delay,
        // inside the line. The lower limit of 1 keeps the newer tap off the slot at w, which is
        // written only after the read. The defaults at 48000 Hz give 60 / 100 * 0.75 = 0.45 s, or
        // 21600 samples.
        delaySamples = std::max(std::min(repeat * rate, static_cast<double>(lineL.size()) - 2.0), 1.0);
        feedbackGain = 85.0 * std::clamp(smoothed[vldl::feedbackId], 0.0, 1.0) * 0.01;
        const double m = 100.0 * std::clamp(smoothed[vldl::mixId], 0.0, 1.0) * 0.01;
        // In doubles cos(pi / 2) is a tiny non-zero number, so full mix needs an explicit 0 to
        // silence the dry signal.
        dryGain = m >= 1.0 ? 0.0 : std::cos(m * pi / 2.0);
        wetGain = std::sin(m * pi / 2.0);
        const double tone = smoothed[vldl::toneId];
        // The cap matters at low rates: at 8000 Hz a tone of 1 asks for 12000 Hz and gets 3600 Hz.
        const double toneHz = std::min(tone < 0.0 ? 1000.0 : 1000.0 * std::pow(12.0, std::min(tone, 1.0)), 0.45 * rate);
        toneCoef = 1.0 - std::exp(-2.0 * pi * toneHz / rate);
        const double lowCut = smoothed[vldl::lowCutId];
        const double lowCutHz = lowCut < 0.0 ? 80.0 : 80.0 * std::pow(7.5, std::min(lowCut, 1.0));
        lowCutCoef = std::exp(-2.0 * pi * lowCutHz / rate);
        width = 100.0 * std::clamp(smoothed[vldl::widthId], 0.0, 1.0) * 0.01;
        dirty = false;
    }

    // Returns true on the landing step as well, so the final value still triggers an update.
    // Without the snap at 1e-9 the value would only creep toward its target; a full 0 to 1 move
    // lands after about 21 time constants.
    static bool glide(double& value, double target, double c)
    {
        if (target == value)
            return false;
        value = std::fabs(target - value) < 1e-9 ? target : value + c * (target - value);
        return true;
    }

    static double flush(double x) { return std::fabs(x) < 1e-30 ? 0.0 : x; }

    void process(float* const* channels, int channelCount, int sampleCount)
    {
        const std::size_t n = lineL.size();
        for (int i = 0; i < sampleCount; ++i) {
            // The |= evaluates glide even when dirty is already true; a short-circuiting || would
            // leave later values unstepped.
            for (int id = 0; id <= vldl::widthId; ++id)
                dirty |= glide(smoothed[id], targets[id], coefficient);
            // Note picks an entry from a table, so it jumps; gliding would pass through the note
            // values in between.
            if (targets[vldl::noteId] != smoothed[vldl::noteId]) {
                smoothed[vldl::noteId] = targets[vldl::noteId];
                dirty = true;
            }
            // Fires on the first sample after prepare and then every 16th, counted across calls,
            // so block size does not shift the refreshes. The glides above have already run, so
            // update sees this sample's values.
            if (counter-- <= 0) {
                if (dirty)
                    update();
                counter = 15;
            }
            glide(wet, wetTarget, coefficient);

            const double k = std::floor(delaySamples);
            const double f = delaySamples - k;
            // Adding n before subtracting keeps the unsigned result from wrapping below zero: with
            // w = 5, n = 24808 and k = 4000 the index is 20813.
            const std::size_t i0 = (w + n - static_cast<std::size_t>(k)) % n;
            const std::size_t i1 = (i0 + n - 1) % n;
            const double tapL = lineL[i0] * (1 - f) + lineL[i1] * f;
            const double tapR = lineR[i0] * (1 - f) + lineR[i1] * f;
            // The tone state is flushed as well, so silence settles at exact zeros.
            lowL = flush(lowL + toneCoef * (tapL - lowL));
            // Needs the new lowL together with the previous highL and lowPrevL, so lowPrevL may be
            // overwritten only afterwards.
            highL = flush(lowCutCoef * (lowL + highL - lowPrevL));
            lowPrevL = lowL;
            lowR = flush(lowR + toneCoef * (tapR - lowR));
            highR = flush(lowCutCoef * (lowR + highR - lowPrevR));
            lowPrevR = lowR;

            // Both inputs are read before any output is written, because the channels are
            // processed in place.
            const double inL = channels[0][i];
            const double inR = channelCount == 2 ? channels[1][i] : inL;
            // Both filter outputs are final before either line is written, so the crossfeed is
            // symmetric. With width 0.25 the left line gets 0.75 of highL and 0.25 of highR.
            lineL[w] = flush(inL + feedbackGain * ((1 - width) * highL + width * highR));
            lineR[w] = flush(inR + feedbackGain * ((1 - width) * highR + width * highL));
            w = (w + 1) % n;

            // At wet = 0 this is exactly 1 and the wet factor 0, leaving the input alone; at wet =
            // 1 the factors are the mix gains.
            const double dryFactor = 1 + wet * (dryGain - 1);
            const double wetFactor = wet * wetGain;
            if (channelCount == 2) {
                channels[0][i] = static_cast<float>(inL * dryFactor + wetFactor * highL);
                channels[1][i] = static_cast<float>(inR * dryFactor + wetFactor * highR);
            } else {
                channels[0][i] = static_cast<float>(inL * dryFactor + wetFactor * 0.5 * (highL + highR));
            }
        }
    }
};

// Random automation: a few values at a time, Note jumps, Bypass switches, now
// and then a value that is not finite.
Values randomValues(std::mt19937& random, Values values)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> id(0, vldl::Identity::parameterCount - 1);
    for (int changes = std::uniform_int_distribution<int>(1, 4)(random); changes > 0; --changes) {
        const int k = id(random);
        const double pick = unit(random);
        // Lands on the six exact note steps: a pick of 0.55 gives 3 / 5 = 0.6.
        if (k == vldl::noteId)
            values[k] = std::floor(pick * 6.0) / 5.0;
        else if (k == vldl::bypassId)
            values[k] = pick < 0.7 ? 0.0 : 1.0;
        else
            values[k] = pick < 0.03 ? std::numeric_limits<double>::quiet_NaN() : unit(random);
    }
    return values;
}

// Alternates noise and silence in stretches of 100 to 20000 samples, starting with noise, so the
// filters and lines also run on decaying repeats alone.
std::vector<float> signal(std::mt19937& random, std::size_t count)
{
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uniform_int_distribution<std::size_t> stretch(100, 20000);
    std::vector<float> x(count);
    bool quiet = false;
    for (std::size_t n = 0; n < count;) {
        const std::size_t end = std::min(count, n + stretch(random));
        for (; n < end; ++n)
            x[n] = quiet ? 0.0f : noise(random);
        quiet = !quiet;
    }
    return x;
}

void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size());
    // Comparing bit patterns tells 0.0 from -0.0, which == would treat as equal.
    for (std::size_t n = 0; n < actual.size(); ++n)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[n]), std::bit_cast<std::uint32_t>(expected[n]))
            << what << " sample " << n << ": " << actual[n] << " against " << expected[n];
}

TEST(DelayReference, RandomAutomationGivesTheStraightforwardResultBitForBit)
{
    struct Case {
        double rate;
        int channels;
        int blockSize; // samples per process call
        unsigned seed;
    };
    // Blocks of 37 do not line up with the 16-sample refresh, so the counter has to carry over
    // between calls.
    const Case cases[] = {{48000, 2, 1, 1}, {44100, 1, 1, 2}, {8000, 2, 37, 3}, {384000, 2, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, blocks of " << c.blockSize);
        std::mt19937 random(c.seed);
        const std::size_t length = static_cast<std::size_t>(std::min(4 * c.rate, 400000.0));
        const std::vector<float> left = signal(random, length), right = signal(random, length);
        std::vector<float> l = left, r = right, refL = left, refR = right;

        DelayDsp dsp;
        ReferenceDelay reference;
        dsp.prepare(c.rate);
        reference.prepare(c.rate);
        Values values = vldl::defaultValues;
        values[vldl::feedbackId] = 0.9; // long-lived repeats
        values[vldl::mixId] = 0.5;
        dsp.setParameters(values);
        reference.setParameters(values);

        std::uniform_int_distribution<std::size_t> interval(1, 6000);
        std::size_t nextChange = interval(random);
        for (std::size_t n = 0; n < length; n += c.blockSize) {
            if (n >= nextChange) {
                values = randomValues(random, values);
                dsp.setParameters(values);
                reference.setParameters(values);
                nextChange = n + interval(random);
            }
            // Trims the last block: 32000 samples in blocks of 37 end with one of 32.
            const int count = static_cast<int>(std::min<std::size_t>(c.blockSize, length - n));
            float* channels[2] = {&l[n], &r[n]};
            float* referenceChannels[2] = {&refL[n], &refR[n]};
            dsp.process(channels, c.channels, count);
            reference.process(referenceChannels, c.channels, count);
        }
        expectSameBits(l, refL, "left");
        expectSameBits(r, refR, "right");
        // Matching internal state catches differences the output has not shown yet, such as line
        // samples still waiting for their repeat.
        EXPECT_EQ(dsp.smoothed, reference.smoothed);
        EXPECT_EQ(dsp.wet, reference.wet);
        EXPECT_EQ(dsp.delaySamples, reference.delaySamples);
        EXPECT_EQ(dsp.dryGain, reference.dryGain);
        EXPECT_EQ(dsp.wetGain, reference.wetGain);
        EXPECT_EQ(dsp.toneCoef, reference.toneCoef);
        EXPECT_EQ(dsp.lowCutCoef, reference.lowCutCoef);
        EXPECT_EQ(dsp.feedbackGain, reference.feedbackGain);
        EXPECT_EQ(dsp.width, reference.width);
        EXPECT_TRUE(dsp.lineL == reference.lineL && dsp.lineR == reference.lineR);
    }
}

} // namespace
