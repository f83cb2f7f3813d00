#pragma once
// Decaying filter states and delay memories are set to exactly 0 once they are
// this small, so a fading tail ends in true silence instead of denormal arithmetic.
#include <cmath>

namespace vl::dsp {

inline constexpr double flushThreshold = 1e-30;

inline double flushTiny(double value) { return std::fabs(value) < flushThreshold ? 0.0 : value; }

} // namespace vl::dsp
