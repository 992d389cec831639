// command_line.h - options that replace the setup dialog, and the headless modes.
//
// With no arguments the program asks the viewer in the setup dialog. Any of --size, --bpp,
// --windowed, --fullscreen replaces the dialog. --screenshot runs the show on a fixed step with
// no window on screen and writes its last frame.
#pragma once

#include <cstdint>
#include <string>

namespace quillox {

enum class RunMode { Play, Help, Version, Screenshot, Benchmark, Capture };

struct FrameRate {
    std::int64_t numerator = 60;
    std::int64_t denominator = 1;
};

struct CommandLine {
    RunMode mode = RunMode::Play;
    bool replacesDialog = false;   // any display setting given
    bool sizeGiven = false;
    int width = 800;
    int height = 600;
    int colorBits = 32;
    bool fullscreen = true;
    FrameRate fps;
    double screenshotSeconds = 0.0;
    std::string screenshotPath;
    std::string capturePath;
    double captureFrom = 0.0;
    double captureTo = -1.0;   // negative: the end of the music plus five seconds
};

struct ParseResult {
    bool ok = true;
    std::string error;   // one line naming the option, when !ok
};

ParseResult parseCommandLine(int argc, const char* const* argv, CommandLine* out);
bool parseFrameRate(const std::string& text, FrameRate* out);
bool parseSize(const std::string& text, int* width, int* height);
const char* usageText();

} // namespace quillox
