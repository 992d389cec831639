/*
 * Turns the program's arguments into one CommandLine, or into a single message naming the option
 * at fault. A loop reads the arguments left to right, storing each value in a local CommandLine
 * and noting which setting options were seen. Rules that depend on several options wait until the
 * loop ends, because an option may come before the mode it belongs to. They run in a fixed order:
 * options against the mode, the preset, the default size, then even sides and the time range. The
 * result is copied out only after the last of them passes.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/capture/capture_output.h"

namespace quillox {

// The adjacent literals join into one constant string, so the pointer stays valid for the whole
// run and the caller frees nothing.
const char* usageText() {
    return "usage: quillox [--size WxH] [--bpp 16|32] [--windowed | --fullscreen | --fullscreen-desktop] [--no-vsync]"
           " [--av-offset MS] [--gentle]\n"
           "       quillox --screenshot SECONDS OUT.png [--size WxH] [--fps N[/D]] [--gentle]\n"
           "       quillox --capture OUT [--fps N[/D]] [--size WxH] [--from S] [--to S] [--gentle]\n"
           "         (OUT: a .mp4, .mkv or .webm file, or a pattern such as frames/%05d.png)\n"
           "       quillox --capture OUT --preset video-site|party [--from S] [--to S] [--gentle]\n"
           "         (video-site: 2880x2160 60 fps, H.264 High 5.2 or VP9 for uploading;\n"
           "          party: 1440x1080 60 fps, H.264 at 12 Mbit/s for a party's big screen)\n"
           "       quillox --benchmark [--size WxH] [--gentle]\n"
           "       quillox --help | --version\n"
           "The show has flashing lights; --gentle plays it with the flashing held under the limits\n"
           "for photosensitive viewers (same scenes, times and music).\n"
           "The show waits for the display's refresh (adaptive sync where the driver offers it);\n"
           "--no-vsync draws frames as fast as the machine allows, which may tear.\n"
           "--fullscreen changes the display to --size where it can; --fullscreen-desktop keeps the\n"
           "desktop's resolution, the picture scaled into the largest centred area of its shape, black\n"
           "around it.\n"
           "--av-offset MS shows the picture MS milliseconds later (earlier if negative), for a sound\n"
           "chain that adds a delay of its own (a Bluetooth headset, a TV): -1000 to 1000.\n";
}

// Case is ignored, so "shot.PNG" passes. A bare ".png" is refused by the length test, since it has
// no name before the extension; the same test keeps the substr() start from wrapping below zero.
static bool endsWithPng(const std::string& path) {
    if (path.size() <= 4) return false;
    std::string extension = path.substr(path.size() - 4);
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative for a non-ASCII byte, hence the cast to unsigned char first.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return extension == ".png";
}

// A plain decimal number of milliseconds, signed, within [-1000, 1000].
static bool parseOffset(const std::string& text, double* milliseconds) {
    // i is 1 when there is a leading minus, and doubles as the sign below: "-250" parses "250" and
    // stores -250. The limit is tested on the magnitude, so one comparison covers both ends of the
    // range.
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const std::string digits = text.substr(i);
    double value = 0.0;
    if (!parseSeconds(digits, &value) || value > 1000.0) return false;
    *milliseconds = i == 1 ? -value : value;
    return true;
}

// Names a mode for the error messages. Play has no option of its own, so it gets a phrase that
// reads on from "does not apply to".
static const char* modeOption(RunMode mode) {
    switch (mode) {
    case RunMode::Help: return "--help";
    case RunMode::Version: return "--version";
    case RunMode::Screenshot: return "--screenshot";
    case RunMode::Benchmark: return "--benchmark";
    case RunMode::Capture: return "--capture";
    case RunMode::Play: break;
    }
    return "playing the show";
}

// Whether an option that sets something changes anything in a mode.
static bool appliesTo(const std::string& option, RunMode mode) {
    // Help and version take no settings at all: "--help --gentle" is an error, not a help text.
    if (mode == RunMode::Help || mode == RunMode::Version) return false;
    if (option == "--size" || option == "--gentle") return true;
    if (option == "--bpp" || option == "--windowed" || option == "--fullscreen" || option == "--fullscreen-desktop" ||
        option == "--no-vsync" || option == "--av-offset")
        return mode == RunMode::Play;
    if (option == "--fps") return mode == RunMode::Screenshot || mode == RunMode::Capture;
    if (option == "--from" || option == "--to" || option == "--preset") return mode == RunMode::Capture;
    // A new setting option must be added to the tests above as well as to the parsing loop;
    // otherwise it ends up here and is refused in every mode.
    return false;
}

bool parseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error) {
    // Filled in place of *out, so a failure halfway through leaves the caller's copy untouched.
    CommandLine line;
    auto fail = [error](const std::string& message) {
        *error = message;
        return false;
    };
    std::vector<std::string> settingsGiven;   // options that set something, for the mode to accept
    // Two modes on one command line are a mistake, never "the last one wins".
    auto chooseMode = [&](RunMode mode, const std::string& option) {
        // Play doubles as "no mode chosen yet". Repeating the same mode is refused too, so "--help
        // -h" fails.
        if (line.mode != RunMode::Play) {
            *error = option + ": " + modeOption(line.mode) + " was given already; choose one mode";
            return false;
        }
        line.mode = mode;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        // Moves i onto the value, so the loop's own ++i then goes on to the next option. Call it
        // only after checking that an argument is left: past the end it would build a string from
        // argv's null terminator.
        auto value = [&]() { return std::string(argv[++i]); };
        // Mode options stay out of the list because chooseMode() handles them. An unknown option
        // does get in, but the final else refuses it before the list is read.
        if (option != "--help" && option != "-h" && option != "--version" && option != "--benchmark" &&
            option != "--capture" && option != "--screenshot")
            settingsGiven.push_back(option);
        if (option == "--help" || option == "-h") {
            if (!chooseMode(RunMode::Help, option)) return false;
        } else if (option == "--version") {
            if (!chooseMode(RunMode::Version, option)) return false;
        } else if (option == "--benchmark") {
            if (!chooseMode(RunMode::Benchmark, option)) return false;
        } else if (option == "--capture") {
            if (!hasValue) return fail("--capture needs an output file or pattern");
            if (!chooseMode(RunMode::Capture, option)) return false;
            line.capturePath = value();
            if (captureKindOf(line.capturePath) == CaptureKind::Invalid)
                return fail("--capture: give a .mp4, .mkv or .webm file, or a frame pattern such as "
                            "frames/%05d.png, not " + line.capturePath);
        } else if (option == "--from" || option == "--to") {
            if (!hasValue) return fail(option + " needs a time in seconds");
            const std::string text = value();
            double seconds = 0.0;
            if (!parseSeconds(text, &seconds)) return fail(option + ": not a time in seconds: " + text);
            (option == "--from" ? line.captureFrom : line.captureTo) = seconds;
        } else if (option == "--preset") {
            if (!hasValue) return fail("--preset needs video-site or party");
            const std::string text = value();
            if (text == "video-site") line.preset = CapturePreset::VideoSite;
            else if (text == "party") line.preset = CapturePreset::PartyScreen;
            else return fail("--preset: expected video-site or party, got " + text);
        } else if (option == "--gentle") {
            line.gentle = true;
        } else if (option == "--av-offset") {
            if (!hasValue) return fail("--av-offset needs a number of milliseconds");
            const std::string text = value();
            if (!parseOffset(text, &line.avOffsetMilliseconds))
                return fail("--av-offset: not a number of milliseconds from -1000 to 1000: " + text);
        } else if (option == "--no-vsync") {
            // Leaves replacesDialog alone, so given by itself it still brings up the setup dialog.
            line.syncToDisplay = false;
        } else if (option == "--windowed" || option == "--fullscreen" || option == "--fullscreen-desktop") {
            // Three ways to show it; the last one given wins.
            line.fullscreen = option != "--windowed";
            // Both flags are written each time, so "--fullscreen-desktop --windowed" leaves
            // nothing of the first option behind.
            line.keepDesktopMode = option == "--fullscreen-desktop";
            line.replacesDialog = true;
        } else if (option == "--size") {
            if (!hasValue) return fail("--size needs a value WxH");
            const std::string text = value();
            if (!parseSize(text, &line.width, &line.height)) return fail("--size: not a size WxH: " + text);
            line.sizeGiven = true;
            line.replacesDialog = true;
        } else if (option == "--bpp") {
            if (!hasValue) return fail("--bpp needs 16 or 32");
            const std::string text = value();
            if (text != "16" && text != "32") return fail("--bpp: expected 16 or 32, got " + text);
            line.colorBits = text == "16" ? 16 : 32;
            line.replacesDialog = true;
        } else if (option == "--fps") {
            if (!hasValue) return fail("--fps needs a value such as 60 or 60000/1001");
            const std::string text = value();
            if (!parseFrameRate(text, &line.fps)) return fail("--fps: not a frame rate: " + text);
        } else if (option == "--screenshot") {
            // Two values are needed, at i + 1 and i + 2. The two value() calls below must keep
            // their order: seconds first, then the path.
            if (i + 2 >= argc) return fail("--screenshot needs SECONDS and OUT.png");
            if (!chooseMode(RunMode::Screenshot, option)) return false;
            const std::string seconds = value();
            if (!parseSeconds(seconds, &line.screenshotSeconds))
                return fail("--screenshot: not a time in seconds: " + seconds);
            line.screenshotPath = value();
            if (!endsWithPng(line.screenshotPath))
                return fail("--screenshot: the picture is written as PNG, so OUT must end in .png: " +
                            line.screenshotPath);
        } else {
            return fail("unknown option: " + option);
        }
    }
    // Also catches --preset without --capture, so the preset checks below can count on a capture
    // path being set. The first misplaced option on the command line is the one reported.
    for (const std::string& option : settingsGiven)
        if (!appliesTo(option, line.mode)) return fail(option + " does not apply to " + modeOption(line.mode));
    // A preset is a whole picture format: a size or rate beside it would contradict it.
    if (line.preset != CapturePreset::None) {
        for (const std::string& option : settingsGiven)
            if (option == "--size" || option == "--fps")
                return fail(option + " does not apply with --preset, which sets the size and the frame rate");
        if (captureKindOf(line.capturePath) != CaptureKind::Video)
            return fail("--preset: a preset encodes a video (.mp4, .mkv or .webm), not frames: " + line.capturePath);
        // Marks the size as chosen, or the default for captures just below would overwrite the
        // preset's.
        line.sizeGiven = true;
        line.width = line.preset == CapturePreset::VideoSite ? 2880 : 1440;
        line.height = line.preset == CapturePreset::VideoSite ? 2160 : 1080;
        line.fps = FrameRate{60, 1};
    }
    // A screenshot without --size keeps CommandLine's own default size instead.
    if ((line.mode == RunMode::Capture || line.mode == RunMode::Benchmark) && !line.sizeGiven) {
        line.width = benchmarkFrameWidth;
        line.height = benchmarkFrameHeight;
    }
    // H.264 and VP9 store colour at half resolution (4:2:0): an odd side would leave an empty file.
    if (line.mode == RunMode::Capture && captureKindOf(line.capturePath) == CaptureKind::Video &&
        (line.width % 2 != 0 || line.height % 2 != 0))
        return fail("--size: a video needs an even width and height, not " + std::to_string(line.width) + "x" +
                    std::to_string(line.height) + " (frame patterns take any size)");
    // A negative captureTo means --to was not given. Equal times are refused as an empty range,
    // and so is "--to 0" alone, since --from defaults to 0.
    if (line.mode == RunMode::Capture && line.captureTo >= 0.0 && line.captureTo <= line.captureFrom)
        return fail("--to must be later than --from");
    *out = line;
    return true;
}

} // namespace quillox
