// Every plug-in's processing, its real engine included, runs without a heap
// allocation or free.
#include "allocation_counter.h"

#include "../../plugins/compressor/plugin.h"
#include "../../plugins/de-esser/plugin.h"
#include "../../plugins/gate/plugin.h"
#include "../../plugins/six-band-eq/plugin.h"
#include "../../plugins/vocal-delay/plugin.h"
#include "../../plugins/vocal-reverb/plugin.h"

using vl::test::allocationsDuringProcess;

// The arguments belong to the plug-in under test; for the probe the same helper takes its state
// magic and parameter count. A wrong pair could get the prepared state refused and leave its
// adoption unmeasured.
TEST(RealtimePlugins, NoneAllocatesWhileProcessing)
{
    // EXPECT instead of ASSERT lets the remaining plug-ins be measured after one has failed.
    EXPECT_EQ(allocationsDuringProcess<vl::Processor>(0x564C3651, 27), 0) << "equaliser";
    EXPECT_EQ(allocationsDuringProcess<vlc::Processor>(0x564C4350, 7), 0) << "compressor";
    EXPECT_EQ(allocationsDuringProcess<vlg::Processor>(0x564C4754, 7), 0) << "gate";
    EXPECT_EQ(allocationsDuringProcess<vlr::Processor>(0x564C5256, 7), 0) << "reverb";
    EXPECT_EQ(allocationsDuringProcess<vlds::Processor>(0x564C4453, 7), 0) << "de-esser";
    EXPECT_EQ(allocationsDuringProcess<vldl::Processor>(0x564C444C, 8), 0) << "delay";
}
