// The test program sits in a bundle's layout (Contents/x86_64-linux) with the
// reverb's editor description in Contents/Resources, so the editor finds it
// there as it does inside the plug-in.
#include "vstgui/lib/vstguiinit.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    VSTGUI::init(nullptr);
    if (VSTGUI::getBundleResourcesPath().empty()) {
        std::fprintf(stderr, "editor tests: the test program is not inside a bundle's layout\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
