#pragma once
// The state stream: magic, version, then the normalized values as doubles,
// every field little-endian. A stream with anything wrong is refused whole.
#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vl::shell {

// How many values a stream of the given version carries; 0 refuses the version.
// A plug-in whose stream has grown over versions supplies valuesInVersion and
// fillIn (what an older stream lacks); the others accept only their own version.
template <class Plugin>
int valuesInVersion(std::uint32_t version)
{
    if constexpr (requires { Plugin::valuesInVersion(version); })
        return Plugin::valuesInVersion(version);
    else
        return version == Plugin::stateVersion ? Plugin::parameterCount : 0;
}

template <class Plugin>
bool readState(Steinberg::IBStream* stream, std::array<double, Plugin::parameterCount>& values)
{
    if (!stream)
        return false;
    Steinberg::IBStreamer reader(stream, kLittleEndian);
    Steinberg::uint32 magic = 0;
    if (!reader.readInt32u(magic) || magic != Plugin::stateMagic)
        return false;
    Steinberg::uint32 version = 0;
    if (!reader.readInt32u(version))
        return false;
    const int count = valuesInVersion<Plugin>(version);
    if (count <= 0)
        return false;

    std::array<double, Plugin::parameterCount> read = Plugin::defaultValues;
    for (int id = 0; id < count; ++id) {
        Steinberg::uint64 bits = 0;
        if (!reader.readInt64u(bits))
            return false;
        const double value = std::bit_cast<double>(bits);
        // Negative zero passes: it is not below 0.
        if (!std::isfinite(value) || value < 0.0 || value > 1.0)
            return false;
        read[id] = value;
    }
    if constexpr (requires { Plugin::fillIn(version, read); })
        Plugin::fillIn(version, read);
    values = read;
    return true;
}

template <class Plugin>
bool writeState(Steinberg::IBStream* stream, const std::array<double, Plugin::parameterCount>& values)
{
    Steinberg::IBStreamer writer(stream, kLittleEndian);
    if (!writer.writeInt32u(Plugin::stateMagic) || !writer.writeInt32u(Plugin::stateVersion))
        return false;
    for (double value : values)
        if (!writer.writeDouble(value))
            return false;
    return true;
}

} // namespace vl::shell
