// Each effect's sound through the whole processor, as a host drives it: the
// parameter values reach the engine and the engine's result reaches the output.
#include "test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Streams a mono signal through the bundle in 256-sample blocks; points apply in the first block.
std::vector<float> runMono(const char* bundle, const std::vector<vl::test::Point>& points, int samples,
                           const std::function<float(int)>& input)
{
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath(bundle), error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin)
        return {};
    EXPECT_TRUE(plugin->initialize());
    EXPECT_TRUE(plugin->start(48000, 1, 256));
    HostProcessData data;
    ParameterChanges changes(16);
    std::vector<float> output;
    for (int start = 0; start < samples; start += 256) {
        data.prepare(1, 256);
        for (int i = 0; i < 256; ++i)
            data.inputChannel(0)[i] = input(start + i);
        changes.clearQueue();
        if (start == 0)
            vl::test::addPoints(changes, points);
        data.inputParameterChanges = &changes;
        EXPECT_EQ(plugin->processor->process(data), kResultOk);
        output.insert(output.end(), data.outputChannel(0), data.outputChannel(0) + 256);
    }
    return output;
}

} // namespace

TEST(ThroughTheProcessor, CompressorHoldsItsStaticCurve)
{
    // Defaults: threshold -18 dB, ratio 4, knee 6 dB, no make-up. A steady -6 dBFS
    // level lies 12 dB over the threshold, beyond the knee: it comes out at -15 dBFS.
    const auto out = runMono("VL Compressor", {}, 48000, [](int) { return 0.5f; });
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(20 * std::log10(out.back()), -15.0, 0.05);
}

TEST(ThroughTheProcessor, GateClosesToItsRange)
{
    // Defaults: threshold -40 dB, range 60 dB. A steady -60 dBFS level keeps the gate
    // shut, so it leaves 60 dB lower.
    const auto out = runMono("VL Gate", {}, 48000, [](int) { return 0.001f; });
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(20 * std::log10(out.back()), -120.0, 0.1);
}

TEST(ThroughTheProcessor, DelayRepeatsAtItsNoteValue)
{
    // 100 BPM, dotted eighth: 0.6 s x 0.75 = 0.45 s, 21600 samples at 48 kHz. The
    // Note is set to the quarter (0.6 s) to see the value reach the engine too.
    for (const auto& [note, repeat] : {std::pair{0.4, 21600}, std::pair{0.0, 28800}}) {
        const int click = 4800;
        const auto out = runMono("VL Vocal Delay", {{2, 0, 1.0}, {7, 0, note}}, 48000,
                                 [&](int i) { return i == click ? 1.0f : 0.0f; });
        ASSERT_FALSE(out.empty());
        int loudest = click + 100;
        for (int i = click + 100; i < static_cast<int>(out.size()); ++i)
            if (std::fabs(out[i]) > std::fabs(out[loudest]))
                loudest = i;
        EXPECT_NEAR(loudest - click, repeat, 3) << "note " << note;
    }
}
