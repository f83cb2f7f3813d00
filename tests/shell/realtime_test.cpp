// The audio thread must never allocate: count every allocation made while
// process() runs, with automation points and a pending state to adopt.
#include "allocation_counter.h"
#include "plugin.h"

TEST(Realtime, ShellProcessNeverAllocatesOrFrees)
{
    EXPECT_EQ(vl::test::allocationsDuringProcess<vlprobe::Processor>(0x564C5042, 7), 0);
}

TEST(Realtime, TheCounterSeesAllocations)
{
    static int* volatile escaped = nullptr; // keeps the pair from being optimised away
    vl::test::countingAllocations = true;
    escaped = new int(3);
    delete escaped;
    vl::test::countingAllocations = false;
    EXPECT_EQ(vl::test::allocationCount.exchange(0), 2);
}
