#pragma once
// Shared by the editor tests and the editor benchmarks.
#include <cstdint>
#include <random>

namespace editor_test {

// A seeded random walk between two bounds, reflected at them: values that do not
// repeat, as a signal's do, so that no drawing passes only because the same picture
// was drawn before. The same seed gives the same values on every machine.
class RandomWalk
{
public:
    RandomWalk(std::uint32_t seed, double low, double high, double step)
        : random(seed), low(low), high(high), step(step), value(low + (high - low) * unit())
    { }
    double next()
    {
        value += step * (2 * unit() - 1);
        if (value > high)
            value = 2 * high - value;
        if (value < low)
            value = 2 * low - value;
        return value;
    }

private:
    double unit() { return static_cast<double>(random()) / 4294967296.0; }
    std::mt19937 random;
    double low;
    double high;
    double step;
    double value;
};

} // namespace editor_test
