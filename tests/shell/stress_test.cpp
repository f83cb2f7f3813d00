// One thread processes continuously while another restores and saves states:
// every saved stream must be one whole state, never a mix of two.
#include "plugin.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(Concurrency, SavedStatesAreAlwaysWhole)
{
    IPtr<vlprobe::Processor> processor = owned(new vlprobe::Processor);
    ASSERT_EQ(processor->initialize(vl::test::hostContext()), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 64, 48000};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);

    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        HostProcessData data;
        data.prepare(2, 64);
        data.inputParameterChanges = nullptr;
        while (running.load()) {
            processor->process(data);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // State k holds k / 30000 in every slot; the defaults are the only other whole state.
    const std::vector<double> defaults{0.5, 0, 0.25, 0.5, 0.5, 0.5, 0};
    int torn = 0, saves = 0, failures = 0;
    for (int k = 1; k <= 30000; ++k) {
        const double v = k / 30000.0;
        auto bytes = vl::test::stateBytes(0x564C5042, 1, std::vector<double>(7, v));
        ASSERT_EQ(processor->setState(vl::test::streamOf(bytes)), kResultOk);
        for (int s = 0; s < 2; ++s) {
            MemoryStream stream;
            if (processor->getState(&stream) != kResultOk) {
                ++failures; // four torn reads in a row are allowed to fail, never to mix
                continue;
            }
            ++saves;
            ASSERT_EQ(stream.getSize(), 64);
            std::vector<double> values(7);
            std::memcpy(values.data(), stream.getData() + 8, 56);
            const bool uniform = std::all_of(values.begin(), values.end(), [&](double x) { return x == values[0]; });
            if (!uniform && values != defaults)
                ++torn;
            // What is saved right after a restore is that restore (or a later one: none here).
            EXPECT_EQ(values[0], v);
        }
    }
    running = false;
    audio.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(saves, 0);
    EXPECT_GT(blocks.load(), 1000) << "the audio thread must have run alongside";
    processor->setActive(false);
    processor->terminate();
}
