/*
 * Checks how parameter values travel as bytes between host, processor and controller, and when
 * restored values reach the engine. The ProbeTest cases go through the plug-in interfaces and
 * judge by bytes and audio; the DirectProcessor cases create the processor class itself to read
 * its state boxes, sequence numbers and live values. A restored state waits in pendingState until
 * adoptState moves it to the live values and the engine, yet a save in between must already return
 * it. A stream is either taken whole or refused with the old values kept.
 */
#include "plugin.h"
#include "probe_fixture.h"

#include <cstring>
#include <limits>
#include <random>

using namespace Steinberg;
using namespace Steinberg::Vst;
using vl::test::ProbeTest;
using vl::test::stateBytes;

namespace {

const std::vector<double> restored{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0};
constexpr std::uint32_t probeMagic = 0x564C5042;

// A stream that accepts only so many bytes.
class ShortStream : public MemoryStream
{
public:
    explicit ShortStream(int32 limit) : limit(limit) { }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // A write that would pass the limit is refused whole: nothing is stored and
        // numBytesWritten is not set, so the return code is the caller's only sign.
        if (written + numBytes > limit)
            return kResultFalse;
        written += numBytes;
        return MemoryStream::write(buffer, numBytes, numBytesWritten);
    }
    int32 limit;
    int32 written = 0;
};

} // namespace

TEST_F(ProbeTest, StateStreamIsMagicVersionAndDoublesLittleEndian)
{
    ASSERT_EQ(plugin->restoreState(stateBytes(probeMagic, 1, restored)), kResultOk);
    const auto bytes = plugin->saveState();
    // 8 header bytes plus 7 doubles of 8 bytes make 64.
    ASSERT_EQ(bytes.size(), 64u);
    const std::vector<std::uint8_t> head{0x42, 0x50, 0x4C, 0x56, 0x01, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_EQ(bytes, stateBytes(probeMagic, 1, restored));
}

TEST_F(ProbeTest, DefaultStateBeforeAnyProcessing)
{
    const auto bytes = plugin->saveState();
    EXPECT_EQ(bytes, stateBytes(probeMagic, 1, {0.5, 0, 0.25, 0.5, 0.5, 0.5, 0}));
}

TEST_F(ProbeTest, MalformedStreamsAreRefusedWhole)
{
    // These values differ from the defaults and from the 0.9s in the bad streams, so a reset and a
    // partial takeover would both change the saved state.
    ASSERT_EQ(plugin->restoreState(stateBytes(probeMagic, 1, restored)), kResultOk);
    const auto before = plugin->saveState();

    auto good = stateBytes(probeMagic, 1, {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.0});
    // Overwrites one value in a copy, for id 3 at byte 8 + 8 x 3 = 32. The rest stays valid, so a
    // refusal can only be due to that value.
    auto withValue = [&](int id, double v) {
        auto b = good;
        std::memcpy(b.data() + 8 + 8 * id, &v, 8);
        return b;
    };
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    auto msbFirst = good;
    std::reverse(msbFirst.begin(), msbFirst.begin() + 4);
    // Values outside 0 to 1 make the whole stream fail here, unlike automation points, which are
    // clamped.
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"empty", {}},
        {"magic only", std::vector<std::uint8_t>(good.begin(), good.begin() + 4)},
        {"63 bytes", truncated},
        {"magic written most significant byte first", msbFirst},
        {"version 2", stateBytes(probeMagic, 2, {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0})},
        {"version 0", stateBytes(probeMagic, 0, {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0})},
        {"1.0000001", withValue(3, 1.0000001)},
        {"-0.5", withValue(0, -0.5)},
        {"not a number", withValue(6, std::numeric_limits<double>::quiet_NaN())},
        {"infinity", withValue(2, std::numeric_limits<double>::infinity())},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_EQ(plugin->restoreState(bytes), kResultFalse) << what;
        EXPECT_EQ(plugin->restoreControllerState(bytes), kResultFalse) << what;
        EXPECT_EQ(plugin->saveState(), before) << what;
    }
    EXPECT_EQ(plugin->component->setState(nullptr), kResultFalse);
    EXPECT_EQ(plugin->controller->setComponentState(nullptr), kResultFalse);
    EXPECT_EQ(plugin->component->getState(nullptr), kInvalidArgument);
}

TEST_F(ProbeTest, TrailingBytesAndNegativeZeroAreAccepted)
{
    auto bytes = stateBytes(probeMagic, 1, {-0.0, 0.2, 0.3, 0.4, 0.5, 0.6, 0.0});
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    ASSERT_EQ(plugin->restoreState(bytes), kResultOk);
    const auto saved = plugin->saveState();
    ASSERT_EQ(saved.size(), 64u);
    // -0.0 compares equal to 0 and so passes a range check, but its sign bit is set. The
    // comparison therefore starts at byte 16, after the header and value 0, and ends at byte 64,
    // before the five extra bytes.
    EXPECT_TRUE(std::equal(saved.begin() + 16, saved.end(), bytes.begin() + 16));
}

TEST_F(ProbeTest, RandomStreamsNeverCrashAndOnlyValidOnesAreTaken)
{
    // The fixed seed makes a failure repeatable. Lengths run from 0 to 79, so streams both shorter
    // and longer than the 64 bytes of a state occur.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes(random() % 80);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        if (round % 3 == 0 && bytes.size() >= 8) { // often with the right header
            // Without values only the 8 header bytes are left, hence the size check above. Purely
            // random streams would almost always fail at the magic and leave the value checks
            // untried.
            const auto head = stateBytes(probeMagic, 1, {});
            std::copy(head.begin(), head.end(), bytes.begin());
        }
        plugin->restoreState(bytes);
        plugin->restoreControllerState(bytes);
    }
    const auto saved = plugin->saveState();
    ASSERT_EQ(saved.size(), 64u);
    for (int id = 0; id < 7; ++id) {
        double v;
        std::memcpy(&v, saved.data() + 8 + 8 * id, 8);
        EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= 1);
    }
}

TEST_F(ProbeTest, SaveRightAfterRestoreReturnsTheRestoredValues)
{
    ASSERT_TRUE(plugin->start(48000, 2, 16));
    // Moves the live value of id 0 to 0.8 first, so a save that read the live values instead of
    // the pending ones would be caught.
    ASSERT_EQ(processBlock(2, 16, {{0, 0, 0.8}}), kResultOk);
    ASSERT_EQ(plugin->restoreState(stateBytes(probeMagic, 1, restored)), kResultOk);
    EXPECT_EQ(plugin->saveState(), stateBytes(probeMagic, 1, restored)) << "before adoption";
    ASSERT_EQ(processBlock(2, 16), kResultOk);
    EXPECT_EQ(plugin->saveState(), stateBytes(probeMagic, 1, restored)) << "after adoption";
    // Restored id 0 is 0.1, which is gain 2 x 0.1 = 0.2; id 1 adds the offset 0.2.
    EXPECT_NEAR(data.outputChannel(0)[5], 0.2 * data.inputChannel(0)[5] + 0.2, 1e-6)
        << "the engine runs the restored values";
}

TEST_F(ProbeTest, SaveAfterAutomatedBlocksHoldsTheValuesInForce)
{
    ASSERT_TRUE(plugin->start(48000, 1, 32));
    for (int block = 0; block < 100; ++block)
        ASSERT_EQ(processBlock(1, 32, {{2, block % 32, block / 100.0}, {3, 31, 1.0 - block / 100.0}}), kResultOk);
    const auto saved = plugin->saveState();
    // Block 99 is the last and decides both values. The comparison is by bytes, so the expression
    // is repeated: 1.0 - 0.99 is not the same double as 0.01.
    EXPECT_EQ(saved, stateBytes(probeMagic, 1, {0.5, 0, 99 / 100.0, 1.0 - 99 / 100.0, 0.5, 0.5, 0}));
}

TEST_F(ProbeTest, ControllerFollowsARestoredComponentState)
{
    ASSERT_EQ(plugin->restoreControllerState(stateBytes(probeMagic, 1, restored)), kResultOk);
    for (ParamID id = 0; id < 7; ++id)
        EXPECT_EQ(plugin->controller->getParamNormalized(id), restored[id]) << id;
}

TEST_F(ProbeTest, FailingWriteIsReported)
{
    // 20 bytes is less than the 64 a state needs, so some write must fail whether the state goes
    // out in one call or in several.
    ShortStream stream(20);
    EXPECT_EQ(plugin->component->getState(&stream), kResultFalse);
}

namespace {

// Creates the processor class directly instead of loading the bundle, because these tests read
// members that the VST3 interfaces do not expose.
struct DirectProcessor : ::testing::Test {
    void SetUp() override
    {
        processor = owned(new vlprobe::Processor);
        ASSERT_EQ(processor->initialize(vl::test::hostContext()), kResultOk);
    }
    void TearDown() override { processor->terminate(); }
    IPtr<vlprobe::Processor> processor;
};

} // namespace

TEST_F(DirectProcessor, ConstructionPublishesDefaultsIntoBothBoxes)
{
    // The sequence is odd while a write is in progress and even once the values are whole. So 2
    // stands for one finished publish, and 0 below means that it has not been adopted yet.
    EXPECT_EQ(processor->pendingState.sequence.load(), 2u);
    EXPECT_EQ(processor->currentState.sequence.load(), 2u);
    EXPECT_EQ(processor->adoptedSequence.load(), 0u);
    EXPECT_TRUE(processor->adoptState()) << "the first adoption takes the defaults once more";
    EXPECT_EQ(processor->adoptedSequence.load(), 2u);
    EXPECT_FALSE(processor->adoptState());
}

TEST_F(DirectProcessor, FourTornReadsFailTheSave)
{
    // A writer caught in the middle of a restore: the sequence stays odd.
    processor->pendingState.sequence.fetch_add(1);
    MemoryStream stream;
    // The sequence is now 3, so each attempt to read finds a write in progress. The save has to
    // end in failure, not wait for the writer or store half-restored values.
    EXPECT_EQ(processor->getState(&stream), kResultFalse);
    EXPECT_EQ(stream.getSize(), 0) << "nothing written";
    EXPECT_FALSE(processor->adoptState()) << "an adoption gives up on a torn box";
    // Back to an even number, 4, so the box is readable again; its values were not touched in
    // between.
    processor->pendingState.sequence.fetch_add(1);
    EXPECT_EQ(processor->getState(&stream), kResultOk);
}

TEST_F(DirectProcessor, InvalidBlockStillAdoptsAPendingState)
{
    ProcessSetup setup{kRealtime, kSample32, 16, 48000};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setState(vl::test::streamOf(stateBytes(probeMagic, 1, restored))), kResultOk);
    HostProcessData data;
    data.prepare(2, 16);
    // The wrong sample size makes the block invalid, so the checks below hold only if adoption
    // comes before the refusal.
    data.symbolicSampleSize = kSample64;
    EXPECT_EQ(processor->process(data), kInvalidArgument);
    EXPECT_EQ(processor->liveValues[0], 0.1);
    EXPECT_EQ(processor->dsp.lastValues[2], 0.3) << "the engine was handed the adopted values";
}

TEST_F(DirectProcessor, StateRestoredWhileStoppedIsInForceFromTheFirstSample)
{
    ASSERT_EQ(processor->setState(vl::test::streamOf(stateBytes(probeMagic, 1, restored))), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 16, 44100};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    // No block has been processed, yet by the end of setup the engine has both the new rate and
    // the restored values.
    EXPECT_EQ(processor->dsp.sampleRate, 44100);
    EXPECT_EQ(processor->dsp.lastValues[0], 0.1);
    // Counted from here, so the test does not depend on how many prepares construction and setup
    // took.
    const int prepares = processor->dsp.prepareCount;
    ASSERT_EQ(processor->setActive(true), kResultOk);
    EXPECT_EQ(processor->dsp.prepareCount, prepares + 1) << "activation resets the engine";
    EXPECT_EQ(processor->dsp.sampleRate, 44100) << "at the stored rate";
    EXPECT_EQ(processor->dsp.lastValues[0], 0.1) << "and re-hands the live values";
}
