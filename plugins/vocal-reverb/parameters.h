#pragma once
// The reverb's parameter table, by id: plain range, mapping shape and the
// normalized default. The controller, the editor and the engine all read it.
#include "identity.h"

#include "shell/table_mapping.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vlr {

using Values = std::array<double, Identity::parameterCount>;

inline constexpr std::array<const char*, Identity::parameterCount> titles{"Decay",   "Pre-delay", "Mix",   "Tone",
                                                                          "Low-cut", "Size",      "Bypass"};
inline constexpr std::array<const char*, Identity::parameterCount> units{"s", "ms", "%", "Hz", "Hz", "x", ""};

//                                          Decay  Pre-delay  Mix  Tone   Low-cut  Size  Bypass
inline constexpr Values minimum{0.4, 0, 0, 1500, 80, 0.5, 0};
inline constexpr Values maximum{8, 150, 100, 16000, 600, 2, 1};
inline constexpr std::array<std::uint8_t, Identity::parameterCount> logarithmic{1, 0, 0, 1, 1, 0, 0};

// The logarithmic defaults are ln 7 / ln 20, ln(13/3) / ln(32/3) and ln 2.25 / ln 7.5,
// stored as literals so every consumer sees the same bits.
inline constexpr Values defaultValues{
    0.6495607655709434, // Decay 2.8 s
    0.16666666666666666, // Pre-delay 25 ms
    0.18, // Mix 18 %
    0.6194594401574398, // Tone 6500 Hz
    0.4024661276243884, // Low-cut 180 Hz
    0.4000000000000001, // Size 1.1
    0, // Bypass off
};

// The plain value of a normalized value by the row of id, as the controller shows it.
inline double toPlain(int id, double normalized)
{
    return vl::shell::tableToPlain(minimum, maximum, logarithmic, static_cast<std::size_t>(id), normalized);
}

} // namespace vlr
