#pragma once
// The mapping of every table-driven plug-in: a normalized value (0..1) to the
// plain value of its row of the tables minimum, maximum and logarithmic, and
// back. The controller, the editors and the engines all read a range through
// it, so a table row is the one place a range lives. No VST3 here: engines use it.
#include "shell/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vl::shell {

// log: min x (max / min)^v; linear: min + v x (max - min); v clamped to 0..1 first.
template <class Rows, class Flags>
double tableToPlain(const Rows& minimum, const Rows& maximum, const Flags& logarithmic, std::size_t id,
                    double normalized)
{
    const double v = std::clamp(normalized, 0.0, 1.0);
    const double min = minimum[id];
    const double max = maximum[id];
    return logarithmic[id] == 1 ? min * std::pow(max / min, v) : min + v * (max - min);
}

// The inverse, with the plain value clamped to the row's range first.
template <class Rows, class Flags>
double tableToNormalized(const Rows& minimum, const Rows& maximum, const Flags& logarithmic, std::size_t id,
                         double plain)
{
    const double min = minimum[id];
    const double max = maximum[id];
    const double p = std::clamp(plain, min, max);
    return logarithmic[id] == 1 ? std::log(p / min) / std::log(max / min) : (p - min) / (max - min);
}

// The same over a plug-in's tables, with the display format its parameters and value boxes share.
template <class Plugin>
struct TableMapping {
    static double toPlain(std::uint32_t id, double normalized)
    {
        return tableToPlain(Plugin::minimum, Plugin::maximum, Plugin::logarithmic, id, normalized);
    }

    static double toNormalized(std::uint32_t id, double plain)
    {
        return tableToNormalized(Plugin::minimum, Plugin::maximum, Plugin::logarithmic, id, plain);
    }

    // "%.1f" of the plain value; a magnitude under 0.05 shows as zero, never "-0.0".
    static void format(double plain, char (&text)[32]) { formatOneDecimal(plain, text); }
};

} // namespace vl::shell
