// fft_magnitudes.h - the 1024-sample spectrum that the beat trigger reads.
//
// The scale, which the production's music is tuned against:
//   - input: 1024 mono samples, the last ones the listener heard, as floats in [-1, 1]
//     (16-bit sample / 32768);
//   - a periodic Hann window, w[n] = 0.5 - 0.5 cos(2 pi n / 1024);
//   - magnitude of bin k = |X_k| * 2 / 1024, for k = 0 .. 511; bin k is centred on
//     k * 44100 / 1024 Hz (about 43 Hz a bin).
// So a full-scale sine centred on a bin reads 0.5 in that bin, and silence reads 0 everywhere.
//
// Pure computation, no state shared between calls beyond constant tables: any thread.
#pragma once

#include <cstdint>

namespace quillox {

constexpr int spectrumWindowFrames = 1024;
constexpr int spectrumBins = 512;

void computeSpectrum(const std::int16_t* window, float* magnitudes);

// The bin a frequency selects: trunc(frequency * 1024 / 44100 + 1), in single precision as the
// callers' constants are; -1 when that falls outside the 512 bins (or frequency is NaN).
int spectrumBinFor(float frequency);

} // namespace quillox
