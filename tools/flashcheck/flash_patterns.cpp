/*
 * Draws a flashing test picture frame by frame and runs a whole pattern through a FlashChecker.
 * One pixel buffer is reused for all frames, and the checker is finished before its summary is
 * taken, so the last second is included.
 */
#include "tools/flashcheck/flash_patterns.h"

#include <algorithm>
#include <cmath>

namespace quillox {

void drawFlashPattern(const FlashPattern& pattern, int width, int height, FrameRate fps, std::int64_t frame,
                      std::vector<std::uint8_t>* rgb) {
    rgb->resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Frame times are exact fractions; the phase is taken from them so a rate that does not divide
    // the frame rate still switches on the nearest frames.
    const double cycles = fps.secondsOfFrame(frame) * pattern.hertz;
    // The fraction of the cycle decides: at 3 Hz and 60 fps, frame 5 is at 0.25 and lit, frame 15
    // at 0.75 and dark.
    const bool lit = cycles - std::floor(cycles) < 0.5;
    const int side = pattern.squareSide > 0 ? pattern.squareSide : 0;
    // An odd margin leaves the spare pixel on the right: a side of 100 in a width of 341 spans 120
    // to 220.
    const int left = side > 0 ? (width - side) / 2 : 0, right = side > 0 ? left + side : width;
    const int top = side > 0 ? (height - side) / 2 : 0, bottom = side > 0 ? top + side : height;
    std::uint8_t* p = rgb->data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 3) {
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            const Rgb8& colour = inside && lit ? pattern.on : pattern.off;
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

FlashSummary checkFlashPattern(const FlashPattern& pattern, int width, int height, FrameRate fps) {
    FlashChecker checker(width, height, fps, 0.0);
    std::vector<std::uint8_t> rgb;
    const std::int64_t frames = fps.nearestFrame(pattern.seconds);
    for (std::int64_t k = 0; k < frames; ++k) {
        drawFlashPattern(pattern, width, height, fps, k, &rgb);
        checker.addFrame(rgb.data(), /*bottomUp=*/false);
    }
    checker.finish();
    return checker.summary();
}

std::uint8_t srgbFromLinear(double linear) {
    int best = 0;
    // The strict comparison keeps the lower byte on a tie; values beyond 0 to 1 end at 0 or 255.
    for (int v = 1; v < 256; ++v)
        if (std::fabs(linearFromSrgb(static_cast<std::uint8_t>(v)) - linear) <
            std::fabs(linearFromSrgb(static_cast<std::uint8_t>(best)) - linear))
            best = v;
    return static_cast<std::uint8_t>(best);
}

} // namespace quillox
