#include "comp_dsp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vlc {

void CompDsp::prepare(double rate)
{
    sampleRate = vl::dsp::usableSampleRate(rate);
    smoothingCoefficient = vl::dsp::smoothingCoefficient(0.02, sampleRate);
    targets = defaultValues;
    smoothed = targets;
    gainDb = 0;
    gainLinear = 1;
    wet = 1;
    wetTarget = 1;
    refreshCounter = 0;
    refreshedFrom = vl::dsp::neverRefreshed<Identity::parameterCount>();
    refresh();
    dirty = false;
}

void CompDsp::setParameters(const Values& values)
{
    vl::dsp::takeTargets(values, defaultValues, bypassId, targets, wetTarget);
}

void CompDsp::refresh()
{
    auto plain = [this](int id) { return toPlain(id, smoothed[id]); };
    auto moved = [this](int id) { return smoothed[id] != refreshedFrom[id]; };
    if (moved(thresholdId) || moved(kneeId)) {
        thresholdDb = plain(thresholdId);
        kneeDb = plain(kneeId);
        kneeFloor = vl::dsp::dbToLinear(thresholdDb - kneeDb * 0.5);
    }
    if (moved(ratioId)) {
        ratio = plain(ratioId);
        slope = 1.0 / ratio - 1.0;
    }
    if (moved(attackId))
        attackCoefficient = vl::dsp::envelopeCoefficient(plain(attackId) * 0.001, sampleRate);
    if (moved(releaseId))
        releaseCoefficient = vl::dsp::envelopeCoefficient(plain(releaseId) * 0.001, sampleRate);
    if (moved(makeupId))
        makeupLinear = vl::dsp::dbToLinear(plain(makeupId));
    refreshedFrom = smoothed;
}

// Quadratic soft knee centred on the threshold; 0 dB at or below kneeFloor, so
// quiet passages cost no logarithm.
double CompDsp::targetGainDb(double level) const
{
    if (!(level > kneeFloor))
        return 0.0;
    // An infinite sample would drive the gain to -inf (or NaN at ratio 1) for good;
    // it counts as the loudest finite sample instead.
    const double overshoot = vl::dsp::linearToDb(std::min(level, static_cast<double>(FLT_MAX))) - thresholdDb;
    const double k = kneeDb;
    if (k <= 0.0)
        return overshoot > 0.0 ? overshoot * slope : 0.0;
    if (overshoot <= -0.5 * k)
        return 0.0;
    if (overshoot >= 0.5 * k)
        return overshoot * slope;
    const double inside = overshoot + 0.5 * k;
    return inside * inside * slope / (2.0 * k);
}

void CompDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    vl::dsp::processGainRiding(*this, channels, channelCount, sampleCount);
}

} // namespace vlc
