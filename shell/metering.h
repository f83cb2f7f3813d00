#pragma once
// What the processing loop records about each block. PeakMeter fills the shared
// MeterData: input and output peaks and, where the plug-in has one, its reduction.
#include "shell/meter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vl::shell {

// The reduction the compressor and the gate report: how far the gain sits below
// unity, weighted by how much of the effect is in.
template <class Dsp>
double gainReductionDb(const Dsp& dsp)
{
    return dsp.wet * std::max(-dsp.gainDb, 0.0);
}

template <class Plugin>
class PeakMeter
{
public:
    using Record = MeterData;
    using Dsp = typename Plugin::Dsp;

    static std::shared_ptr<Record> makeRecord() { return std::make_shared<Record>(); }
    static void setSampleRate(Record&, double) { }

    explicit PeakMeter(Record&) { }

    void input(double left, double right)
    {
        inputPeak = std::max(inputPeak, std::max(std::fabs(left), std::fabs(right)));
    }

    void output(float* const* channels, int channelCount, const Dsp& dsp)
    {
        for (int c = 0; c < channelCount; ++c)
            outputPeak = std::max(outputPeak, static_cast<double>(std::fabs(*channels[c])));
        if constexpr (requires { Plugin::reductionDb(dsp); })
            reduction = std::max(reduction, Plugin::reductionDb(dsp));
    }

    // Values first, then the count, so a reader that sees the count move finds them.
    void publish(Record& record) const
    {
        record.inputPeakDb.store(toDb(inputPeak), std::memory_order_relaxed);
        record.outputPeakDb.store(toDb(outputPeak), std::memory_order_relaxed);
        record.reductionDb.store(reduction, std::memory_order_relaxed);
        record.updateCount.fetch_add(1, std::memory_order_release);
    }

private:
    static double toDb(double peak) { return 20.0 * std::log10(std::max(peak, 0.000001)); }

    double inputPeak = 0.0;
    double outputPeak = 0.0;
    double reduction = 0.0;
};

} // namespace vl::shell
