/*
 * Tests the path from captured samples to displayed band levels. The writer captures samples into
 * a ring and then publishes its count; the analysis copies the newest 2048 published samples,
 * transforms both channels and turns the bins into 96 levels in dB. A frame counts only if the
 * writer has not overwritten it meanwhile, and a level falls by at most 3 dB per frame down to
 * -100. The transform is checked against a direct sum and, for two channels at once, against the
 * single-channel one. Most analysis tests use a sine exactly on a bin, whose level can be
 * predicted.
 */
#include "spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace vl {
namespace {

constexpr double pi = std::numbers::pi;

// 128 KB of rings: on the heap, as the processor keeps it.
std::unique_ptr<SpectrumBuffer> makeBuffer(double sampleRate)
{
    auto buffer = std::make_unique<SpectrumBuffer>();
    buffer->sampleRate.store(sampleRate);
    return buffer;
}

// The audio thread's side: one block of captured samples, then its publication.
void captureSine(SpectrumBuffer& buffer, int samples, double bin, double leftAmplitude, double rightAmplitude)
{
    for (int n = 0; n < samples; ++n) {
        // The phase follows the buffer's running index, so successive blocks join without a jump.
        // A whole bin number fits the 2048-sample window exactly: bin 40 at 48000 Hz is 937.5 Hz.
        const double x = std::sin(2.0 * pi * bin * static_cast<double>(buffer.writeIndex) / 2048.0);
        buffer.capture(static_cast<float>(leftAmplitude * x), static_cast<float>(rightAmplitude * x));
    }
    buffer.publishCaptured();
}

// The band whose frequency span holds f, from the band edges 20 x 1000^(k / 96).
int bandOf(double f) { return static_cast<int>(std::floor(96.0 * std::log(f / 20.0) / std::log(1000.0))); }

// The reference is the plain double sum over all inputs and bins, in long double so that its own
// rounding does not count where that type is wider than double.
TEST(SpectrumFft, MatchesADirectTransform)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    SpectrumAnalysis::Spectrum x;
    for (auto& v : x)
        v = {unit(random), unit(random)};
    const SpectrumAnalysis::Spectrum input = x;
    SpectrumAnalysis::fft(x);

    const int n = SpectrumAnalysis::frameSize;
    double worst = 0;
    for (int k = 0; k < n; ++k) {
        std::complex<long double> sum = 0;
        for (int j = 0; j < n; ++j) {
            // Taking j * k modulo n keeps the angle within one turn, where sine and cosine lose
            // the least accuracy.
            const long double angle = -2.0L * std::numbers::pi_v<long double> * ((static_cast<long>(j) * k) % n) / n;
            sum += std::complex<long double>(input[j].real(), input[j].imag()) *
                std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        worst = std::max(worst,
                         static_cast<double>(std::abs(std::complex<long double>(x[k].real(), x[k].imag()) - sum)));
    }
    // Inputs of magnitude ~1 give bins of magnitude ~45.
    EXPECT_LT(worst, 1e-9);
}

// The same double to the bit; NaNs count as equal, as their payloads are not results.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

TEST(SpectrumFft, BothChannelsAtOnceGiveEachChannelsOwnTransformToTheBit)
{
    using Spectrum = SpectrumAnalysis::Spectrum;
    constexpr int n = SpectrumAnalysis::frameSize;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    struct Frame {
        const char* name;
        Spectrum left;
        Spectrum right;
    };
    // Each frame holds two spectra of 2048 complex doubles, 64 KB in all, so the vector keeps them
    // off the stack.
    std::vector<Frame> frames(5);
    frames[0].name = "complex noise, different per channel";
    frames[1].name = "real noise, as the analyser feeds it";
    frames[2].name = "the right channel the left scaled by -1e-3";
    // Zeros of both signs, whose results' signs every operation decides, beside subnormals.
    frames[3].name = "signed zeros and subnormals";
    // On the right, values whose sums overflow to infinities and NaNs, which must
    // stay in their own lane.
    frames[4].name = "small values beside overflow";
    for (int i = 0; i < n; ++i) {
        frames[0].left[i] = {unit(random), unit(random)};
        frames[0].right[i] = {unit(random), unit(random)};
        frames[1].left[i] = {unit(random), 0.0};
        frames[1].right[i] = {unit(random), 0.0};
        frames[2].left[i] = {unit(random), 0.0};
        frames[2].right[i] = frames[2].left[i] * -1e-3;
        frames[3].left[i] = {i % 3 ? 0.0 : -0.0, i % 5 ? -0.0 : 0.0};
        // Multiples 0 to 6 of the smallest subnormal, beside negative zeros and a larger
        // subnormal.
        frames[3].right[i] = {4.9e-324 * (i % 7), i % 2 ? -0.0 : -1e-310};
        frames[4].left[i] = {1e-300 * unit(random), 1e-300 * unit(random)};
        // The largest double is about 1.8e308, so adding two of these with the same sign can
        // already overflow.
        frames[4].right[i] = {1.7e308 * unit(random), i % 5 ? 0.0 : -1.7e308};
    }
    // The transform the analyser runs (SSE2 lanes where the target has them) and the
    // scalar one that targets without SSE2 run, each tested here whatever the machine.
    const std::pair<const char*, void (*)(SpectrumAnalysis::StereoSpectrum&)> stereoTransforms[] = {
        {"fft", &SpectrumAnalysis::fft}, {"fftScalar", &SpectrumAnalysis::fftScalar}};
    for (Frame& frame : frames) {
        SCOPED_TRACE(frame.name);
        // The single-channel transform of each side is the expected result for both stereo
        // versions.
        Spectrum left = frame.left;
        Spectrum right = frame.right;
        SpectrumAnalysis::fft(left);
        SpectrumAnalysis::fft(right);
        for (const auto& [name, stereoFft] : stereoTransforms) {
            SCOPED_TRACE(name);
            SpectrumAnalysis::StereoSpectrum both;
            // Re-sorts the two complex inputs into lanes: index 0 is left and 1 is right, in the
            // real and the imaginary parts alike.
            for (int i = 0; i < n; ++i)
                both[i] = {{frame.left[i].real(), frame.right[i].real()},
                           {frame.left[i].imag(), frame.right[i].imag()}};
            stereoFft(both);
            int differing = 0;
            for (int k = 0; k < n; ++k) {
                const auto& bin = both[k];
                // Counts up to four differences per bin, so a broken transform gives one failure
                // with a number instead of thousands of lines.
                differing += !sameBits(bin.re[0], left[k].real()) + !sameBits(bin.im[0], left[k].imag()) +
                    !sameBits(bin.re[1], right[k].real()) + !sameBits(bin.im[1], right[k].imag());
            }
            EXPECT_EQ(differing, 0);
        }
        // Keeps the results, as the checks after the loop look at the last frame's transforms.
        frame.left = left;
        frame.right = right;
    }
    // The last frame did overflow on the right while the left stayed finite.
    const Frame& last = frames.back();
    EXPECT_TRUE(std::ranges::any_of(last.right, [](auto bin) { return !std::isfinite(bin.real()); }));
    // The magnitude is finite only if both parts are.
    EXPECT_TRUE(std::ranges::all_of(last.left, [](auto bin) { return std::isfinite(std::abs(bin)); }));
    // A left side of nothing but zeros would pass the check above without proving anything.
    EXPECT_TRUE(std::ranges::any_of(last.left, [](auto bin) { return bin.real() != 0.0; }));
}

TEST(SpectrumBands, BinsOfTheBandsFollowTheLogarithmicEdges)
{
    // A bin is 23.4 Hz wide at 48000 Hz, wider than these bands. Each still gets one bin, and bin
    // 0, the constant part, is left out.
    for (int k = 0; k <= 10; ++k) {
        const auto bins = SpectrumAnalysis::bandBins(k, 48000);
        EXPECT_EQ(bins.first, 1) << k;
        EXPECT_EQ(bins.end, 2) << k;
    }
    struct Case {
        int band;
        double rate;
        int first;
        int end;
    };
    // The first bin is rounded down and the end, which is exclusive, rounded up: band 40 spans
    // 355.7 to 382.2 Hz, or bins 15.17 to 16.31, giving 15 to 17. At 8000 Hz bands 80 and 95 lie
    // above half the rate and get the last bin below it.
    const Case cases[] = {{11, 48000, 1, 3},     {12, 48000, 2, 3},      {40, 48000, 15, 17},
                          {95, 48000, 794, 854}, {95, 8000, 1023, 1024}, {80, 8000, 1023, 1024}};
    for (const Case& c : cases) {
        const auto bins = SpectrumAnalysis::bandBins(c.band, c.rate);
        EXPECT_EQ(bins.first, c.first) << c.band << " at " << c.rate;
        EXPECT_EQ(bins.end, c.end) << c.band << " at " << c.rate;
    }
}

TEST(SpectrumAnalysis, FullScaleSineOnABinReadsZeroDbAndOneChannelThreeLess)
{
    struct Case {
        double rate;
        int bin;
    };
    const Case cases[] = {{48000, 40}, {44100, 300}, {96000, 5}, {8000, 700}};
    for (const Case& c : cases) {
        // Bin 40 at 48000 Hz is 937.5 Hz: 96 * ln(46.875) / ln(1000) is about 53.5, so band 53.
        const int band = bandOf(c.bin * c.rate / 2048.0);
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, bin " << c.bin << ", band " << band);

        auto both = makeBuffer(c.rate);
        captureSine(*both, 4096, c.bin, 1.0, 1.0);
        SpectrumAnalysis stereo;
        ASSERT_TRUE(stereo.update(*both));
        // The Hann window's sum is 1023.5, not 1024: 20 log10(1023.5 / 1024).
        EXPECT_NEAR(stereo.bands[band], -0.0042, 0.002);
        // Forty bands away on whichever side stays within 0 to 95. A sine on a bin spreads through
        // the Hann window only to the bins next to it, so nothing should arrive there.
        const int far = band > 48 ? band - 40 : band + 40;
        EXPECT_LT(stereo.bands[far], -80.0f);

        auto leftOnly = makeBuffer(c.rate);
        captureSine(*leftOnly, 4096, c.bin, 1.0, 0.0);
        SpectrumAnalysis mono;
        ASSERT_TRUE(mono.update(*leftOnly));
        // The channels' powers are averaged, so one silent channel halves the power and costs 3.01
        // dB.
        EXPECT_NEAR(mono.bands[band], -0.0042 - 10.0 * std::log10(2.0), 0.002);
    }
}

// The bands' bins follow the rate the link reports, also when it changes between frames.
TEST(SpectrumAnalysis, BandsFollowANewSampleRate)
{
    auto buffer = makeBuffer(48000);
    SpectrumAnalysis analysis;
    captureSine(*buffer, 4096, 40, 1.0, 1.0);
    ASSERT_TRUE(analysis.update(*buffer));
    // 937.5 Hz falls in band 53. The same bin at 96000 Hz is 1875 Hz, in band 63.
    const int before = bandOf(40 * 48000 / 2048.0);
    const int after = bandOf(40 * 96000 / 2048.0);
    ASSERT_NE(before, after);
    EXPECT_NEAR(analysis.bands[before], -0.0042, 0.002);
    EXPECT_LT(analysis.bands[after], -60.0f);

    buffer->sampleRate.store(96000);
    // The samples continue the same sine in the same bin; only the reported rate differs. 2048 of
    // them fill a whole window.
    captureSine(*buffer, 2048, 40, 1.0, 1.0);
    ASSERT_TRUE(analysis.update(*buffer));
    EXPECT_NEAR(analysis.bands[after], -0.0042, 0.002);
    EXPECT_NEAR(analysis.bands[before], -3.0042, 0.002) << "falls by 3 dB: the sine is elsewhere now";
}

TEST(SpectrumAnalysis, SilenceDecaysThreeDbPerFrameToTheFloor)
{
    auto buffer = makeBuffer(48000);
    captureSine(*buffer, 2048, 40, 1.0, 1.0);
    SpectrumAnalysis analysis;
    ASSERT_TRUE(analysis.update(*buffer));
    const int band = bandOf(40 * 48000 / 2048.0);
    float previous = analysis.bands[band];
    ASSERT_GT(previous, -1.0f);

    // Forty frames at 3 dB make 120 dB, enough to get from about 0 to -100 and then stay there for
    // some frames.
    for (int frame = 0; frame < 40; ++frame) {
        // A full window of zeros, so nothing of the sine remains in the frame.
        captureSine(*buffer, 2048, 40, 0.0, 0.0);
        ASSERT_TRUE(analysis.update(*buffer));
        EXPECT_FLOAT_EQ(analysis.bands[band], std::max(previous - 3.0f, -100.0f)) << frame;
        previous = analysis.bands[band];
    }
    for (float level : analysis.bands)
        EXPECT_FLOAT_EQ(level, -100.0f);
}

TEST(SpectrumAnalysis, NoFrameBeforeAWindowIsPublishedOrWithoutANewBlock)
{
    auto buffer = makeBuffer(48000);
    SpectrumAnalysis analysis;
    EXPECT_FALSE(analysis.update(*buffer));

    // One sample short of a window.
    captureSine(*buffer, 2047, 40, 1.0, 1.0);
    EXPECT_FALSE(analysis.update(*buffer));
    for (float level : analysis.bands)
        EXPECT_EQ(level, -100.0f);
    // A refused update leaves the count alone, so the same samples can still be taken later.
    EXPECT_EQ(analysis.lastCount, 0u);

    // Captured but not yet published samples do not count either.
    buffer->capture(0.5f, 0.5f);
    EXPECT_FALSE(analysis.update(*buffer));
    buffer->publishCaptured();
    EXPECT_TRUE(analysis.update(*buffer));
    EXPECT_EQ(analysis.lastCount, 2048u);
    EXPECT_FALSE(analysis.update(*buffer));

    // One new sample is enough for a frame; the other 2047 are shared with the frame before.
    captureSine(*buffer, 1, 40, 1.0, 1.0);
    EXPECT_TRUE(analysis.update(*buffer));
    EXPECT_EQ(analysis.lastCount, 2049u);
}

TEST(SpectrumAnalysis, AReaderOvertakenByTheWriterDiscardsTheFrame)
{
    const int band = bandOf(40 * 48000 / 2048.0);
    // The ring holds 16384 samples and a frame 2048, so the writer may advance 14336. The frame is
    // samples 2048 to 4095, and sample 2048 shares its place with 18432, which is written only as
    // the 14337th new one.
    for (int advance : {14336, 14337, 30000}) {
        SCOPED_TRACE(advance);
        auto buffer = makeBuffer(48000);
        captureSine(*buffer, 4096, 40, 1.0, 1.0);
        SpectrumAnalysis analysis;
        // While the reader is held up between its copy and its check, the writer
        // captures silence.
        const bool taken = analysis.update(*buffer, [&] { captureSine(*buffer, advance, 40, 0.0, 0.0); });
        if (advance <= 14336) {
            // The frame's first sample is still intact: the sine's frame counts.
            EXPECT_TRUE(taken);
            EXPECT_EQ(analysis.lastCount, 4096u);
            EXPECT_GT(analysis.bands[band], -0.1f);
            continue;
        }
        EXPECT_FALSE(taken);
        // The discarded frame must leave no trace in the count or the levels, or the next update
        // would start from torn data.
        EXPECT_EQ(analysis.lastCount, 0u);
        for (float level : analysis.bands)
            EXPECT_EQ(level, -100.0f);

        // The next tick analyses the newest frame.
        EXPECT_TRUE(analysis.update(*buffer));
        EXPECT_EQ(analysis.lastCount, 4096u + advance);
        // The newest window is all silence, and as the sine's frame was dropped there is no
        // earlier level to decay from.
        EXPECT_EQ(analysis.bands[band], -100.0f);
    }
}

TEST(SpectrumAnalysis, ReadsWhileTheAudioThreadWrites)
{
    auto buffer = makeBuffer(48000);
    const int band = bandOf(40 * 48000 / 2048.0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The sine runs on without a jump across all blocks, so any intact window reads the same
        // level wherever it starts. Samples mixed from different times would change it.
        for (int block = 0; block < 4000; ++block)
            captureSine(*buffer, 256, 40, 1.0, 1.0);
        done = true;
    });
    SpectrumAnalysis analysis;
    int frames = 0;
    bool finished = false;
    // The last pass runs after the writer has finished, so at least one frame is taken.
    do {
        // Read before the update: once it is true, everything is published and the update below
        // sees it. Read after the update, the loop could end on a pass that came too early to find
        // a full window.
        finished = done.load();
        if (analysis.update(*buffer)) {
            ++frames;
            ASSERT_NEAR(analysis.bands[band], -0.0042, 0.01);
        }
    } while (!finished);
    writer.join();
    EXPECT_GT(frames, 0);
}

TEST(SpectrumBuffer, StartsEmptyAtFortyEightKilohertz)
{
    // Made directly, because makeBuffer stores a rate and would hide the initial one.
    auto buffer = std::make_unique<SpectrumBuffer>();
    EXPECT_EQ(buffer->published.load(), 0u);
    EXPECT_EQ(buffer->writeIndex, 0u);
    EXPECT_EQ(buffer->sampleRate.load(), 48000.0);
    EXPECT_EQ(buffer->left[16383].load(), 0.0f);

    // Positions wrap at 16384; the counters keep counting.
    for (int n = 0; n < 16385; ++n)
        buffer->capture(static_cast<float>(n), -static_cast<float>(n));
    buffer->publishCaptured();
    EXPECT_EQ(buffer->published.load(), 16385u);
    // Sample 16384 has overwritten sample 0 in the first place, while the second still holds
    // sample 1. A float holds integers of this size exactly.
    EXPECT_EQ(buffer->left[0].load(), 16384.0f);
    EXPECT_EQ(buffer->right[1].load(), -1.0f);
}

} // namespace
} // namespace vl
