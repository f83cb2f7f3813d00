#include "test_views.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vstgui_test {

// Rendered images and written descriptions stay in the build tree for inspection.
std::string artefactPath(const std::string& name)
{
    std::filesystem::create_directories(VSTGUI_TEST_ARTEFACTS);
    return std::string(VSTGUI_TEST_ARTEFACTS) + "/" + name;
}

} // namespace vstgui_test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
