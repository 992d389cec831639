// audio_clock.h - where the listener is in the music, from what the device's callbacks tell.
//
// estimateHeardFrame() is the latency model: at the start of each callback the device still
// holds `queuedFrames` (about one buffer for a real device, none for SDL's dummy and disk
// drivers, which play a buffer the moment they get it); from then on one buffer's worth is heard
// at the output rate, and no more until the next callback. An output that reports how far it has
// played (PulseAudio's stream time, ALSA's delay, waveOut's position) gives that as the anchor,
// with nothing queued and no time since: the model is then only for SDL and the silent output.
//
// HeardMusicClock turns those estimates into the clock the show reads: it moves at the wall
// clock's pace and bends towards the estimate by at most a fifth of that pace, in proportion to
// the gap (a quarter of a second of gap asks for the full fifth), so a late callback on a loaded
// machine never shows as a step; only a gap of more than 0.2 s is taken at once. It never goes
// backwards and never passes `limit` (the music delivered so far, or its end).
//
// Pure arithmetic on the caller's numbers: any thread, one clock per thread.
#pragma once

#include <cstdint>

namespace quillox {

struct DeviceProgress {
    std::uint64_t anchorOutputFrame = 0;   // output frames handed over before the latest callback
    double secondsSinceAnchor = 0.0;       // since that callback began
    std::uint64_t queuedFrames = 0;        // still in the device when a callback begins
    std::uint64_t bufferFrames = 0;        // frames per callback
    std::uint64_t musicStartFrame = 0;     // output frame that played music frame 0
    std::uint64_t musicDelivered = 0;      // music frames handed over
};

// Music frames heard by the model, in [0, musicDelivered].
double estimateHeardFrame(const DeviceProgress& progress);

class HeardMusicClock {
public:
    // Starts a new run of the clock at `estimate`.
    void restart(double estimate, double nowSeconds);
    // The next reading at nowSeconds given the model's estimate then.
    double follow(double estimate, double limit, double nowSeconds);
    bool running() const { return running_; }

private:
    bool running_ = false;
    double frame_ = 0.0;
    double seconds_ = 0.0;
};

} // namespace quillox
