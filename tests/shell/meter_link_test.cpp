/*
 * Tests how a controller gets hold of its processor's meter record, and what the processor writes
 * there. The processor sends a message carrying a token, and the controller looks that token up in
 * the process-wide MeterRegistry to share the record. The processor sends the link when it is
 * connected and again on request, and the controller sends a request when it is connected, so
 * either order works. The Direct fixture joins the two objects without a host between them;
 * RecordingPeer stands in for one side to show what was sent.
 */
#include "plugin.h"
#include "probe_fixture.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A peer that records the messages it is sent.
class RecordingPeer : public IConnectionPoint
{
public:
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        // Stays -1 when the message has no token, as with a request, so the tests can tell the two
        // apart.
        int64 token = -1;
        message->getAttributes()->getInt("token", token);
        received.push_back({message->getMessageID(), token});
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    // The peers are locals of the tests, so reference counting is a no-op and release never
    // deletes.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    std::vector<std::pair<std::string, int64>> received;
};

struct Direct : ::testing::Test {
    void SetUp() override
    {
        processor = owned(new vlprobe::Processor);
        controller = owned(new vlprobe::Controller);
        ASSERT_EQ(processor->initialize(vl::test::hostContext()), kResultOk);
        ASSERT_EQ(controller->initialize(vl::test::hostContext()), kResultOk);
    }
    void TearDown() override
    {
        processor->terminate();
        controller->terminate();
    }
    // Connects both directions in the chosen order. The second call is skipped if the first fails.
    bool connect(bool processorFirst)
    {
        IConnectionPoint* p = processor;
        IConnectionPoint* c = controller;
        if (processorFirst)
            return p->connect(c) == kResultOk && c->connect(p) == kResultOk;
        return c->connect(p) == kResultOk && p->connect(c) == kResultOk;
    }
    IPtr<vlprobe::Processor> processor;
    IPtr<vlprobe::Controller> controller;
};

} // namespace

TEST_F(Direct, EitherConnectionOrderLinksTheRecord)
{
    // With the processor first, its link arrives at once. With the controller first, its request
    // finds a processor without a peer and goes unanswered; the link follows when the processor is
    // connected.
    for (bool processorFirst : {true, false}) {
        SetUp();
        ASSERT_TRUE(connect(processorFirst));
        EXPECT_EQ(controller->meter, processor->meter) << (processorFirst ? "processor first" : "controller first");
        // One owner is the processor and one the controller. The registry must not own the record,
        // or this would be 3.
        EXPECT_EQ(processor->meter.use_count(), 2);
        TearDown();
    }
}

TEST_F(Direct, ProcessorConnectedFirstSendsTheLinkTwice)
{
    RecordingPeer peer;
    processor->connect(&peer);
    ASSERT_EQ(peer.received.size(), 1u);
    EXPECT_EQ(peer.received[0].first, "VL.ProbeMeterLink");
    EXPECT_EQ(peer.received[0].second, static_cast<int64>(processor->meterToken));
    // The controller's request is answered with the link again.
    IPtr<IMessage> request = owned(static_cast<IMessage*>(new HostMessage));
    request->setMessageID("VL.ProbeRequestMeter");
    EXPECT_EQ(processor->notify(request), kResultOk);
    EXPECT_EQ(peer.received.size(), 2u);
    // The peer dies at the end of this body, before TearDown terminates the processor, so it is
    // detached first.
    processor->disconnect(&peer);
}

TEST_F(Direct, ControllerAsksOnConnectAndRequestBeforeAnyPeerIsHarmless)
{
    RecordingPeer peer;
    controller->connect(&peer);
    ASSERT_EQ(peer.received.size(), 1u);
    EXPECT_EQ(peer.received[0].first, "VL.ProbeRequestMeter");
    IPtr<IMessage> request = owned(static_cast<IMessage*>(new HostMessage));
    request->setMessageID("VL.ProbeRequestMeter");
    EXPECT_EQ(processor->notify(request), kResultOk) << "no peer yet: the reply goes nowhere";
    controller->disconnect(&peer);
}

// The two cases differ: a link without a token keeps the meter already held, while a token the
// registry doesn't know replaces it with null.
TEST_F(Direct, LinkWithUnknownOrMissingTokenLeavesTheMeterEmpty)
{
    ASSERT_TRUE(connect(true));
    ASSERT_TRUE(controller->meter);
    IPtr<IMessage> link = owned(static_cast<IMessage*>(new HostMessage));
    link->setMessageID("VL.ProbeMeterLink");
    EXPECT_EQ(controller->notify(link), kResultOk) << "no token attribute: ignored";
    EXPECT_TRUE(controller->meter);
    link->getAttributes()->setInt("token", 0);
    EXPECT_EQ(controller->notify(link), kResultOk);
    EXPECT_FALSE(controller->meter) << "token 0 was never handed out";
}

TEST_F(Direct, TokensCountUpAndExpiredEntriesArePurgedLazily)
{
    const uint64 first = processor->meterToken;
    // Weak on purpose: a shared pointer here would keep the record alive and its registry entry
    // from going stale.
    std::weak_ptr<vl::shell::MeterData> gone;
    {
        IPtr<vlprobe::Processor> other = owned(new vlprobe::Processor);
        EXPECT_EQ(other->meterToken, first + 1);
        gone = other->meter;
    }
    EXPECT_TRUE(gone.expired());
    auto& registry = vl::shell::MeterRegistry::instance();
    // Counted while the dead processor's entry is still listed. If the fixture's entry and the
    // stale one make 2, the third processor removes one and adds one, which is 2 again.
    const size_t entriesWithStale = registry.entryCount();
    EXPECT_EQ(registry.get(first + 1), nullptr);
    IPtr<vlprobe::Processor> third = owned(new vlprobe::Processor);
    EXPECT_EQ(third->meterToken, first + 2) << "tokens are never reused";
    EXPECT_EQ(registry.entryCount(), entriesWithStale) << "the stale entry went as the new one came";
}

TEST_F(Direct, MeterRecordsPeaksInDecibelsOncePerAudioBlock)
{
    ProcessSetup setup{kRealtime, kSample32, 64, 48000};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    HostProcessData data;
    data.prepare(2, 64);
    // The meter takes the largest absolute sample over both channels: 0.5 against 0.25, so about
    // -6.02 dB.
    data.inputChannel(0)[10] = 0.5f;
    data.inputChannel(1)[20] = -0.25f;
    ParameterChanges changes(4);
    // Were the gain applied to the whole block, the 0.5 peak would become 1.0 and the output would
    // read 0 dB, so this also checks that the point takes effect at its sample offset.
    vl::test::addPoints(changes, {{0, 30, 1.0}}); // gain 2 from sample 30: the peaks came before
    data.inputParameterChanges = &changes;
    ASSERT_EQ(processor->process(data), kResultOk);
    EXPECT_NEAR(processor->meter->inputPeakDb.load(), 20 * std::log10(0.5), 1e-9);
    EXPECT_NEAR(processor->meter->outputPeakDb.load(), 20 * std::log10(0.5), 1e-9);
    EXPECT_EQ(processor->meter->reductionDb.load(), 0.0);
    EXPECT_EQ(processor->meter->updateCount.load(), 1u);

    HostProcessData silent;
    silent.prepare(1, 32);
    silent.inputParameterChanges = nullptr;
    SpeakerArrangement mono = SpeakerArr::kMono;
    // The bus arrangement has to match the single channel prepared above.
    processor->setBusArrangements(&mono, 1, &mono, 1);
    ASSERT_EQ(processor->process(silent), kResultOk);
    // Silence reads as a floor of -120 dB, since the logarithm of zero is minus infinity.
    EXPECT_EQ(processor->meter->inputPeakDb.load(), -120.0);
    EXPECT_EQ(processor->meter->outputPeakDb.load(), -120.0);
    EXPECT_EQ(processor->meter->updateCount.load(), 2u);

    silent.numSamples = 0;
    ASSERT_EQ(processor->process(silent), kResultOk);
    EXPECT_EQ(processor->meter->updateCount.load(), 2u) << "a flush block leaves the meter alone";
    silent.numSamples = 32;
    // 64-bit samples are refused before the meter is touched, so the update count stays at 2.
    silent.symbolicSampleSize = kSample64;
    EXPECT_EQ(processor->process(silent), kInvalidArgument);
    EXPECT_EQ(processor->meter->updateCount.load(), 2u);
}
