// command_line.h - options that replace the setup dialog, and the headless modes.
//
// With no arguments the program asks the viewer in the setup dialog. Any of --size, --bpp,
// --windowed, --fullscreen replaces the dialog. Three modes run the show on a fixed step with no
// window on screen: --screenshot SECONDS OUT.png writes the frame at that time, --capture OUT
// records the show (a video file, or numbered PNG frames) between --from and --to, and
// --benchmark prints each scene's speed. --fps sets the step of the first two; --size applies to
// every mode. --no-vsync (playing only; the dialog still asks) lets the window draw without
// waiting for the display. --gentle (any mode) plays the gentle show, its flashing held under the
// photosensitivity limits (scenes/gentle_show.h). --help and --version print and leave.
//
// parseCommandLine() only reads: it checks every value and fills a CommandLine, or says in one
// line what is wrong, naming the option. The caller prints the usage and exits with status 2.
#pragma once

#include <cstdint>
#include <string>

#include "app/frame_rate.h"
#include "app/option_values.h"   // parseSize, parseFrameRate, parseSeconds: the page's query reads the same

namespace quillox {

enum class RunMode { Play, Help, Version, Screenshot, Benchmark, Capture };

struct CommandLine {
    RunMode mode = RunMode::Play;
    bool replacesDialog = false;   // any display setting given
    bool sizeGiven = false;
    int width = showFrameWidth;
    int height = showFrameHeight;
    int colorBits = 32;
    bool fullscreen = true;
    bool syncToDisplay = true;   // --no-vsync clears it
    bool gentle = false;         // --gentle: the show with its flashing softened
    FrameRate fps;
    double screenshotSeconds = 0.0;
    std::string screenshotPath;
    std::string capturePath;
    double captureFrom = 0.0;
    double captureTo = -1.0;   // negative: the end of the music plus five seconds
};

// False with error (one line naming the option) when the command line is malformed; out is then
// left as it was.
bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error);
const char* usageText();

} // namespace quillox
