#pragma once
// What a filter, delay line or detector takes in place of an input sample that is
// not finite: silence. Such a sample would otherwise stay in the state and make
// every later output non-finite, bypassed or not; the sample itself still goes
// through the dry path as it came.
#include <cmath>

namespace vl::dsp {

inline double finiteOrSilence(double sample) { return std::isfinite(sample) ? sample : 0.0; }

} // namespace vl::dsp
