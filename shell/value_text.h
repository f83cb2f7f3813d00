#pragma once
// How every plug-in shows a plain value unless it says otherwise; free of VST3,
// so engines' tables and tests can use it too.
#include <cmath>
#include <cstdio>

namespace vl::shell {

// "%.1f" of the plain value; a magnitude under 0.05 shows as zero, never "-0.0".
inline void formatOneDecimal(double plain, char (&text)[32])
{
    if (std::fabs(plain) < 0.05)
        plain = 0.0;
    std::snprintf(text, sizeof text, "%.1f", plain);
}

} // namespace vl::shell
