/*
 * Reports a capture's progress on standard error, first while frames before the range are drawn
 * and then for each kept frame. Both paths ask due() whether a line may be printed, so they share
 * one time limit. The speed and the time left come from a ring of recent frame times, not from the
 * whole run, so they follow changes in pace.
 */
#include "app/capture/progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"

namespace quillox {

CaptureProgress::CaptureProgress(std::int64_t total, FrameRate fps, std::int64_t firstFrame)
    : total_(total), fps_(fps), firstFrame_(firstFrame), terminal_(standardErrorIsTerminal()),
      lastShown_(Clock::now()) {}

void CaptureProgress::preRoll(std::int64_t frame) {
    if (!due(false)) return;
    std::fprintf(stderr, "%scapture: drawing up to the start, music %.2f of %.2f s%s", terminal_ ? "\r" : "",
                 fps_.secondsOfFrame(frame), fps_.secondsOfFrame(firstFrame_), terminal_ ? "  " : "\n");
    std::fflush(stderr);
}

void CaptureProgress::update(std::int64_t done, bool last) {
    const auto now = Clock::now();
    // Recorded even when no line is due, because the speed below needs an unbroken ring.
    times_[done % windowFrames] = now;
    if (!due(last)) return;
    char speed[96] = "estimating time left";
    // Counts intervals, one fewer than the times held: after 10 frames in a window at least that
    // long, 9 intervals reach back to frame 1.
    const std::int64_t timed = std::min<std::int64_t>(done - 1, windowFrames - 1);
    if (timed >= minimumTimedFrames) {
        const double seconds = std::chrono::duration<double>(now - times_[(done - timed) % windowFrames]).count();
        // A zero span leaves the rate at 0, which keeps the "estimating" text and avoids dividing
        // by zero.
        const double rate = seconds > 0.0 ? static_cast<double>(timed) / seconds : 0.0;
        // The share of real time: seconds of capture per second of show.
        const double showRate = static_cast<double>(fps_.numerator) / static_cast<double>(fps_.denominator);
        if (rate > 0.0)
            std::snprintf(speed, sizeof speed, "%.1f frames/s, %.0f %% of real time, %.0f s left", rate,
                          100.0 * showRate / rate, static_cast<double>(total_ - done) / rate);
    }
    // On a terminal the carriage return rewrites the same line, and the trailing spaces cover
    // leftovers of a slightly longer one.
    std::fprintf(stderr, "%scapture: %lld/%lld frames, music %.2f s, %s%s", terminal_ ? "\r" : "",
                 static_cast<long long>(done), static_cast<long long>(total_), fps_.secondsOfFrame(firstFrame_ + done),
                 speed, terminal_ ? (last ? "\n" : "  ") : "\n");
    std::fflush(stderr);
}

// The first line at once, so a run never starts in silence; then one every few seconds.
bool CaptureProgress::due(bool last) {
    const auto now = Clock::now();
    const double since = std::chrono::duration<double>(now - lastShown_).count();
    // The last frame's line passes whatever the time since the previous one. A terminal is
    // refreshed every 0.2 s at most, other output every 5 s.
    if (shownOnce_ && !last && since < (terminal_ ? 0.2 : 5.0)) return false;
    shownOnce_ = true;
    lastShown_ = now;
    return true;
}

} // namespace quillox
