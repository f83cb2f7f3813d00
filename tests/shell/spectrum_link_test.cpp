// The equaliser's variant of the meter link: the controller finds the
// processor's spectrum buffer, into which the loop captures the input.
#include "test_host.h"

#include "../../plugins/six-band-eq/plugin.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Creates processor and controller side by side but does not connect them, so a test can choose
// the order of the connect calls and look straight into meter.
struct Equaliser : ::testing::Test {
    void SetUp() override
    {
        processor = owned(new vl::Processor);
        controller = owned(new vl::Controller);
        ASSERT_EQ(processor->initialize(vl::test::hostContext()), kResultOk);
        ASSERT_EQ(controller->initialize(vl::test::hostContext()), kResultOk);
    }
    void TearDown() override
    {
        processor->terminate();
        controller->terminate();
    }
    IPtr<vl::Processor> processor;
    IPtr<vl::Controller> controller;
};

} // namespace

TEST_F(Equaliser, ControllerFindsTheSpectrumBufferInEitherOrder)
{
    for (bool processorFirst : {true, false}) {
        // Each order gets new objects, because a link left over from the first round would hide a
        // failure in the second.
        SetUp();
        IConnectionPoint* p = processor;
        IConnectionPoint* c = controller;
        if (processorFirst) {
            ASSERT_EQ(p->connect(c), kResultOk);
            ASSERT_EQ(c->connect(p), kResultOk);
        } else {
            ASSERT_EQ(c->connect(p), kResultOk);
            ASSERT_EQ(p->connect(c), kResultOk);
        }
        // Two null pointers would also compare equal, so the next check is needed to show that a
        // buffer was really found.
        EXPECT_EQ(controller->meter, processor->meter);
        EXPECT_TRUE(controller->meter);
        p->disconnect(c);
        c->disconnect(p);
        TearDown();
    }
}

TEST_F(Equaliser, CaptureCountsEverySampleOfAudioBlocksOnly)
{
    EXPECT_EQ(processor->meter->sampleRate.load(), 48000.0) << "never set up";
    ProcessSetup setup{kRealtime, kSample32, 512, 44100};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(processor->meter->sampleRate.load(), 44100.0);

    HostProcessData data;
    data.prepare(2, 512);
    for (int i = 0; i < 512; ++i) {
        data.inputChannel(0)[i] = 0.25f;
        data.inputChannel(1)[i] = -0.5f;
    }
    data.inputParameterChanges = nullptr;
    ASSERT_EQ(processor->process(data), kResultOk);
    // The counter is a running total over blocks: 512 here, still 512 after the flush block, then
    // 512 + 64 = 576 after the mono block.
    EXPECT_EQ(processor->meter->published.load(), 512u);
    EXPECT_EQ(processor->meter->left[511].load(), 0.25f);
    EXPECT_EQ(processor->meter->right[511].load(), -0.5f);

    data.numSamples = 0;
    ASSERT_EQ(processor->process(data), kResultOk);
    EXPECT_EQ(processor->meter->published.load(), 512u) << "a flush block captures nothing";

    SpeakerArrangement mono = SpeakerArr::kMono;
    ASSERT_EQ(processor->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    HostProcessData monoData;
    monoData.prepare(1, 64);
    // Only the last mono sample is set. Capture continues where the stereo block stopped, so it
    // lands at index 512 + 63 = 575.
    monoData.inputChannel(0)[63] = 0.75f;
    monoData.inputParameterChanges = nullptr;
    ASSERT_EQ(processor->process(monoData), kResultOk);
    EXPECT_EQ(processor->meter->published.load(), 576u);
    EXPECT_EQ(processor->meter->left[575].load(), 0.75f);
    EXPECT_EQ(processor->meter->right[575].load(), 0.75f) << "a mono bus fills both rings";
}
