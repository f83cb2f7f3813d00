// The equaliser's editor, both curves included (881 columns through six sections):
// the cost of a timer tick and of a full redraw (editor_redraw.h). Its moving values
// are the analyser's frames of the latest 2048 input samples, not level meters.
#include "plugin.h"

#include "bench/editor_redraw.h"

#include <cmath>
#include <random>

namespace {

// The audio thread's capture of one tick (1600 samples at 48 kHz) of noise at the
// input level's random walk, outside the measured time.
void captureTick(vl::SpectrumBuffer& spectrum, vl::bench::Signal& signal)
{
    const double level = std::pow(10.0, signal.inputDb.next() / 20);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < 1600; ++i) {
        const auto x = static_cast<float>(level * noise(signal.noise));
        spectrum.capture(x, x);
    }
    spectrum.publishCaptured();
}

const bool registered = (vl::bench::registerEditorCosts<vl::Controller, vl::SpectrumBuffer>(
                             "eq",
                             [](benchmark::State& state, vl::SpectrumBuffer& spectrum, vl::bench::Signal& signal) {
                                 state.PauseTiming();
                                 captureTick(spectrum, signal);
                                 state.ResumeTiming();
                             },
                             [](vl::Controller& controller, vl::SpectrumBuffer&) {
                                 // Every band boosted or cut, so no section is flat.
                                 for (int k = 0; k < vl::bandCount; ++k)
                                     controller.setParamNormalized(vl::gainId + k, k % 2 ? 0.8 : 0.2);
                             },
                             [](vl::Controller& controller, vl::bench::Signal& signal) {
                                 controller.setParamNormalized(vl::frequencyId, signal.parameter.next());
                             }),
                         true);

} // namespace
