// Module initialisers run on the first entry only, terminators on the last exit.
#include "public.sdk/source/main/moduleinit.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string events;
// Declared ahead of the initialiser with the lower number, so the expected order, init1 (10)
// before init2 (20), can only come from sorting by priority and not from construction order.
Steinberg::ModuleInitializer second([] { events += "init2 "; }, 20);
Steinberg::ModuleInitializer first([] { events += "init1 "; }, 10);
Steinberg::ModuleTerminator done([] { events += "term "; });
} // namespace

TEST(ModuleEntry, FirstEntryInitialisesAndLastExitTerminates)
{
    int handle = 0;
    EXPECT_TRUE(Steinberg::ModuleEntry::enter(&handle));
    EXPECT_EQ(events, "init1 init2 ") << "by priority, once";
    EXPECT_EQ(Steinberg::getPlatformModuleHandle(), &handle);
    // This nested entry needs its own exit, so the terminator may run only at the second of the
    // two exits below.
    EXPECT_TRUE(Steinberg::ModuleEntry::enter(&handle));
    EXPECT_EQ(events, "init1 init2 ");
    EXPECT_TRUE(Steinberg::ModuleEntry::exit());
    EXPECT_EQ(events, "init1 init2 ") << "an inner exit terminates nothing";
    EXPECT_TRUE(Steinberg::ModuleEntry::exit());
    EXPECT_EQ(events, "init1 init2 term ");
    EXPECT_FALSE(Steinberg::ModuleEntry::exit()) << "more exits than entries";
}
