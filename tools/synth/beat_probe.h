// beat_probe.h - does the music drive the show's beat trigger?
//
// The show asks, once per frame, whether the lowest band of a 1024-sample spectrum of the last
// samples heard exceeds 0.225. lowBandMagnitude() computes that band exactly as the show defines
// it (mono samples in [-1, 1], Hann window, |X_1| x 2 / 1024), so the song can be tuned without
// the player. measureBeatTrigger() takes any such per-frame query - this one or the player's own -
// and counts how well it follows the kicks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quillox::synth {

constexpr int spectrumSize = 1024;
constexpr float beatThreshold = 0.225f;

// Magnitude of spectrum entry `bin` over mono[end - 1024 .. end); samples before 0 count as silence.
float spectrumMagnitude(const std::vector<float>& mono, std::int64_t end, int bin);

struct BeatFigures {
    int kicks = 0;          // kicks in the measured span
    int kicksCaught = 0;    // ... with a non-zero answer within 150 ms after them
    int quietFrames = 0;    // frames from 200 ms after a kick to the next kick
    int quietZero = 0;      // ... on which the answer was 0
    double caughtRatio() const { return kicks ? static_cast<double>(kicksCaught) / kicks : 0.0; }
    double quietRatio() const { return quietFrames ? static_cast<double>(quietZero) / quietFrames : 0.0; }
};

// query(t) is the trigger's answer on a frame shown at music time t. Frames are at fps per second
// from `from` to `to`.
BeatFigures measureBeatTrigger(const std::vector<double>& kickSeconds, const std::function<float(double)>& query,
                               double from, double to, double fps);

} // namespace quillox::synth
