/*
 * Splits up to two channels into low and high bands, derives one reduction from the louder
 * high-band peak and scales only the high bands by it before adding the bands back. setParameters
 * merely moves targets; process glides the smoothed values towards them and calls update now and
 * then to turn them into coefficients. prepare comes before processing, since it sets the rate and
 * clears the filters and the envelope.
 */
#include "deesser_dsp.h"

#include "shell/dsp/dynamics.h"
#include "shell/dsp/finite.h"
#include "shell/dsp/glide.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vlds {

namespace {

constexpr double glideSeconds = 0.02;
// Every dB of high-band peak above the threshold asks for this much reduction (5:1).
constexpr double reductionSlope = 0.8;
constexpr int stereoChannels = 2;
// 20 log10(x) = decibelsPerNeper x ln(x); ln is the cheaper call.
constexpr double decibelsPerNeper = 8.6858896380650365530225783783321;
// Ids 0 to 5 glide; Bypass moves the weight wet instead.
constexpr std::size_t glidedCount = outputId + 1;

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

void DeEsserDsp::prepare(double rate)
{
    sampleRate = vl::dsp::usableSampleRate(rate);
    smoothingCoefficient = vl::dsp::smoothingCoefficient(glideSeconds, sampleRate);
    targets = defaultValues;
    targets[bypassId] = 0;
    smoothed = targets;
    wet = wetTarget = 1;
    envelopeDb = 0;
    highGain = 1;
    for (int c = 0; c < stereoChannels; ++c)
        for (int s = 0; s < 2; ++s) {
            lowStages[c][s].reset();
            highStages[c][s].reset();
        }
    dirty = true;
    settled = false;
    refreshCounter = 0;
    // Reads smoothed and sampleRate, so both are set above; it also clears dirty.
    update();
}

void DeEsserDsp::setParameters(const Values& values)
{
    vl::dsp::takeTargets(values, defaultValues, bypassId, targets, wetTarget);
    settled = false;
}

void DeEsserDsp::update()
{
    auto plain = [this](int id) { return toPlain(id, smoothed[id]); };
    thresholdDb = plain(thresholdId);
    rangeDb = plain(rangeId);
    thresholdLevel = vl::dsp::dbToLinear(thresholdDb);
    // The peak at which the reduction reaches Range: threshold -30 dB and Range 8 dB give -30 + 8
    // / 0.8 = -20 dB, a level of 0.1.
    fullRangeLevel = vl::dsp::dbToLinear(thresholdDb + rangeDb / reductionSlope);
    // Seconds by constants of their own: the rows' milliseconds x 0.001 round differently.
    const double attackSeconds = 0.0001 * std::pow(200.0, unit(smoothed[attackId]));
    // Runs from 10 ms at 0 to 300 ms at 1; 0.5 gives about 55 ms.
    const double releaseSeconds = 0.01 * std::pow(30.0, unit(smoothed[releaseId]));
    attackCoefficient = vl::dsp::envelopeCoefficient(attackSeconds, sampleRate);
    releaseCoefficient = vl::dsp::envelopeCoefficient(releaseSeconds, sampleRate);
    outputGain = vl::dsp::dbToLinear(plain(outputId));

    // Kept below 0.4 x the rate so the split stays under Nyquist at every rate.
    const double crossover = std::min(plain(frequencyId), 0.4 * sampleRate);
    const double w = 2.0 * std::numbers::pi * crossover / sampleRate;
    const double c = std::cos(w);
    // Butterworth Q of 1/sqrt(2). Two such stages in series make each fourth-order band, and both
    // bands share a1 and a2, so at no reduction their sum has a flat magnitude.
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double k = 1.0 / (1.0 + alpha);
    const double a1 = -2.0 * c * k;
    const double a2 = (1.0 - alpha) * k;
    for (auto& channel : lowStages)
        for (auto& stage : channel) {
            stage.b0 = stage.b2 = (1.0 - c) / 2.0 * k;
            stage.b1 = (1.0 - c) * k;
            stage.a1 = a1;
            stage.a2 = a2;
        }
    for (auto& channel : highStages)
        for (auto& stage : channel) {
            stage.b0 = stage.b2 = (1.0 + c) / 2.0 * k;
            stage.b1 = -(1.0 + c) * k;
            stage.a1 = a1;
            stage.a2 = a2;
        }
    dirty = false;
}

void DeEsserDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    const bool stereo = channelCount >= stereoChannels;
    for (int i = 0; i < sampleCount; ++i) {
        if (!settled) {
            const bool moved = vl::dsp::glideParameters(smoothed, targets, glidedCount, smoothingCoefficient);
            // Accumulated, because a refresh may not be due on this sample and the move must still
            // reach update later.
            dirty = dirty || moved;
            const bool fading = vl::dsp::glide(wet, wetTarget, smoothingCoefficient, vl::dsp::parameterSnap);
            settled = !moved && !fading;
        }
        // refreshDue stands first so that it is called on every sample; behind dirty,
        // short-circuiting would skip it.
        if (vl::dsp::refreshDue(refreshCounter) && dirty)
            update();

        double reductionTarget = 0;
        double x0 = 0, low0 = 0, high0 = 0, x1 = 0, low1 = 0, high1 = 0;
        if (channelCount >= 1) {
            x0 = channels[0][i];
            // The filters are recursive, so a NaN let into their state would spoil every later
            // sample.
            const double in0 = vl::dsp::finiteOrSilence(x0);
            low0 = lowStages[0][1].process(lowStages[0][0].process(in0));
            high0 = highStages[0][1].process(highStages[0][0].process(in0));
            double peak = std::fabs(high0);
            if (stereo) {
                x1 = channels[1][i];
                const double in1 = vl::dsp::finiteOrSilence(x1);
                low1 = lowStages[1][1].process(lowStages[1][0].process(in1));
                high1 = highStages[1][1].process(highStages[1][0].process(in1));
                peak = std::max(peak, std::fabs(high1));
            }
            // The law needs a logarithm only between the threshold and the level
            // at which the reduction reaches Range.
            if (peak > thresholdLevel) {
                if (peak >= fullRangeLevel) {
                    reductionTarget = rangeDb;
                } else {
                    // With threshold -28 dB, a -24 dB peak is 4 dB over and asks for 3.2 dB. The
                    // clamps below catch rounding at either end of this span.
                    const double over = (decibelsPerNeper * std::log(peak) - thresholdDb) * reductionSlope;
                    reductionTarget = over < 0 ? 0.0 : std::min(over, rangeDb);
                }
            }
        }

        // Smoothed in dB: with a coefficient of 0.99, an envelope at 0 and a target of 6 move to
        // 0.06. The snap ends the approach, which would otherwise creep on and recompute highGain
        // for each sample.
        const double next = std::fabs(reductionTarget - envelopeDb) < vl::dsp::gainSnap ? reductionTarget
            : reductionTarget > envelopeDb
            ? attackCoefficient * envelopeDb + (1.0 - attackCoefficient) * reductionTarget
            : releaseCoefficient * envelopeDb + (1.0 - releaseCoefficient) * reductionTarget;
        // A settled envelope costs no power of ten.
        if (next != envelopeDb) {
            envelopeDb = next;
            highGain = vl::dsp::dbToLinear(-next);
        }

        if (channelCount >= 1) {
            // At wet 1 this is the processed sum, at 0 the input x0; Bypass fades between them
            // while filters and envelope keep running.
            channels[0][i] = static_cast<float>(x0 + wet * ((high0 * highGain + low0) * outputGain - x0));
            if (stereo)
                channels[1][i] = static_cast<float>(x1 + wet * ((high1 * highGain + low1) * outputGain - x1));
        }
    }
}

} // namespace vlds
