// capture_output.h - what a capture writes: the kinds of output it accepts, frame-file names, and
// which frames of the fixed step it keeps. No OpenGL and no files: pure functions, for tests.
#pragma once

#include <cstdint>
#include <string>

#include "app/frame_rate.h"

namespace quillox {

enum class CaptureKind { Invalid, Video, Frames };
// A .mp4, .mkv or .webm name is a video; a .png name with a valid frame pattern is numbered frames.
CaptureKind captureKindOf(const std::string& out);

// Validates a frame-number pattern: exactly one %d, %5d or %05d (and %% for a percent sign).
bool isFramePattern(const std::string& pattern);
// The pattern with its number filled in; the pattern must be valid.
std::string framePath(const std::string& pattern, std::int64_t frame);

bool endsWith(const std::string& text, const char* suffix);

// The capture's frames on the fixed step: the first kept frame and how many are kept.
struct CaptureRange {
    std::int64_t firstFrame = 0;   // frames before it are drawn, not kept
    std::int64_t frameCount = 0;
};
// From and to are taken to their nearest frames; the frame at `to` is not kept.
CaptureRange captureRange(FrameRate fps, double fromSeconds, double toSeconds);

} // namespace quillox
