/*
 * Checks the six-band equaliser by running audio through EqDsp and comparing the result with
 * formulas worked out again here, so an error in the engine cannot hide in its own expected
 * values. Small helpers turn plain settings into normalized values, and references give the
 * expected magnitude, coefficients or sample-by-sample glide. A test calls prepare, then
 * setParameters, then process in place. Where a settled response is wanted, silence is run first
 * so that the gliding values arrive. Other tests read the engine's fields directly to check
 * targets, filter states and the refresh counter.
 */
#include "eq_dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace vl {
namespace {

constexpr double pi = std::numbers::pi;

// Normalized values of the plain settings, computed here rather than through the
// code under test.
double gainValue(double db) { return (db + 12.0) / 24.0; }
// Logarithmic scale over three decades: 20 Hz gives 0, 20000 Hz gives 1, and 1000 Hz gives ln 50 /
// ln 1000, about 0.566.
double frequencyValue(double hz) { return std::log(hz / 20.0) / std::log(1000.0); }
// Logarithmic from Q 0.25 at 0 to Q 16 at 1. Q 1 gives ln 4 / ln 64 = 1/3.
double qValue(double q) { return std::log(4.0 * q) / std::log(64.0); }
// Covers shapes 0 to 2 only, as 0, 0.5 and 1. Shape 3 would give 1.5, outside the normalized
// range, so callers turn the high-pass on through its own switch.
double shapeValue(int shape) { return shape / 2.0; }

// The cookbook sections are the analog prototypes below through the bilinear
// transform prewarped at the design frequency, so their response at f is the
// prototype's at s = j tan(pi f / fs) / tan(pi f0 / fs). The engine designs
// above 45 % of the rate at 45 %.
double expectedMagnitude(int shape, double gainDb, double f0, double q, double f, double fs)
{
    const double design = std::min(f0, 0.45 * fs);
    // At the design frequency s is exactly j. The bell then reduces to A / (1 / A) = A * A, the
    // full gain, whatever the Q. f must stay below fs / 2, where the tangent has its pole.
    const std::complex<double> s(0.0, std::tan(pi * f / fs) / std::tan(pi * design / fs));
    // Dividing by 40 instead of 20 makes A the square root of the linear gain: 12 dB gives A of
    // about 1.995 and A * A of about 3.98.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double rootA = std::sqrt(A);
    switch (shape) {
    case 0:
        return std::abs((s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0));
    case 1:
        return std::abs(A * (s * s + (rootA / q) * s + A) / (A * s * s + (rootA / q) * s + 1.0));
    case 2:
        return std::abs(A * (A * s * s + (rootA / q) * s + 1.0) / (s * s + (rootA / q) * s + A));
    // The high-pass uses neither gain nor Q. Its fixed damping of sqrt(2) puts it about 3 dB down
    // at the design frequency.
    default:
        return std::abs(s * s / (s * s + std::sqrt(2.0) * s + 1.0));
    }
}

// The cookbook's digital coefficients, written out independently of the engine.
Biquad cookbookSection(int shape, double gainDb, double f0, double q, double fs)
{
    const double w = 2.0 * pi * std::min(f0, 0.45 * fs) / fs;
    const double c = std::cos(w);
    const double A = std::pow(10.0, gainDb / 40.0);
    // The high-pass has a fixed Q of 1 / sqrt(2), for which sin(w) / (2 q) becomes sin(w) /
    // sqrt(2).
    const double alpha = shape == 3 ? std::sin(w) / std::sqrt(2.0) : std::sin(w) / (2.0 * q);
    const double k = 2.0 * std::sqrt(A) * alpha;
    double b[3];
    double a[3];
    // At 0 dB, A is 1 and the numerator equals the denominator for the bell and both shelves, so
    // these sections pass the signal unchanged at any frequency and Q.
    switch (shape) {
    case 0:
        b[0] = 1 + alpha * A, b[1] = -2 * c, b[2] = 1 - alpha * A;
        a[0] = 1 + alpha / A, a[1] = -2 * c, a[2] = 1 - alpha / A;
        break;
    case 1:
        b[0] = A * ((A + 1) - (A - 1) * c + k), b[1] = 2 * A * ((A - 1) - (A + 1) * c),
        b[2] = A * ((A + 1) - (A - 1) * c - k);
        a[0] = (A + 1) + (A - 1) * c + k, a[1] = -2 * ((A - 1) + (A + 1) * c), a[2] = (A + 1) + (A - 1) * c - k;
        break;
    case 2:
        b[0] = A * ((A + 1) + (A - 1) * c + k), b[1] = -2 * A * ((A - 1) + (A + 1) * c),
        b[2] = A * ((A + 1) + (A - 1) * c - k);
        a[0] = (A + 1) - (A - 1) * c + k, a[1] = 2 * ((A - 1) - (A + 1) * c), a[2] = (A + 1) - (A - 1) * c - k;
        break;
    default:
        b[0] = (1 + c) / 2, b[1] = -(1 + c), b[2] = (1 + c) / 2;
        a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
        break;
    }
    // Dividing by a[0] gives the recurrence an implied leading 1, the form that the stability
    // triangle and the loop in referenceGlide rely on.
    Biquad section;
    section.b0 = b[0] / a[0];
    section.b1 = b[1] / a[0];
    section.b2 = b[2] / a[0];
    section.a1 = a[1] / a[0];
    section.a2 = a[2] / a[0];
    return section;
}

double toDb(double magnitude) { return 20.0 * std::log10(magnitude); }

// Both poles inside the unit circle (the stability triangle).
bool stable(const Biquad& s) { return std::fabs(s.a2) < 1.0 && std::fabs(s.a1) < 1.0 + s.a2; }

// Filters both vectors in place. The length comes from the left one, so the right must be at least
// as long.
void run(EqDsp& dsp, std::vector<float>& left, std::vector<float>& right)
{
    float* channels[2] = {left.data(), right.data()};
    dsp.process(channels, 2, static_cast<int>(left.size()));
}

// Lets gliding values settle without exciting the filters. The usual 0.6 s is thirty 20 ms time
// constants, which leaves about 1e-13 of a step.
void runSilence(EqDsp& dsp, double seconds, double fs)
{
    std::vector<float> l(static_cast<std::size_t>(seconds * fs)), r(l.size());
    run(dsp, l, r);
}

// Amplitude response at integer frequencies, measured on audio: the tones are
// orthogonal over one second, so one run measures them all. Each tone enters at
// amplitude 0.1; a second of pre-roll lets the filters' transients die.
std::vector<double> measureDb(EqDsp& dsp, const std::vector<int>& frequencies, int fs)
{
    std::vector<float> left(static_cast<std::size_t>(2 * fs)), right(left.size());
    for (std::size_t n = 0; n < left.size(); ++n) {
        double x = 0;
        // Reducing n * f modulo fs in integers keeps the phase within one turn, so the sine loses
        // no precision late in the buffer. This is why frequencies and rate are integers.
        for (int f : frequencies)
            x += 0.1 * std::sin(2.0 * pi * static_cast<double>((n * f) % fs) / fs);
        left[n] = right[n] = static_cast<float>(x);
    }
    run(dsp, left, right);
    std::vector<double> result;
    for (int f : frequencies) {
        double sine = 0;
        double cosine = 0;
        // Starting at fs skips the pre-roll and leaves exactly one second, in which a tone
        // completes a whole number of cycles and the other tones sum to zero.
        for (std::size_t n = fs; n < left.size(); ++n) {
            const double phase = 2.0 * pi * static_cast<double>((n * f) % fs) / fs;
            sine += left[n] * std::sin(phase);
            cosine += left[n] * std::cos(phase);
        }
        // A sine of amplitude a correlates to a * fs / 2, so 2 / fs recovers a, and 0.1 is the
        // input level. At 48000 an unchanged tone sums to 2400, giving 0.1 / 0.1 = 1, or 0 dB. The
        // hypot makes the filter's phase shift irrelevant.
        result.push_back(toDb(2.0 * std::hypot(sine, cosine) / fs / 0.1));
    }
    EXPECT_EQ(left, right); // both channels carry the same coefficients
    return result;
}

// One band's settings in plain units. f0 is the requested frequency, before the 45 % limit. Shape
// 3 belongs with band 0, the band the high-pass switch acts on. The label is used as the trace
// text on failure.
struct ResponseCase {
    const char* what;
    int band; // 0 to 5
    int shape; // 0 bell, 1 low shelf, 2 high shelf, 3 high-pass (switch on)
    double gainDb;
    double f0;
    double q;
    int fs;
};

TEST(EqDspResponse, MeasuredResponseMatchesTheCookbook)
{
    // The rows include boosts and cuts of the bell and both shelves, Q at both ends of its range,
    // bands given shapes other than their defaults, and 20000 Hz requests that are designed at
    // 0.45 * 32000 = 14400 Hz.
    const ResponseCase cases[] = {
        {"bell boost", 2, 0, 12, 1000, 1, 48000},
        {"bell cut narrow", 2, 0, -12, 1000, 4, 48000},
        {"bell wide", 3, 0, 6, 400, 0.25, 48000},
        {"bell very narrow", 4, 0, -7.5, 3000, 16, 48000},
        {"bell low and narrow", 1, 0, 12, 150, 16, 48000},
        {"band 1 as bell", 0, 0, 9, 200, 2, 48000},
        {"low shelf boost", 0, 1, 12, 100, 0.7071, 48000},
        {"low shelf cut", 0, 1, -12, 250, 2, 48000},
        {"low shelf wide", 0, 1, 5, 1000, 0.25, 48000},
        {"band 4 as low shelf", 3, 1, -6, 500, 1, 48000},
        {"high shelf boost", 5, 2, 12, 6300, 0.7, 48000},
        {"high shelf cut", 5, 2, -12, 3000, 4, 48000},
        {"high shelf narrow", 5, 2, 3, 10000, 16, 48000},
        {"band 2 as high shelf", 1, 2, 9, 2000, 1, 48000},
        {"high-pass ignores boost and Q", 0, 3, 12, 100, 16, 48000},
        {"high-pass ignores cut and Q", 0, 3, -12, 1000, 0.25, 48000},
        {"high-pass at 20 Hz", 0, 3, 0, 20, 1, 44100},
        {"bell at 8 kHz rate", 2, 0, 12, 1000, 2, 8000},
        {"low shelf at 96 kHz", 0, 1, -9, 80, 1, 96000},
        {"bell at 20 kHz designed at 45 % of 32 kHz", 5, 0, 12, 20000, 1, 32000},
        {"high shelf at 20 kHz designed at 45 % of 32 kHz", 4, 2, -12, 20000, 1, 32000},
    };
    for (const ResponseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The other bands stay at their defaults, which are transparent, and the output trim at 0
        // dB, so the measured response is that of the one band under test.
        Values values = defaultValues;
        values[gainId + c.band] = gainValue(c.gainDb);
        values[frequencyId + c.band] = frequencyValue(c.f0);
        values[qId + c.band] = qValue(c.q);
        if (c.shape == 3)
            values[highPassId] = 1.0;
        else
            values[shapeId + c.band] = shapeValue(c.shape);

        EqDsp dsp;
        dsp.prepare(c.fs);
        dsp.setParameters(values);
        runSilence(dsp, 0.6, c.fs);

        std::vector<int> frequencies;
        // Probe points are placed around the frequency really designed, not the requested one, so
        // that they cover the centre and both sides of it.
        const double design = std::min(c.f0, 0.45 * c.fs);
        for (double ratio : {0.25, 0.7, 1.0, 1.3, 3.0}) {
            // measureDb needs whole frequencies below half the rate. A 20 Hz design gives 5 Hz at
            // the lowest ratio, while 14400 * 3 = 43200 is held to 0.49 * 32000 = 15680.
            const int f = static_cast<int>(std::lround(std::clamp(design * ratio, 5.0, 0.49 * c.fs)));
            // Clamping can give the same frequency twice, as ratios 1.3 and 3.0 do for a 14400 Hz
            // design. A repeated tone would enter at double amplitude and read about 6 dB too
            // high.
            if (std::find(frequencies.begin(), frequencies.end(), f) == frequencies.end())
                frequencies.push_back(f);
        }
        const std::vector<double> measured = measureDb(dsp, frequencies, c.fs);
        for (std::size_t i = 0; i < frequencies.size(); ++i) {
            const double f = frequencies[i];
            const double expected = toDb(expectedMagnitude(c.shape, c.gainDb, c.f0, c.q, f, c.fs));
            // The tolerance is wider here than for the coefficient check below because this value
            // has passed through float audio and a finite settling time.
            EXPECT_NEAR(measured[i], expected, 0.002) << f << " Hz";
            // The editor's magnitude of the cookbook section agrees with the prototype.
            const Biquad section = cookbookSection(c.shape, c.gainDb, c.f0, c.q, c.fs);
            // No audio is involved, only double arithmetic on coefficients, so the two formulas
            // must agree far more closely.
            EXPECT_NEAR(toDb(section.magnitude(f, c.fs)), expected, 1e-6) << f << " Hz";
        }
    }
}

// Half of the 32000 Hz rate is 16000 Hz, so a bell asked for at 20000 Hz cannot sit there. Its
// peak must appear at 14400 Hz, with lower levels on both sides. A bell reaches its full gain at
// the centre for any Q, so Q is left at its default.
TEST(EqDspResponse, DesignLimitPutsTheBellPeakAtFortyFivePercent)
{
    Values values = defaultValues;
    values[gainId + 5] = 1.0; // +12 dB
    values[frequencyId + 5] = 1.0; // 20000 Hz
    values[shapeId + 5] = 0.0; // bell
    EqDsp dsp;
    dsp.prepare(32000);
    dsp.setParameters(values);
    runSilence(dsp, 0.6, 32000);
    const std::vector<double> measured = measureDb(dsp, {14400, 12000, 15500}, 32000);
    EXPECT_NEAR(measured[0], 12.0, 0.002);
    EXPECT_LT(measured[1], 11.0);
    EXPECT_LT(measured[2], 11.5);
}

// The bands run in series, so their magnitudes multiply and their decibels add. The expected level
// is the trim plus the sum of the six single-band responses.
TEST(EqDspResponse, AllSixBandsMultiply)
{
    const int fs = 48000;
    const ResponseCase bands[] = {
        {"", 0, 3, 0, 40, 1, fs},    {"", 1, 0, -6, 200, 2, fs}, {"", 2, 2, 4, 700, 0.5, fs},
        {"", 3, 1, -3, 1500, 1, fs}, {"", 4, 0, 9, 4000, 8, fs}, {"", 5, 2, -10, 9000, 0.8, fs},
    };
    Values values = defaultValues;
    for (const ResponseCase& c : bands) {
        values[gainId + c.band] = gainValue(c.gainDb);
        values[frequencyId + c.band] = frequencyValue(c.f0);
        values[qId + c.band] = qValue(c.q);
        // The high-pass row has no shape value of its own, so a valid bell is stored for band 0
        // and the switch set after the loop overrides it.
        values[shapeId + c.band] = shapeValue(c.shape == 3 ? 0 : c.shape);
    }
    values[highPassId] = 1.0;
    // The trim spans -24 to +12 dB, a range of 36, so -6 dB is 18 / 36 = 0.5.
    values[outputId] = (-6.0 + 24.0) / 36.0;

    EqDsp dsp;
    dsp.prepare(fs);
    dsp.setParameters(values);
    runSilence(dsp, 0.6, fs);
    const std::vector<int> frequencies{31, 97, 450, 1234, 3999, 11000, 17000};
    const std::vector<double> measured = measureDb(dsp, frequencies, fs);
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        double expected = -6.0;
        for (const ResponseCase& c : bands)
            expected += toDb(expectedMagnitude(c.shape, c.gainDb, c.f0, c.q, frequencies[i], fs));
        EXPECT_NEAR(measured[i], expected, 0.002) << frequencies[i] << " Hz";
    }
}

// Runs the same noise through -12 dB with Q 0.25 and through +12 dB with Q 16. Nothing is settled
// first, so gain and Q are still gliding and even that must not show in a single bit.
TEST(EqDspResponse, HighPassIgnoresGainAndQ)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.f, 1.f);
    std::vector<float> input(20000);
    for (float& x : input)
        x = noise(random);

    std::vector<float> outputs[2];
    const double settings[2][2] = {{0.0, 0.0}, {1.0, 1.0}}; // gain and Q, normalized
    for (int i = 0; i < 2; ++i) {
        Values values = defaultValues;
        values[highPassId] = 1.0;
        values[gainId] = settings[i][0];
        values[qId] = settings[i][1];
        EqDsp dsp;
        dsp.prepare(48000);
        dsp.setParameters(values);
        outputs[i] = input;
        std::vector<float> right = input;
        run(dsp, outputs[i], right);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // Without this, the equality above would also hold for a filter that did nothing.
    EXPECT_NE(outputs[0], input);
}

// The engine's glide and refresh written out independently for one band that
// starts transparent: the values glide every sample with the 20 ms coefficient,
// and the section is designed from them on every 16th sample only.
std::vector<float> referenceGlide(const std::vector<float>& input, double fs, int shape, double gainDb, double f,
                                  double q, int refreshEvery)
{
    // Share of the remaining distance covered per sample. At 48000 the time constant is 960
    // samples and the share about 0.00104.
    const double c = 1.0 - std::exp(-1.0 / (0.02 * fs));
    // These start values are the settled defaults of the band the glide test uses. With 0 dB the
    // section begins transparent, so zero filter states match the engine's after silence.
    double g = 0.0;
    double fv = frequencyValue(1000);
    double qv = defaultValues[qId];
    const double gt = gainDb, ft = frequencyValue(f), qt = qValue(q);
    Biquad section;
    std::vector<float> output(input.size());
    for (std::size_t n = 0; n < input.size(); ++n) {
        // The values move before the design, so sample 0 is already one step along. Designing
        // first would leave the reference one step behind the engine.
        g += c * (gt - g);
        fv += c * (ft - fv);
        qv += c * (qt - qv);
        if (n % refreshEvery == 0) {
            // Frequency and Q glide as normalized values and are mapped back here, so they move by
            // ratios rather than by equal steps in Hz. The shape does not glide: the first design
            // already uses the new one.
            const Biquad designed = cookbookSection(shape, g, 20.0 * std::pow(1000.0, fv), 0.25 * std::pow(64.0, qv),
                                                    fs);
            // Only the coefficients are copied. Assigning the whole Biquad would also replace z1
            // and z2 and break the running signal at each refresh.
            section.b0 = designed.b0, section.b1 = designed.b1, section.b2 = designed.b2;
            section.a1 = designed.a1, section.a2 = designed.a2;
        }
        const double x = input[n];
        // The order matters: y needs the old z1, and z1 needs the old z2 before the last line
        // overwrites it.
        const double y = section.b0 * x + section.z1;
        section.z1 = section.b1 * x - section.a1 * y + section.z2;
        section.z2 = section.b2 * x - section.a2 * y;
        output[n] = static_cast<float>(y);
    }
    return output;
}

TEST(EqDspGlide, ValuesGlideOverTwentyMillisecondsAndCoefficientsStepEverySixteenSamples)
{
    struct Case {
        const char* what;
        double fs;
        int shape;
        double gainDb;
        double f;
        double q;
    };
    const Case cases[] = {
        {"gain, frequency and Q of a bell", 48000, 0, 12, 3000, 4},
        {"switch to a low shelf while gliding", 48000, 1, -9, 300, 0.5},
        {"bell at 8 kHz rate", 8000, 0, -12, 700, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0.1 s is five time constants, so the comparison covers nearly the whole glide.
        const int samples = static_cast<int>(0.1 * c.fs);
        std::vector<float> input(samples);
        for (int n = 0; n < samples; ++n)
            input[n] = static_cast<float>(0.5 * std::sin(2 * pi * 1500 * n / c.fs) +
                                          0.3 * std::sin(2 * pi * 440 * n / c.fs));

        // Settle band 4 at its defaults (a transparent bell at 1000 Hz, Q 1) for a
        // whole number of refresh periods, so the next check falls on sample 0.
        EqDsp dsp;
        dsp.prepare(c.fs);
        dsp.setParameters(defaultValues);
        // One second is 48000 or 8000 samples, which are 3000 and 500 whole periods of 16.
        runSilence(dsp, 1.0, c.fs);

        Values values = defaultValues;
        values[gainId + 3] = gainValue(c.gainDb);
        values[frequencyId + 3] = frequencyValue(c.f);
        values[qId + 3] = qValue(c.q);
        values[shapeId + 3] = shapeValue(c.shape);
        dsp.setParameters(values);
        std::vector<float> left = input, right = input;
        // One sample per call, so the 16-sample period has to carry over between calls instead of
        // restarting with each block.
        for (int n = 0; n < samples; ++n) {
            float* channels[2] = {&left[n], &right[n]};
            dsp.process(channels, 2, 1);
        }

        // Both references follow the same glide and differ only in how often they redesign.
        // Closeness to the first and a clear distance from the second together pin down the
        // refresh interval and its phase.
        const std::vector<float> stepped = referenceGlide(input, c.fs, c.shape, c.gainDb, c.f, c.q, 16);
        const std::vector<float> smooth = referenceGlide(input, c.fs, c.shape, c.gainDb, c.f, c.q, 1);
        double offStepped = 0;
        double offSmooth = 0;
        for (int n = 0; n < samples; ++n) {
            offStepped = std::max(offStepped, std::fabs(double(left[n]) - stepped[n]));
            offSmooth = std::max(offSmooth, std::fabs(double(left[n]) - smooth[n]));
        }
        EXPECT_LT(offStepped, 2e-6);
        EXPECT_GT(offSmooth, 1e-3); // the 16-sample steps are visible on audio
        EXPECT_EQ(left, right);
    }
}

TEST(EqDspGlide, OutputTrimGlidesWithATwentyMillisecondTimeConstant)
{
    const double fs = 48000;
    EqDsp dsp;
    dsp.prepare(fs);
    dsp.setParameters(defaultValues);
    runSilence(dsp, 0.5, fs);

    Values values = defaultValues;
    values[outputId] = 1.0; // +12 dB
    dsp.setParameters(values);
    const int samples = static_cast<int>(0.6 * fs);
    // The bands are flat at the defaults, so with a constant input the output divided by 0.25 is
    // the trim gain alone.
    std::vector<float> left(samples, 0.25f), right(samples, 0.25f);
    run(dsp, left, right);

    const double c = 1.0 - std::exp(-1.0 / (0.02 * fs));
    for (int n : {0, 100, 959, 2000, 5000, 20000}) {
        // The trim glides in decibels, not in linear gain. The exponent is n + 1 because the value
        // moves before the sample is scaled: sample 0 already has 12 * c, about 0.0125 dB.
        const double expectedDb = 12.0 * (1.0 - std::pow(1.0 - c, n + 1));
        EXPECT_NEAR(toDb(left[n] / 0.25), expectedDb, 1e-5) << n;
    }
    // One time constant (960 samples) reaches 1 - 1/e of the step.
    EXPECT_NEAR(toDb(left[959] / 0.25), 12.0 * (1.0 - std::exp(-1.0)), 0.01);
    // After thirty time constants the distance left is about 1e-12 dB, far below float resolution,
    // so exact equality can be asked for.
    EXPECT_EQ(left.back(), static_cast<float>(0.25 * std::pow(10.0, 12.0 / 20.0)));
}

// prepare starts Q at legacyQ and the defaults then pull it to 1, so the sections are redesigned
// while audio runs. At 0 dB their numerator and denominator stay equal, so the output must match
// the input bit for bit throughout.
TEST(EqDspGlide, DefaultsStayTransparentWhileQGlidesFromTheFlatState)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.f, 1.f);
    std::vector<float> input(9600);
    for (float& x : input)
        x = noise(random);

    EqDsp dsp;
    dsp.prepare(48000);
    dsp.setParameters(defaultValues);
    std::vector<float> left = input, right = input;
    for (std::size_t n = 0; n < input.size(); ++n) {
        float* channels[2] = {&left[n], &right[n]};
        dsp.process(channels, 2, 1);
    }
    EXPECT_EQ(dsp.shape, (std::array<std::int32_t, 6>{1, 0, 0, 0, 0, 2}));
    EXPECT_GT(dsp.q[0], legacyQ); // still on its way to Q 1
    // The 9600 samples are ten time constants, so Q has not fully arrived and the redesigns were
    // still going on at the end of the audio.
    EXPECT_LT(dsp.q[0], dsp.qTarget[0]);
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);
}

TEST(EqDspBypass, FadesToTheExactInputAndBack)
{
    const double fs = 48000;
    Values values = defaultValues;
    values[gainId + 2] = 1.0;
    values[qId + 2] = qValue(3);
    values[outputId] = (6.0 + 24.0) / 36.0; // +6 dB, which bypass must not apply
    EqDsp bypassed;
    EqDsp reference;
    // Both engines get the same settings and history. The second is never bypassed, so its output
    // is the equalised signal that the first one fades from and back to.
    for (EqDsp* dsp : {&bypassed, &reference}) {
        dsp->prepare(fs);
        dsp->setParameters(values);
        runSilence(*dsp, 0.6, fs);
    }

    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const int samples = static_cast<int>(fs);
    std::vector<float> input(samples);
    for (float& x : input)
        x = noise(random);

    values[bypassId] = 1.0;
    bypassed.setParameters(values);
    std::vector<float> out = input, outRight = input, eq = input, eqRight = input;
    run(bypassed, out, outRight);
    run(reference, eq, eqRight);

    const double c = 1.0 - std::exp(-1.0 / (0.02 * fs));
    for (int n : {0, 500, 959, 3000, 9000}) {
        // Weight of the equalised signal while it fades out: about 0.999 at sample 0 and 1/e,
        // about 0.368, at sample 959.
        const double wet = std::pow(1.0 - c, n + 1);
        EXPECT_NEAR(out[n], input[n] + wet * (eq[n] - input[n]), 1e-6) << n;
    }
    // Once the weight has snapped to 0 the input passes bit for bit; the filters ran on.
    for (int n = static_cast<int>(0.5 * fs); n < samples; ++n)
        ASSERT_EQ(out[n], input[n]) << n;
    EXPECT_EQ(outRight.back(), input.back());

    values[bypassId] = 0.0;
    bypassed.setParameters(values);
    // Processing is in place, so the buffers hold the last outputs and must be refilled with the
    // input.
    out = input, outRight = input, eq = input, eqRight = input;
    run(bypassed, out, outRight);
    run(reference, eq, eqRight);
    // Only about 1 % of the equalised signal is back at sample 10, so a match here would mean that
    // bypass ended with a jump instead of a fade.
    EXPECT_NE(out[10], eq[10]);
    // Exact equality needs the same filter states as in the reference, which is possible only
    // because the filters kept processing the input during bypass.
    for (int n = static_cast<int>(0.5 * fs); n < samples; ++n)
        ASSERT_EQ(out[n], eq[n]) << n;
}

TEST(EqDspTrim, ActsOnTheEqualisedSignal)
{
    Values values = defaultValues;
    values[outputId] = 0.0; // -24 dB
    EqDsp dsp;
    dsp.prepare(48000);
    dsp.setParameters(values);
    runSilence(dsp, 0.6, 48000);
    std::vector<float> left(100, 0.8f), right(100, -0.4f);
    // Different levels and signs on the two channels show that each is scaled from its own signal.
    // The factor for -24 dB is about 0.0631, so 0.8 becomes about 0.0505 and -0.4 about -0.0252.
    run(dsp, left, right);
    EXPECT_NEAR(left[50], 0.8 * std::pow(10.0, -24.0 / 20.0), 1e-7);
    EXPECT_NEAR(right[50], -0.4 * std::pow(10.0, -24.0 / 20.0), 1e-7);
}

TEST(EqDspChannels, MonoStereoAndExtraChannels)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.f, 1.f);
    std::vector<float> input(4000);
    for (float& x : input)
        x = noise(random);
    Values values = defaultValues;
    // 0.9 is 0.9 * 24 - 12 = 9.6 dB and 0.1 is -9.6 dB, so the filters clearly change the signal.
    values[gainId + 1] = 0.9;
    values[gainId + 4] = 0.1;

    EqDsp stereo;
    EqDsp mono;
    EqDsp three;
    for (EqDsp* dsp : {&stereo, &mono, &three}) {
        dsp->prepare(44100);
        dsp->setParameters(values);
    }
    // The right channel is silent here while mono has none at all. Equal left outputs then show
    // that the channel count and the other channel's content have no influence.
    std::vector<float> l = input, r(input.size(), 0.f);
    run(stereo, l, r);

    std::vector<float> m = input;
    float* monoChannels[1] = {m.data()};
    mono.process(monoChannels, 1, static_cast<int>(m.size()));
    EXPECT_EQ(m, l);

    std::vector<float> a = input, b = input, extra = input;
    float* threeChannels[3] = {a.data(), b.data(), extra.data()};
    three.process(threeChannels, 3, static_cast<int>(a.size()));
    EXPECT_EQ(a, l);
    EXPECT_EQ(b, l);
    // Channels after the second are not processed and keep their input.
    EXPECT_EQ(extra, input);
}

TEST(EqDspChannels, LongBlocksMatchSampleBySampleAndEmptyCallsDoNothing)
{
    std::vector<float> input(1000);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<float>(std::sin(0.05 * n));
    Values values = defaultValues;
    values[gainId + 3] = 0.0;
    values[outputId] = 0.9;

    EqDsp block;
    EqDsp single;
    for (EqDsp* dsp : {&block, &single}) {
        dsp->prepare(48000);
        dsp->setParameters(values);
    }
    std::vector<float> bl = input, br = input, sl = input, sr = input;
    run(block, bl, br);
    for (std::size_t n = 0; n < input.size(); ++n) {
        float* channels[2] = {&sl[n], &sr[n]};
        single.process(channels, 2, 1);
        // A call with zero samples gets valid pointers but must not touch the audio, move a glide
        // or advance the refresh counter. Any of these would make this engine drift from the block
        // one on the following samples.
        float* none[2] = {&sl[n], &sr[n]};
        single.process(none, 2, 0);
    }
    EXPECT_EQ(bl, sl);
    EXPECT_EQ(br, sr);
    // Comparing internal state as well catches a difference in timing that has not yet become
    // audible.
    EXPECT_EQ(block.refreshCounter, single.refreshCounter);
    EXPECT_EQ(block.gain, single.gain);
}

TEST(EqDspConversion, ValuesThatAreNotFiniteTakeTheDefaultsAndOthersAreClamped)
{
    // prepare is not called in this test: the targets depend only on the normalized values, not on
    // the sample rate.
    EqDsp expected;
    expected.setParameters(defaultValues);
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        Values values;
        values.fill(bad);
        EqDsp dsp;
        dsp.setParameters(values);
        SCOPED_TRACE(bad);
        EXPECT_EQ(dsp.gainTarget, expected.gainTarget);
        EXPECT_EQ(dsp.frequencyTarget, expected.frequencyTarget);
        EXPECT_EQ(dsp.qTarget, expected.qTarget);
        EXPECT_EQ(dsp.shape, expected.shape);
        EXPECT_EQ(dsp.outputDbTarget, 0.0);
        // +infinity is not finite either, so it switches neither Bypass nor the high-pass on.
        EXPECT_EQ(dsp.wetTarget, 1.0);
    }

    Values high;
    high.fill(7.0);
    Values one;
    one.fill(1.0);
    Values low;
    low.fill(-3.0);
    Values zero;
    zero.fill(0.0);
    // Values above the range must act like 1 and values below it like 0, so each outside set is
    // paired with the limit it should reach.
    for (auto [outside, inside] : {std::pair{high, one}, std::pair{low, zero}}) {
        EqDsp a;
        EqDsp b;
        a.setParameters(outside);
        b.setParameters(inside);
        EXPECT_EQ(a.gainTarget, b.gainTarget);
        EXPECT_EQ(a.frequencyTarget, b.frequencyTarget);
        EXPECT_EQ(a.qTarget, b.qTarget);
        EXPECT_EQ(a.shape, b.shape);
        EXPECT_EQ(a.outputDbTarget, b.outputDbTarget);
    }
    EqDsp top;
    top.setParameters(one);
    EXPECT_EQ(top.gainTarget[0], 12.0);
    EXPECT_EQ(top.outputDbTarget, 12.0);
    // With every value at 1, band 0 reports 3 because the high-pass switch takes priority over its
    // high-shelf shape value. The other bands take shape 2.
    EXPECT_EQ(top.shape, (std::array<std::int32_t, 6>{3, 2, 2, 2, 2, 2}));
    EXPECT_EQ(top.wetTarget, 0.0);
}

TEST(EqDspStability, EveryCornerDesignIsStableAtEveryRate)
{
    // The extremes are the hard cases. At 8000 the upper frequencies are held to 3600 Hz, while 20
    // Hz at 3072000 puts the poles so close to the unit circle that rounding could push them out.
    const double rates[] = {8000, 44100, 48000, 96000, 192000, 384000, 768000, 3072000};
    for (double fs : rates)
        for (int shape = 0; shape <= 3; ++shape)
            for (double gain : {-12.0, 0.0, 12.0})
                for (double frequency : {0.0, 0.5, 0.9, 1.0})
                    for (double q : {0.0, 0.5, 1.0}) {
                        Biquad section;
                        designSection(section, {shape, gain, frequency, q}, fs);
                        EXPECT_TRUE(stable(section))
                            << fs << " " << shape << " " << gain << " " << frequency << " " << q;
                        for (double f : {10.0, 1000.0, 0.49 * fs})
                            EXPECT_TRUE(std::isfinite(section.magnitude(f, fs)));
                    }
}

// New random settings arrive every 1024 samples, about one time constant at 48000 and much less at
// higher rates, so jumps land in the middle of earlier glides. The fixed seed makes a failure
// repeatable.
TEST(EqDspStability, RandomAutomationStaysFiniteAtEveryRate)
{
    const double rates[] = {8000, 44100, 48000, 96000, 192000, 384000, 768000};
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<float> noise(-1.f, 1.f);
    for (double fs : rates) {
        SCOPED_TRACE(fs);
        EqDsp dsp;
        dsp.prepare(fs);
        std::vector<float> left(1024), right(1024);
        for (int set = 0; set < 60; ++set) {
            Values values;
            for (double& v : values) {
                // About 20 % of the values are 0, 20 % are 1 and 2 % are NaN, with the rest spread
                // evenly, so range limits and invalid input turn up far more often than by plain
                // chance.
                const double pick = unit(random);
                v = pick < 0.2 ? 0.0 : pick < 0.4 ? 1.0 : pick < 0.42 ? NAN : unit(random);
            }
            dsp.setParameters(values);
            for (std::size_t n = 0; n < left.size(); ++n)
                left[n] = right[n] = noise(random);
            run(dsp, left, right);
            for (std::size_t n = 0; n < left.size(); ++n) {
                // The level bound catches a filter that is growing but has not yet overflowed.
                ASSERT_TRUE(std::isfinite(left[n]) && std::fabs(left[n]) < 1e6) << set << " " << n;
                ASSERT_TRUE(std::isfinite(right[n]) && std::fabs(right[n]) < 1e6) << set << " " << n;
            }
            // Bypass is among the random values and can keep the filters out of the output, so
            // their coefficients are checked directly too.
            for (const auto& channel : dsp.filters)
                for (const Biquad& section : channel)
                    ASSERT_TRUE(stable(section)) << set;
        }
    }
}

TEST(EqDspStability, DecayingStatesStayOutOfDenormalRange)
{
    Values values = defaultValues;
    values[gainId + 2] = 1.0;
    values[qId + 2] = qValue(4);
    EqDsp dsp;
    dsp.prepare(48000);
    dsp.setParameters(values);
    std::vector<float> left(4800), right(4800);
    for (std::size_t n = 0; n < left.size(); ++n)
        left[n] = right[n] = static_cast<float>(std::sin(0.07 * n));
    // Charges the filters with 0.1 s of a sine so that there is a state left to decay.
    run(dsp, left, right);
    // Unflushed, the resonant section's states would be near 1e-135 after this
    // second of silence and denormal a second later. Flushed, each state is 0 or
    // at least the threshold; a resonant section may hover just above it.
    for (int second = 0; second < 3; ++second) {
        runSilence(dsp, 1.0, 48000);
        for (const auto& channel : dsp.filters)
            for (const Biquad& section : channel)
                for (double z : {section.z1, section.z2}) {
                    EXPECT_TRUE(z == 0.0 || std::fabs(z) >= 1e-30) << z;
                    // The upper bound shows that the states really died away, which the check
                    // above would not notice if they stayed large.
                    EXPECT_LT(std::fabs(z), 1e-25);
                }
    }
}

TEST(EqDspPrepare, ResetsToTheFlatStateAndClearsTheFilters)
{
    Values values = defaultValues;
    values[gainId] = 1.0;
    values[highPassId] = 1.0;
    values[bypassId] = 1.0;
    EqDsp dsp;
    dsp.prepare(48000);
    dsp.setParameters(values);
    // Half a time constant leaves the values in mid-glide, and the constant input that follows
    // leaves the filter states non-zero, so the reset below has something to undo.
    runSilence(dsp, 0.01, 48000);
    std::vector<float> l(100, 1.f), r(100, 1.f);
    run(dsp, l, r);

    dsp.prepare(4000); // below the lowest rate: taken as 8000
    EXPECT_EQ(dsp.sampleRate, 8000.0);
    // 0.02 * 8000 = 160 samples, so the coefficient must come from the raised rate and not from
    // the 4000 passed in.
    EXPECT_NEAR(dsp.smoothingCoefficient, 1.0 - std::exp(-1.0 / 160.0), 1e-15);
    for (int k = 0; k < bandCount; ++k) {
        EXPECT_EQ(dsp.gain[k], 0.0);
        // prepare discards the earlier targets as well as the current values. Settings therefore
        // have to be given again through setParameters after it.
        EXPECT_EQ(dsp.gainTarget[k], 0.0);
        EXPECT_EQ(dsp.frequency[k], defaultValues[frequencyId + k]);
        EXPECT_EQ(dsp.q[k], legacyQ);
        EXPECT_EQ(dsp.shape[k], 0);
        for (const auto& channel : dsp.filters) {
            EXPECT_EQ(channel[k].z1, 0.0);
            EXPECT_EQ(channel[k].z2, 0.0);
        }
    }
    // Bypass was on before, yet the engine comes back fully wet, with no change pending and at the
    // start of a refresh period.
    EXPECT_EQ(dsp.wet, 1.0);
    EXPECT_EQ(dsp.wetTarget, 1.0);
    EXPECT_FALSE(dsp.dirty);
    EXPECT_EQ(dsp.refreshCounter, 0);
}

} // namespace
} // namespace vl
