// The equaliser's own parameter classes and its versioned state, through the bundle.
#include "test_host.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Loads the equaliser afresh for each test and checks it from two sides: the texts and conversions
// its controller gives, and the byte streams it reads and writes. A stream is an 8-byte head, this
// magic number and then a version, followed by one double per parameter in id order. Both tests
// share the table of 27 defaults, which is also the base for the values expected from an old
// stream. The state test is one sequence: the refusals near its end must leave what the version-2
// stream set.
constexpr std::uint32_t eqMagic = 0x564C3651;

std::string shown(IEditController* controller, ParamID id, double normalized)
{
    String128 text{};
    controller->getParamStringByValue(id, normalized, text);
    char ascii[128];
    UString(text, 128).toAscii(ascii, 128);
    return ascii;
}

class Equaliser : public ::testing::Test
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use plugin
    // without checking it again.
    void SetUp() override
    {
        std::string error;
        plugin = vl::test::Plugin::load(vl::test::bundlePath("VL Six Band EQ"), error);
        ASSERT_TRUE(plugin) << error;
        ASSERT_TRUE(plugin->initialize());
    }
    // Skips the head and copies the rest as doubles: 224 bytes give (224 - 8) / 8 = 27 values. The
    // stream must hold at least 8 bytes, because the unsigned subtraction would wrap below that.
    std::vector<double> saved()
    {
        const auto bytes = plugin->saveState();
        std::vector<double> values((bytes.size() - 8) / 8);
        std::memcpy(values.data(), bytes.data() + 8, values.size() * 8);
        return values;
    }
    std::unique_ptr<vl::test::Plugin> plugin;
};

// clang-format off
const std::vector<double> defaults{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.6666666666666666, 0,
                                   0.16610351792986686, 0.3010299956639812, 0.4336766652213271,
                                   0.5663233347786729, 0.6989700043360189, 0.8327701845965335,
                                   0.33333333333333337, 0.33333333333333337, 0.33333333333333337,
                                   0.33333333333333337, 0.33333333333333337, 0.33333333333333337,
                                   0.5, 0, 0, 0, 0, 1.0, 0};
// clang-format on

} // namespace

TEST_F(Equaliser, ParameterTextsAndFlags)
{
    IEditController* c = plugin->controller;
    ASSERT_EQ(c->getParameterCount(), 27);
    EXPECT_EQ(c->getParamNormalized(8), 0.16610351792986686);
    EXPECT_EQ(shown(c, 8, c->getParamNormalized(8)), "63");
    EXPECT_EQ(c->getParamNormalized(14), 0.33333333333333337);
    EXPECT_EQ(shown(c, 14, c->getParamNormalized(14)), "1.00");
    EXPECT_EQ(shown(c, 20, c->getParamNormalized(20)), "Low shelf");
    EXPECT_EQ(shown(c, 25, c->getParamNormalized(25)), "High shelf");
    for (ParamID id = 21; id <= 24; ++id)
        EXPECT_EQ(shown(c, id, c->getParamNormalized(id)), "Bell");
    EXPECT_EQ(shown(c, 0, 0.5010), "0.0");
    EXPECT_EQ(shown(c, 6, 0), "-24.0");
    EXPECT_EQ(shown(c, 6, 1), "12.0");
    // Plain values beyond the range stop at its ends: 10 lies below the 20 that normalized 0
    // stands for. The other direction limits its normalized input in the same way.
    EXPECT_EQ(c->plainParamToNormalized(8, 10), 0.0);
    EXPECT_EQ(c->plainParamToNormalized(8, 30000), 1.0);
    EXPECT_EQ(c->plainParamToNormalized(14, 0.1), 0.0);
    EXPECT_EQ(c->plainParamToNormalized(14, 20), 1.0);
    EXPECT_EQ(c->normalizedParamToPlain(8, -0.5), 20.0);
    EXPECT_EQ(c->normalizedParamToPlain(14, 1.5), 16.0);
    for (int32 i = 0; i < 27; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.defaultNormalizedValue, defaults[i]) << i;
        EXPECT_EQ((info.flags & ParameterInfo::kIsBypass) != 0, i == 7) << "only Bypass is the host's bypass";
    }
}

TEST_F(Equaliser, ReadsAllThreeVersions)
{
    std::vector<double> v1{0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 1.0};
    ASSERT_EQ(plugin->restoreState(vl::test::stateBytes(eqMagic, 1, v1)), kResultOk);
    // Version 1 carries ids 0 to 7 only. Ids 8 to 13 take their defaults, but 14 to 19 get a value
    // that shows as 0.65 instead of 1.00, and 20 to 25 all become Bell, even the outer two that
    // default to shelves.
    auto expected = defaults;
    std::copy(v1.begin(), v1.end(), expected.begin());
    for (int b = 0; b < 6; ++b) {
        expected[14 + b] = 0.22975193720895498;
        expected[20 + b] = 0;
    }
    EXPECT_EQ(saved(), expected);
    ASSERT_EQ(plugin->restoreControllerState(vl::test::stateBytes(eqMagic, 1, v1)), kResultOk);
    EXPECT_EQ(shown(plugin->controller, 14, plugin->controller->getParamNormalized(14)), "0.65");
    EXPECT_EQ(shown(plugin->controller, 20, plugin->controller->getParamNormalized(20)), "Bell");

    // Ids 7 and 20 to 25 get 0.25 too and must save it unchanged: the state keeps the normalized
    // value as given, not rounded to a list entry.
    std::vector<double> v2(26, 0.25);
    ASSERT_EQ(plugin->restoreState(vl::test::stateBytes(eqMagic, 2, v2)), kResultOk);
    auto expected2 = v2;
    expected2.push_back(0.0);
    EXPECT_EQ(saved(), expected2) << "a version-2 stream leaves the high-pass switch off";
    const auto head = plugin->saveState();
    EXPECT_EQ(head.size(), 224u);
    EXPECT_EQ(head[4], 3) << "writes version 3";

    auto as3 = vl::test::stateBytes(eqMagic, 3, v2);
    EXPECT_EQ(plugin->restoreState(as3), kResultFalse) << "216 bytes are too short for version 3";
    // 27 values are enough for version 3, so only the version number can cause the refusal.
    for (std::uint32_t version : {0u, 4u})
        EXPECT_EQ(plugin->restoreState(vl::test::stateBytes(eqMagic, version, std::vector<double>(27, 0.5))),
                  kResultFalse);
    auto v3 = std::vector<double>(27, 0.5);
    // Only the last value is out of range. The 26 before it are valid and differ from the current
    // 0.25, so applying values before all are checked would show in saved().
    v3[26] = 1.0000000001;
    EXPECT_EQ(plugin->restoreState(vl::test::stateBytes(eqMagic, 3, v3)), kResultFalse);
    EXPECT_EQ(saved(), expected2) << "every refusal changes nothing";
    // Negative zero does not compare below 0, so it counts as in range.
    v3[26] = -0.0;
    EXPECT_EQ(plugin->restoreState(vl::test::stateBytes(eqMagic, 3, v3)), kResultOk);
}
