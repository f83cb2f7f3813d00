/*
 * Checks the probe plug-in's edit controller: the parameters it registers, how table rows convert
 * between normalized and plain values, the text shown for them, and its handling of unknown view
 * names and repeated initialization. Fixture tests go through the controller as a host would,
 * while the mapping test calls the templates directly.
 */
#include "plugin.h"
#include "probe_fixture.h"

#include "pluginterfaces/base/ustring.h"

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;
using vl::test::ProbeTest;

namespace {

std::string text(const String128 s)
{
    char ascii[128];
    UString(const_cast<char16*>(s), 128).toAscii(ascii, 128);
    return ascii;
}

} // namespace

TEST_F(ProbeTest, ControllerRegistersSixTableParametersThenBypass)
{
    ASSERT_EQ(plugin->controller->getParameterCount(), 7);
    const char* titles[] = {"Gain", "Offset", "C", "D", "E", "F", "Bypass"};
    for (int32 i = 0; i < 7; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(plugin->controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(text(info.title), titles[i]);
        if (i == 6) {
            // Bit 0 is kCanAutomate and bit 16 is kIsBypass; a step count of 1 makes it an on/off
            // switch.
            EXPECT_EQ(info.flags, 0x10001);
            EXPECT_EQ(info.stepCount, 1);
            EXPECT_EQ(info.defaultNormalizedValue, 0.0);
        } else {
            EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate) << "only Bypass is the host's bypass";
            EXPECT_EQ(info.stepCount, 0);
        }
    }
}

TEST_F(ProbeTest, LogarithmicRowsReportTheTableDefault)
{
    // Row 3 (1500..16000, logarithmic) has default 0.5: the plain default's linear
    // conversion would give (sqrt(1500*16000) - 1500) / 14500 instead.
    ParameterInfo info{};
    ASSERT_EQ(plugin->controller->getParameterInfo(3, info), kResultOk);
    // The linear conversion would give about 0.234: (4899 - 1500) / 14500.
    EXPECT_EQ(info.defaultNormalizedValue, 0.5);
    EXPECT_EQ(plugin->controller->getParamNormalized(3), 0.5);
}

TEST(TableParameter, MappingAndDisplay)
{
    using Mapping = vl::shell::TableMapping<vlprobe::Plugin>;
    // Row 0: 0.4 .. 8, logarithmic; row 1: 0 .. 150 linear; row 2: 0 .. 100 linear.
    EXPECT_NEAR(Mapping::toPlain(0, 0.5), 0.4 * std::sqrt(20.0), 1e-12);
    // Input outside 0..1 is held at the row's ends, so -1 gives 0.4 and 2 gives 8. The reverse
    // direction clamps too: 100 becomes 1 and 0.01 becomes 0.
    EXPECT_EQ(Mapping::toPlain(0, -1), 0.4);
    EXPECT_EQ(Mapping::toPlain(0, 2), 0.4 * 20);
    EXPECT_NEAR(Mapping::toNormalized(0, 0.4 * std::pow(20.0, 0.3)), 0.3, 1e-12);
    EXPECT_EQ(Mapping::toNormalized(0, 100), 1.0);
    EXPECT_EQ(Mapping::toNormalized(0, 0.01), 0.0);
    EXPECT_EQ(Mapping::toPlain(1, 0.0003), 150 * 0.0003);

    vl::shell::TableParameter<vlprobe::Plugin> parameter(u"Pre", 1, u"ms");
    struct Case {
        double normalized;
        const char* shown;
    };
    // One decimal, rounded from the plain value on the 0..150 row: 0.0003 is 0.045 and shows 0.0,
    // 0.0004 is 0.06 and shows 0.1. The negative input is clamped and doesn't show -30.0.
    const Case cases[] = {{0.0003, "0.0"}, {0.0004, "0.1"}, {1.0, "150.0"}, {-0.2, "0.0"}, {0.5, "75.0"}};
    for (const Case& c : cases) {
        String128 s;
        parameter.toString(c.normalized, s);
        EXPECT_EQ(text(s), c.shown) << c.normalized;
    }
}

TEST_F(ProbeTest, CreateViewOnlyForTheEditorName)
{
    EXPECT_EQ(plugin->controller->createView(nullptr), nullptr);
    EXPECT_EQ(plugin->controller->createView("other"), nullptr);
}

TEST(ControllerInitialize, BaseFailureAddsNothing)
{
    IPtr<vlprobe::Controller> controller = owned(new vlprobe::Controller);
    ASSERT_EQ(controller->initialize(vl::test::hostContext()), kResultOk);
    ASSERT_EQ(controller->getParameterCount(), 7);
    // The SDK base class refuses a second initialize while a host context is set. The controller
    // must then stop before adding its parameters, or the count would grow past 7.
    EXPECT_NE(controller->initialize(vl::test::hostContext()), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), 7);
    controller->terminate();
}
