#pragma once
// Counts heap allocations and frees while switched on: this executable
// replaces the global operator new and delete.
#include "test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace vl::test {

extern std::atomic<bool> countingAllocations;
extern std::atomic<long> allocationCount;

// Runs blocks with automation points, flush blocks and a pending state to adopt,
// and returns the allocations and frees made inside process().
template <class Processor>
long allocationsDuringProcess(std::uint32_t magic, int parameterCount)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    IPtr<Processor> processor = owned(new Processor);
    EXPECT_EQ(processor->initialize(hostContext()), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000};
    EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(processor->setActive(true), kResultOk);

    HostProcessData data;
    data.prepare(2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            data.inputChannel(c)[i] = 0.5f * ((i * 7919 + c * 104729) % 2001 - 1000) / 1000.f;
    ParameterChanges changes(16);
    std::vector<Point> points;
    for (int id = 0; id < parameterCount; ++id)
        points.push_back({static_cast<ParamID>(id), 3 * id, 0.2 + 0.05 * id});
    points.push_back({0, 100, 0.9});
    points.push_back({static_cast<ParamID>(parameterCount + 2), 0, 0.5});
    addPoints(changes, points);
    data.inputParameterChanges = &changes;
    auto state = streamOf(stateBytes(magic, magic == 0x564C3651 ? 3 : 1, std::vector<double>(parameterCount, 0.3)));

    long total = 0;
    for (int block = 0; block < 50; ++block) {
        if (block % 10 == 0) {
            state->seek(0, IBStream::kIBSeekSet, nullptr);
            EXPECT_EQ(processor->setState(state), kResultOk);
        }
        data.numSamples = block % 7 == 0 ? 0 : 256;
        allocationCount = 0;
        countingAllocations = true;
        const tresult result = processor->process(data);
        countingAllocations = false;
        total += allocationCount;
        EXPECT_EQ(result, kResultOk);
    }
    processor->setActive(false);
    processor->terminate();
    return total;
}

} // namespace vl::test
