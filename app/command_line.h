// command_line.h - options that replace the setup dialog, and the headless modes.
//
// With no arguments the program asks the viewer in the setup dialog. Any of --size, --bpp,
// --windowed, --fullscreen, --fullscreen-desktop replaces the dialog. Three modes run the show on
// a fixed step with no window on screen: --screenshot SECONDS OUT.png writes the frame at that
// time, --capture OUT records the show (a video file, or numbered PNG frames) between --from and
// --to, and --benchmark prints each scene's speed. --fps sets the step of the first two; --size
// applies to every mode. --no-vsync (playing only; the dialog still asks) lets the window draw
// without waiting for the display; --av-offset MS (playing only) shows the picture MS ms later,
// for a sound chain with a delay of its own. --gentle (any mode) plays the gentle show, its
// flashing held under the photosensitivity limits (scenes/gentle_show.h). --help and --version
// print and leave.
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

// --preset for a video capture: where the file is going. Each sets the size and frame rate.
enum class CapturePreset {
    None,
    VideoSite,     // "video-site": 2880x2160 (the 4:3 picture at 2160 lines) 60 fps, for upload
    PartyScreen,   // "party": 1440x1080 60 fps at a high steady bit rate, for a big screen
};

struct CommandLine {
    RunMode mode = RunMode::Play;
    bool replacesDialog = false;   // any display setting given
    bool sizeGiven = false;
    int width = showFrameWidth;
    int height = showFrameHeight;
    int colorBits = 32;
    bool fullscreen = true;
    bool keepDesktopMode = false;   // --fullscreen-desktop: full screen with no mode change
    bool syncToDisplay = true;   // --no-vsync clears it
    bool gentle = false;         // --gentle: the show with its flashing softened
    double avOffsetMilliseconds = 0.0;   // --av-offset: the picture that much later
    FrameRate fps;
    double screenshotSeconds = 0.0;
    std::string screenshotPath;
    std::string capturePath;
    double captureFrom = 0.0;
    double captureTo = -1.0;   // negative: the end of the music plus five seconds
    CapturePreset preset = CapturePreset::None;
};

// False with error (one line naming the option) when the command line is malformed; out is then
// left as it was.
bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error);
const char* usageText();

} // namespace quillox
