#pragma once
// The equaliser's filter section: the shared second-order section plus the
// response query the editor draws its curves with.
#include "shell/dsp/biquad.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace vl {

struct Biquad : dsp::Biquad {
    // |H| at frequency f for sample rate fs, evaluated on the unit circle.
    double magnitude(double f, double fs) const
    {
        const double w = 2.0 * std::numbers::pi * f / fs;
        const std::complex<double> z1(std::cos(w), -std::sin(w)); // z^-1
        const std::complex<double> z2 = z1 * z1;
        return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }
};

} // namespace vl
