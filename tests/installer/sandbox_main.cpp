// These tests install into /Library and lay stand-ins over /usr/bin: they run
// only where both are private to them.
#include "script_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// Under CTest each test has a sandbox of its own; run together, each still
// starts from an empty /Library.
class EmptyLibrary : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        for (const auto& entry : std::filesystem::directory_iterator("/Library"))
            std::filesystem::remove_all(entry.path());
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!script_harness::insideSandbox()) {
        std::fprintf(stderr, "%s: run me inside the installer test sandbox (platform/macos/sandbox)\n", argv[0]);
        return 1;
    }
    testing::UnitTest::GetInstance()->listeners().Append(new EmptyLibrary);
    return RUN_ALL_TESTS();
}
