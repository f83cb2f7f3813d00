#pragma once
// The compressor's parameter table, by id; Bypass is the last row.
#include "identity.h"

#include "shell/table_mapping.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vlc {

using Values = std::array<double, Identity::parameterCount>;

enum ParameterId : int { thresholdId, ratioId, kneeId, attackId, releaseId, makeupId, bypassId };

inline constexpr std::array<const char*, Identity::parameterCount> titles{"Threshold", "Ratio",  "Knee",  "Attack",
                                                                          "Release",   "Makeup", "Bypass"};
inline constexpr std::array<const char*, Identity::parameterCount> units{"dB", ":1", "dB", "ms", "ms", "dB", ""};

inline constexpr Values minimum{-60, 1, 0, 0.1, 10, -12, 0};
inline constexpr Values maximum{0, 20, 24, 200, 3000, 24, 1};
inline constexpr std::array<std::uint8_t, Identity::parameterCount> logarithmic{0, 1, 0, 1, 1, 0, 0};

// Logarithmic rows hold exact logarithms: ln 4 / ln 20, ln 100 / ln 2000, ln 10 / ln 300.
inline constexpr Values defaultValues{
    0.7, 0.46275642631951835, 0.25, 0.6058715015092473, 0.4036944086183503, 0.3333333333333333, 0};

// The plain value of a normalized value by the row of id, as the controller shows it.
inline double toPlain(int id, double normalized)
{
    return vl::shell::tableToPlain(minimum, maximum, logarithmic, static_cast<std::size_t>(id), normalized);
}

static_assert(bypassId == Identity::bypassId);

} // namespace vlc
