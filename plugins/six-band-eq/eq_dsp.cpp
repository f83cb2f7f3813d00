#include "eq_dsp.h"

#include "shell/dsp/glide.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl {
namespace {

constexpr double smoothingSeconds = 0.02;
constexpr double gainSnap = 1e-8; // dB, also the output trim
constexpr double scaleSnap = 1e-10; // normalized frequency and Q
constexpr double wetSnap = 1e-9;
constexpr std::int32_t refreshInterval = 16;
// Above this fraction of the sample rate a band is designed at it, short of Nyquist.
constexpr double designLimit = 0.45;

double unitOrDefault(const Values& values, int id)
{
    const double v = values[id];
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : defaultValues[id];
}

// Linear dB of a normalized value within its row's range; not finite gives 0 dB.
double dbOf(const Values& values, int id)
{
    const double v = values[id];
    const ParameterRow& row = parameterRows[id];
    return std::isfinite(v) ? std::clamp(dbToPlain(v, row.minimum, row.maximum), row.minimum, row.maximum) : 0.0;
}

} // namespace

BandSettings bandSettings(const Values& values, int band)
{
    BandSettings settings;
    settings.gainDb = dbOf(values, gainId + band);
    settings.frequency = unitOrDefault(values, frequencyId + band);
    settings.q = unitOrDefault(values, qId + band);
    const bool highPass = band == 0 && unitOrDefault(values, highPassId) >= 0.5;
    settings.shape = highPass ? highPassShape : shapeIndex(unitOrDefault(values, shapeId + band));
    return settings;
}

void designSection(Biquad& section, const BandSettings& band, double sampleRate)
{
    const double f = std::min(logToPlain(band.frequency, false), designLimit * sampleRate);
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    const double cosw = std::cos(w);
    const double sinw = std::sin(w);

    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    if (band.shape == highPassShape) {
        // 12 dB per octave Butterworth: gain and Q play no part.
        const double alpha = sinw / std::numbers::sqrt2;
        b0 = (1.0 + cosw) / 2.0;
        b1 = -(1.0 + cosw);
        b2 = b0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cosw;
        a2 = 1.0 - alpha;
    } else {
        const double A = std::pow(10.0, band.gainDb / 40.0);
        const double Q = std::clamp(logToPlain(band.q, true), 0.25, 16.0);
        const double alpha = sinw / (2.0 * Q);
        const double s = 2.0 * std::sqrt(A) * alpha;
        switch (band.shape) {
        case lowShelfShape:
            b0 = A * ((A + 1.0) - (A - 1.0) * cosw + s);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosw);
            b2 = A * ((A + 1.0) - (A - 1.0) * cosw - s);
            a0 = (A + 1.0) + (A - 1.0) * cosw + s;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosw);
            a2 = (A + 1.0) + (A - 1.0) * cosw - s;
            break;
        case highShelfShape:
            b0 = A * ((A + 1.0) + (A - 1.0) * cosw + s);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosw);
            b2 = A * ((A + 1.0) + (A - 1.0) * cosw - s);
            a0 = (A + 1.0) - (A - 1.0) * cosw + s;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosw);
            a2 = (A + 1.0) - (A - 1.0) * cosw - s;
            break;
        default: // bell
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * cosw;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cosw;
            a2 = 1.0 - alpha / A;
            break;
        }
    }
    section.b0 = b0 / a0;
    section.b1 = b1 / a0;
    section.b2 = b2 / a0;
    section.a1 = a1 / a0;
    section.a2 = a2 / a0;
}

void EqDsp::prepare(double rate)
{
    sampleRate = std::isfinite(rate) ? std::max(rate, 8000.0) : 8000.0;
    smoothingCoefficient = dsp::smoothingCoefficient(smoothingSeconds, sampleRate);
    for (int k = 0; k < bandCount; ++k) {
        gain[k] = gainTarget[k] = 0.0;
        frequency[k] = frequencyTarget[k] = defaultValues[frequencyId + k];
        q[k] = qTarget[k] = legacyQ;
        shape[k] = bellShape;
    }
    outputDb = outputDbTarget = 0.0;
    wet = wetTarget = outputGain = 1.0;
    for (auto& channel : filters)
        for (Biquad& section : channel)
            section.z1 = section.z2 = 0.0;
    update();
    dirty = false;
    refreshCounter = 0;
    gliding = true;
}

void EqDsp::setParameters(const Values& values)
{
    for (int k = 0; k < bandCount; ++k) {
        const BandSettings band = bandSettings(values, k);
        gainTarget[k] = band.gainDb;
        frequencyTarget[k] = band.frequency;
        qTarget[k] = band.q;
        if (shape[k] != band.shape) {
            shape[k] = band.shape;
            dirty = true;
        }
    }
    outputDbTarget = dbOf(values, outputId);
    wetTarget = unitOrDefault(values, bypassId) >= 0.5 ? 0.0 : 1.0;
    gliding = true;
}

void EqDsp::update()
{
    for (int k = 0; k < bandCount; ++k) {
        Biquad& left = filters[0][k];
        designSection(left, {shape[k], gain[k], frequency[k], q[k]}, sampleRate);
        Biquad& right = filters[1][k];
        right.b0 = left.b0;
        right.b1 = left.b1;
        right.b2 = left.b2;
        right.a1 = left.a1;
        right.a2 = left.a2;
    }
}

void EqDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    const int count = std::clamp(channelCount, 0, 2);
    for (int i = 0; i < sampleCount; ++i) {
        if (gliding) {
            bool moved = false;
            for (int k = 0; k < bandCount; ++k) {
                moved |= dsp::glide(gain[k], gainTarget[k], smoothingCoefficient, gainSnap);
                moved |= dsp::glide(frequency[k], frequencyTarget[k], smoothingCoefficient, scaleSnap);
                moved |= dsp::glide(q[k], qTarget[k], smoothingCoefficient, scaleSnap);
            }
            dirty = dirty || moved;
            if (dsp::glide(outputDb, outputDbTarget, smoothingCoefficient, gainSnap)) {
                outputGain = std::pow(10.0, outputDb / 20.0);
                moved = true;
            }
            moved |= dsp::glide(wet, wetTarget, smoothingCoefficient, wetSnap);
            // Every value sits on its target: nothing moves again until the targets change.
            gliding = moved;
        }

        // New coefficients apply to this very sample.
        if (refreshCounter-- <= 0) {
            if (dirty) {
                update();
                dirty = false;
            }
            refreshCounter = refreshInterval - 1;
        }

        // Both channels run side by side so their section chains overlap in time.
        if (count == 2) {
            const double xl = channels[0][i];
            const double xr = channels[1][i];
            double yl = xl;
            double yr = xr;
            for (int k = 0; k < bandCount; ++k) {
                yl = filters[0][k].process(yl);
                yr = filters[1][k].process(yr);
            }
            channels[0][i] = static_cast<float>(xl + wet * (yl * outputGain - xl));
            channels[1][i] = static_cast<float>(xr + wet * (yr * outputGain - xr));
        } else if (count == 1) {
            const double x = channels[0][i];
            double y = x;
            for (Biquad& section : filters[0])
                y = section.process(y);
            channels[0][i] = static_cast<float>(x + wet * (y * outputGain - x));
        }
    }
}

} // namespace vl
