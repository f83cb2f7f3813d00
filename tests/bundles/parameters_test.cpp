// Parameters as a host lists them: titles, units, ranges through the display,
// default texts, and the host's bypass flag on Bypass only.
#include "test_host.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Reads each parameter through the controller and compares titles, units, flags and display texts
// with a table, one row per id. The table test loads its bundle in the test body and takes the
// default position from the plug-in, so the default is judged by the text it shows. Two further
// tests cover what the table cannot hold: rounding and limits in the reverb, and the delay's list
// parameter with its saved stream.
std::string ascii(const char16* s)
{
    char text[128];
    UString(const_cast<char16*>(s), 128).toAscii(text, 128);
    return text;
}

// The three texts are the display at normalized 0, at the default and at 1, which fixes both ends
// of the range and the rounding to one decimal.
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

// A default may sit at an end of its range: Width shows 100.0 both times because its default is
// normalized 1.
const Table tables[] = {
    {"VL Vocal Reverb",
     {{"Decay", "s", "0.4", "2.8", "8.0"},
      {"Pre-delay", "ms", "0.0", "25.0", "150.0"},
      {"Mix", "%", "0.0", "18.0", "100.0"},
      {"Tone", "Hz", "1500.0", "6500.0", "16000.0"},
      {"Low-cut", "Hz", "80.0", "180.0", "600.0"},
      {"Size", "x", "0.5", "1.1", "2.0"}}},
    {"VL Compressor",
     {{"Threshold", "dB", "-60.0", "-18.0", "0.0"},
      {"Ratio", ":1", "1.0", "4.0", "20.0"},
      {"Knee", "dB", "0.0", "6.0", "24.0"},
      {"Attack", "ms", "0.1", "10.0", "200.0"},
      {"Release", "ms", "10.0", "100.0", "3000.0"},
      {"Makeup", "dB", "-12.0", "0.0", "24.0"}}},
    {"VL Gate",
     {{"Threshold", "dB", "-80.0", "-40.0", "0.0"},
      {"Range", "dB", "0.0", "60.0", "80.0"},
      {"Hold", "ms", "0.0", "100.0", "2000.0"},
      {"Attack", "ms", "0.1", "1.0", "200.0"},
      {"Release", "ms", "10.0", "100.0", "3000.0"},
      {"Output", "dB", "-12.0", "0.0", "24.0"}}},
    {"VL De-Esser",
     {{"Threshold", "dB", "-60.0", "-28.0", "0.0"},
      {"Frequency", "Hz", "2000.0", "6000.0", "12000.0"},
      {"Range", "dB", "0.0", "6.0", "18.0"},
      {"Attack", "ms", "0.1", "1.0", "20.0"},
      {"Release", "ms", "10.0", "80.0", "300.0"},
      {"Output", "dB", "-12.0", "0.0", "12.0"}}},
    {"VL Vocal Delay",
     {{"Tempo", "BPM", "40.0", "100.0", "240.0"},
      {"Feedback", "%", "0.0", "30.0", "85.0"},
      {"Mix", "%", "0.0", "15.0", "100.0"},
      {"Tone", "Hz", "1000.0", "6000.0", "12000.0"},
      {"Low-cut", "Hz", "80.0", "150.0", "600.0"},
      {"Width", "%", "0.0", "100.0", "100.0"}}},
};

void PrintTo(const Table& table, std::ostream* out) { *out << table.bundle; }

std::string shown(IEditController* controller, ParamID id, double normalized)
{
    String128 text{};
    controller->getParamStringByValue(id, normalized, text);
    return ascii(text);
}

} // namespace

class BundleParameters : public ::testing::TestWithParam<Table>
{ };

TEST_P(BundleParameters, TitlesUnitsTextsAndFlags)
{
    const Table& table = GetParam();
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath(table.bundle), error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->initialize());
    IEditController* controller = plugin->controller;
    // The loop variable serves as list index and as id, and the check of info.id shows that both
    // agree.
    for (ParamID id = 0; id < table.rows.size(); ++id) {
        const Row& row = table.rows[id];
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(static_cast<int32>(id), info), kResultOk);
        EXPECT_EQ(info.id, id);
        EXPECT_EQ(ascii(info.title), row.title);
        EXPECT_EQ(ascii(info.units), row.units);
        // Compares the whole flag word, so a stray bypass or list flag on an ordinary parameter
        // fails too.
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate) << row.title;
        EXPECT_EQ(shown(controller, id, 0.0), row.atZero) << row.title;
        EXPECT_EQ(shown(controller, id, info.defaultNormalizedValue), row.atDefault) << row.title;
        EXPECT_EQ(shown(controller, id, 1.0), row.atOne) << row.title;
    }
    ParameterInfo bypass{};
    // The six rows have ids 0 to 5, so their number is the index of Bypass.
    ASSERT_EQ(controller->getParameterInfo(static_cast<int32>(table.rows.size()), bypass), kResultOk);
    EXPECT_EQ(ascii(bypass.title), "Bypass");
    // kIsBypass, bit 16, together with kCanAutomate, bit 0.
    EXPECT_EQ(bypass.flags, 0x10001);
    EXPECT_EQ(bypass.stepCount, 1);
}

// Test names may hold no spaces or hyphens, so "VL Vocal Reverb" becomes VocalReverb.
INSTANTIATE_TEST_SUITE_P(Suite, BundleParameters, ::testing::ValuesIn(tables), [](const auto& instance) {
    std::string name = instance.param.bundle + 3;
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
    // Decay runs from 0.4 to 8.0 on a logarithmic scale: 0.4 * 20^0.64956 = 0.4 * 7 = 2.8. The
    // power is not exact in floating point, hence the tolerance.
    EXPECT_NEAR(controller->normalizedParamToPlain(0, 0.6495607655709434), 2.8, 1e-12);
    // 10 s lies above the range and 0.1 s below it, so they land on the ends.
    EXPECT_EQ(controller->plainParamToNormalized(0, 10), 1.0);
    EXPECT_EQ(controller->plainParamToNormalized(0, 0.1), 0.0);
    // Pre-delay is linear up to 150 ms: 0.0003 * 150 = 0.045 rounds to 0.0, while 0.0004 * 150 =
    // 0.06 rounds up to 0.1.
    EXPECT_NEAR(controller->normalizedParamToPlain(1, 0.0003), 0.045, 1e-12);
    EXPECT_EQ(shown(controller, 1, 0.0003), "0.0");
    EXPECT_EQ(shown(controller, 1, 0.0004), "0.1");
    ParameterInfo decay{};
    controller->getParameterInfo(0, decay);
    EXPECT_EQ(decay.defaultNormalizedValue, 0.6495607655709434);
}

TEST(DelayParameters, NoteIsAListAfterBypassAndTheStateHoldsEightValues)
{
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath("VL Vocal Delay"), error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->initialize());
    IEditController* controller = plugin->controller;
    ASSERT_EQ(controller->getParameterCount(), 8);
    ParameterInfo note{};
    ASSERT_EQ(controller->getParameterInfo(7, note), kResultOk);
    EXPECT_EQ(ascii(note.title), "Note");
    EXPECT_EQ(note.id, 7u);
    EXPECT_EQ(note.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    // Five steps make six entries, entry i at i / 5. The default 0.4 is 2 / 5 and so selects
    // "Dotted 1/8".
    EXPECT_EQ(note.stepCount, 5);
    EXPECT_EQ(note.defaultNormalizedValue, 0.4);
    const char* entries[] = {"1/4", "1/8", "Dotted 1/8", "1/2", "Triplet 1/8", "1/16"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(shown(controller, 7, i / 5.0), entries[i]);

    const auto state = plugin->saveState();
    // The values stand in id order, with Bypass at 6 and Note last. Tempo, for example, is (100 -
    // 40) / (240 - 40) = 0.3, and Feedback is 30 / 85 = 0.3529.
    EXPECT_EQ(
        state,
        vl::test::stateBytes(0x564C444C, 1,
                             {0.3, 0.35294117647058826, 0.15, 0.7210570543488701, 0.3119796104396124, 1.0, 0.0, 0.4}));
    // Seven values make 8 + 7 * 8 = 64 bytes, one value short of the 72 this version needs; Note
    // is not filled in from its default.
    auto seven = vl::test::stateBytes(0x564C444C, 1, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.0});
    EXPECT_EQ(plugin->restoreState(seven), kResultFalse) << "a 64-byte stream is too short";
    auto eight = vl::test::stateBytes(0x564C444C, 1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.0, 0.8});
    // One byte too many. A longer stream is still accepted and the extra byte ignored, unlike a
    // short one.
    eight.push_back(9);
    ASSERT_EQ(plugin->restoreControllerState(eight), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(6), 1.0);
    // Note is the last value before the extra byte, so reading it back shows that the whole stream
    // was used; 0.8 is entry 4, "Triplet 1/8".
    EXPECT_EQ(controller->getParamNormalized(7), 0.8);
}
