// One block with not-a-number and infinite samples must not break a plug-in for
// good: from the next block on its output is finite, and once Bypass (or Mix 0,
// where there is a Mix) has faded in, the output equals the input exactly.
#include "test_host.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

struct Bundle {
    const char* name;
    ParamID bypassId;
    int mixId; // -1: no Mix
};

const Bundle bundles[] = {
    {"VL Six Band EQ", 7, -1}, {"VL Compressor", 6, -1}, {"VL Gate", 6, -1},
    {"VL Vocal Reverb", 6, 2}, {"VL De-Esser", 6, -1},   {"VL Vocal Delay", 6, 2},
};

void PrintTo(const Bundle& bundle, std::ostream* out) { *out << bundle.name; }

constexpr int blockSize = 256;
constexpr double rate = 48000;
// Longer than every fade: the slowest (30 ms) snaps within about 0.7 s.
constexpr int fadeBlocks = static_cast<int>(1.5 * rate) / blockSize;

class NonFiniteAudio : public ::testing::TestWithParam<Bundle>
{
protected:
    // Loads the bundle and starts it on channels at 48 kHz.
    void start(int channelCount)
    {
        channels = channelCount;
        std::string error;
        plugin = vl::test::Plugin::load(vl::test::bundlePath(GetParam().name), error);
        ASSERT_TRUE(plugin) << GetParam().name << " did not load: " << error;
        ASSERT_TRUE(plugin->initialize());
        ASSERT_TRUE(plugin->start(rate, channels, blockSize));
        data.prepare(channels, blockSize);
    }

    // One block of noise at about -12 dBFS (so every effect is at work), with
    // points applied at its first sample; bad puts not-a-number and infinities in.
    void block(const std::vector<vl::test::Point>& points = {}, bool bad = false)
    {
        std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                data.inputChannel(c)[i] = noise(random);
        if (bad) {
            data.inputChannel(0)[10] = std::numeric_limits<float>::quiet_NaN();
            data.inputChannel(0)[20] = std::numeric_limits<float>::infinity();
            data.inputChannel(channels - 1)[30] = -std::numeric_limits<float>::infinity();
            data.inputChannel(channels - 1)[40] = std::numeric_limits<float>::quiet_NaN();
        }
        ParameterChanges changes(4);
        vl::test::addPoints(changes, points);
        data.inputParameterChanges = &changes;
        ASSERT_EQ(plugin->processor->process(data), kResultOk);
        data.inputParameterChanges = nullptr;
    }

    void expectFinite(const char* when)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE(std::isfinite(data.outputChannel(c)[i]))
                    << when << ": channel " << c << " sample " << i << " is " << data.outputChannel(c)[i];
    }

    void expectInputExactly(const char* when)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(data.outputChannel(c)[i]),
                          std::bit_cast<std::uint32_t>(data.inputChannel(c)[i]))
                    << when << ": channel " << c << " sample " << i;
    }

    // The bad block, then a second of audio that must come out finite.
    void poisonAndRecover(const std::vector<vl::test::Point>& points)
    {
        block(points, true);
        for (int n = 0; n < static_cast<int>(rate) / blockSize; ++n) {
            block();
            expectFinite("after the bad block");
            if (HasFatalFailure())
                return;
        }
    }

    std::unique_ptr<vl::test::Plugin> plugin;
    HostProcessData data;
    int channels = 2;
    std::mt19937 random{5};
};

TEST_P(NonFiniteAudio, OutputIsFiniteAfterwardsAndBypassPassesTheInputExactly)
{
    for (int channelCount : {2, 1}) {
        SCOPED_TRACE(testing::Message() << channelCount << " channels");
        start(channelCount);
        poisonAndRecover({});
        ASSERT_FALSE(HasFatalFailure());
        block({{GetParam().bypassId, 0, 1.0}});
        for (int n = 0; n < fadeBlocks; ++n)
            block();
        expectInputExactly("bypassed");
    }
}

// The reverb and the delay, whose Mix at 0 leaves the dry signal alone.
class NonFiniteAudioAtMixZero : public NonFiniteAudio
{ };

TEST_P(NonFiniteAudioAtMixZero, MixZeroPassesTheInputExactlyAfterwards)
{
    start(2);
    poisonAndRecover({{static_cast<ParamID>(GetParam().mixId), 0, 0.0}});
    ASSERT_FALSE(HasFatalFailure());
    for (int n = 0; n < fadeBlocks; ++n)
        block();
    expectInputExactly("at Mix 0");
}

std::string testName(const testing::TestParamInfo<Bundle>& info)
{
    std::string name = info.param.name + 3;
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suite, NonFiniteAudio, ::testing::ValuesIn(bundles), testName);
INSTANTIATE_TEST_SUITE_P(Suite, NonFiniteAudioAtMixZero, ::testing::Values(bundles[3], bundles[5]), testName);

} // namespace
