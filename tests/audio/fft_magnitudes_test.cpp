// The spectrum's scale and the frequency-to-bin rule that the production's music is tuned to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "audio/fft_magnitudes.h"

namespace quillox {
namespace {

// A whole cyclesPerWindow puts the sine exactly on that bin. Amplitude 1.0 peaks at 32767, so
// rounding stays within 16 bits.
std::vector<std::int16_t> sineWindow(double cyclesPerWindow, double amplitude) {
    std::vector<std::int16_t> window(spectrumWindowFrames);
    const double pi = std::acos(-1.0);
    for (int n = 0; n < spectrumWindowFrames; ++n)
        window[n] = static_cast<std::int16_t>(
            std::lrint(amplitude * 32767.0 * std::sin(2.0 * pi * cyclesPerWindow * n / spectrumWindowFrames)));
    return window;
}

// 50 Hz gives 1.16, cut to 1, plus one is bin 2. 43.06640625 is exactly 44100/1024 and so the
// first frequency in bin 2. Truncation goes towards zero: -50 gives -1.16, then -1, then bin 0,
// while -100 ends at -1. 22050 would give 513, beyond the last bin, and reads -1 too.
TEST(SpectrumBin, FollowsTruncatedFrequencyTimes1024Over44100PlusOne) {
    const struct {
        float frequency;
        int bin;
    } cases[] = {
        {3.0f, 1},     {40.0f, 1},    {50.0f, 2},       {0.0f, 1},      {43.06640625f, 2}, {43.0f, 1},
        {22006.0f, 511}, {22050.0f, -1}, {-50.0f, 0},     {-100.0f, -1},
        {std::numeric_limits<float>::quiet_NaN(), -1},   {std::numeric_limits<float>::infinity(), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(spectrumBinFor(c.frequency), c.bin) << "frequency " << c.frequency;
}

TEST(Spectrum, SineCentredOnABinReadsHalfItsAmplitudeThereAndAQuarterBeside) {
    float magnitudes[spectrumBins];
    for (const int bin : {2, 7, 300}) {
        const auto window = sineWindow(bin, 1.0);
        computeSpectrum(window.data(), magnitudes);
        EXPECT_NEAR(magnitudes[bin], 0.5f, 1e-4f) << "bin " << bin;
        // The Hann window spreads a centred sine over its two neighbours, half as high, and no further.
        EXPECT_NEAR(magnitudes[bin - 1], 0.25f, 1e-4f);
        EXPECT_NEAR(magnitudes[bin + 1], 0.25f, 1e-4f);
        EXPECT_LT(magnitudes[bin + 2], 1e-4f);
    }
    // Bin 1 has bin 0 beside it, where the sine's positive and negative frequencies both leak in,
    // so the quarter rule does not hold there and the peak alone is checked.
    const auto low = sineWindow(1, 1.0);
    computeSpectrum(low.data(), magnitudes);
    EXPECT_NEAR(magnitudes[1], 0.5f, 1e-4f);
    // The scale is linear: 0.45 reads half of that, 0.225.
    const auto quiet = sineWindow(1, 0.45);
    computeSpectrum(quiet.data(), magnitudes);
    EXPECT_NEAR(magnitudes[1], 0.225f, 1e-4f);
}

// Exact zero is asked for, and the loop stops at the first bin that differs.
TEST(Spectrum, SilenceReadsZeroEverywhere) {
    const std::vector<std::int16_t> silence(spectrumWindowFrames, 0);
    float magnitudes[spectrumBins];
    computeSpectrum(silence.data(), magnitudes);
    for (int k = 0; k < spectrumBins; ++k) ASSERT_EQ(magnitudes[k], 0.0f) << "bin " << k;
}

} // namespace
} // namespace quillox
