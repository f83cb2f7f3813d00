// The audio thread must never allocate: count every allocation made while
// process() runs, with automation points and a pending state to adopt.
#include "plugin.h"
#include "probe_fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept
{
    if (p && counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(Realtime, ProcessNeverAllocatesOrFrees)
{
    IPtr<vlprobe::Processor> processor = owned(new vlprobe::Processor);
    ASSERT_EQ(processor->initialize(vl::test::hostContext()), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);

    HostProcessData data;
    data.prepare(2, 256);
    ParameterChanges changes(8);
    vl::test::addPoints(changes, {{0, 3, 0.7}, {0, 100, 0.2}, {5, 0, 0.9}, {6, 200, 1.0}, {9, 0, 0.5}});
    data.inputParameterChanges = &changes;
    auto state = vl::test::streamOf(vl::test::stateBytes(0x564C5042, 1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0}));

    long total = 0;
    for (int block = 0; block < 50; ++block) {
        if (block % 10 == 0) {
            state->seek(0, IBStream::kIBSeekSet, nullptr);
            ASSERT_EQ(processor->setState(state), kResultOk);
        }
        data.numSamples = block % 7 == 0 ? 0 : 256; // flush blocks too
        allocations = 0;
        counting = true;
        const tresult result = processor->process(data);
        counting = false;
        total += allocations;
        ASSERT_EQ(result, kResultOk);
    }
    EXPECT_EQ(total, 0);
    processor->setActive(false);
    processor->terminate();
}

TEST(Realtime, TheCounterSeesAllocations)
{
    static int* volatile escaped = nullptr; // keeps the pair from being optimised away
    counting = true;
    escaped = new int(3);
    delete escaped;
    counting = false;
    EXPECT_EQ(allocations.exchange(0), 2);
}
