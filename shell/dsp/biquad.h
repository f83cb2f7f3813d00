#pragma once
// One second-order section in transposed direct form II, coefficients already
// divided by a0; it passes the signal unchanged until designed.
#include "shell/dsp/flush.h"

namespace vl::dsp {

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = flushTiny(b1 * x - a1 * y + z2);
        z2 = flushTiny(b2 * x - a2 * y);
        return y;
    }

    // Back to a pass-through section with cleared states.
    void reset() { *this = Biquad{}; }
};

} // namespace vl::dsp
