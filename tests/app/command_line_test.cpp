// The command line replaces the dialog; malformed input must be refused with the option named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

using quillox::CommandLine;
using quillox::parseCommandLine;
using quillox::RunMode;

namespace {

// What parseCommandLine says about the arguments (program name added): ok, or the error line.
struct Parsed {
    bool ok;
    std::string error;
};

Parsed parse(std::vector<const char*> args, CommandLine* line) {
    args.insert(args.begin(), "quillox");
    Parsed parsed;
    parsed.ok = parseCommandLine(static_cast<int>(args.size()), args.data(), line, &parsed.error);
    return parsed;
}

TEST(CommandLine, NoArgumentsKeepsTheDialogAndStartValues) {
    CommandLine line;
    ASSERT_TRUE(parse({}, &line).ok);
    EXPECT_EQ(line.mode, RunMode::Play);
    EXPECT_FALSE(line.replacesDialog);
    EXPECT_EQ(line.width, 800);
    EXPECT_EQ(line.height, 600);
    EXPECT_EQ(line.colorBits, 32);
    EXPECT_TRUE(line.fullscreen);
}

TEST(CommandLine, DisplaySettingsReplaceTheDialog) {
    CommandLine line;
    ASSERT_TRUE(parse({"--size", "1024x768", "--bpp", "16", "--windowed"}, &line).ok);
    EXPECT_TRUE(line.replacesDialog);
    EXPECT_EQ(line.width, 1024);
    EXPECT_EQ(line.height, 768);
    EXPECT_EQ(line.colorBits, 16);
    EXPECT_FALSE(line.fullscreen);

    ASSERT_TRUE(parse({"--windowed", "--fullscreen"}, &line).ok);
    EXPECT_TRUE(line.fullscreen) << "the last of the two wins";
}

TEST(CommandLine, ScreenshotAndFrameRates) {
    CommandLine line;
    ASSERT_TRUE(parse({"--screenshot", "12.5", "out.png", "--fps", "60000/1001"}, &line).ok);
    EXPECT_EQ(line.mode, RunMode::Screenshot);
    EXPECT_DOUBLE_EQ(line.screenshotSeconds, 12.5);
    EXPECT_EQ(line.screenshotPath, "out.png");
    EXPECT_EQ(line.fps.numerator, 60000);
    EXPECT_EQ(line.fps.denominator, 1001);
    ASSERT_TRUE(parse({"--fps", "50"}, &line).ok);
    EXPECT_EQ(line.fps.numerator, 50);
    EXPECT_EQ(line.fps.denominator, 1);
}

TEST(CommandLine, MalformedOptionsAreRefusedNamingTheOption) {
    struct Case {
        std::vector<const char*> args;
        const char* named;
    };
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
    };
    for (const Case& c : cases) {
        CommandLine line;
        const auto result = parse(c.args, &line);
        EXPECT_FALSE(result.ok) << c.args[0];
        EXPECT_NE(result.error.find(c.named), std::string::npos) << result.error;
    }
}

TEST(CommandLine, HelpAndVersion) {
    CommandLine line;
    ASSERT_TRUE(parse({"--help"}, &line).ok);
    EXPECT_EQ(line.mode, RunMode::Help);
    ASSERT_TRUE(parse({"--version"}, &line).ok);
    EXPECT_EQ(line.mode, RunMode::Version);
}

} // namespace
