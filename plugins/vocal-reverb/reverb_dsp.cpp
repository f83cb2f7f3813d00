/*
 * Adds a stereo reverb to the input in place. A low-cut filter feeds two pre-delay rings; early
 * reflections are tapped from them, and two diffusers per channel smear the signal before eight
 * feedback lines build the tail. prepare sizes the memories and has to run before process has any
 * effect. setParameters only moves targets: process glides smoothed copies toward them sample by
 * sample and lets update recompute gains and read positions at most once in 16 samples.
 */
#include "reverb_dsp.h"

#include "shell/dsp/finite.h"
#include "shell/dsp/flush.h"
#include "shell/dsp/glide.h"

#include <algorithm>
#include <bit>
#include <numbers>

namespace vlr {
namespace {

constexpr int decayId = 0;
constexpr int preDelayId = 1;
constexpr int mixId = 2;
constexpr int toneId = 3;
constexpr int lowCutId = 4;
constexpr int sizeId = 5;

constexpr double minimumRate = 8000;
constexpr double snap = 1e-9;
constexpr double pi = std::numbers::pi;

constexpr std::array<double, 8> lineBaseMs{31.1, 37.7, 41.3, 43.9, 53.1, 61.7, 71.9, 79.3};
constexpr std::array<double, 4> diffuserMs{4.7, 7.3, 5.3, 8.9};
constexpr double diffusion = 0.65;

// A memory of `samples` (the floor taken) plus `extra` slots, at least 4.
void allocate(ReverbDsp::Delay& memory, double samples, double extra)
{
    // Storage is rounded up to a power of two so that indices wrap with a mask, while length keeps
    // the requested size as the limit for taps. At 48000 Hz a line asks for 8640 + 8 slots and
    // gets 16384.
    const auto length = static_cast<std::uint32_t>(std::max(std::floor(samples) + extra, 4.0));
    const auto storage = std::bit_ceil(length);
    memory.buffer.assign(storage, 0.0);
    memory.writeIndex = 0;
    memory.mask = storage - 1;
    memory.length = length;
}

inline void write(ReverbDsp::Delay& memory, double v)
{
    // The index moves on after the store, so the newest sample is 1 back, not 0.
    memory.buffer[memory.writeIndex] = vl::dsp::flushTiny(v);
    memory.writeIndex = (memory.writeIndex + 1) & memory.mask;
}

// Linear interpolation between the sample k back and the one before it, as
// (1 - f) * newer + f * older.
inline double read(const ReverbDsp::Delay& memory, std::uint32_t k, double newer, double older)
{
    // Unsigned wrap-around and the mask carry a read past slot 0: with 16384 slots, writeIndex 0
    // and k 3 give slot 16381.
    const std::uint32_t i = (memory.writeIndex - k) & memory.mask;
    const std::uint32_t j = (i - 1) & memory.mask;
    return newer * memory.buffer[i] + older * memory.buffer[j];
}

} // namespace

// Splits a delay into whole samples and two weights: 100.25 becomes k 100, newer 0.75, older 0.25.
// The limit of length - 2 leaves room for the older neighbour at k + 1.
ReverbDsp::Tap ReverbDsp::tapAt(double delay, const Delay& memory)
{
    const double d = std::max(std::min(delay, static_cast<double>(memory.length) - 2), 1.0);
    const double k = std::floor(d);
    const double f = d - k;
    return {static_cast<std::uint32_t>(k), 1 - f, f};
}

void ReverbDsp::prepare(double rate)
{
    // fmax/fmin also turn a rate that is not a number into the lowest rate.
    sampleRate = std::fmin(std::fmax(rate, minimumRate), Identity::maxSampleRate);
    smoothingCoefficient = vl::dsp::smoothingCoefficient(0.02, sampleRate);
    // Size moves the read points of all eight lines, which bends the pitch of the tail, so it
    // glides more slowly than the rest.
    sizeSmoothingCoefficient = vl::dsp::smoothingCoefficient(0.2, sampleRate);

    // Targets set earlier are dropped here, so parameters have to be set again after prepare.
    // Equal targets and smoothed values mean no glide at the start.
    targets = defaultValues;
    targets[Identity::bypassId] = 0;
    smoothed = targets;
    wet = wetTarget = 1;
    dirty = true;
    refreshCounter = 0;
    dampStates.fill(0);
    lowCutX.fill(0);
    lowCutY.fill(0);

    // The longest line, 79.3 ms at size 2, needs 158.6 ms of the 180. The rings need 150 ms of
    // pre-delay plus the 29 ms cross tap, within their 190.
    for (auto& line : lines)
        allocate(line, 0.18 * sampleRate, 8);
    for (auto& ring : preDelays)
        allocate(ring, 0.19 * sampleRate, 8);
    // Diffuser delays depend on the sample rate alone, so their taps are set once here and not in
    // update.
    for (std::size_t i = 0; i < diffusers.size(); ++i) {
        auto& diffuser = diffusers[i];
        diffuser.delay = sampleRate * diffuserMs[i] * 0.001;
        allocate(diffuser, diffuser.delay, 4);
        diffuserTaps[i] = tapAt(diffuser.delay, diffuser);
    }
    update();
}

void ReverbDsp::setParameters(const Values& values)
{
    vl::dsp::takeTargets(values, defaultValues, Identity::bypassId, targets, wetTarget);
}

void ReverbDsp::update()
{
    auto plain = [this](int id) { return toPlain(id, smoothed[id]); };
    preDelaySamples = sampleRate * plain(preDelayId) * 0.001;

    const double mix = plain(mixId) * 0.01;
    // At full mix the dry gain is exactly 0, not cos(pi / 2).
    dryGain = mix >= 1 ? 0.0 : std::cos(mix * pi / 2);
    // Sine and cosine keep the summed power constant: a mix of 18 % gives about 0.96 dry and 0.28
    // wet.
    wetGain = std::sin(mix * pi / 2);

    const double rt60 = plain(decayId);
    // Keeps the cutoff below half the sample rate: at 32000 Hz it stops at 14400 Hz.
    const double tone = std::min(plain(toneId), 0.45 * sampleRate);
    dampingCoefficient = 1 - std::exp(-2 * pi * tone / sampleRate);
    // Written out: (2 pi x 80) x 7.5^p rounds differently from 2 pi x the row's plain value.
    lowCutCoefficient = std::exp(-2 * pi * 80 * std::pow(7.5, std::clamp(smoothed[lowCutId], 0.0, 1.0)) / sampleRate);

    // Each line's gain takes 60 dB off a signal circulating in it per RT60,
    // whatever its length.
    const double size = plain(sizeId);
    for (std::size_t j = 0; j < lines.size(); ++j) {
        lineDelays[j] = lineBaseMs[j] * sampleRate * size * 0.001;
        // At 48000 Hz, size 1.1 and 2.8 s, the first line is about 1642 samples long and gets a
        // gain of about 0.919 per pass.
        lineGains[j] = std::pow(10.0, -3 * lineDelays[j] / (rt60 * sampleRate));
        lineTaps[j] = tapAt(lineDelays[j], lines[j]);
    }

    // The pre-delay rings are read after the sample is written, hence the + 1.
    preDelayTap = tapAt(preDelaySamples + 1, preDelays[0]);
    earlyTaps[0] = tapAt(preDelaySamples + sampleRate * 0.013 + 1, preDelays[0]);
    earlyTaps[1] = tapAt(preDelaySamples + sampleRate * 0.017 + 1, preDelays[1]);
    // Read from both rings in process, which works because the two have the same length.
    crossTap = tapAt(preDelaySamples + 0.029 * sampleRate + 1, preDelays[0]);

    dirty = false;
}

void ReverbDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    // Memories exist only after prepare; before it the input passes untouched.
    if (channelCount <= 0 || sampleCount <= 0 || lines[0].buffer.empty())
        return;
    float* const left = channels[0];
    float* const right = channelCount >= 2 ? channels[1] : nullptr;

    for (int n = 0; n < sampleCount; ++n) {
        // Covers the ids below sizeId; Bypass is not glided here but acts through wet.
        for (int id = 0; id < sizeId; ++id)
            dirty |= vl::dsp::glide(smoothed[id], targets[id], smoothingCoefficient, snap);
        dirty |= vl::dsp::glide(smoothed[sizeId], targets[sizeId], sizeSmoothingCoefficient, snap);

        const std::int32_t r = refreshCounter;
        refreshCounter = r - 1;
        // The counter is a member, so the spacing of 16 samples carries across blocks of any size.
        if (r <= 0) {
            if (dirty)
                update();
            refreshCounter = 15;
        }

        vl::dsp::glide(wet, wetTarget, smoothingCoefficient, snap);

        const double x[2] = {left[n], right ? right[n] : left[n]};

        for (int c = 0; c < 2; ++c) {
            // A value that is not finite would otherwise stay in the filter state and circulate in
            // the feedback lines.
            const double in = vl::dsp::finiteOrSilence(x[c]);
            const double y = vl::dsp::flushTiny(lowCutCoefficient * (lowCutY[c] + in - lowCutX[c]));
            lowCutX[c] = in;
            lowCutY[c] = y;
            write(preDelays[c], y);
        }

        double early[2];
        double diffused[2];
        for (int c = 0; c < 2; ++c) {
            const Delay& own = preDelays[c];
            const Delay& other = preDelays[1 - c];
            const double t = read(own, preDelayTap.k, preDelayTap.newer, preDelayTap.older);
            const Tap& e = earlyTaps[c];
            const double eOwn = read(own, e.k, e.newer, e.older);
            const double eCross = read(other, crossTap.k, crossTap.newer, crossTap.older);
            early[c] = 0.3 * eOwn + 0.18 * eCross;

            double u = t;
            for (int stage = 0; stage < 2; ++stage) {
                Diffuser& diffuser = diffusers[2 * c + stage];
                const Tap& d = diffuserTaps[2 * c + stage];
                // An all-pass stage: it spreads the signal in time and leaves its long-term
                // spectrum level. The read has to precede the write, as the stored value depends
                // on y.
                const double y = read(diffuser, d.k, d.newer, d.older) - diffusion * u;
                write(diffuser, u + diffusion * y);
                u = y;
            }
            diffused[c] = u;
        }

        // Every line is read before any is written.
        double o[8];
        double sum = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            const Tap& tap = lineTaps[j];
            const double v = read(lines[j], tap.k, tap.newer, tap.older);
            // A one-pole low-pass inside the loop, so high frequencies lose more on each pass and
            // die away sooner than the decay time.
            o[j] = vl::dsp::flushTiny(dampStates[j] + dampingCoefficient * (v - dampStates[j]));
            dampStates[j] = o[j];
            sum += o[j];
        }
        // Feedback through the Householder reflection I - (1/4) x ones; the left
        // diffused signal feeds the even lines, the right the odd ones, with
        // signs + + - - + + - -.
        const double quarter = sum / 4;
        const double in[2] = {0.25 * diffused[0], 0.25 * diffused[1]};
        for (std::size_t j = 0; j < 8; ++j) {
            const double s = (j & 2) ? -in[j & 1] : in[j & 1];
            // The reflection keeps the energy of the eight values: eight ones give a quarter of 2
            // and become eight times -1. Loss therefore comes only from the line gains and the
            // damping.
            write(lines[j], lineGains[j] * (o[j] - quarter) + s);
        }

        // The two sign patterns agree on four lines and differ on four, which makes the left and
        // right tails differ.
        const double tapL = o[0] - o[1] + o[2] - o[3] + o[4] - o[5] + o[6] - o[7];
        const double tapR = o[0] + o[1] - o[2] - o[3] + o[4] + o[5] - o[6] - o[7];
        const double wetL = early[0] + 0.5 * tapL;
        const double wetR = early[1] + 0.5 * tapR;

        // With wet at 0 this is 1 and the wet factor 0, so bypass gives the input back, while the
        // lines keep running underneath.
        const double dryFactor = 1 + wet * (dryGain - 1);
        const double wetFactor = wet * wetGain;
        if (right) {
            left[n] = static_cast<float>(x[0] * dryFactor + wetFactor * wetL);
            right[n] = static_cast<float>(x[1] * dryFactor + wetFactor * wetR);
        } else {
            // Mono output takes the mean of both wet sides.
            left[n] = static_cast<float>(x[0] * dryFactor + wetFactor * (wetL + wetR) / 2);
        }
    }
}

} // namespace vlr
