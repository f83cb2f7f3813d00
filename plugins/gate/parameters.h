#pragma once
// The gate's parameter table, by id; Bypass is the last row.
#include "identity.h"

#include "shell/table_mapping.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vlg {

using Values = std::array<double, Identity::parameterCount>;

enum ParameterId : int { thresholdId, rangeId, holdId, attackId, releaseId, outputId, bypassId };

inline constexpr std::array<const char*, Identity::parameterCount> titles{"Threshold", "Range",  "Hold",  "Attack",
                                                                          "Release",   "Output", "Bypass"};
inline constexpr std::array<const char*, Identity::parameterCount> units{"dB", "dB", "ms", "ms", "ms", "dB", ""};

inline constexpr Values minimum{-80, 0, 0, 0.1, 10, -12, 0};
inline constexpr Values maximum{0, 80, 2000, 200, 3000, 24, 1};
inline constexpr std::array<std::uint8_t, Identity::parameterCount> logarithmic{0, 0, 0, 1, 1, 0, 0};

// Logarithmic rows hold exact logarithms: ln 10 / ln 2000, ln 10 / ln 300.
inline constexpr Values defaultValues{0.5, 0.75, 0.05, 0.30293575075462364, 0.4036944086183503, 0.3333333333333333, 0};

// The plain value of a normalized value by the row of id, as the controller shows it.
inline double toPlain(int id, double normalized)
{
    return vl::shell::tableToPlain(minimum, maximum, logarithmic, static_cast<std::size_t>(id), normalized);
}

static_assert(bypassId == Identity::bypassId);

} // namespace vlg
