#pragma once
// The vocal delay's parameter table, by id: six table rows, Bypass, then the
// Note list, with the note values and the repeat time that engine and editor share.
#include "identity.h"

#include "shell/table_mapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vldl {

using Values = std::array<double, Identity::parameterCount>;

enum ParameterId : int { tempoId, feedbackId, mixId, toneId, lowCutId, widthId, bypassId, noteId };

inline constexpr std::array<const char*, Identity::parameterCount> titles{"Tempo",   "Feedback", "Mix",    "Tone",
                                                                          "Low-cut", "Width",    "Bypass", "Note"};
inline constexpr std::array<const char*, Identity::parameterCount> units{"BPM", "%", "%", "Hz", "Hz", "%", "", ""};

// Rows 6 and 7 are read by nothing: Bypass and Note have parameter objects of their own.
inline constexpr Values minimum{40, 0, 0, 1000, 80, 0, 0, 0};
inline constexpr Values maximum{240, 85, 100, 12000, 600, 100, 1, 5};
inline constexpr std::array<std::uint8_t, Identity::parameterCount> logarithmic{0, 0, 0, 1, 1, 0, 0, 0};

// 100 BPM, 30 %, 15 %, 6000 Hz, 150 Hz, 100 %, off, "Dotted 1/8": 30/85, ln 6 / ln 12
// and ln(150/80) / ln 7.5 stored as literals.
inline constexpr Values defaultValues{0.3, 0.35294117647058826, 0.15, 0.7210570543488701, 0.3119796104396124, 1.0, 0.0,
                                      0.4};

// The plain value of a normalized value by the row of id, as the controller shows it.
inline double toPlain(int id, double normalized)
{
    return vl::shell::tableToPlain(minimum, maximum, logarithmic, static_cast<std::size_t>(id), normalized);
}

// The Note list, in its fixed order (not sorted by length).
inline constexpr int noteCount = 6;
inline constexpr std::array<const char*, noteCount> noteEntries{"1/4", "1/8",         "Dotted 1/8",
                                                                "1/2", "Triplet 1/8", "1/16"};
inline constexpr std::array<double, noteCount> noteBeats{1, 0.5, 0.75, 2, 0.3333333333333333, 0.25};
inline constexpr std::array<const char*, noteCount> noteButtonLabels{"1/4", "1/8",      "DOT 1/8",
                                                                     "1/2", "TRIP 1/8", "1/16"};

// Normalized Note value to list index: nearest entry, halves away from zero.
inline int noteIndex(double normalized)
{
    const double index = std::round(5.0 * normalized);
    if (!(index > 0.0))
        return 0;
    return index >= 5.0 ? 5 : static_cast<int>(index);
}

// Seconds between repeats for normalized Tempo and Note values (40..240 BPM).
inline double repeatSeconds(double tempo, double note)
{
    // Not a number counts as the slowest tempo, as a value below the range does.
    const double bpm = toPlain(tempoId, std::isnan(tempo) ? 0.0 : tempo);
    return 60.0 / bpm * noteBeats[static_cast<std::size_t>(noteIndex(note))];
}

static_assert(bypassId == Identity::bypassId);
static_assert(noteId == Identity::parameterCount - 1);

} // namespace vldl
