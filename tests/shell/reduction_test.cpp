// The reduction each dynamics plug-in reports with its levels: the block's
// largest reduction, as the engine shows it sample by sample, weighted by how
// much of the effect is in.
#include "test_host.h"

#include "../../plugins/compressor/plugin.h"
#include "../../plugins/de-esser/plugin.h"
#include "../../plugins/gate/plugin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Runs a processor and, beside it, a bare engine fed the same values, and
// returns the reduction the meter reports and the one the engine implies.
template <class Processor, class Dsp, class Reduction>
std::pair<double, double> reportedAndExpected(const std::vector<double>& values, float level, Reduction reduction)
{
    IPtr<Processor> processor = owned(new Processor);
    processor->initialize(vl::test::hostContext());
    ProcessSetup setup{kRealtime, kSample32, 256, 48000};
    processor->setupProcessing(setup);
    processor->setActive(true);
    Dsp engine;
    engine.prepare(48000);
    std::array<double, 7> array{};
    std::copy(values.begin(), values.end(), array.begin());
    engine.setParameters(array);

    ParameterChanges changes(8);
    for (ParamID id = 0; id < values.size(); ++id)
        vl::test::addPoints(changes, {{id, 0, values[id]}});
    HostProcessData data;
    data.prepare(2, 256);
    data.inputParameterChanges = &changes;
    double expected = 0;
    for (int block = 0; block < 60; ++block) {
        expected = 0;
        for (int i = 0; i < 256; ++i) {
            // A 7 kHz tone: above the de-esser's split, so all three plug-ins react to it.
            const float x = level * static_cast<float>(std::sin(2 * M_PI * 7000 * (block * 256 + i) / 48000.0));
            data.inputChannel(0)[i] = data.inputChannel(1)[i] = x;
            float l = x, r = x;
            float* channels[2] = {&l, &r};
            engine.process(channels, 2, 1);
            expected = std::max(expected, reduction(engine));
        }
        processor->process(data);
        changes.clearQueue();
    }
    const double reported = processor->meter->reductionDb.load();
    processor->setActive(false);
    processor->terminate();
    return {reported, expected};
}

} // namespace

TEST(ReductionMeter, CompressorReportsWetWeightedGainReduction)
{
    // Threshold -40 dB, ratio 20: a -6 dBFS tone is squeezed hard.
    const std::vector<double> values{1.0 / 3, 1.0, 0.25, 0.3, 0.4, 1.0 / 3, 0};
    auto [reported, expected] = reportedAndExpected<vlc::Processor, vlc::CompDsp>(
        values, 0.5f, [](const vlc::CompDsp& d) { return d.wet * std::max(-d.gainDb, 0.0); });
    EXPECT_GT(expected, 10.0);
    EXPECT_NEAR(reported, expected, 1e-9);
}

TEST(ReductionMeter, GateReportsItsRangeWhileClosed)
{
    // Threshold 0 dB, no hold: once the threshold has glided up, a -20 dBFS tone
    // closes the gate and the reduction heads for the 60 dB range.
    const std::vector<double> values{1.0, 0.75, 0.0, 0.3, 0.0, 1.0 / 3, 0};
    auto [reported, expected] = reportedAndExpected<vlg::Processor, vlg::GateDsp>(
        values, 0.1f, [](const vlg::GateDsp& d) { return d.wet * std::max(-d.gainDb, 0.0); });
    EXPECT_GT(expected, 30.0);
    EXPECT_LE(expected, 60.0);
    EXPECT_NEAR(reported, expected, 1e-9);
}

TEST(ReductionMeter, DeEsserReportsItsEnvelopeWeightedByWet)
{
    // Threshold -60 dB, 2 kHz split: a loud 7 kHz tone is reduced by its range.
    const std::vector<double> values{0.0, 0.0, 1.0, 0.4, 0.6, 0.5, 0};
    auto [reported, expected] = reportedAndExpected<vlds::Processor, vlds::DeEsserDsp>(
        values, 0.5f, [](const vlds::DeEsserDsp& d) { return d.envelopeDb * d.wet; });
    EXPECT_GT(expected, 1.0);
    EXPECT_NEAR(reported, expected, 1e-9);
}
