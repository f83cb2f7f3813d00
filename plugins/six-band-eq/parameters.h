#pragma once
// The equaliser's 27 parameters, by id, and the fixed formulas that map their
// normalized values to dB, Hz, Q and shapes. Controller, engine and editor all
// convert through these functions, so a value reads the same everywhere.
#include "identity.h"
#include "shell/value_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vl {

using Values = std::array<double, Identity::parameterCount>;

inline constexpr int bandCount = 6;

// Band b (0 to 5) owns gainId + b, frequencyId + b, qId + b and shapeId + b;
// the high-pass switch belongs to band 1 alone.
enum ParameterId : int {
    gainId = 0,
    outputId = 6,
    bypassId = 7,
    frequencyId = 8,
    qId = 14,
    shapeId = 20,
    highPassId = 26
};

// Which of the equaliser's own parameter classes shows a row.
enum class ParameterKind : std::uint8_t { db, frequency, q, shape, toggle };

struct ParameterRow {
    const char* title;
    const char* units;
    ParameterKind kind;
    double minimum; // plain; for a shape the first list index
    double maximum;
    double defaultPlain; // for a shape the list index
    std::int32_t stepCount;
    std::int32_t flags; // 1 can automate, 8 is list, 0x10000 is bypass
};

// clang-format off
inline constexpr std::array<ParameterRow, Identity::parameterCount> parameterRows{{
    {"Band 1 Gain",      "dB", ParameterKind::db,        -12,    12,     0,    0, 1},
    {"Band 2 Gain",      "dB", ParameterKind::db,        -12,    12,     0,    0, 1},
    {"Band 3 Gain",      "dB", ParameterKind::db,        -12,    12,     0,    0, 1},
    {"Band 4 Gain",      "dB", ParameterKind::db,        -12,    12,     0,    0, 1},
    {"Band 5 Gain",      "dB", ParameterKind::db,        -12,    12,     0,    0, 1},
    {"Band 6 Gain",      "dB", ParameterKind::db,        -12,    12,     0,    0, 1},
    {"Output",           "dB", ParameterKind::db,        -24,    12,     0,    0, 1},
    {"Bypass",           "",   ParameterKind::toggle,    0,      1,      0,    1, 0x10001},
    {"Band 1 Frequency", "Hz", ParameterKind::frequency, 20,     20000,  63,   0, 1},
    {"Band 2 Frequency", "Hz", ParameterKind::frequency, 20,     20000,  160,  0, 1},
    {"Band 3 Frequency", "Hz", ParameterKind::frequency, 20,     20000,  400,  0, 1},
    {"Band 4 Frequency", "Hz", ParameterKind::frequency, 20,     20000,  1000, 0, 1},
    {"Band 5 Frequency", "Hz", ParameterKind::frequency, 20,     20000,  2500, 0, 1},
    {"Band 6 Frequency", "Hz", ParameterKind::frequency, 20,     20000,  6300, 0, 1},
    {"Band 1 Q",         "",   ParameterKind::q,         0.25,   16,     1,    0, 1},
    {"Band 2 Q",         "",   ParameterKind::q,         0.25,   16,     1,    0, 1},
    {"Band 3 Q",         "",   ParameterKind::q,         0.25,   16,     1,    0, 1},
    {"Band 4 Q",         "",   ParameterKind::q,         0.25,   16,     1,    0, 1},
    {"Band 5 Q",         "",   ParameterKind::q,         0.25,   16,     1,    0, 1},
    {"Band 6 Q",         "",   ParameterKind::q,         0.25,   16,     1,    0, 1},
    {"Band 1 Shape",     "",   ParameterKind::shape,     0,      2,      1,    2, 9},
    {"Band 2 Shape",     "",   ParameterKind::shape,     0,      2,      0,    2, 9},
    {"Band 3 Shape",     "",   ParameterKind::shape,     0,      2,      0,    2, 9},
    {"Band 4 Shape",     "",   ParameterKind::shape,     0,      2,      0,    2, 9},
    {"Band 5 Shape",     "",   ParameterKind::shape,     0,      2,      0,    2, 9},
    {"Band 6 Shape",     "",   ParameterKind::shape,     0,      2,      2,    2, 9},
    {"Band 1 High-pass", "",   ParameterKind::toggle,    0,      1,      0,    1, 1},
}};

// Normalized defaults. Frequencies are ln(f / 20) / ln 1000 of 63, 160, 400, 1000,
// 2500 and 6300 Hz; the Q default is ln 4 / ln 64 as double arithmetic gives it,
// one unit in the last place above 1/3. Both are used exactly as written.
inline constexpr Values defaultValues{
    0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
    0.6666666666666666,
    0,
    0.16610351792986686, 0.3010299956639812, 0.4336766652213271,
    0.5663233347786729, 0.6989700043360189, 0.8327701845965335,
    0.33333333333333337, 0.33333333333333337, 0.33333333333333337,
    0.33333333333333337, 0.33333333333333337, 0.33333333333333337,
    0.5, 0, 0, 0, 0, 1.0,
    0};
// clang-format on

inline constexpr std::array<const char*, 3> shapeNames{"Bell", "Low shelf", "High shelf"};

// Q 0.65 (ln 2.6 / ln 64): the engine's flat state, and what a version-1 state implies.
inline constexpr double legacyQ = 0.22975193720895498;

static_assert(bypassId == Identity::bypassId);
static_assert(highPassId == Identity::parameterCount - 1);

// Gains and the output trim: linear between the row's minimum and maximum.
constexpr double dbToPlain(double normalized, double minimum, double maximum)
{
    return minimum + normalized * (maximum - minimum);
}

constexpr double dbToNormalized(double db, double minimum, double maximum)
{
    return (db - minimum) / (maximum - minimum);
}

// Frequencies (20 x 1000^v Hz) and Q values (0.25 x 64^v), outside 0..1 held at the ends.
inline double logToPlain(double normalized, bool isQ)
{
    if (isQ)
        return normalized < 0.0 ? 0.25 : 0.25 * std::exp2(6.0 * std::min(normalized, 1.0));
    return normalized < 0.0 ? 20.0 : 20.0 * std::pow(1000.0, std::min(normalized, 1.0));
}

inline double logToNormalized(double plain, bool isQ)
{
    double normalized = 0.0;
    if (isQ)
        normalized = plain < 0.25 ? 0.0 : std::log(4.0 * std::min(plain, 16.0)) / std::log(64.0);
    else
        normalized = plain < 20.0 ? 0.0 : std::log(std::min(plain, 20000.0) / 20.0) / std::log(1000.0);
    return std::clamp(normalized, 0.0, 1.0);
}

// The shell's one-decimal text of the plain value.
inline std::string dbText(double normalized, double minimum, double maximum)
{
    char text[32];
    vl::shell::formatOneDecimal(dbToPlain(normalized, minimum, maximum), text);
    return text;
}

// "%.0f" Hz or "%.2f" Q of the plain value.
inline std::string logText(double normalized, bool isQ)
{
    char text[32];
    std::snprintf(text, sizeof text, isQ ? "%.2f" : "%.0f", logToPlain(normalized, isQ));
    return text;
}

// A shape parameter's list index: the integer nearest to 2 v, halves away from zero.
inline int shapeIndex(double normalized)
{
    return static_cast<int>(std::lround(2.0 * std::clamp(normalized, 0.0, 1.0)));
}

// The state stream has grown: version 1 carried ids 0-7, version 2 ids 0-25,
// version 3 all 27. 0 refuses the version.
constexpr int valuesInVersion(std::uint32_t version)
{
    switch (version) {
    case 1:
        return 8;
    case 2:
        return 26;
    case 3:
        return 27;
    default:
        return 0;
    }
}

// What an older stream lacks, set after its values were read over defaultValues.
// Version 1 predates Q and shape: its bands were bells of Q 0.65. Frequencies keep
// their defaults and the high-pass switch stays off in versions 1 and 2.
constexpr void fillIn(std::uint32_t version, Values& values)
{
    if (version != 1)
        return;
    for (int band = 0; band < bandCount; ++band) {
        values[qId + band] = legacyQ;
        values[shapeId + band] = 0.0;
    }
}

} // namespace vl
