#pragma once
// The clock the tap-tempo button reads, in seconds. The editor reads the steady
// clock; tests put a clock of their own here to tap at exact times.
namespace vldl {

double steadyClockSeconds();

inline double (*tapClock)() = steadyClockSeconds;

} // namespace vldl
