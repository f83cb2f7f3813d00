#include "eq_dsp.h"

#include "shell/dsp/finite.h"
#include "shell/dsp/glide.h"

#include <algorithm>
#include <bit>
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
constexpr std::uint32_t allBands = (1u << bandCount) - 1;

// Calls f(k) for the bands of the mask in ascending order; the full set as a
// fixed loop the compiler unrolls. Inlined, so the chain's values stay in registers.
template <class F>
[[gnu::always_inline]] inline void forEachBand(std::uint32_t bands, F f)
{
    if (bands == allBands) {
        for (int k = 0; k < bandCount; ++k)
            f(k);
        return;
    }
    for (; bands != 0; bands &= bands - 1)
        f(std::countr_zero(bands));
}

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

void frequencyTerms(DesignTerms& terms, double frequency, double sampleRate)
{
    const double f = std::min(logToPlain(frequency, false), designLimit * sampleRate);
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    terms.cosw = std::cos(w);
    terms.sinw = std::sin(w);
}

void qTerms(DesignTerms& terms, double q) { terms.Q = std::clamp(logToPlain(q, true), 0.25, 16.0); }

void gainTerms(DesignTerms& terms, double gainDb)
{
    terms.A = std::pow(10.0, gainDb / 40.0);
    terms.rootA = std::sqrt(terms.A);
}

void designSection(Biquad& section, std::int32_t shape, const DesignTerms& terms)
{
    const double cosw = terms.cosw;
    const double sinw = terms.sinw;
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    if (shape == highPassShape) {
        // 12 dB per octave Butterworth: gain and Q play no part.
        const double alpha = sinw / std::numbers::sqrt2;
        b0 = (1.0 + cosw) / 2.0;
        b1 = -(1.0 + cosw);
        b2 = b0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cosw;
        a2 = 1.0 - alpha;
    } else {
        const double A = terms.A;
        const double alpha = sinw / (2.0 * terms.Q);
        const double s = 2.0 * terms.rootA * alpha;
        switch (shape) {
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

void designSection(Biquad& section, const BandSettings& band, double sampleRate)
{
    DesignTerms terms;
    frequencyTerms(terms, band.frequency, sampleRate);
    if (band.shape != highPassShape) {
        qTerms(terms, band.q);
        gainTerms(terms, band.gainDb);
    }
    designSection(section, band.shape, terms);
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
    forgetDesigns(); // the rate changes every frequency's terms
    update();
    dirty = false;
    refreshCounter = 0;
    gliding = true;
    bandGliding.fill(true);
}

void EqDsp::forgetDesigns() { designs.fill(Design{}); }

void EqDsp::setParameters(const Values& values)
{
    for (int k = 0; k < bandCount; ++k) {
        const BandSettings band = bandSettings(values, k);
        gainTarget[k] = band.gainDb;
        frequencyTarget[k] = band.frequency;
        qTarget[k] = band.q;
        bandGliding[k] = bandGliding[k] || gain[k] != gainTarget[k] || frequency[k] != frequencyTarget[k] ||
            q[k] != qTarget[k];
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
        Design& design = designs[k];
        bool changed = design.shape != shape[k];
        design.shape = shape[k];
        if (design.frequency != frequency[k]) {
            design.frequency = frequency[k];
            frequencyTerms(design.terms, frequency[k], sampleRate);
            changed = true;
        }
        // The high-pass ignores gain and Q; their terms wait until a shape uses them.
        if (shape[k] != highPassShape) {
            if (design.q != q[k]) {
                design.q = q[k];
                qTerms(design.terms, q[k]);
                changed = true;
            }
            if (design.gainDb != gain[k]) {
                design.gainDb = gain[k];
                gainTerms(design.terms, gain[k]);
                changed = true;
            }
        }
        if (!changed)
            continue;
        Biquad& left = filters[0][k];
        designSection(left, shape[k], design.terms);
        Biquad& right = filters[1][k];
        right.b0 = left.b0;
        right.b1 = left.b1;
        right.b2 = left.b2;
        right.a1 = left.a1;
        right.a2 = left.a2;
        // A 0 dB bell or shelf comes out with b0 exactly 1 and numerator equal to
        // denominator, which passes its input unchanged while its states are 0.
        const std::uint32_t bit = 1u << k;
        const bool flat = left.b0 == 1.0 && left.b1 == left.a1 && left.b2 == left.a2;
        transparentBands = flat ? transparentBands | bit : transparentBands & ~bit;
        markRunning(k);
    }
}

bool EqDsp::idle(int band) const
{
    const Biquad& left = filters[0][band];
    const Biquad& right = filters[1][band];
    return (transparentBands >> band & 1u) != 0 && left.z1 == 0.0 && left.z2 == 0.0 && right.z1 == 0.0 &&
        right.z2 == 0.0;
}

void EqDsp::settleTransparent(std::uint32_t processed)
{
    // A transparent section that ran may have had its states decay to 0 just now.
    for (std::uint32_t bands = processed & transparentBands; bands != 0; bands &= bands - 1)
        markRunning(std::countr_zero(bands));
}

void EqDsp::markRunning(int band)
{
    const std::uint32_t bit = 1u << band;
    runningBands = idle(band) ? runningBands & ~bit : runningBands | bit;
}

void EqDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    const int count = std::clamp(channelCount, 0, 2);
    for (int i = 0; i < sampleCount; ++i) {
        if (gliding) {
            bool moved = false;
            for (int k = 0; k < bandCount; ++k) {
                if (!bandGliding[k])
                    continue;
                bool band = dsp::glide(gain[k], gainTarget[k], smoothingCoefficient, gainSnap);
                band |= dsp::glide(frequency[k], frequencyTarget[k], smoothingCoefficient, scaleSnap);
                band |= dsp::glide(q[k], qTarget[k], smoothingCoefficient, scaleSnap);
                bandGliding[k] = band;
                moved |= band;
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

        // Idle sections are passed over: fed silence or a finite sample they give
        // it back unchanged. A sample that is not finite enters the sections as
        // silence, so it cannot poison their states.
        if (count == 2) {
            // Both channels run side by side so their section chains overlap in time.
            const double xl = channels[0][i];
            const double xr = channels[1][i];
            double yl = xl;
            double yr = xr;
            // A branch, not a select, keeps the check out of the sections' chain.
            if (!std::isfinite(xl) || !std::isfinite(xr)) [[unlikely]] {
                yl = dsp::finiteOrSilence(xl);
                yr = dsp::finiteOrSilence(xr);
            }
            forEachBand(runningBands, [&](int k) {
                yl = filters[0][k].process(yl);
                yr = filters[1][k].process(yr);
            });
            settleTransparent(runningBands);
            channels[0][i] = static_cast<float>(xl + wet * (yl * outputGain - xl));
            channels[1][i] = static_cast<float>(xr + wet * (yr * outputGain - xr));
        } else if (count == 1) {
            const double x = channels[0][i];
            double y = x;
            if (!std::isfinite(x)) [[unlikely]]
                y = 0.0;
            forEachBand(runningBands, [&](int k) { y = filters[0][k].process(y); });
            settleTransparent(runningBands);
            channels[0][i] = static_cast<float>(x + wet * (y * outputGain - x));
        }
    }
}

} // namespace vl
