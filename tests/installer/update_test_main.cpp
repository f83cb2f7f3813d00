#include "update_harness.h"

#include <QApplication>

#include <csignal>

int main(int argc, char** argv)
{
    update_harness::isolate();
    // The test server may write to a connection the installer has closed.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("VL Plugins tests");
    QApplication::setApplicationName("installer update");
    return RUN_ALL_TESTS();
}
