// fft_magnitudes.cpp - Hann window and a radix-2 FFT of 1024 points, in double precision.
#include "audio/fft_magnitudes.h"

#include <cmath>
#include <complex>

namespace quillox {

namespace {

constexpr int fftSize = spectrumWindowFrames;
constexpr int fftBits = 10;
static_assert(1 << fftBits == fftSize, "the FFT below is radix 2");

struct FftTables {
    double hann[fftSize];
    std::complex<double> twiddle[fftSize / 2];
    int reversed[fftSize];

    FftTables() {
        const double pi = std::acos(-1.0);
        for (int n = 0; n < fftSize; ++n) hann[n] = 0.5 - 0.5 * std::cos(2.0 * pi * n / fftSize);
        for (int k = 0; k < fftSize / 2; ++k) twiddle[k] = std::polar(1.0, -2.0 * pi * k / fftSize);
        for (int n = 0; n < fftSize; ++n) {
            int r = 0;
            // Mirrors the ten bits of n: 1 becomes 512, 3 becomes 768.
            for (int bit = 0; bit < fftBits; ++bit) r |= ((n >> bit) & 1) << (fftBits - 1 - bit);
            reversed[n] = r;
        }
    }
};

const FftTables& tables() {
    // Built on the first call; C++ makes this initialisation thread-safe, so concurrent callers
    // share one finished set.
    static const FftTables built;
    return built;
}

} // namespace

void computeSpectrum(const std::int16_t* window, float* magnitudes) {
    const FftTables& t = tables();
    std::complex<double> x[fftSize];
    // Filling x in bit-reversed order lets the passes below work in place and leave the bins in
    // natural order.
    for (int n = 0; n < fftSize; ++n) x[t.reversed[n]] = window[n] / 32768.0 * t.hann[n];
    for (int half = 1; half < fftSize; half *= 2) {
        // Step through the 1024-point twiddles that suits this pass: 512 when half is 1, so only
        // twiddle[0] is used, down to 1 when half is 512.
        const int stride = fftSize / (2 * half);
        for (int start = 0; start < fftSize; start += 2 * half) {
            for (int k = 0; k < half; ++k) {
                const std::complex<double> odd = t.twiddle[k * stride] * x[start + k + half];
                // Must come before the next line, which overwrites the even term.
                x[start + k + half] = x[start + k] - odd;
                x[start + k] += odd;
            }
        }
    }
    // The input is real, so the upper bins only mirror the lower ones and are dropped.
    for (int k = 0; k < spectrumBins; ++k) magnitudes[k] = static_cast<float>(std::abs(x[k]) * 2.0 / fftSize);
}

int spectrumBinFor(float frequency) {
    const float position = frequency * 1024.0f / 44100.0f + 1.0f;
    // Checked before the conversion: converting NaN or an out-of-range float is undefined.
    if (!(position > -1.0f && position < static_cast<float>(spectrumBins))) return -1;
    // Truncation is toward zero, so positions between -1 and 0 give bin 0.
    return static_cast<int>(position);
}

} // namespace quillox
