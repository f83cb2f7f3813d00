// The equaliser's editor, both curves included (881 columns through six sections):
// the cost of a timer tick and of a full redraw (editor_redraw.h). Its moving values
// are the analyser's frames of the latest 2048 input samples, not level meters.
#include "plugin.h"

#include "bench/editor_redraw.h"

#include <cmath>
#include <numbers>

namespace {

// The audio thread's capture of one tick (1600 samples at 48 kHz) of a 1 kHz sine,
// outside the measured time; a level of zero captures silence.
void captureTick(vl::SpectrumBuffer& spectrum, double level)
{
    static double phase = 0;
    for (int i = 0; i < 1600; ++i) {
        const float x = static_cast<float>(level * std::sin(phase));
        phase += 2 * std::numbers::pi * 1000 / 48000;
        spectrum.capture(x, x);
    }
    spectrum.publishCaptured();
}

const bool registered = (vl::bench::registerEditorCosts<vl::Controller, vl::SpectrumBuffer>(
                             "eq",
                             [](benchmark::State& state, vl::SpectrumBuffer& spectrum, std::uint64_t tick) {
                                 state.PauseTiming();
                                 captureTick(spectrum, 0.1 + 0.4 * static_cast<double>(tick % 8) / 8);
                                 state.ResumeTiming();
                             },
                             [](vl::Controller& controller, vl::SpectrumBuffer&) {
                                 // Every band boosted or cut, so no section is flat.
                                 for (int k = 0; k < vl::bandCount; ++k)
                                     controller.setParamNormalized(vl::gainId + k, k % 2 ? 0.8 : 0.2);
                             },
                             [](vl::Controller& controller, std::uint64_t tick) {
                                 controller.setParamNormalized(vl::frequencyId,
                                                               static_cast<double>(tick * 7 % 100) / 100);
                             }),
                         true);

} // namespace
