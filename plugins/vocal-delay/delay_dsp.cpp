#include "delay_dsp.h"

#include "shell/dsp/dynamics.h"
#include "shell/dsp/finite.h"
#include "shell/dsp/flush.h"
#include "shell/dsp/glide.h"

#include <algorithm>
#include <bit>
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
// Bits of DelayDsp::moving: ids 0 to 5 glide, the Note jumps, and the Bypass
// slot stands for the weight wet.
constexpr std::uint32_t glidedBits = (1u << glidedCount) - 1;
constexpr std::uint32_t wetBit = 1u << bypassId;
constexpr std::uint32_t noteBit = 1u << noteId;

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
    moving = 0;
    refreshCounter = 0;
    refreshedFrom = vl::dsp::neverRefreshed<Identity::parameterCount>();
    update();
}

void DelayDsp::setParameters(const Values& values)
{
    vl::dsp::takeTargets(values, defaultValues, bypassId, targets, wetTarget);
    for (std::size_t id = 0; id < glidedCount; ++id)
        if (targets[id] != smoothed[id])
            moving |= 1u << id;
    if (targets[noteId] != smoothed[noteId])
        moving |= noteBit;
    if (wetTarget != wet)
        moving |= wetBit;
}

void DelayDsp::updateMixFactors()
{
    dryFactor = 1.0 + wet * (dryGain - 1.0);
    wetFactor = wet * wetGain;
}

void DelayDsp::update()
{
    auto moved = [this](int id) { return smoothed[id] != refreshedFrom[id]; };
    if (moved(tempoId) || moved(noteId)) {
        const double maxDelay = static_cast<double>(lineL.size()) - 2.0;
        delaySamples = std::max(std::min(repeatSeconds(smoothed[tempoId], smoothed[noteId]) * sampleRate, maxDelay),
                                1.0);
        delayWhole = static_cast<std::size_t>(delaySamples);
        delayFraction = delaySamples - static_cast<double>(delayWhole);
    }

    if (moved(feedbackId))
        feedbackGain = toPlain(feedbackId, smoothed[feedbackId]) * 0.01;

    if (moved(mixId)) {
        const double m = toPlain(mixId, smoothed[mixId]) * 0.01;
        // Both taken from one angle, so the two calls can become one sincos.
        const double cosine = std::cos(m * std::numbers::pi / 2.0);
        const double sine = std::sin(m * std::numbers::pi / 2.0);
        dryGain = m >= 1.0 ? 0.0 : cosine;
        wetGain = sine;
        updateMixFactors();
    }

    if (moved(toneId)) {
        // Held below Nyquist at every rate.
        const double toneHz = std::min(toPlain(toneId, smoothed[toneId]), 0.45 * sampleRate);
        toneCoef = 1.0 - std::exp(-2.0 * std::numbers::pi * toneHz / sampleRate);
    }

    if (moved(lowCutId)) {
        const double lowCutHz = toPlain(lowCutId, smoothed[lowCutId]);
        lowCutCoef = std::exp(-2.0 * std::numbers::pi * lowCutHz / sampleRate);
    }

    if (moved(widthId))
        width = toPlain(widthId, smoothed[widthId]) * 0.01;
    refreshedFrom = smoothed;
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
        if (moving != 0) {
            // Only the values still on their way are stepped; the rest sit on their targets.
            bool moved = false;
            for (std::uint32_t ids = moving & glidedBits; ids != 0; ids &= ids - 1) {
                const int id = std::countr_zero(ids);
                if (vl::dsp::glide(smoothed[id], targets[id], smoothingCoefficient, vl::dsp::parameterSnap))
                    moved = true;
                else
                    moving &= ~(1u << id);
            }
            // Note changes do not glide.
            if ((moving & noteBit) != 0) {
                if (targets[noteId] != smoothed[noteId]) {
                    smoothed[noteId] = targets[noteId];
                    moved = true;
                }
                moving &= ~noteBit;
            }
            dirty = dirty || moved;
        }
        if (refreshCounter-- <= 0) {
            if (dirty)
                update();
            refreshCounter = refreshPeriod - 1;
        }
        if ((moving & wetBit) != 0) {
            if (vl::dsp::glide(wet, wetTarget, smoothingCoefficient, vl::dsp::parameterSnap))
                updateMixFactors();
            else
                moving &= ~wetBit;
        }

        // Locals, so the line writes (through double pointers) force no reloads.
        const double tone = toneCoef;
        const double lowCut = lowCutCoef;
        const double feedback = feedbackGain;
        const double share = width;
        const double dry = dryFactor;
        const double wetPart = wetFactor;

        // Linear interpolation between the samples delayWhole and delayWhole + 1 behind w.
        const std::size_t i0 = w >= delayWhole ? w - delayWhole : w + length - delayWhole;
        const std::size_t i1 = i0 == 0 ? length - 1 : i0 - 1;
        const double f = delayFraction;
        const double tapL = left[i0] * (1.0 - f) + left[i1] * f;
        const double tapR = right[i0] * (1.0 - f) + right[i1] * f;

        // The tone state is flushed too: a low-pass fed silence would otherwise
        // settle on a denormal and stay there.
        const double newLowL = vl::dsp::flushTiny(lowL + tone * (tapL - lowL));
        const double newHighL = vl::dsp::flushTiny(lowCut * (newLowL + highL - lowPrevL));
        const double newLowR = vl::dsp::flushTiny(lowR + tone * (tapR - lowR));
        const double newHighR = vl::dsp::flushTiny(lowCut * (newLowR + highR - lowPrevR));
        lowL = lowPrevL = newLowL;
        lowR = lowPrevR = newLowR;
        highL = newHighL;
        highR = newHighR;

        const double inL = channels[0][i];
        const double inR = stereo ? static_cast<double>(channels[1][i]) : inL;

        left[w] = vl::dsp::flushTiny(vl::dsp::finiteOrSilence(inL) +
                                     feedback * ((1.0 - share) * newHighL + share * newHighR));
        right[w] = vl::dsp::flushTiny(vl::dsp::finiteOrSilence(inR) +
                                      feedback * ((1.0 - share) * newHighR + share * newHighL));
        if (++w == length)
            w = 0;

        if (stereo) {
            channels[0][i] = static_cast<float>(inL * dry + wetPart * newHighL);
            channels[1][i] = static_cast<float>(inR * dry + wetPart * newHighR);
        } else {
            channels[0][i] = static_cast<float>(inL * dry + wetPart * 0.5 * (newHighL + newHighR));
        }
    }
    writeIndex = w;
}

} // namespace vldl
