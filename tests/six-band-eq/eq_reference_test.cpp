// The engine against a straightforward implementation of the same rules: every
// value glides every sample, all twelve sections are designed afresh at each
// refresh and every section runs on every sample. The engine designs only the
// bands that moved and passes over transparent sections at rest; neither may
// change a single bit of the output.
#include "eq_dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace vl {
namespace {

// Parameters exist as pairs of a current value and a target. apply() moves only the targets,
// process() glides the values towards them, and update() turns the values into coefficients.
// prepare() has to run first, since it sets the rate, the starting values and the first design.
struct ReferenceEq {
    std::array<std::array<Biquad, bandCount>, 2> filters{};
    std::array<double, bandCount> gain{}, gainTarget{}, frequency{}, frequencyTarget{}, q{}, qTarget{};
    std::array<std::int32_t, bandCount> shape{};
    double sampleRate = 48000, coefficient = 0.001;
    double outputDb = 0, outputDbTarget = 0, outputGain = 1;
    double wet = 1, wetTarget = 1;
    bool dirty = true;
    // Samples left until the next refresh; at 0 the next sample refreshes. It carries over between
    // process() calls, so block boundaries do not shift the refresh grid.
    int counter = 0;

    void prepare(double rate)
    {
        sampleRate = std::max(rate, 8000.0);
        // A one-pole glide with a time constant of 20 ms. At 48000 Hz that is 960 samples, so each
        // sample covers about 1/960 of the remaining distance.
        coefficient = 1.0 - std::exp(-1.0 / (0.02 * sampleRate));
        for (int k = 0; k < bandCount; ++k) {
            gain[k] = gainTarget[k] = 0.0;
            // Frequency and Q glide on their normalised 0 to 1 scale, not in Hz or as plain Q.
            frequency[k] = frequencyTarget[k] = defaultValues[frequencyId + k];
            q[k] = qTarget[k] = legacyQ;
            shape[k] = 0;
        }
        outputDb = outputDbTarget = 0.0;
        wet = wetTarget = outputGain = 1.0;
        for (auto& channel : filters)
            for (Biquad& section : channel)
                section.z1 = section.z2 = 0.0;
        // Designs the sections from the values just set, so the refresh at the first sample has
        // nothing to do unless a glide or a shape change marks it dirty.
        update();
        dirty = false;
        counter = 0;
    }

    void apply(const Values& v)
    {
        for (int k = 0; k < bandCount; ++k) {
            const BandSettings band = bandSettings(v, k);
            gainTarget[k] = band.gainDb;
            frequencyTarget[k] = band.frequency;
            qTarget[k] = band.q;
            // A shape cannot glide, so it switches here at once. It has to set dirty itself,
            // because no glide may be moving to do so, and it is heard from the next refresh on.
            if (shape[k] != band.shape) {
                shape[k] = band.shape;
                dirty = true;
            }
        }
        // Maps 0 to -24 dB, 2/3 to 0 dB and 1 to 12 dB; a value that is not finite means 0 dB.
        outputDbTarget = std::isfinite(v[outputId]) ? std::clamp(36.0 * v[outputId] - 24.0, -24.0, 12.0) : 0.0;
        // Bypass is on from 0.5 upwards. A value that is not finite counts as off, so the signal
        // stays processed.
        wetTarget = std::isfinite(v[bypassId]) && v[bypassId] >= 0.5 ? 0.0 : 1.0;
    }

    void update()
    {
        // Both channels get the same coefficients; only their delay states differ.
        for (int k = 0; k < bandCount; ++k) {
            designSection(filters[0][k], {shape[k], gain[k], frequency[k], q[k]}, sampleRate);
            designSection(filters[1][k], {shape[k], gain[k], frequency[k], q[k]}, sampleRate);
        }
    }

    // Moves value one step and tells whether it moved. With value 0, target 12 and c 0.001 the
    // first step gives 0.012.
    static bool glide(double& value, double target, double c, double snap)
    {
        const double d = target - value;
        if (d == 0.0)
            return false;
        // The approach is exponential and would creep on for a long time. Landing exactly on the
        // target makes the next difference 0, which ends the glide and lets dirty stay false.
        value = std::fabs(d) < snap ? target : value + c * d;
        return true;
    }

    // Cuts off decaying states before they get down to subnormal numbers, so a section fed with
    // silence ends at exactly 0.
    static double flush(double z) { return std::fabs(z) < 1e-30 ? 0.0 : z; }

    void process(float* const* channels, int channelCount, int sampleCount)
    {
        const int count = std::clamp(channelCount, 0, 2);
        for (int i = 0; i < sampleCount; ++i) {
            // The glides run before the refresh, so a refresh uses this sample's values. The |=
            // evaluates every glide even when dirty is already true; a short-circuiting || would
            // leave the later values standing.
            for (int k = 0; k < bandCount; ++k) {
                dirty |= glide(gain[k], gainTarget[k], coefficient, 1e-8);
                dirty |= glide(frequency[k], frequencyTarget[k], coefficient, 1e-10);
                dirty |= glide(q[k], qTarget[k], coefficient, 1e-10);
            }
            // The gain is recomputed only while the trim moves and keeps its last value
            // afterwards.
            if (glide(outputDb, outputDbTarget, coefficient, 1e-8))
                outputGain = std::pow(10.0, outputDb / 20.0);
            glide(wet, wetTarget, coefficient, 1e-9);
            // Refreshes every 16 samples: after one the counter is 15, the next 15 samples count
            // it down to 0, and the one after that refreshes again.
            if (counter-- <= 0) {
                if (dirty)
                    update();
                dirty = false;
                counter = 15;
            }
            for (int c = 0; c < count; ++c) {
                const double x = channels[c][i];
                double y = std::isfinite(x) ? x : 0.0; // a bad sample enters the sections as silence
                for (Biquad& s : filters[c]) {
                    const double out = s.b0 * y + s.z1;
                    // z1 takes the old z2, so it must be written before z2 is.
                    s.z1 = flush(s.b1 * y - s.a1 * out + s.z2);
                    s.z2 = flush(s.b2 * y - s.a2 * out);
                    y = out;
                }
                // The dry part is the unfiltered x, so a sample that is not finite still shows in
                // the output although the sections saw 0. The sum is formed in double and rounded
                // to float once.
                channels[c][i] = static_cast<float>(x + wet * (y * outputGain - x));
            }
        }
    }
};

// Random automation that lands often on what the engine treats specially: bands
// at exactly 0 dB (transparent), shape and high-pass switches, bypass, the
// output trim, values that are not finite.
Values randomValues(std::mt19937& random, Values values)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> id(0, Identity::parameterCount - 1);
    // One to six draws per call. The same id can come up more than once, and then the last draw
    // wins.
    for (int changes = std::uniform_int_distribution<int>(1, 6)(random); changes > 0; --changes) {
        const int k = id(random);
        // One draw both picks the case and, for a shape, gives the value: 0.4 becomes floor(1.2) /
        // 2 = 0.5, so shapes are only ever 0, 0.5 or 1.
        const double pick = unit(random);
        if (k < bandCount)
            values[k] = pick < 0.5 ? 0.5 : unit(random); // gains: half of them flat
        else if (k >= shapeId && k < shapeId + bandCount)
            values[k] = std::floor(pick * 3.0) / 2.0;
        else if (k == bypassId || k == highPassId)
            values[k] = pick < 0.8 ? 0.0 : 1.0;
        else
            values[k] = pick < 0.03 ? std::numeric_limits<double>::quiet_NaN() : unit(random);
    }
    return values;
}

// Noise with stretches of silence long enough for idle sections to settle at 0.
std::vector<float> signal(std::mt19937& random, std::size_t count)
{
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::uniform_int_distribution<std::size_t> stretch(100, 30000);
    std::vector<float> x(count);
    bool quiet = false;
    for (std::size_t n = 0; n < count;) {
        // The last stretch is cut at the end of the signal.
        const std::size_t end = std::min(count, n + stretch(random));
        for (; n < end; ++n)
            x[n] = quiet ? 0.0f : noise(random);
        quiet = !quiet;
    }
    return x;
}

// Comparing the bit patterns tells 0.0 from -0.0 and accepts identical NaNs, which == would not.
// The first difference ends this helper, not the calling test.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t n = 0; n < actual.size(); ++n)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[n]), std::bit_cast<std::uint32_t>(expected[n]))
            << what << " sample " << n << ": " << actual[n] << " against " << expected[n];
}

// Finds differences that have not reached the output yet. Unlike the samples, these doubles are
// compared by value, so zeros of either sign are equal and a NaN fails.
void expectSameState(const EqDsp& dsp, const ReferenceEq& reference)
{
    EXPECT_EQ(dsp.gain, reference.gain);
    EXPECT_EQ(dsp.frequency, reference.frequency);
    EXPECT_EQ(dsp.q, reference.q);
    EXPECT_EQ(dsp.wet, reference.wet);
    EXPECT_EQ(dsp.outputGain, reference.outputGain);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < bandCount; ++k) {
            const Biquad& a = dsp.filters[c][k];
            const Biquad& b = reference.filters[c][k];
            const std::array<double, 7> actual{a.b0, a.b1, a.b2, a.a1, a.a2, a.z1, a.z2};
            const std::array<double, 7> expected{b.b0, b.b1, b.b2, b.a1, b.a2, b.z1, b.z2};
            EXPECT_EQ(actual, expected) << "channel " << c << " band " << k + 1;
        }
}

TEST(EqDspReference, RandomAutomationGivesTheStraightforwardResultBitForBit)
{
    struct Case {
        double rate;
        int channels;
        int blockSize; // samples per process call
        unsigned seed;
    };
    // Blocks of one sample let a change fall on any position of the 16-sample refresh grid, and
    // blocks of 37 make that grid straddle the calls. 8000 Hz is the lowest rate that prepare()
    // does not raise.
    const Case cases[] = {{48000, 2, 1, 1}, {44100, 1, 1, 2}, {96000, 2, 37, 3}, {8000, 2, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, blocks of " << c.blockSize);
        std::mt19937 random(c.seed);
        const std::size_t length = static_cast<std::size_t>(4 * c.rate);
        const std::vector<float> left = signal(random, length), right = signal(random, length);
        // Processing works in place, so each side needs its own copy. In the mono case the right
        // channel must come back from both as it went in.
        std::vector<float> l = left, r = right, refL = left, refR = right;

        EqDsp dsp;
        ReferenceEq reference;
        dsp.prepare(c.rate);
        reference.prepare(c.rate);
        Values values = defaultValues;
        dsp.setParameters(values);
        reference.apply(values);

        std::uniform_int_distribution<std::size_t> interval(1, 4000);
        std::size_t nextChange = interval(random);
        for (std::size_t n = 0; n < length; n += c.blockSize) {
            // Changes take effect only at the start of a block, for both sides at the same sample.
            if (n >= nextChange) {
                values = randomValues(random, values);
                dsp.setParameters(values);
                reference.apply(values);
                nextChange = n + interval(random);
            }
            // The last block can be short: 384000 samples in blocks of 37 leave 14.
            const int count = static_cast<int>(std::min<std::size_t>(c.blockSize, length - n));
            float* channels[2] = {&l[n], &r[n]};
            float* referenceChannels[2] = {&refL[n], &refR[n]};
            dsp.process(channels, c.channels, count);
            reference.process(referenceChannels, c.channels, count);
        }
        expectSameBits(l, refL, "left");
        expectSameBits(r, refR, "right");
        expectSameState(dsp, reference);
    }
}

TEST(EqDspReference, ANonFiniteSampleEntersEveryBandAsSilence)
{
    // Five bands flat and at rest, one active: the bad sample comes out as the
    // mix computes it, every section's states stay finite, and the output after
    // it is the straightforward result, finite again from the next sample on.
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        Values values = defaultValues;
        values[gainId + 2] = 0.8;
        EqDsp dsp;
        ReferenceEq reference;
        dsp.prepare(48000);
        reference.prepare(48000);
        dsp.setParameters(values);
        reference.apply(values);

        std::mt19937 random(7);
        std::vector<float> left = signal(random, 9600), right = signal(random, 9600);
        // The bad sample comes 100 ms in, five time constants after the start, when less than 1 %
        // of the gain's glide remains. Only the left channel gets it, so the right one shows
        // whether it leaks across.
        left[4800] = bad;
        std::vector<float> l = left, r = right, refL = left, refR = right;
        for (std::size_t n = 0; n < left.size(); ++n) {
            float* channels[2] = {&l[n], &r[n]};
            float* referenceChannels[2] = {&refL[n], &refR[n]};
            dsp.process(channels, 2, 1);
            reference.process(referenceChannels, 2, 1);
        }
        expectSameBits(l, refL, "left");
        expectSameBits(r, refR, "right");
        expectSameState(dsp, reference);
        // Starts one past the bad sample, whose own output is not finite because the mix contains
        // the dry input.
        for (std::size_t n = 4801; n < l.size(); ++n)
            ASSERT_TRUE(std::isfinite(l[n]) && std::isfinite(r[n])) << "sample " << n;
    }
}

} // namespace
} // namespace vl
