/*
 * Supplies the shell's processor and controller templates with an engine simple enough that each
 * output sample can be worked out by hand. Plugin is handed to both templates as a compile-time
 * description: class ids, parameter limits, state header and engine type. GainDsp keeps what it
 * was last given, and how often it was prepared, in open fields, so a test can read them back
 * after the shell has called it. The two aliases at the end are the concrete classes that tests
 * can create directly.
 */
#pragma once
// A plug-in on the shell whose engine is a plain gain, so that every shell
// behaviour can be checked sample by sample through the VST3 interfaces.
#include "shell/controller.h"
#include "shell/processor.h"

#include "pluginterfaces/base/funknown.h"

#include <array>
#include <cstdint>

namespace vlprobe {

inline const Steinberg::FUID processorId(0x11111111, 0x22222222, 0x33333333, 0x44444444);
inline const Steinberg::FUID controllerId(0x55555555, 0x66666666, 0x77777777, 0x88888888);

using Values = std::array<double, 7>;

// Output = input x 2 x value of id 0 (unity at the default 0.5), plus id 1 as an offset.
struct GainDsp {
    void prepare(double rate)
    {
        sampleRate = rate;
        ++prepareCount;
    }
    // Takes values in 0 to 1: 0.25 gives gain 0.5 and 1.0 gives gain 2. The whole array is kept as
    // well, so ids without an audible effect can be checked too.
    void setParameters(const Values& values)
    {
        gain = 2.0 * values[0];
        offset = values[1];
        lastValues = values;
    }
    void process(float* const* channels, int channelCount, int sampleCount)
    {
        for (int c = 0; c < channelCount; ++c)
            for (int i = 0; i < sampleCount; ++i)
                channels[c][i] = static_cast<float>(channels[c][i] * gain + offset);
    }
    double sampleRate = 0;
    int prepareCount = 0;
    double gain = 1;
    double offset = 0;
    Values lastValues{};
};

struct Plugin {
    static constexpr const char* pluginName = "VL Shell Probe";
    static constexpr const char* pluginSubcategories = "Fx";
    static constexpr int parameterCount = 7;
    static constexpr int bypassId = 6;
    static constexpr std::uint32_t stateMagic = 0x564C5042; // 'VLPB'
    static constexpr std::uint32_t stateVersion = 1;
    static constexpr const char* linkMessageId = "VL.ProbeMeterLink";
    static constexpr const char* requestMessageId = "VL.ProbeRequestMeter";
    static constexpr double tailSeconds = 20;
    static constexpr double maxSampleRate = 384000;
    static const Steinberg::FUID& processorClass() { return processorId; }
    static const Steinberg::FUID& controllerClass() { return controllerId; }

    using Dsp = GainDsp;
    using Metering = vl::shell::PeakMeter<Plugin>;
    static constexpr Values defaultValues{0.5, 0, 0.25, 0.5, 0.5, 0.5, 0};
    // GainDsp does not use these ranges: its gain comes straight from the value in 0 to 1, not
    // from 0.4 to 8.
    static constexpr Values minimum{0.4, 0, 0, 1500, 80, 0.5, 0};
    static constexpr Values maximum{8, 150, 100, 16000, 600, 2, 1};
    static constexpr std::array<std::uint8_t, 7> logarithmic{1, 0, 0, 1, 1, 0, 0};
    static constexpr const char* titles[] = {"Gain", "Offset", "C", "D", "E", "F"};
    static constexpr const char* units[] = {"x", "", "%", "Hz", "Hz", "x"};
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;

} // namespace vlprobe
