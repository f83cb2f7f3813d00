#pragma once
// The input analyser. The audio thread captures its input into SpectrumBuffer,
// shared with the controller; the editor's timer turns the latest 2048 samples
// into 96 logarithmic bands with SpectrumAnalysis.
#include <array>
#include <limits>
#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>

namespace vl {

// One writer (the audio thread), one reader (the editor's timer), no locks: the
// reader acquires `published` before and after copying and drops a frame whose
// oldest samples the writer may have overwritten meanwhile.
struct SpectrumBuffer {
    static constexpr std::uint64_t ringSize = 16384;
    static constexpr std::uint64_t ringMask = ringSize - 1;

    // The samples are atomics only so that the overlapping read and write are
    // defined; relaxed accesses cost what plain ones do.
    std::array<std::atomic<float>, ringSize> left{};
    std::array<std::atomic<float>, ringSize> right{}; // the left sample again on a mono bus
    std::atomic<std::uint64_t> published{0}; // samples captured up to the end of the last block
    std::atomic<double> sampleRate{48000.0}; // of the last setupProcessing
    std::uint64_t writeIndex = 0; // audio thread only

    // Audio thread, once per sample.
    void capture(float l, float r)
    {
        const std::uint64_t position = writeIndex & ringMask;
        left[position].store(l, std::memory_order_relaxed);
        right[position].store(r, std::memory_order_relaxed);
        ++writeIndex;
    }

    // Audio thread, at the end of every block that carried audio.
    void publishCaptured() { published.store(writeIndex, std::memory_order_release); }
};

class SpectrumAnalysis
{
public:
    static constexpr int frameSize = 2048;
    static constexpr int bandCount = 96;
    static constexpr float floorDb = -100.0f;
    static constexpr float fallDb = 3.0f;
    using Spectrum = std::array<std::complex<double>, frameSize>;
    // Both channels' bins side by side, index 0 the left and 1 the right, so that
    // one transform serves the two.
    struct StereoBin {
        alignas(16) std::array<double, 2> re;
        std::array<double, 2> im;
    };
    using StereoSpectrum = std::array<StereoBin, frameSize>;

    // The FFT bins [first, end) whose peak sets a band.
    struct Bins {
        int first;
        int end;
    };

    // Analyses the latest frame; false when nothing new was published or the copy was torn.
    bool update(const SpectrumBuffer& buffer);
    // The same, calling heldUp between the copy and the tear test: the moment at
    // which a slow reader lets the writer run ahead.
    bool update(const SpectrumBuffer& buffer, const std::function<void()>& heldUp);

    // In-place forward transform, unscaled.
    static void fft(Spectrum& x);
    // Both channels' transforms at once, each the same to the bit as fft's of that channel alone.
    static void fft(StereoSpectrum& x);
    // The same without vector instructions: what fft runs where SSE2 is missing,
    // kept callable so that machines with SSE2 test it too.
    static void fftScalar(StereoSpectrum& x);
    static Bins bandBins(int band, double sampleRate);

    std::array<float, bandCount> bands = makeFloor(); // display level of each band, dBFS
    std::uint64_t lastCount = 0; // `published` of the last analysed frame

private:
    // Each band's bins at the rate they were found for: they change only with the rate.
    std::array<Bins, bandCount> bins{};
    double binsRate = std::numeric_limits<double>::quiet_NaN(); // none found yet

    static std::array<float, bandCount> makeFloor()
    {
        std::array<float, bandCount> floor;
        floor.fill(floorDb);
        return floor;
    }
};

} // namespace vl
