#include "spectrum.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <numbers>
#include <utility>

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
double power(const std::complex<double>& bin)
{
    if (std::isinf(bin.real()) || std::isinf(bin.imag()))
        return HUGE_VAL;
    return bin.real() * bin.real() + bin.imag() * bin.imag();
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

    Spectrum l;
    Spectrum r;
    const auto& window = hannWindow();
    for (int i = 0; i < frameSize; ++i) {
        l[i] = {window[i] * left[i], 0.0};
        r[i] = {window[i] * right[i], 0.0};
    }
    fft(l);
    fft(r);

    const double sampleRate = buffer.sampleRate.load(std::memory_order_relaxed);
    for (int k = 0; k < bandCount; ++k) {
        const Bins bins = bandBins(k, sampleRate);
        double peak = 0.0;
        for (int j = bins.first; j < bins.end; ++j) {
            const double p = (power(l[j]) + power(r[j])) / 2.0;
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

void SpectrumAnalysis::fft(Spectrum& x)
{
    constexpr int n = frameSize;
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Real arithmetic on the interleaved parts (the layout std::complex guarantees):
    // std::complex multiplication checks for NaN on every product.
    double* v = reinterpret_cast<double*>(x.data());
    const Twiddles& w = twiddles();
    for (int length = 2; length <= n; length <<= 1) {
        const int half = length / 2;
        const double* wRe = w.re.data() + (half - 1);
        const double* wIm = w.im.data() + (half - 1);
        for (int start = 0; start < n; start += length) {
            for (int k = 0; k < half; ++k) {
                double* a = v + 2 * (start + k);
                double* b = v + 2 * (start + k + half);
                const double tRe = wRe[k] * b[0] - wIm[k] * b[1];
                const double tIm = wRe[k] * b[1] + wIm[k] * b[0];
                b[0] = a[0] - tRe;
                b[1] = a[1] - tIm;
                a[0] += tRe;
                a[1] += tIm;
            }
        }
    }
}

} // namespace vl
