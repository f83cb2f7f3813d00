// Parameters as a host lists them: titles, units, ranges through the display,
// default texts, and the host's bypass flag on Bypass only.
#include "test_host.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::string ascii(const char16* s)
{
    char text[128];
    UString(const_cast<char16*>(s), 128).toAscii(text, 128);
    return text;
}

struct Row {
    const char* title;
    const char* units;
    const char* atZero;
    const char* atDefault;
    const char* atOne;
};

struct Table {
    const char* bundle;
    std::vector<Row> rows; // ids 0..5, then Bypass
};

const Table tables[] = {
    {"VL Vocal Reverb",
     {{"Decay", "s", "0.4", "2.8", "8.0"},
      {"Pre-delay", "ms", "0.0", "25.0", "150.0"},
      {"Mix", "%", "0.0", "18.0", "100.0"},
      {"Tone", "Hz", "1500.0", "6500.0", "16000.0"},
      {"Low-cut", "Hz", "80.0", "180.0", "600.0"},
      {"Size", "x", "0.5", "1.1", "2.0"}}},
};

std::string shown(IEditController* controller, ParamID id, double normalized)
{
    String128 text{};
    controller->getParamStringByValue(id, normalized, text);
    return ascii(text);
}

} // namespace

class BundleParameters : public ::testing::TestWithParam<Table>
{
};

TEST_P(BundleParameters, TitlesUnitsTextsAndFlags)
{
    const Table& table = GetParam();
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath(table.bundle), error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->initialize());
    IEditController* controller = plugin->controller;
    for (ParamID id = 0; id < table.rows.size(); ++id) {
        const Row& row = table.rows[id];
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(static_cast<int32>(id), info), kResultOk);
        EXPECT_EQ(info.id, id);
        EXPECT_EQ(ascii(info.title), row.title);
        EXPECT_EQ(ascii(info.units), row.units);
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate) << row.title;
        EXPECT_EQ(shown(controller, id, 0.0), row.atZero) << row.title;
        EXPECT_EQ(shown(controller, id, info.defaultNormalizedValue), row.atDefault) << row.title;
        EXPECT_EQ(shown(controller, id, 1.0), row.atOne) << row.title;
    }
    ParameterInfo bypass{};
    ASSERT_EQ(controller->getParameterInfo(static_cast<int32>(table.rows.size()), bypass), kResultOk);
    EXPECT_EQ(ascii(bypass.title), "Bypass");
    EXPECT_EQ(bypass.flags, 0x10001);
    EXPECT_EQ(bypass.stepCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Suite, BundleParameters, ::testing::ValuesIn(tables),
                         [](const auto& info) {
                             std::string name = info.param.bundle + 3;
                             std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name;
                         });

TEST(ReverbParameters, DisplayEdgeCases)
{
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath("VL Vocal Reverb"), error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->initialize());
    IEditController* controller = plugin->controller;
    EXPECT_NEAR(controller->normalizedParamToPlain(0, 0.6495607655709434), 2.8, 1e-12);
    EXPECT_EQ(controller->plainParamToNormalized(0, 10), 1.0);
    EXPECT_EQ(controller->plainParamToNormalized(0, 0.1), 0.0);
    EXPECT_NEAR(controller->normalizedParamToPlain(1, 0.0003), 0.045, 1e-12);
    EXPECT_EQ(shown(controller, 1, 0.0003), "0.0");
    EXPECT_EQ(shown(controller, 1, 0.0004), "0.1");
    ParameterInfo decay{};
    controller->getParameterInfo(0, decay);
    EXPECT_EQ(decay.defaultNormalizedValue, 0.6495607655709434);
}
