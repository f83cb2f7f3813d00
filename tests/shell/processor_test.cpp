/*
 * Drives the probe plug-in through its VST3 interfaces to pin down bus negotiation, rate limits,
 * tail length and, above all, where in a block a parameter point takes effect. The probe's output
 * is input x gain + offset, so expected samples follow from the input and the points alone. Saved
 * state is the second witness: it shows which values the processor ended up with, even when no
 * audio was produced. Each test gets its own plug-in instance, so values and bus arrangements do
 * not carry over between tests.
 */
#include "probe_fixture.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cstring>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Vst;
using vl::test::ProbeTest;

TEST_F(ProbeTest, InitializeAddsOneStereoInputAndOutput)
{
    // No arrangement has been requested yet, so these are the buses that initialisation itself
    // created.
    ASSERT_EQ(plugin->component->getBusCount(kAudio, kInput), 1);
    ASSERT_EQ(plugin->component->getBusCount(kAudio, kOutput), 1);
    BusInfo in{}, out{};
    ASSERT_EQ(plugin->component->getBusInfo(kAudio, kInput, 0, in), kResultOk);
    ASSERT_EQ(plugin->component->getBusInfo(kAudio, kOutput, 0, out), kResultOk);
    EXPECT_EQ(std::u16string(in.name), u"Input");
    EXPECT_EQ(std::u16string(out.name), u"Output");
    EXPECT_EQ(in.channelCount, 2);
    EXPECT_EQ(out.busType, kMain);
    EXPECT_TRUE(in.flags & BusInfo::kDefaultActive);
}

TEST_F(ProbeTest, BusArrangementsAcceptOnlyMatchingMonoOrStereo)
{
    struct Case {
        std::vector<SpeakerArrangement> ins, outs;
        tresult expected;
    };
    const Case cases[] = {
        {{SpeakerArr::kMono}, {SpeakerArr::kMono}, kResultOk},
        {{SpeakerArr::kStereo}, {SpeakerArr::kStereo}, kResultOk},
        {{SpeakerArr::kMono}, {SpeakerArr::kStereo}, kResultFalse},
        {{SpeakerArr::k51}, {SpeakerArr::k51}, kResultFalse},
        {{SpeakerArr::kStereo, SpeakerArr::kStereo}, {SpeakerArr::kStereo}, kResultFalse},
        {{}, {SpeakerArr::kStereo}, kResultFalse},
    };
    for (const Case& c : cases) {
        auto ins = c.ins, outs = c.outs;
        // An empty input list goes in as a null pointer with count 0, so the counts have to be
        // judged before the arrays are read.
        EXPECT_EQ(plugin->processor->setBusArrangements(ins.empty() ? nullptr : ins.data(),
                                                        static_cast<int32>(ins.size()), outs.data(),
                                                        static_cast<int32>(outs.size())),
                  c.expected);
    }
    SpeakerArrangement arr = 0;
    SpeakerArrangement mono = SpeakerArr::kMono;
    // Mono differs from the stereo arrangement the plug-in starts with, so a refusal that fell
    // back to the initial buses would show up below.
    ASSERT_EQ(plugin->processor->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    SpeakerArrangement bad = SpeakerArr::k51;
    plugin->processor->setBusArrangements(&bad, 1, &bad, 1);
    ASSERT_EQ(plugin->processor->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, SpeakerArr::kMono) << "a refused arrangement leaves the buses as they were";
}

TEST_F(ProbeTest, OnlyThirtyTwoBitSamples)
{
    EXPECT_EQ(plugin->processor->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(plugin->processor->canProcessSampleSize(kSample64), kResultFalse);
}

TEST_F(ProbeTest, SetupProcessingRateLimits)
{
    struct Case {
        double rate;
        int32 size;
        tresult expected;
    };
    // Both limits are inclusive: 8000 and 384000 pass, one hertz beyond either fails. NaN makes
    // ordered comparisons false, so a check that only asks whether the rate is too low or too high
    // would let it through.
    const Case cases[] = {
        {7999, kSample32, kResultFalse},
        {8000, kSample32, kResultOk},
        {48000, kSample32, kResultOk},
        {384000, kSample32, kResultOk},
        {384001, kSample32, kResultFalse},
        {std::numeric_limits<double>::quiet_NaN(), kSample32, kResultFalse},
        {std::numeric_limits<double>::infinity(), kSample32, kResultFalse},
        {48000, kSample64, kResultFalse},
    };
    for (const Case& c : cases) {
        ProcessSetup setup{kRealtime, c.size, 512, c.rate};
        EXPECT_EQ(plugin->processor->setupProcessing(setup), c.expected) << c.rate;
    }
}

TEST_F(ProbeTest, TailFollowsTheAcceptedRate)
{
    // The tail is the probe's 20 seconds times the stored rate: 882000 samples here, and 20 x
    // 48000 = 960000 after the setup below.
    EXPECT_EQ(plugin->processor->getTailSamples(), 20u * 44100u) << "the base's default rate before any setup";
    ASSERT_TRUE(plugin->start(48000, 2, 512));
    EXPECT_EQ(plugin->processor->getTailSamples(), 960000u);
    plugin->stop();
    ProcessSetup rejected{kRealtime, kSample32, 512, 500000};
    EXPECT_EQ(plugin->processor->setupProcessing(rejected), kResultFalse);
    EXPECT_EQ(plugin->processor->getTailSamples(), 960000u) << "a rejected setup is not stored";
    // A fractional rate shows that truncation comes after the multiplication: 20 x 44100.7 is
    // about 882014, whereas cutting the rate to 44100 first would give 882000.
    ProcessSetup odd{kRealtime, kSample32, 512, 44100.7};
    ASSERT_EQ(plugin->processor->setupProcessing(odd), kResultOk);
    EXPECT_EQ(plugin->processor->getTailSamples(), static_cast<uint32>(20 * 44100.7));
}

TEST_F(ProbeTest, PointTakesEffectOnItsOwnSample)
{
    ASSERT_TRUE(plugin->start(48000, 2, 64));
    // Value 1.0 means gain 2. Samples 0 to 9 stay at unity and sample 10 is the first doubled one,
    // with no ramp in between.
    ASSERT_EQ(processBlock(2, 64, {{0, 10, 1.0}}), kResultOk);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i) {
            const float in = data.inputChannel(c)[i];
            EXPECT_FLOAT_EQ(data.outputChannel(c)[i], i < 10 ? in : 2 * in) << "channel " << c << " sample " << i;
        }
}

TEST_F(ProbeTest, PointsAreClampedAndNonFiniteOnesSkipped)
{
    ASSERT_TRUE(plugin->start(48000, 1, 32));
    // 1.5 clamps to 1 (gain 2); NaN at 8 is passed over; 0.25 at 16 still applies (gain 0.5).
    ASSERT_EQ(processBlock(1, 32, {{0, 0, 1.5}, {0, 8, NAN}, {0, 16, 0.25}, {1, 4, -3.0}}), kResultOk);
    for (int i = 0; i < 32; ++i) {
        const double in = data.inputChannel(0)[i];
        const double expected = i < 16 ? 2 * in : 0.5 * in;
        EXPECT_NEAR(data.outputChannel(0)[i], expected, 1e-6) << i;
    }
    EXPECT_EQ(savedValue(0), 0.25);
    EXPECT_EQ(savedValue(1), 0.0) << "-3 clamps to 0";
}

TEST_F(ProbeTest, QueuesBeyondTheParameterCountAreIgnored)
{
    ASSERT_TRUE(plugin->start(48000, 1, 16));
    const auto before = plugin->saveState();
    // Valid ids are 0 to 6, so 7 is the first one outside. 0xFFFFFFFF turns into -1 when cast to a
    // signed index, which a check of the upper bound alone would miss.
    ASSERT_EQ(processBlock(1, 16, {{7, 0, 1.0}, {0xFFFFFFFFu, 0, 1.0}}), kResultOk);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(data.outputChannel(0)[i], data.inputChannel(0)[i]);
    EXPECT_EQ(plugin->saveState(), before);
}

TEST_F(ProbeTest, PointsAtOrAfterTheBlockEndNeverApplyAndEarlyOnesLandOnSampleZero)
{
    ASSERT_TRUE(plugin->start(48000, 1, 16));
    // The block covers offsets 0 to 15. The point at -5 is pulled up to sample 0, so gain 2 holds
    // from the start; the one at 16 is past the end and leaves the saved value at 0.
    ASSERT_EQ(processBlock(1, 16, {{0, -5, 1.0}, {1, 16, 0.5}}), kResultOk);
    EXPECT_FLOAT_EQ(data.outputChannel(0)[0], 2 * data.inputChannel(0)[0]);
    EXPECT_EQ(savedValue(1), 0.0);
}

TEST_F(ProbeTest, FlushBlockAppliesLastPointsAndRepublishes)
{
    ASSERT_TRUE(plugin->start(48000, 2, 16));
    // With no samples there is no block end to compare with: the point at offset 100 counts, and
    // as the last of its queue it replaces 0.2 with 0.7.
    ASSERT_EQ(processBlock(2, 0, {{0, 0, 0.2}, {0, 100, 0.7}}), kResultOk);
    EXPECT_EQ(savedValue(0), 0.7);
    // The engine was told: the next block runs at gain 1.4 with no points.
    ASSERT_EQ(processBlock(2, 8), kResultOk);
    EXPECT_NEAR(data.outputChannel(0)[3], 1.4 * data.inputChannel(0)[3], 1e-6);
}

TEST_F(ProbeTest, FlushWithoutBusesLeavesBuffersAlone)
{
    ASSERT_TRUE(plugin->start(48000, 2, 16));
    data.prepare(2, 16);
    data.outputChannel(0)[0] = 42.f;
    // Only the bus counts drop to zero. The buffers still exist, so a stray write would replace
    // the 42, while the point at offset 3 must still reach the saved state.
    data.numInputs = 0;
    data.numOutputs = 0;
    changes.clearQueue();
    vl::test::addPoints(changes, {{1, 3, 0.5}});
    data.inputParameterChanges = &changes;
    ASSERT_EQ(plugin->processor->process(data), kResultOk);
    EXPECT_EQ(data.outputChannel(0)[0], 42.f);
    EXPECT_EQ(savedValue(1), 0.5);
}

TEST_F(ProbeTest, SilenceFlagsZeroTheChannelAndClearOnOutput)
{
    ASSERT_TRUE(plugin->start(48000, 2, 16));
    data.prepare(2, 16);
    for (int i = 0; i < 16; ++i) {
        data.inputChannel(0)[i] = 0.25f;
        data.inputChannel(1)[i] = 0.9f; // flagged silent: must not be read
    }
    // Bit c stands for channel c, so 2 (binary 10) marks channel 1 alone. The output starts with
    // both bits set, which makes the final check prove that the processor clears them and does not
    // merely leave them.
    data.inputs[0].silenceFlags = 2;
    data.outputs[0].silenceFlags = 3;
    data.inputParameterChanges = nullptr;
    ASSERT_EQ(plugin->processor->process(data), kResultOk);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(data.outputChannel(1)[i], 0.f);
        EXPECT_FLOAT_EQ(data.outputChannel(0)[i], 0.25f);
    }
    EXPECT_EQ(data.outputs[0].silenceFlags, 0u);
}

TEST_F(ProbeTest, InPlaceProcessingGivesTheSameResult)
{
    ASSERT_TRUE(plugin->start(48000, 2, 64));
    const std::vector<vl::test::Point> points{{0, 5, 0.9}, {1, 40, 0.1}};
    ASSERT_EQ(processBlock(2, 64, points), kResultOk);
    std::vector<float> separate(data.outputChannel(1), data.outputChannel(1) + 64);

    // A second instance processes the same block with output = input buffers.
    std::string error;
    // A new instance is needed because the first one ended its block at gain 1.8 and offset 0.1,
    // and would start the second run from there.
    auto other = vl::test::Plugin::load(PROBE_BUNDLE, error);
    ASSERT_TRUE(other && other->initialize() && other->start(48000, 2, 64));
    Steinberg::Vst::HostProcessData inPlace;
    inPlace.prepare(2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            inPlace.inputChannel(c)[i] = data.inputChannel(c)[i];
    // Sharing the channel pointers makes each output the same memory as its input, so writing a
    // sample before its input has been read would change the result.
    inPlace.outputs[0].channelBuffers32 = inPlace.inputs[0].channelBuffers32;
    ParameterChanges otherChanges(8);
    vl::test::addPoints(otherChanges, points);
    inPlace.inputParameterChanges = &otherChanges;
    ASSERT_EQ(other->processor->process(inPlace), kResultOk);
    // The outputs now alias the inputs, so the result is read through inputChannel. Equality is
    // exact because both runs have to do the same arithmetic.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(inPlace.inputChannel(1)[i], separate[i]) << i;
}

TEST_F(ProbeTest, MalformedBlocksAreRefusedAndTouchNothing)
{
    ASSERT_TRUE(plugin->start(48000, 2, 16));
    struct Case {
        const char* what;
        void (*breakIt)(ProcessData&);
    };
    // Static storage lets a lambda without captures name this array; with a capture it would no
    // longer convert to the plain function pointer in Case.
    static float* nullChannels[2] = {nullptr, nullptr};
    // Matching counts are not enough: three channels and zero channels are refused although input
    // and output agree.
    const Case cases[] = {
        {"64-bit samples", [](ProcessData& d) { d.symbolicSampleSize = kSample64; }},
        {"negative sample count", [](ProcessData& d) { d.numSamples = -1; }},
        {"no inputs array", [](ProcessData& d) { d.inputs = nullptr; }},
        {"no outputs array", [](ProcessData& d) { d.outputs = nullptr; }},
        {"two in, one out",
         [](ProcessData& d) {
             d.outputs[0].numChannels = 1;
             d.inputs[0].numChannels = 2;
         }},
        {"three channels",
         [](ProcessData& d) {
             d.inputs[0].numChannels = 3;
             d.outputs[0].numChannels = 3;
         }},
        {"zero channels",
         [](ProcessData& d) {
             d.inputs[0].numChannels = 0;
             d.outputs[0].numChannels = 0;
         }},
        {"no input channel array", [](ProcessData& d) { d.inputs[0].channelBuffers32 = nullptr; }},
        {"null output channel", [](ProcessData& d) { d.outputs[0].channelBuffers32 = nullChannels; }},
    };
    for (const Case& c : cases) {
        data.prepare(2, 16);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 16; ++i)
                data.outputChannel(ch)[i] = 7.f;
        data.inputParameterChanges = nullptr;
        // One case sets data.outputs to null, so the pointer is kept and put back before the
        // outputs are examined. The 7s must all survive, which means a block has to be refused
        // before its first write.
        AudioBusBuffers* outputs = data.outputs;
        c.breakIt(data);
        EXPECT_EQ(plugin->processor->process(data), kInvalidArgument) << c.what;
        data.outputs = outputs;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(data.outputChannel(ch)[i], 7.f) << c.what;
    }
}

TEST_F(ProbeTest, PointsOfSeveralQueuesEachLandOnTheirSample)
{
    ASSERT_TRUE(plugin->start(48000, 1, 64));
    // Each queue holds one parameter, so the offsets of two queues have to be merged. The expected
    // pieces are 0-9 at gain 1, 10-19 at gain 2, 20-29 at gain 2 plus 0.5, 30-39 at gain 0.5 plus
    // 0.5, and 40-63 at gain 0.5.
    ASSERT_EQ(processBlock(1, 64, {{0, 10, 1.0}, {0, 30, 0.25}, {1, 20, 0.5}, {1, 40, 0.0}}), kResultOk);
    for (int i = 0; i < 64; ++i) {
        const double in = data.inputChannel(0)[i];
        const double gain = i < 10 ? 1.0 : i < 30 ? 2.0 : 0.5;
        const double offset = i >= 20 && i < 40 ? 0.5 : 0.0;
        EXPECT_NEAR(data.outputChannel(0)[i], in * gain + offset, 1e-6) << i;
    }
}
