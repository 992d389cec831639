// The command line replaces the dialog; malformed input must be refused with the option named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

using quillox::CapturePreset;
using quillox::CommandLine;
using quillox::parseCommandLine;
using quillox::RunMode;

namespace {

// What parseCommandLine says about the arguments (program name added): ok, or the error line.
struct Parsed {
    bool ok;
    // Read only by the table of refusals below; the tests that expect ok never look at what it
    // holds.
    std::string error;
};

// The vector comes by value, so adding the program name never changes a case table, and the loops
// can still print args[0] as the first option. The CommandLine belongs to the caller, and some
// tests pass the same one to several calls.
Parsed parse(std::vector<const char*> args, CommandLine* line) {
    // Parsing takes its arguments as main() gets them, with the program name first; without this
    // entry the first option of each case would stand in that place. It must come before size()
    // and data() are taken, since the insertion changes the count and may move the storage.
    args.insert(args.begin(), "quillox");
    Parsed parsed;
    // Unlike main()'s argv, no null pointer follows the last argument, so the count alone marks
    // the end: {"--size"} arrives as 2 arguments, with nothing to read after the option.
    parsed.ok = parseCommandLine(static_cast<int>(args.size()), args.data(), line, &parsed.error);
    return parsed;
}

// An empty list becomes an argument count of 1. The fullscreen default stands beside
// replacesDialog being false, so the one flag cannot be inferred from the other.
TEST(CommandLine, NoArgumentsKeepsTheDialogAndStartValues) {
    CommandLine line;
    ASSERT_TRUE(parse({}, &line).ok);
    EXPECT_EQ(line.mode, RunMode::Play);
    EXPECT_FALSE(line.replacesDialog);
    EXPECT_EQ(line.width, 800);
    EXPECT_EQ(line.height, 600);
    EXPECT_EQ(line.colorBits, 32);
    EXPECT_TRUE(line.fullscreen);
    EXPECT_TRUE(line.syncToDisplay) << "the window waits for the display unless told not to";
}

// A pacing option changes its own field and nothing the dialog decides, so replacesDialog has to
// stay false even though an argument was given.
TEST(CommandLine, NoVsyncKeepsTheDialog) {
    CommandLine line;
    ASSERT_TRUE(parse({"--no-vsync"}, &line).ok);
    EXPECT_FALSE(line.syncToDisplay);
    EXPECT_FALSE(line.replacesDialog) << "pacing is not one of the dialog's choices";
}

// The gentle show is for every mode that draws, and keeps the dialog: it is not a display setting.
TEST(CommandLine, GentleInEveryModeThatDraws) {
    // The option stands alone, after a mode with its operands, before a mode, and after one
    // without operands, so its place in the line must not matter.
    const std::vector<std::vector<const char*>> lines = {
        {"--gentle"}, {"--screenshot", "5", "x.png", "--gentle"}, {"--gentle", "--capture", "x.mp4"},
        {"--benchmark", "--gentle"}};
    for (const auto& args : lines) {
        // A fresh CommandLine for each row: with a shared one, gentle left true by the first row
        // would let the later rows pass without the option being read.
        CommandLine line;
        ASSERT_TRUE(parse(args, &line).ok) << args[0];
        EXPECT_TRUE(line.gentle) << args[0];
        // Holds for the screenshot, capture and benchmark rows as well: choosing a mode does not
        // set this flag, only the display settings do.
        EXPECT_FALSE(line.replacesDialog) << args[0];
    }
    CommandLine line;
    ASSERT_TRUE(parse({"--windowed"}, &line).ok);
    EXPECT_FALSE(line.gentle) << "the show itself unless asked";
}

// A value that begins with a dash has to be taken as the number and not as the next option, so
// -45.5 is accepted here while "--40" and a lone "-" are in the table of refusals.
TEST(CommandLine, AvOffsetIsSignedMillisecondsAndKeepsTheDialog) {
    struct Case {
        const char* value;
        double milliseconds;
    };
    // Both ends of the range are included: 1000 and -1000 pass, and 1000.5 is refused further
    // down. Every value here is exact in binary, so comparing the doubles for equality is sound.
    for (const Case c : {Case{"0", 0.0}, Case{"120", 120.0}, Case{"-45.5", -45.5}, Case{"1000", 1000.0},
                         Case{"-1000", -1000.0}}) {
        CommandLine line;
        ASSERT_TRUE(parse({"--av-offset", c.value}, &line).ok) << c.value;
        EXPECT_EQ(line.avOffsetMilliseconds, c.milliseconds) << c.value;
        EXPECT_FALSE(line.replacesDialog) << "not one of the dialog's choices";
    }
    // Without the option the offset is 0, the same value that an explicit "0" gives.
    CommandLine line;
    EXPECT_EQ(line.avOffsetMilliseconds, 0.0);
}

TEST(CommandLine, DisplaySettingsReplaceTheDialog) {
    CommandLine line;
    ASSERT_TRUE(parse({"--size", "1024x768", "--bpp", "16", "--windowed"}, &line).ok);
    EXPECT_TRUE(line.replacesDialog);
    EXPECT_EQ(line.width, 1024);
    EXPECT_EQ(line.height, 768);
    EXPECT_EQ(line.colorBits, 16);
    EXPECT_FALSE(line.fullscreen);

    // The line still holds fullscreen == false from the parse above, so true can only come from
    // this call.
    ASSERT_TRUE(parse({"--windowed", "--fullscreen"}, &line).ok);
    EXPECT_TRUE(line.fullscreen) << "the last of the two wins";
}

// Three ways to show the show, the last one given winning; only --fullscreen-desktop keeps the
// desktop's mode, and the dialog's own full screen (no option) stays a mode change.
TEST(CommandLine, FullscreenDesktopKeepsTheModeAndTheLastChoiceWins) {
    // Each row gives the arguments, then the three expected flags in the order they are declared
    // below.
    struct Case {
        std::vector<const char*> args;
        bool replacesDialog, fullscreen, keepDesktopMode;
    };
    // keepDesktopMode tells the two kinds of full screen apart, and a later choice must undo it:
    // --fullscreen-desktop then --windowed ends with both flags false, while the reverse order
    // ends with both true. The third row puts --bpp last, so the winner is the last of the three
    // display choices, not the last argument.
    const Case cases[] = {
        {{}, false, true, false},
        {{"--fullscreen-desktop"}, true, true, true},
        {{"--size", "1024x768", "--fullscreen-desktop", "--bpp", "16"}, true, true, true},
        {{"--fullscreen-desktop", "--fullscreen"}, true, true, false},
        {{"--fullscreen-desktop", "--windowed"}, true, false, false},
        {{"--windowed", "--fullscreen-desktop"}, true, true, true},
        {{"--fullscreen", "--fullscreen-desktop"}, true, true, true},
    };
    for (const Case& c : cases) {
        CommandLine line;
        // back() on an empty vector is undefined, so the row without arguments gets a name of its
        // own. The label is the last argument only: the row with --size shows up as "16".
        const std::string named = c.args.empty() ? "(none)" : c.args.back();
        ASSERT_TRUE(parse(c.args, &line).ok) << named;
        EXPECT_EQ(line.replacesDialog, c.replacesDialog) << named;
        EXPECT_EQ(line.fullscreen, c.fullscreen) << named;
        EXPECT_EQ(line.keepDesktopMode, c.keepDesktopMode) << named;
    }
    // The table checks only flags, so its third row is parsed once more to see that size and
    // colour depth survive beside --fullscreen-desktop.
    CommandLine line;
    ASSERT_TRUE(parse({"--size", "1024x768", "--fullscreen-desktop", "--bpp", "16"}, &line).ok);
    EXPECT_EQ(line.width, 1024) << "the picture is still drawn at --size";
    EXPECT_EQ(line.colorBits, 16);
}

TEST(CommandLine, ScreenshotAndFrameRates) {
    CommandLine line;
    // The rate stays a fraction, 60000 over 1001, and is not rounded to a decimal such as 59.94.
    ASSERT_TRUE(parse({"--screenshot", "12.5", "out.png", "--fps", "60000/1001"}, &line).ok);
    EXPECT_EQ(line.mode, RunMode::Screenshot);
    EXPECT_DOUBLE_EQ(line.screenshotSeconds, 12.5);
    EXPECT_EQ(line.screenshotPath, "out.png");
    EXPECT_EQ(line.fps.numerator, 60000);
    EXPECT_EQ(line.fps.denominator, 1001);
    // A whole rate gets the denominator 1, and a decimal may lack the digits on one side of its
    // point: ".5" is 0.5 and "1." is 1. The line is reused after a screenshot, so the rule of one
    // mode at a time counts the options of one call, not what the line held before.
    ASSERT_TRUE(parse({"--capture", "f/%05d.png", "--fps", "50", "--from", ".5", "--to", "1."}, &line).ok);
    EXPECT_EQ(line.fps.numerator, 50);
    EXPECT_EQ(line.fps.denominator, 1);
    EXPECT_DOUBLE_EQ(line.captureFrom, 0.5);
    EXPECT_DOUBLE_EQ(line.captureTo, 1.0);
    EXPECT_EQ(line.width, 1024) << "captures default to 1024x768";
    ASSERT_TRUE(parse({"--screenshot", "5", "SHOT.PNG"}, &line).ok) << "the extension in any case";
}

TEST(CommandLine, MalformedOptionsAreRefusedNamingTheOption) {
    struct Case {
        std::vector<const char*> args;
        const char* named;
    };
    // The second member is a piece the error must contain, not the whole message. A bare option
    // name asks only that the culprit be named; longer text also pins which rule refused it. Of
    // two modes, the later one is named as the culprit. Order does not excuse an option: "--bpp
    // 16" before --screenshot is refused although the mode is not yet known when it is reached.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--size"}, "--size"},
        {{"--size", "800"}, "--size"},
        {{"--size", "0x600"}, "--size"},
        {{"--size", "800x-6"}, "--size"},
        {{"--size", "800x600junk"}, "--size"},
        {{"--bpp", "24"}, "--bpp"},
        {{"--fps", "0"}, "--fps"},
        {{"--fps", "60/0"}, "--fps"},
        {{"--fps", "sixty"}, "--fps"},
        {{"--screenshot", "5"}, "--screenshot"},
        {{"--screenshot", "-1", "x.png"}, "--screenshot"},
        {{"--screenshot", "nan", "x.png"}, "--screenshot"},
        // Numbers are plain decimals: strtod alone would read these.
        {{"--screenshot", "0x10", "x.png"}, "--screenshot: not a time in seconds: 0x10"},
        {{"--screenshot", "1e3", "x.png"}, "--screenshot"},
        {{"--screenshot", " 5", "x.png"}, "--screenshot"},
        {{"--screenshot", "inf", "x.png"}, "--screenshot"},
        {{"--fps", " 60"}, "--fps"},
        {{"--size", "0x10x0x10"}, "--size"},
        // The name must match what is written.
        {{"--screenshot", "5", "x.jpg"}, "OUT must end in .png: x.jpg"},
        {{"--screenshot", "5", "png"}, "--screenshot"},
        {{"--capture", "frames/%05d.jpg"}, "--capture: give a .mp4"},
        {{"--capture", "show.avi"}, "--capture"},
        // One mode at a time.
        {{"--screenshot", "5", "x.png", "--capture", "x.mp4"}, "--capture: --screenshot was given already"},
        {{"--capture", "x.mp4", "--benchmark"}, "--benchmark: --capture was given already"},
        {{"--benchmark", "--benchmark"}, "--benchmark: --benchmark was given already"},
        {{"--help", "--version"}, "--version: --help was given already"},
        // Options that would change nothing in the chosen mode.
        {{"--benchmark", "--fps", "30"}, "--fps does not apply to --benchmark"},
        {{"--fps", "30"}, "--fps does not apply to playing the show"},
        {{"--from", "3"}, "--from does not apply to playing the show"},
        {{"--screenshot", "5", "x.png", "--to", "9"}, "--to does not apply to --screenshot"},
        {{"--capture", "x.mp4", "--windowed"}, "--windowed does not apply to --capture"},
        {{"--screenshot", "5", "x.png", "--fullscreen-desktop"}, "--fullscreen-desktop does not apply to --screenshot"},
        {{"--benchmark", "--fullscreen-desktop"}, "--fullscreen-desktop does not apply to --benchmark"},
        {{"--bpp", "16", "--screenshot", "5", "x.png"}, "--bpp does not apply to --screenshot"},
        {{"--benchmark", "--no-vsync"}, "--no-vsync does not apply to --benchmark"},
        {{"--capture", "x.mp4", "--av-offset", "40"}, "--av-offset does not apply to --capture"},
        {{"--av-offset"}, "--av-offset needs a number of milliseconds"},
        {{"--av-offset", "1000.5"}, "--av-offset: not a number of milliseconds from -1000 to 1000: 1000.5"},
        {{"--av-offset", "--40"}, "--av-offset: not a number"},
        {{"--av-offset", "-"}, "--av-offset: not a number"},
        {{"--av-offset", "+40"}, "--av-offset: not a number"},
        {{"--av-offset", "nan"}, "--av-offset: not a number"},
        {{"--help", "--size", "800x600"}, "--size does not apply to --help"},
        {{"--version", "--gentle"}, "--gentle does not apply to --version"},
        // 4:2:0 video needs even sides; frame patterns do not.
        {{"--capture", "x.mp4", "--size", "641x481"}, "--size: a video needs an even width and height, not 641x481"},
        {{"--capture", "x.webm", "--size", "640x481"}, "--size: a video needs an even width"},
        // A preset is a whole format, for videos only.
        {{"--capture", "x.mp4", "--preset", "4k"}, "--preset: expected video-site or party, got 4k"},
        {{"--capture", "x.mp4", "--preset"}, "--preset needs"},
        {{"--capture", "x.mp4", "--preset", "party", "--size", "800x600"}, "--size does not apply with --preset"},
        {{"--capture", "x.mp4", "--fps", "30", "--preset", "video-site"}, "--fps does not apply with --preset"},
        {{"--capture", "f/%04d.png", "--preset", "party"}, "--preset: a preset encodes a video"},
        {{"--screenshot", "5", "x.png", "--preset", "party"}, "--preset does not apply to --screenshot"},
        {{"--benchmark", "--preset", "party"}, "--preset does not apply to --benchmark"},
    };
    for (const Case& c : cases) {
        CommandLine line;
        // Only the result is judged; what a refused parse leaves in the CommandLine is not
        // checked.
        const auto result = parse(c.args, &line);
        // EXPECT and not ASSERT, so one row that fails does not keep the rest of the table from
        // running.
        EXPECT_FALSE(result.ok) << c.named;
        EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << "one line: " << result.error;
    }
}

// The same 641x481 is refused for x.mp4 in the table above; here the output is a pattern of
// numbered PNG files, so the rule of even sides does not apply.
TEST(CommandLine, OddSizesAreFineForFramePatterns) {
    CommandLine line;
    ASSERT_TRUE(parse({"--capture", "f/%04d.png", "--size", "641x481"}, &line).ok);
    EXPECT_EQ(line.width, 641);
}

TEST(CommandLine, PresetsSetTheSizeAndRate) {
    struct Case {
        const char* name;
        CapturePreset preset;
        int width, height;
    };
    // Both presets are 4:3 (2880/2160 and 1440/1080 are each 4/3) with even sides, as a video
    // needs.
    const Case cases[] = {
        {"video-site", CapturePreset::VideoSite, 2880, 2160},
        {"party", CapturePreset::PartyScreen, 1440, 1080},
    };
    for (const Case& c : cases) {
        CommandLine line;
        // --from and --to go together with a preset, unlike --size and --fps, which the preset
        // sets itself and which are refused beside it.
        ASSERT_TRUE(parse({"--capture", "x.mp4", "--preset", c.name, "--from", "10", "--to", "20"}, &line).ok) << c.name;
        EXPECT_EQ(line.preset, c.preset);
        EXPECT_EQ(line.width, c.width) << c.name;
        EXPECT_EQ(line.height, c.height) << c.name;
        EXPECT_EQ(line.fps.numerator, 60);
        EXPECT_EQ(line.fps.denominator, 1);
        EXPECT_DOUBLE_EQ(line.captureFrom, 10.0);
    }
    // A plain video capture is not given a preset silently.
    CommandLine line;
    ASSERT_TRUE(parse({"--capture", "x.mp4"}, &line).ok);
    EXPECT_EQ(line.preset, CapturePreset::None);
}

TEST(CommandLine, HelpAndVersion) {
    CommandLine line;
    ASSERT_TRUE(parse({"--help"}, &line).ok);
    EXPECT_EQ(line.mode, RunMode::Help);
    // Accepted on a line that already holds Help, whereas the two options in one call are refused.
    ASSERT_TRUE(parse({"--version"}, &line).ok);
    EXPECT_EQ(line.mode, RunMode::Version);
}

} // namespace
