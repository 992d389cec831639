// frame_rate.h - a fixed step of numerator/denominator frames per second, and the arithmetic
// between its frames, music seconds and sound samples.
//
// Every headless mode (screenshot, capture, benchmark) turns frames into seconds and back through
// these, so that a frame shows the same music time whichever mode drew it. 60000/1001 is exact:
// the step is kept as a fraction and multiplied out only at the end.
#pragma once

#include <cmath>
#include <cstdint>

namespace quillox {

struct FrameRate {
    std::int64_t numerator = 60;
    std::int64_t denominator = 1;

    // The music time frame k shows: k / fps.
    double secondsOfFrame(std::int64_t frame) const {
        return static_cast<double>(frame * denominator) / static_cast<double>(numerator);
    }
    // The frame whose time is nearest to seconds (halves round up); seconds must not be negative.
    std::int64_t nearestFrame(double seconds) const {
        return std::llround(seconds * static_cast<double>(numerator) / static_cast<double>(denominator));
    }
    // The sample (at sampleRate) at which frame k starts, rounded to the nearest. Integer
    // arithmetic, so consecutive frames tile a sound track with no drift over any length of show.
    std::int64_t sampleOfFrame(std::int64_t frame, int sampleRate) const {
        const std::int64_t scaled = frame * denominator * sampleRate;
        return (2 * scaled + numerator) / (2 * numerator);
    }
};

} // namespace quillox
