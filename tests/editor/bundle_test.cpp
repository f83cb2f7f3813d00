// Each built bundle's controller opens its editor from the description it carries.
#include "test_host.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace Steinberg;

namespace {

std::unique_ptr<vl::test::Plugin> load(const std::string& name)
{
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath(name), error);
    EXPECT_TRUE(plugin) << error;
    if (plugin) {
        EXPECT_TRUE(plugin->initialize());
    }
    return plugin;
}

class BundleEditor : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(BundleEditor, OpensFromTheBundlesDescriptionAt1000By650)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    IPlugView* view = plugin->controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1000);
    EXPECT_EQ(size.getHeight(), 650);
    // The editor opens only when it finds the description in the bundle's Resources.
    EXPECT_EQ(view->attached(nullptr, "VSTGUI.Offscreen"), kResultTrue);
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
}

TEST_P(BundleEditor, OnlyTheNameEditorMakesAView)
{
    auto plugin = load(GetParam());
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->controller->createView(nullptr), nullptr);
    EXPECT_EQ(plugin->controller->createView("Editor"), nullptr);
    EXPECT_EQ(plugin->controller->createView("editor2"), nullptr);
}

// "VL Six Band EQ" runs as VLSixBandEQ.
std::string testName(const ::testing::TestParamInfo<const char*>& bundle)
{
    std::string name;
    for (const char* c = bundle.param; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Bundles, BundleEditor, ::testing::Values("VL Vocal Reverb", "VL Six Band EQ", "VL De-Esser", "VL Vocal Delay"),
                         testName);
