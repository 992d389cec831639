// progress.h - the capture's progress line on standard error.
//
// One line every few seconds (rewritten in place on a terminal): frames kept, music time, frames
// per second, the share of real time the capture takes (under 100 % is faster than the show
// plays) and the time left. The rate comes from the last few dozen frames, so the pre-roll before
// --from and a slow start do not skew it, and is given only once a few frames were timed.
#pragma once

#include <chrono>
#include <cstdint>

#include "app/frame_rate.h"

namespace quillox {

class CaptureProgress {
public:
    CaptureProgress(std::int64_t total, FrameRate fps, std::int64_t firstFrame);

    // Frames drawn before the first kept one, so a long --from does not look like a hang.
    void preRoll(std::int64_t frame);
    // `done` frames are kept; `last` once the final one is.
    void update(std::int64_t done, bool last);

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::int64_t windowFrames = 64;
    static constexpr std::int64_t minimumTimedFrames = 8;

    bool due(bool last);

    std::int64_t total_;
    FrameRate fps_;
    std::int64_t firstFrame_;
    bool terminal_;
    bool shownOnce_ = false;
    Clock::time_point lastShown_;
    Clock::time_point times_[windowFrames];
};

} // namespace quillox
