// The built bundle's controller opens the editor from the description it carries.
#include "test_host.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

using namespace Steinberg;

namespace {

std::unique_ptr<vl::test::Plugin> loadReverb()
{
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath("VL Vocal Reverb"), error);
    EXPECT_TRUE(plugin) << error;
    if (plugin) {
        EXPECT_TRUE(plugin->initialize());
    }
    return plugin;
}

} // namespace

TEST(ReverbBundleEditor, OpensFromTheBundlesDescriptionAt1000By650)
{
    auto plugin = loadReverb();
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

TEST(ReverbBundleEditor, OnlyTheNameEditorMakesAView)
{
    auto plugin = loadReverb();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->controller->createView(nullptr), nullptr);
    EXPECT_EQ(plugin->controller->createView("Editor"), nullptr);
    EXPECT_EQ(plugin->controller->createView("editor2"), nullptr);
}
