// The listener's clock against a simulated device whose callbacks come late by a random few
// milliseconds, or run a little fast or slow: the show must see a clock that moves with the wall
// clock, never steps and never goes back, yet stays with the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/audio_clock.h"

namespace quillox {
namespace {

constexpr double rate = 44100.0;
constexpr std::uint64_t buffer = 1024;

struct Device {
    double pace = 1.0;           // > 1: its buffers last longer than they should
    double lateness = 0.008;     // each callback is late by up to this, at random
    double stallAt = -1.0;       // no callbacks for stallFor seconds from then
    double stallFor = 0.0;
    std::uint32_t seed = 12345;

    double jitter() {
        seed = seed * 1664525u + 1013904223u;
        return lateness * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    }
    // Time of callback n.
    double callbackTime(std::uint64_t n) {
        double t = static_cast<double>(n * buffer) / rate * pace;
        if (stallAt >= 0.0 && t >= stallAt) t += stallFor;
        return t + jitter();
    }
};

struct Playback {
    double worstStepError = 0.0;   // |music step - wall step| - 20 % of the wall step, worst case
    double worstLag = 0.0;         // |clock - model|, after the first second
    bool backwards = false;
};

Playback play(Device device, double seconds) {
    HeardMusicClock clock;
    Playback run;
    std::uint64_t callbacks = 0;
    double nextCallback = device.callbackTime(0);
    double anchorTime = 0.0;
    double previous = 0.0;
    for (double now = 0.0; now < seconds; now += 1.0 / 60.0) {
        while (nextCallback <= now) {
            anchorTime = nextCallback;
            ++callbacks;
            nextCallback = device.callbackTime(callbacks);
        }
        if (callbacks == 0) continue;
        DeviceProgress p;
        p.anchorOutputFrame = (callbacks - 1) * buffer;
        p.secondsSinceAnchor = now - anchorTime;
        p.queuedFrames = buffer;
        p.bufferFrames = buffer;
        p.musicDelivered = callbacks * buffer;
        const double model = estimateHeardFrame(p);
        const bool first = !clock.running();
        const double frame = clock.follow(model, static_cast<double>(p.musicDelivered), now);
        if (!first) {
            if (frame < previous) run.backwards = true;
            const double step = (frame - previous) / rate;
            run.worstStepError = std::max(run.worstStepError, std::abs(step - 1.0 / 60.0) - 0.2 / 60.0);
        }
        if (now > 1.0) run.worstLag = std::max(run.worstLag, std::abs(frame - model) / rate);
        previous = frame;
    }
    return run;
}

TEST(HeardMusicClock, LateCallbacksDoNotShowAsStepsAndTheClockStaysWithTheSound) {
    const struct {
        const char* name;
        double pace;
        double lateness;
    } devices[] = {
        {"punctual", 1.0, 0.0}, {"late by up to 8 ms", 1.0, 0.008}, {"late by up to 20 ms", 1.0, 0.020},
        {"3 % slow", 1.03, 0.004}, {"2 % fast", 0.98, 0.004},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        Device device;
        device.pace = d.pace;
        device.lateness = d.lateness;
        const Playback run = play(device, 20.0);
        EXPECT_FALSE(run.backwards);
        EXPECT_LE(run.worstStepError, 1e-9) << "a frame's step left the 20 % band around the wall clock";
        EXPECT_LT(run.worstLag, 0.030) << "seconds behind or ahead of the model";
    }
}

TEST(HeardMusicClock, AStalledDeviceHoldsTheClockWhichThenCatchesUpWithoutGoingBack) {
    Device device;
    device.stallAt = 3.0;
    device.stallFor = 0.5;
    const Playback run = play(device, 8.0);
    EXPECT_FALSE(run.backwards);
    EXPECT_LT(run.worstLag, 0.6);
}

TEST(HeardMusicClock, ModelCountsQueuedFramesAndOneBufferBetweenCallbacks) {
    DeviceProgress p;
    p.anchorOutputFrame = 10 * buffer;
    p.queuedFrames = buffer;
    p.bufferFrames = buffer;
    p.musicStartFrame = 2 * buffer;
    p.musicDelivered = 9 * buffer;
    const struct {
        double since;
        double expected;
    } cases[] = {{0.0, 7.0 * buffer}, {0.01, 7.0 * buffer + 441.0}, {1.0, 8.0 * buffer}, {-1.0, 7.0 * buffer}};
    for (const auto& c : cases) {
        p.secondsSinceAnchor = c.since;
        EXPECT_DOUBLE_EQ(estimateHeardFrame(p), c.expected) << c.since;
    }
    p.musicStartFrame = 20 * buffer;
    EXPECT_EQ(estimateHeardFrame(p), 0.0) << "before the music's first frame";
    p.musicStartFrame = 0;
    p.musicDelivered = 5 * buffer;
    EXPECT_EQ(estimateHeardFrame(p), 5.0 * buffer) << "never past what was delivered";
}

} // namespace
} // namespace quillox
