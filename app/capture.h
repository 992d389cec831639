// capture.h - the show to video or to numbered PNG frames, frame-exact, with no window on screen.
//
// Frame k of a capture from S shows music time S + k / fps with every scene's state as a straight
// run from music time 0 gives it: the frames before S are drawn on the same fixed step but not
// kept. S is taken to the nearest frame of that step. Video goes to an ffmpeg child process as raw
// frames, with the music's exact slice muxed in; a frame pattern gets lossless PNGs and a WAV of
// the same slice beside them.
#pragma once

#include <cstdint>
#include <string>

#include "app/command_line.h"

namespace quillox {

int runCapture(const CommandLine& line);

// For the benchmark, with the show loaded offscreen at line's size: wall seconds to render
// `frames` frames from music time fromSeconds, to encode as many frames alone, and to capture them
// to scratchVideo (rendering, reading back and encoding together). False when ffmpeg fails.
// Medians over the rounds of each phase's wall seconds and of the processor seconds (all threads
// and the encoder) it used.
struct CapturePipelineFigures {
    double renderSeconds = 0.0;
    double encodeSeconds = 0.0;
    double captureSeconds = 0.0;
    double renderProcessorSeconds = 0.0;
    double encodeProcessorSeconds = 0.0;
    double captureProcessorSeconds = 0.0;
};
bool measureCapturePipeline(const CommandLine& line, double fromSeconds, std::int64_t frames, int rounds,
                            const std::string& scratchVideo, CapturePipelineFigures* figures);

// ---- pieces with no OpenGL, for tests ----------------------------------------------------------

enum class CaptureKind { Invalid, Video, Frames };
CaptureKind captureKindOf(const std::string& out);

// Validates a frame-number pattern: exactly one %d, %5d or %05d (and %% for a percent sign).
bool isFramePattern(const std::string& pattern);
// The pattern with its number filled in; the pattern must be valid.
std::string framePath(const std::string& pattern, std::int64_t frame);

// The capture's frames on the fixed step: the first kept frame and how many are kept.
struct CaptureRange {
    std::int64_t firstFrame = 0;   // frames before it are drawn, not kept
    std::int64_t frameCount = 0;
};
CaptureRange captureRange(FrameRate fps, double fromSeconds, double toSeconds);
// Music samples (at sampleRate) that frames [first, first + count) cover, rounded to the nearest.
std::int64_t sampleIndexOfFrame(FrameRate fps, std::int64_t frame, int sampleRate);

} // namespace quillox
