#pragma once
// The de-esser's parameter table, by id; Bypass is the last row.
#include "identity.h"

#include "shell/table_mapping.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vlds {

using Values = std::array<double, Identity::parameterCount>;

enum ParameterId : int { thresholdId, frequencyId, rangeId, attackId, releaseId, outputId, bypassId };

inline constexpr std::array<const char*, Identity::parameterCount> titles{"Threshold", "Frequency", "Range", "Attack",
                                                                          "Release",   "Output",    "Bypass"};
inline constexpr std::array<const char*, Identity::parameterCount> units{"dB", "Hz", "dB", "ms", "ms", "dB", ""};

inline constexpr Values minimum{-60, 2000, 0, 0.1, 10, -12, 0};
inline constexpr Values maximum{0, 12000, 18, 20, 300, 12, 1};
inline constexpr std::array<std::uint8_t, Identity::parameterCount> logarithmic{0, 1, 0, 1, 1, 0, 0};

// -28 dB, 6000 Hz, 6 dB, 1 ms, 80 ms, 0 dB; the logarithmic rows hold exact
// logarithms: ln 3 / ln 6, ln 10 / ln 200, ln 8 / ln 30.
inline constexpr Values defaultValues{
    0.5333333333333333, 0.6131471927654585, 0.3333333333333333, 0.4345879896760937, 0.6113851412715186, 0.5, 0};

// The plain value of a normalized value by the row of id, as the controller shows it.
inline double toPlain(int id, double normalized)
{
    return vl::shell::tableToPlain(minimum, maximum, logarithmic, static_cast<std::size_t>(id), normalized);
}

static_assert(bypassId == Identity::bypassId);

} // namespace vlds
