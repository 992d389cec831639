// flash_patterns.h - flashing test pictures the checker is proved on: a rectangle (or the whole
// frame) switching between two colours at a steady rate, on a background of the second colour.
//
// Any thread; no state.
#pragma once

#include <cstdint>
#include <vector>

#include "app/frame_rate.h"
#include "tools/flashcheck/flash_rules.h"

namespace quillox {

struct Rgb8 {
    std::uint8_t r, g, b;
};

struct FlashPattern {
    double hertz = 3.0;       // full cycles (on and off) a second
    double seconds = 4.0;     // how long it runs
    Rgb8 on{255, 255, 255};
    Rgb8 off{0, 0, 0};
    int squareSide = 0;       // pixels of a centred square that flashes; 0: the whole frame
};

// Frame k of the pattern (rows top first): on during the first half of each cycle.
void drawFlashPattern(const FlashPattern& pattern, int width, int height, FrameRate fps, std::int64_t frame,
                      std::vector<std::uint8_t>* rgb);

// The pattern from its start to its end, through a checker.
FlashSummary checkFlashPattern(const FlashPattern& pattern, int width, int height, FrameRate fps);

// The sRGB byte whose linear value is nearest to `linear` (0 to 1).
std::uint8_t srgbFromLinear(double linear);

} // namespace quillox
