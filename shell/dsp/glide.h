#pragma once
// Parameter smoothing shared by the engines: targets taken from the host's
// normalized values, one-pole glides that come to rest, and the bypass weight.
#include <array>
#include <cmath>
#include <cstddef>

namespace vl::dsp {

// Per-sample coefficient of a one-pole glide with the given time constant.
inline double smoothingCoefficient(double timeConstantSeconds, double sampleRate)
{
    return 1.0 - std::exp(-1.0 / (timeConstantSeconds * sampleRate));
}

// Moves value one step toward target and snaps once closer than snap, so the
// glide stops and stops marking coefficients dirty. True when value changed.
inline bool glide(double& value, double target, double coefficient, double snap)
{
    const double d = target - value;
    if (d == 0.0)
        return false;
    value = std::fabs(d) < snap ? target : value + coefficient * d;
    return true;
}

// The host's values become targets: a value that is not finite takes the id's
// default, the rest are clamped to 0..1; Bypass at 0.5 or more fades the effect out.
template <std::size_t N>
void takeTargets(const std::array<double, N>& values, const std::array<double, N>& defaults, std::size_t bypassId,
                 std::array<double, N>& targets, double& wetTarget)
{
    for (std::size_t id = 0; id < N; ++id) {
        const double v = values[id];
        targets[id] = std::isfinite(v) ? std::fmin(std::fmax(v, 0.0), 1.0) : defaults[id];
    }
    wetTarget = targets[bypassId] >= 0.5 ? 0.0 : 1.0;
}

} // namespace vl::dsp
