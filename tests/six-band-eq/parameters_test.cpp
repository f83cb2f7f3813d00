/*
 * Pins down the parameter table, the conversions between plain and normalised values, the display
 * texts and the completion of states stored by earlier versions. The tests share no changing state
 * and can run in any order. Values that stored states depend on are compared exactly, while
 * results of logarithms get a small tolerance. The table's plain defaults and the normalised
 * defaultValues are two records of the same settings, and the tests hold them together.
 */
#include "parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vl {
namespace {

// In Hz, one per band. On the logarithmic scale from 20 to 20000 Hz, 63 becomes ln(3.15) /
// ln(1000), about 0.166.
const double bandFrequencies[bandCount] = {63, 160, 400, 1000, 2500, 6300};

TEST(EqParameters, DefaultsAreTheBandSettingsOnTheirScales)
{
    for (int b = 0; b < bandCount; ++b) {
        EXPECT_EQ(defaultValues[gainId + b], 0.5);
        EXPECT_NEAR(defaultValues[frequencyId + b], std::log(bandFrequencies[b] / 20.0) / std::log(1000.0), 1e-15);
        // One unit in the last place above 1/3, as the stored states expect.
        EXPECT_EQ(defaultValues[qId + b], std::nextafter(1.0 / 3.0, 1.0));
    }
    // 0 dB lies at 24/36 = 2/3 of the range, which no double holds exactly, hence the tolerance.
    EXPECT_NEAR(dbToPlain(defaultValues[outputId], -24, 12), 0.0, 1e-14);
    EXPECT_EQ(defaultValues[bypassId], 0.0);
    EXPECT_EQ(defaultValues[highPassId], 0.0);
    // 0 is a bell, 0.5 a low shelf and 1 a high shelf, so only the outer bands are shelves.
    const double shapes[bandCount] = {0.5, 0, 0, 0, 0, 1.0};
    for (int b = 0; b < bandCount; ++b)
        EXPECT_EQ(defaultValues[shapeId + b], shapes[b]);
    EXPECT_NEAR(logToPlain(legacyQ, true), 0.65, 1e-12);
}

TEST(EqParameters, RowsMatchTheirDefaultsAndTitles)
{
    const char* kinds[] = {"Gain", "Frequency", "Q", "Shape"};
    // In the same order as kinds: group 1 with b = 0 must give "Band 1 Frequency".
    const int firstIds[] = {gainId, frequencyId, qId, shapeId};
    for (int group = 0; group < 4; ++group)
        for (int b = 0; b < bandCount; ++b)
            EXPECT_EQ(std::string(parameterRows[firstIds[group] + b].title),
                      "Band " + std::to_string(b + 1) + " " + kinds[group]);
    EXPECT_STREQ(parameterRows[outputId].title, "Output");
    EXPECT_STREQ(parameterRows[bypassId].title, "Bypass");
    EXPECT_STREQ(parameterRows[highPassId].title, "Band 1 High-pass");

    // Each row's plain default is converted with the mapping of its kind and must meet the
    // normalised default of the same id.
    for (int id = 0; id < Identity::parameterCount; ++id) {
        const ParameterRow& row = parameterRows[id];
        SCOPED_TRACE(row.title);
        switch (row.kind) {
        case ParameterKind::db:
            EXPECT_NEAR(dbToNormalized(row.defaultPlain, row.minimum, row.maximum), defaultValues[id], 1e-15);
            EXPECT_STREQ(row.units, "dB");
            break;
        case ParameterKind::frequency:
        case ParameterKind::q:
            EXPECT_NEAR(logToNormalized(row.defaultPlain, row.kind == ParameterKind::q), defaultValues[id], 1e-15);
            break;
        case ParameterKind::shape:
            // The plain value is the list index 0, 1 or 2, so halving it gives exactly 0, 0.5 or
            // 1.
            EXPECT_EQ(row.defaultPlain / 2.0, defaultValues[id]);
            EXPECT_EQ(row.stepCount, 2);
            EXPECT_EQ(row.flags, 9);
            break;
        case ParameterKind::toggle:
            EXPECT_EQ(row.stepCount, 1);
            EXPECT_EQ(defaultValues[id], 0.0);
            break;
        }
        // Only Bypass carries the host's bypass flag.
        EXPECT_EQ((row.flags & 0x10000) != 0, id == bypassId);
        EXPECT_EQ(row.flags & 1, 1);
    }
}

TEST(EqParameters, LogarithmicMappingsHoldAtTheEnds)
{
    struct Case {
        double plain;
        bool isQ;
        double normalized;
    };
    // Plain values beyond the range end at 0 or 1. That includes -5, which has no logarithm and
    // must still give 0. The middle is the geometric mean of the ends: for Q, sqrt(0.25 * 16) = 2.
    const Case toNormalized[] = {
        {10, false, 0}, {20, false, 0},  {30000, false, 1}, {20000, false, 1},
        {0.1, true, 0}, {0.25, true, 0}, {20, true, 1},     {16, true, 1},
        {-5, false, 0}, {-5, true, 0},   {2, true, 0.5},    {20 * std::sqrt(1000.0), false, 0.5},
    };
    for (const Case& c : toNormalized)
        EXPECT_NEAR(logToNormalized(c.plain, c.isQ), c.normalized, 1e-15) << c.plain << (c.isQ ? " Q" : " Hz");

    // Here normalized is the input and plain the expected result; inputs outside 0 to 1 are held
    // at the ends.
    const Case toPlain[] = {
        {20, false, -0.5}, {20000, false, 1.5}, {0.25, true, -0.5}, {16, true, 1.5},
        {20, false, 0},    {20000, false, 1},   {2, true, 0.5},     {20 * std::sqrt(1000.0), false, 0.5},
    };
    // The tolerance scales with the result, from 2.5e-15 for a Q of 0.25 to 2e-10 at 20000 Hz.
    for (const Case& c : toPlain)
        EXPECT_NEAR(logToPlain(c.normalized, c.isQ), c.plain, c.plain * 1e-14) << c.normalized;

    // 1/64 is exact in binary, so the sum reaches 1.0 exactly and the upper end is tested too.
    for (double v = 0; v <= 1.0; v += 1.0 / 64)
        for (bool isQ : {false, true})
            EXPECT_NEAR(logToNormalized(logToPlain(v, isQ), isQ), v, 1e-14);
}

TEST(EqParameters, Texts)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Frequencies show no decimals, Q two and decibels one. Text that rounds to zero must carry no
    // minus sign.
    const Case cases[] = {
        {logText(defaultValues[frequencyId], false), "63"},
        {logText(defaultValues[frequencyId + 3], false), "1000"},
        {logText(defaultValues[qId], true), "1.00"},
        {logText(legacyQ, true), "0.65"},
        {logText(0, false), "20"},
        {logText(1, false), "20000"},
        {logText(0, true), "0.25"},
        {logText(1, true), "16.00"},
        {dbText(0.5010, -12, 12), "0.0"}, // 0.024 dB
        {dbText(0.4990, -12, 12), "0.0"}, // -0.024 dB: no negative zero
        {dbText(0.5021, -12, 12), "0.1"}, // 0.0504 dB is no longer zero
        {dbText(0.4979, -12, 12), "-0.1"},
        {dbText(0.75, -12, 12), "6.0"},
        {dbText(0, -24, 12), "-24.0"},
        {dbText(1, -24, 12), "12.0"},
        {dbText(defaultValues[outputId], -24, 12), "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(EqParameters, ShapeIndexIsTheNearestListEntry)
{
    // The borders lie halfway between the entries 0, 0.5 and 1, and a value on a border goes to
    // the higher one: 0.25 gives 1. Values outside 0 to 1 go to the nearest end.
    const std::pair<double, int> cases[] = {{0, 0},    {0.24, 0}, {0.25, 1}, {0.5, 1}, {0.74, 1},
                                            {0.75, 2}, {1, 2},    {-1, 0},   {1.7, 2}};
    for (auto [v, index] : cases)
        EXPECT_EQ(shapeIndex(v), index) << v;
    EXPECT_STREQ(shapeNames[shapeIndex(defaultValues[shapeId])], "Low shelf");
    EXPECT_STREQ(shapeNames[shapeIndex(defaultValues[shapeId + 1])], "Bell");
    EXPECT_STREQ(shapeNames[shapeIndex(defaultValues[shapeId + 5])], "High shelf");
}

TEST(EqStateVersions, EachVersionCarriesItsValues)
{
    // An unknown version carries no values, be it 0, the one after the newest or the largest
    // number.
    const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {1, 8}, {2, 26}, {3, 27}, {4, 0}, {0xFFFFFFFFu, 0}};
    for (auto [version, count] : cases)
        EXPECT_EQ(valuesInVersion(version), count) << version;
    // A state takes 8 bytes plus 8 for each value: 8 + 8 * 8 = 72 for version 1. Changing these
    // sizes would break states already stored.
    EXPECT_EQ(8 + 8 * valuesInVersion(1), 72);
    EXPECT_EQ(8 + 8 * valuesInVersion(2), 216);
    EXPECT_EQ(8 + 8 * valuesInVersion(Identity::stateVersion), 224);
}

TEST(EqStateVersions, VersionOneBecomesBellsOfQPointSixFive)
{
    Values values = defaultValues;
    // The eight values a version 1 state carries, 0 to 0.875, all different so that an overwritten
    // or shifted one shows.
    for (int id = 0; id < valuesInVersion(1); ++id)
        values[id] = 0.125 * (id % 8);
    const Values read = values;
    fillIn(1, values);
    for (int b = 0; b < bandCount; ++b) {
        // ln(0.65 / 0.25) / ln(64), the normalised Q of 0.65. It is compared exactly and differs
        // from the default Q of about 1/3, so fillIn must have replaced it.
        EXPECT_EQ(values[qId + b], 0.22975193720895498);
        EXPECT_EQ(values[shapeId + b], 0.0);
        EXPECT_EQ(values[frequencyId + b], defaultValues[frequencyId + b]);
    }
    EXPECT_EQ(values[highPassId], 0.0);
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(values[id], read[id]);
}

TEST(EqStateVersions, LaterVersionsKeepWhatTheyCarry)
{
    Values values;
    // Each id gets its own value. Version 2 carries 26 of the 27, yet the comparison below covers
    // them all, so fillIn must leave the last one as the caller set it, too.
    for (int id = 0; id < Identity::parameterCount; ++id)
        values[id] = 0.03 * id;
    for (std::uint32_t version : {2u, 3u}) {
        Values filled = values;
        fillIn(version, filled);
        EXPECT_EQ(filled, values) << version;
    }
}

} // namespace
} // namespace vl
