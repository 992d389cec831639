/*
 * Decides from an output name whether a capture makes a video or numbered frames, builds each
 * frame's file name, and turns a time span into a range of frames. A name holding a percent sign
 * must pass isFramePattern() before captureKindOf() accepts it, and framePath() relies on that: it
 * parses the same syntax without bounds checks. Nothing here keeps state or touches the disk.
 */
#include "app/capture/capture_output.h"

#include <algorithm>
#include <cstring>

namespace quillox {

bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The text must be longer than the suffix, so a bare ".mp4" is refused.
    return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

bool isFramePattern(const std::string& pattern) {
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // A lone percent sign at the end has nothing to convert.
        if (++i >= pattern.size()) return false;
        if (pattern[i] == '%') continue;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
        if (i >= pattern.size() || pattern[i] != 'd') return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string framePath(const std::string& pattern, std::int64_t frame) {
    std::string path;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            path += pattern[i];
            continue;
        }
        ++i;
        if (pattern[i] == '%') {
            path += '%';
            continue;
        }
        const bool zeros = pattern[i] == '0';
        // The clamp keeps a long run of digits from overflowing. For "%05d" and frame 42 the
        // leading 0 selects zero padding, the width comes to 5, and the result is "00042".
        int width = 0;
        while (pattern[i] >= '0' && pattern[i] <= '9') width = std::min(width * 10 + (pattern[i++] - '0'), 64);
        std::string digits = std::to_string(frame);
        if (static_cast<int>(digits.size()) < width)
            digits.insert(0, static_cast<std::size_t>(width) - digits.size(), zeros ? '0' : ' ');
        path += digits;
    }
    return path;
}

CaptureKind captureKindOf(const std::string& out) {
    // Frames are written as PNG whatever the name says, so the name must say PNG.
    if (out.find('%') != std::string::npos)
        return isFramePattern(out) && endsWith(out, ".png") ? CaptureKind::Frames : CaptureKind::Invalid;
    if (endsWith(out, ".mp4") || endsWith(out, ".mkv") || endsWith(out, ".webm")) return CaptureKind::Video;
    return CaptureKind::Invalid;
}

CaptureRange captureRange(FrameRate fps, double fromSeconds, double toSeconds) {
    CaptureRange range;
    range.firstFrame = fps.nearestFrame(fromSeconds);
    const std::int64_t lastFrame = fps.nearestFrame(toSeconds);
    // An end before the start gives 0 instead of a negative count, and runCapture() refuses that
    // as an empty range.
    range.frameCount = std::max<std::int64_t>(0, lastFrame - range.firstFrame);
    return range;
}

} // namespace quillox
