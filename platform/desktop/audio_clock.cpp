// audio_clock.cpp - the latency model and the bending clock.
#include "platform/audio_clock.h"

#include <algorithm>
#include <cmath>

#include "platform/audio_decode.h"

namespace quillox {

namespace {
constexpr double largestBend = 0.2;                       // of the wall clock's pace
// The gap is divided by this before clamping, so the bend already reaches its 0.2 cap at 2205
// frames (50 ms); 441 frames behind gives 4% faster.
constexpr double gapForLargestBend = 0.25 * audioOutputRate;
constexpr double gapTakenAtOnce = 0.2 * audioOutputRate;
} // namespace

double estimateHeardFrame(const DeviceProgress& p) {
    // At most one buffer counts as played since the anchor, so a late fill cannot carry the
    // estimate past what was handed over.
    const double played = std::clamp(p.secondsSinceAnchor * audioOutputRate, 0.0, static_cast<double>(p.bufferFrames));
    const double outputFrame =
        static_cast<double>(p.anchorOutputFrame) - static_cast<double>(p.queuedFrames) + played;
    return std::clamp(outputFrame - static_cast<double>(p.musicStartFrame), 0.0, static_cast<double>(p.musicDelivered));
}

void HeardMusicClock::restart(double estimate, double nowSeconds) {
    running_ = true;
    frame_ = estimate;
    seconds_ = nowSeconds;
}

double HeardMusicClock::follow(double estimate, double limit, double nowSeconds) {
    if (!running_) {
        restart(estimate, nowSeconds);
        return frame_;
    }
    const double wallFrames = std::max(0.0, nowSeconds - seconds_) * audioOutputRate;
    const double gap = estimate - (frame_ + wallFrames);
    // Kept when the gap exceeds 8820 frames: a jump if ahead, a standstill if behind.
    double next = estimate;
    if (std::abs(gap) <= gapTakenAtOnce) {
        const double bend = std::clamp(gap / gapForLargestBend, -largestBend, largestBend);
        next = frame_ + wallFrames * (1.0 + bend);
    }
    // The outer max comes last, so the clock holds rather than steps back, even when limit is
    // below frame_.
    frame_ = std::max(frame_, std::min(next, limit));
    seconds_ = nowSeconds;
    return frame_;
}

} // namespace quillox
