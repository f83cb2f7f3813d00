#include "spectrum.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl {
namespace {

constexpr int halfFrame = SpectrumAnalysis::frameSize / 2;

const std::array<double, SpectrumAnalysis::frameSize>& hannWindow()
{
    static const auto window = [] {
        std::array<double, SpectrumAnalysis::frameSize> w{};
        for (int i = 0; i < SpectrumAnalysis::frameSize; ++i)
            w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (SpectrumAnalysis::frameSize - 1));
        return w;
    }();
    return window;
}

// Squared magnitude of a bin; infinite when either part is.
double power(double re, double im)
{
    if (std::isinf(re) || std::isinf(im))
        return HUGE_VAL;
    return re * re + im * im;
}

// The twiddle factors of every stage in the order its butterflies take them: a stage
// of length L keeps its L / 2 factors from index L / 2 - 1. They come from the same
// rotation recurrence that would otherwise run again in every block of the stage, so
// the transform's results are the same to the bit.
struct Twiddles {
    std::array<double, SpectrumAnalysis::frameSize> re{};
    std::array<double, SpectrumAnalysis::frameSize> im{};
};

const Twiddles& twiddles()
{
    static const Twiddles table = [] {
        Twiddles t;
        for (int length = 2; length <= SpectrumAnalysis::frameSize; length <<= 1) {
            const double angle = -2.0 * std::numbers::pi / length;
            const double stepRe = std::cos(angle);
            const double stepIm = std::sin(angle);
            const int half = length / 2;
            double wRe = 1.0;
            double wIm = 0.0;
            for (int k = 0; k < half; ++k) {
                t.re[static_cast<std::size_t>(half - 1 + k)] = wRe;
                t.im[static_cast<std::size_t>(half - 1 + k)] = wIm;
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
        return t;
    }();
    return table;
}

// The transform's arithmetic on one channel's parts: plain doubles.
struct OneChannel {
    using Value = double;
    static constexpr int width = 1;
    static Value load(const double* p) { return *p; }
    static void store(double* p, Value v) { *p = v; }
    static Value splat(double w) { return w; }
};

// Two channels' parts side by side in plain doubles, for targets without SSE2. Each
// lane sees the very operations OneChannel's double does, in the same order, so each
// channel's results are the same to the bit.
struct Pair {
    double lane[2];
};
inline Pair operator+(Pair a, Pair b) { return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}}; }
inline Pair operator-(Pair a, Pair b) { return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}}; }
inline Pair operator*(Pair a, Pair b) { return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}}; }

struct TwoChannelsScalar {
    using Value = Pair;
    static constexpr int width = 2;
    static Value load(const double* p) { return {{p[0], p[1]}}; }
    static void store(double* p, Value v)
    {
        p[0] = v.lane[0];
        p[1] = v.lane[1];
    }
    static Value splat(double w) { return {{w, w}}; }
};

#if defined(__SSE2__)
// The same in the lanes of an SSE2 register.
struct Lanes {
    __m128d v;
};
inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_pd(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_pd(a.v, b.v)}; }
inline Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_pd(a.v, b.v)}; }

struct TwoChannels {
    using Value = Lanes;
    static constexpr int width = 2;
    static Value load(const double* p) { return {_mm_load_pd(p)}; }
    static void store(double* p, Value v) { _mm_store_pd(p, v.v); }
    static Value splat(double w) { return {_mm_set1_pd(w)}; }
};
#else
using TwoChannels = TwoChannelsScalar;
#endif

// In-place radix-2 transform of points that each hold Channels::width real parts,
// then as many imaginary parts.
template <class Channels, class Point>
void transform(std::array<Point, SpectrumAnalysis::frameSize>& x)
{
    static_assert(sizeof(Point) == 2 * Channels::width * sizeof(double));
    using Value = typename Channels::Value;
    constexpr int n = SpectrumAnalysis::frameSize;
    constexpr int stride = 2 * Channels::width;
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Real arithmetic on the parts: std::complex multiplication checks for NaN on
    // every product.
    double* v = reinterpret_cast<double*>(x.data());
    const Twiddles& w = twiddles();
    for (int length = 2; length <= n; length <<= 1) {
        const int half = length / 2;
        const double* wRe = w.re.data() + (half - 1);
        const double* wIm = w.im.data() + (half - 1);
        for (int start = 0; start < n; start += length) {
            for (int k = 0; k < half; ++k) {
                double* a = v + stride * (start + k);
                double* b = v + stride * (start + k + half);
                const Value twRe = Channels::splat(wRe[k]);
                const Value twIm = Channels::splat(wIm[k]);
                const Value aRe = Channels::load(a);
                const Value aIm = Channels::load(a + Channels::width);
                const Value bRe = Channels::load(b);
                const Value bIm = Channels::load(b + Channels::width);
                const Value tRe = twRe * bRe - twIm * bIm;
                const Value tIm = twRe * bIm + twIm * bRe;
                Channels::store(b, aRe - tRe);
                Channels::store(b + Channels::width, aIm - tIm);
                Channels::store(a, aRe + tRe);
                Channels::store(a + Channels::width, aIm + tIm);
            }
        }
    }
}

} // namespace

bool SpectrumAnalysis::update(const SpectrumBuffer& buffer) { return update(buffer, {}); }

bool SpectrumAnalysis::update(const SpectrumBuffer& buffer, const std::function<void()>& heldUp)
{
    const std::uint64_t count = buffer.published.load(std::memory_order_acquire);
    if (count < frameSize || count == lastCount)
        return false;

    std::array<float, frameSize> left;
    std::array<float, frameSize> right;
    const std::uint64_t start = count - frameSize;
    for (int i = 0; i < frameSize; ++i) {
        const std::uint64_t position = (start + i) & SpectrumBuffer::ringMask;
        left[i] = buffer.left[position].load(std::memory_order_relaxed);
        right[i] = buffer.right[position].load(std::memory_order_relaxed);
    }
    if (heldUp)
        heldUp();

    // Once the writer has gone this far past the frame's end it has begun to
    // overwrite the frame's first samples.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint64_t countAfter = buffer.published.load(std::memory_order_acquire);
    if (countAfter - count > SpectrumBuffer::ringSize - frameSize)
        return false;
    lastCount = count;

    StereoSpectrum x;
    const auto& window = hannWindow();
    for (int i = 0; i < frameSize; ++i)
        x[i] = {{window[i] * left[i], window[i] * right[i]}, {0.0, 0.0}};
    fft(x);

    const double sampleRate = buffer.sampleRate.load(std::memory_order_relaxed);
    if (!(sampleRate == binsRate)) {
        for (int k = 0; k < bandCount; ++k)
            bins[k] = bandBins(k, sampleRate);
        binsRate = sampleRate;
    }
    for (int k = 0; k < bandCount; ++k) {
        double peak = 0.0;
        for (int j = bins[k].first; j < bins[k].end; ++j) {
            const double p = (power(x[j].re[0], x[j].im[0]) + power(x[j].re[1], x[j].im[1])) / 2.0;
            if (p > peak)
                peak = p;
        }
        // A full-scale sine on a bin has |X| = 2048 / 4 through the Hann window.
        const double level = 20.0 * std::log10(std::max(4.0 * std::sqrt(peak) / frameSize, 1e-5));
        bands[k] = std::max(bands[k] - fallDb, static_cast<float>(level));
    }
    return true;
}

SpectrumAnalysis::Bins SpectrumAnalysis::bandBins(int band, double sampleRate)
{
    const double low = 20.0 * std::pow(1000.0, band / double(bandCount)) * frameSize / sampleRate;
    const double high = 20.0 * std::pow(1000.0, (band + 1) / double(bandCount)) * frameSize / sampleRate;
    // Bin 0 (DC) never counts; written to stay defined for any rate.
    const int first = !(low >= 1.0) ? 1 : low >= halfFrame - 1 ? halfFrame - 1 : static_cast<int>(low);
    const int last = !(high <= halfFrame) ? halfFrame : static_cast<int>(std::ceil(high));
    return first < last ? Bins{first, last} : Bins{first, first + 1};
}

void SpectrumAnalysis::fft(Spectrum& x) { transform<OneChannel>(x); }

void SpectrumAnalysis::fft(StereoSpectrum& x) { transform<TwoChannels>(x); }

void SpectrumAnalysis::fftScalar(StereoSpectrum& x) { transform<TwoChannelsScalar>(x); }

} // namespace vl
