#include "delay_dsp.h"

#include "shell/dsp/dynamics.h"
#include "shell/dsp/flush.h"
#include "shell/dsp/glide.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vldl {

namespace {

constexpr double glideSeconds = 0.03;
constexpr double lowestRate = 8000;
constexpr double highestRate = 384000;
// Room for the longest repeat (3 s) plus margin.
constexpr double lineSeconds = 3.1;
constexpr std::size_t lineMargin = 8;
// Ids 0 to 5 glide; Note jumps and Bypass moves the weight wet instead.
constexpr std::size_t glidedCount = widthId + 1;
constexpr std::int32_t refreshPeriod = 16;

double unit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

void DelayDsp::prepare(double rate)
{
    sampleRate = std::isfinite(rate) ? std::clamp(rate, lowestRate, highestRate) : lowestRate;
    smoothingCoefficient = vl::dsp::smoothingCoefficient(glideSeconds, sampleRate);
    targets = smoothed = defaultValues;
    wetTarget = wet = 1;
    lowL = lowR = lowPrevL = lowPrevR = highL = highR = 0;
    writeIndex = 0;
    // assign keeps the storage when it is already large enough.
    const auto length = static_cast<std::size_t>(std::floor(sampleRate * lineSeconds)) + lineMargin;
    lineL.assign(length, 0.0);
    lineR.assign(length, 0.0);
    dirty = true;
    settled = false;
    refreshCounter = 0;
    update();
}

void DelayDsp::setParameters(const Values& values)
{
    vl::dsp::takeTargets(values, defaultValues, bypassId, targets, wetTarget);
    settled = false;
}

void DelayDsp::update()
{
    const double maxDelay = static_cast<double>(lineL.size()) - 2.0;
    delaySamples = std::max(std::min(repeatSeconds(smoothed[tempoId], smoothed[noteId]) * sampleRate, maxDelay), 1.0);
    delayWhole = static_cast<std::size_t>(delaySamples);
    delayFraction = delaySamples - static_cast<double>(delayWhole);

    feedbackGain = 85.0 * unit(smoothed[feedbackId]) * 0.01;

    const double m = 100.0 * unit(smoothed[mixId]) * 0.01;
    dryGain = m >= 1.0 ? 0.0 : std::cos(m * std::numbers::pi / 2.0);
    wetGain = std::sin(m * std::numbers::pi / 2.0);

    // Held below Nyquist at every rate.
    const double toneHz = std::min(1000.0 * std::pow(12.0, unit(smoothed[toneId])), 0.45 * sampleRate);
    toneCoef = 1.0 - std::exp(-2.0 * std::numbers::pi * toneHz / sampleRate);

    const double lowCutHz = 80.0 * std::pow(7.5, unit(smoothed[lowCutId]));
    lowCutCoef = std::exp(-2.0 * std::numbers::pi * lowCutHz / sampleRate);

    width = 100.0 * unit(smoothed[widthId]) * 0.01;
    dirty = false;
}

void DelayDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    // No lines before the first prepare (the host always prepares first): pass through.
    if (channelCount < 1 || lineL.empty())
        return;
    const bool stereo = channelCount >= 2;
    const std::size_t length = lineL.size();
    double* const left = lineL.data();
    double* const right = lineR.data();
    auto w = static_cast<std::size_t>(writeIndex);

    for (int i = 0; i < sampleCount; ++i) {
        if (!settled) {
            bool moved = vl::dsp::glideParameters(smoothed, targets, glidedCount, smoothingCoefficient);
            if (targets[noteId] != smoothed[noteId]) {
                smoothed[noteId] = targets[noteId];
                moved = true;
            }
            dirty = dirty || moved;
            const bool fading = vl::dsp::glide(wet, wetTarget, smoothingCoefficient, vl::dsp::parameterSnap);
            settled = !moved && !fading;
        }
        if (refreshCounter-- <= 0) {
            if (dirty)
                update();
            refreshCounter = refreshPeriod - 1;
        }

        // Linear interpolation between the samples delayWhole and delayWhole + 1 behind w.
        const std::size_t i0 = w >= delayWhole ? w - delayWhole : w + length - delayWhole;
        const std::size_t i1 = i0 == 0 ? length - 1 : i0 - 1;
        const double f = delayFraction;
        const double tapL = left[i0] * (1.0 - f) + left[i1] * f;
        const double tapR = right[i0] * (1.0 - f) + right[i1] * f;

        // The tone state is flushed too: a low-pass fed silence would otherwise
        // settle on a denormal and stay there.
        lowL = vl::dsp::flushTiny(lowL + toneCoef * (tapL - lowL));
        highL = vl::dsp::flushTiny(lowCutCoef * (lowL + highL - lowPrevL));
        lowPrevL = lowL;
        lowR = vl::dsp::flushTiny(lowR + toneCoef * (tapR - lowR));
        highR = vl::dsp::flushTiny(lowCutCoef * (lowR + highR - lowPrevR));
        lowPrevR = lowR;

        const double inL = channels[0][i];
        const double inR = stereo ? static_cast<double>(channels[1][i]) : inL;

        left[w] = vl::dsp::flushTiny(inL + feedbackGain * ((1.0 - width) * highL + width * highR));
        right[w] = vl::dsp::flushTiny(inR + feedbackGain * ((1.0 - width) * highR + width * highL));
        if (++w == length)
            w = 0;

        const double dryFactor = 1.0 + wet * (dryGain - 1.0);
        const double wetFactor = wet * wetGain;
        if (stereo) {
            channels[0][i] = static_cast<float>(inL * dryFactor + wetFactor * highL);
            channels[1][i] = static_cast<float>(inR * dryFactor + wetFactor * highR);
        } else {
            channels[0][i] = static_cast<float>(inL * dryFactor + wetFactor * 0.5 * (highL + highR));
        }
    }
    writeIndex = w;
}

} // namespace vldl
