// The install flow tests run as the installer: from a signed bundle in the
// test sandbox, where /Library, /tmp and the home folder are private.
#include "flow_harness.h"
#include "script_harness.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// Under CTest each test has a sandbox of its own; run together, each still
// starts from an empty /Library and an empty home folder.
class FreshMachine : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        for (const std::filesystem::path& folder : {std::filesystem::path("/Library"), flow_harness::home()})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                std::filesystem::remove_all(entry.path());
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    testing::InitGoogleTest(&argc, argv);
    if (!script_harness::insideSandbox()) {
        std::fprintf(stderr, "%s: run me inside the installer test sandbox (platform/macos/sandbox)\n", argv[0]);
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], flow_harness::clickInstallFlag) == 0) {
        QApplication application(argc, argv);
        return flow_harness::clickInstallAndReport(argv[2]);
    }
    if (argc >= 3 && std::strcmp(argv[1], flow_harness::clickInstallOnDisplayFlag) == 0) {
        QApplication application(argc, argv);
        return flow_harness::clickInstallOnDisplay(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    }
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!flow_harness::insideBundle())
        flow_harness::rerunFromFreshBundle(arguments);

    flow_harness::isolate();
    QApplication application(argc, argv);
    QApplication::setOrganizationName("VL Plugins tests");
    QApplication::setApplicationName("installer flow");
    testing::UnitTest::GetInstance()->listeners().Append(new FreshMachine);
    return RUN_ALL_TESTS();
}
