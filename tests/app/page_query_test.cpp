// The page's query and the desktop's command line read sizes, rates and times by one set of
// rules: every value one refuses the other refuses, and what both accept means the same frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/page_query.h"

using quillox::CommandLine;
using quillox::PageMode;
using quillox::PageQuery;
using quillox::parseCommandLine;
using quillox::readPageQuery;

namespace {

// Puts a program name in front of the options, because a command line's first entry is the program
// and parsing is given the whole list. The vector is taken by value, so this insertion leaves the
// caller's list as it was; the strings it points to are not copied and must outlive the call.
bool desktopAccepts(std::vector<const char*> args, CommandLine* line, std::string* error) {
    args.insert(args.begin(), "quillox");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), line, error);
}

// Each value is put into a command line and into a query that are otherwise acceptable, so the
// value under test is the only reason for a refusal, and both error texts must name its option.
TEST(PageQuery, RefusesWhatTheCommandLineRefuses) {
    struct Case {
        const char* option;   // the desktop's option, and the query's name without "--"
        const char* value;
    };
    // Four hundred digits pass any check of the characters alone, yet the number is far above the
    // largest double (about 1.8e308). The string is a named static because the table keeps only
    // its c_str() pointer.
    static const std::string nines(400, '9');   // a finite text whose number is not
    // Several rows sit just past a limit whose last good value the next test accepts: 86400.5
    // against 86400 seconds, 16385 against 16384 pixels, 1000001 against 1000000 frames a second.
    // 999/1000 is just under one frame a second.
    const Case cases[] = {
        {"--screenshot", "Infinity"}, {"--screenshot", "inf"}, {"--screenshot", "NaN"}, {"--screenshot", "1e300"},
        {"--screenshot", "1e3"}, {"--screenshot", "0x10"}, {"--screenshot", "-1"}, {"--screenshot", "+5"},
        {"--screenshot", " 5"}, {"--screenshot", ""}, {"--screenshot", "."}, {"--screenshot", "1.2.3"},
        {"--screenshot", "86400.5"}, {"--screenshot", nines.c_str()},
        {"--size", "0x600"}, {"--size", "16385x16"}, {"--size", "800x"}, {"--size", "0x10x0x10"},
        {"--size", "800X600"}, {"--size", "-800x600"}, {"--size", "1e3x600"}, {"--size", "800x600 "},
        {"--fps", "0"}, {"--fps", "1/2"}, {"--fps", "999/1000"}, {"--fps", "60/0"}, {"--fps", "0x3c"},
        {"--fps", "1000001"}, {"--fps", "60.5"}, {"--fps", "Infinity"}, {"--fps", ""},
    };
    for (const Case& c : cases) {
        // Skips the two dashes, so "--size" gives "size" and one table column serves both readers.
        const std::string name = c.option + 2;
        // The value in a mode where the option applies: a screenshot, with the time given apart.
        std::vector<const char*> args = {"--screenshot", "5", "x.png"};
        std::string query = "?screenshot=5";
        // A screenshot time replaces the good 5 in place, since adding it would give the option
        // twice. Other options are added after it: "--fps" with "1/2" gives the query
        // "?screenshot=5&fps=1/2".
        if (name == "screenshot") {
            args[1] = c.value;
            query = "?screenshot=" + std::string(c.value);
        } else {
            args.push_back(c.option);
            args.push_back(c.value);
            query += "&" + name + "=" + c.value;
        }
        CommandLine line;
        std::string desktopError, pageError;
        EXPECT_FALSE(desktopAccepts(args, &line, &desktopError)) << c.option << " " << c.value;
        // rfind with position 0 can match only at the start, so this asks that the desktop's
        // message begins with the option's name. The page's message may have its name anywhere.
        EXPECT_EQ(desktopError.rfind(c.option, 0), 0u) << desktopError;

        PageQuery page;
        EXPECT_FALSE(readPageQuery(query, &page, &pageError)) << query;
        EXPECT_NE(pageError.find(name + "="), std::string::npos) << pageError;
        EXPECT_NE(pageError.find("refused: give "), std::string::npos) << "says what to give: " << pageError;
        // A refusal still reports which mode was asked for, but leaves no shot behind that a
        // caller could draw by mistake.
        EXPECT_EQ(page.mode, PageMode::Screenshot);
        EXPECT_TRUE(page.shots.empty());
    }
}

TEST(PageQuery, AcceptedValuesMeanWhatTheyMeanOnTheDesktop) {
    struct Case {
        const char* query;
        std::vector<const char*> args;
    };
    // The rows also cover spelling: the leading "?" may be absent, %2F stands for the slash in a
    // rate, a time may begin with its point, and "benchmark=" with nothing after it counts as
    // plain "benchmark".
    const Case cases[] = {
        {"?screenshot=12.5", {"--screenshot", "12.5", "x.png"}},
        {"screenshot=.5&fps=60000%2F1001&size=641x481", {"--screenshot", ".5", "x.png", "--fps", "60000/1001", "--size", "641x481"}},
        {"?screenshot=86400&fps=1000000&size=16384x16384", {"--screenshot", "86400", "x.png", "--fps", "1000000", "--size", "16384x16384"}},
        {"?screenshot=0.025&fps=20", {"--screenshot", "0.025", "x.png", "--fps", "20"}},   // half a frame rounds up
        {"?benchmark", {"--benchmark"}},
        {"?benchmark=&size=320x240", {"--benchmark", "--size", "320x240"}},
        {"?screenshot=130&gentle", {"--screenshot", "130", "x.png", "--gentle"}},
        {"?gentle&benchmark", {"--benchmark", "--gentle"}},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string error;
        ASSERT_TRUE(desktopAccepts(c.args, &line, &error)) << error;
        PageQuery page;
        ASSERT_TRUE(readPageQuery(c.query, &page, &error)) << c.query << ": " << error;
        // Size and gentle are compared for every row, including those that give neither, so the
        // two readers' defaults must agree as well.
        EXPECT_EQ(page.width, line.width) << c.query;
        EXPECT_EQ(page.height, line.height) << c.query;
        EXPECT_EQ(page.gentle, line.gentle) << c.query;
        // Rate and shots are compared for screenshots only; the benchmark takes no fps.
        if (line.mode == quillox::RunMode::Screenshot) {
            EXPECT_EQ(page.mode, PageMode::Screenshot);
            EXPECT_EQ(page.fps.numerator, line.fps.numerator);
            EXPECT_EQ(page.fps.denominator, line.fps.denominator);
            ASSERT_EQ(page.shots.size(), 1u);
            // Exact equality is meant: both readers must turn the same text into the same double,
            // or a time near half a frame could round to different frames.
            EXPECT_EQ(page.shots[0].seconds, line.screenshotSeconds);
            EXPECT_EQ(page.shots[0].frame, line.fps.nearestFrame(line.screenshotSeconds)) << c.query;
        } else {
            EXPECT_EQ(page.mode, PageMode::Benchmark);
        }
    }
}

// With no mode, gentle only ticks the dialog's switch: the show's query is still a show.
TEST(PageQuery, GentleAloneIsTheShow) {
    PageQuery page;
    std::string error;
    ASSERT_TRUE(readPageQuery("?gentle", &page, &error)) << error;
    EXPECT_EQ(page.mode, PageMode::Show);
    EXPECT_TRUE(page.gentle);
    // The same page object is read into again, so this also checks that gentle from the earlier
    // query does not linger.
    ASSERT_TRUE(readPageQuery("?utm_source=x", &page, &error)) << error;
    EXPECT_FALSE(page.gentle);
}

// Times are neither sorted nor merged: at 10 frames a second 3, 0.5 and 3 become frames 30, 5 and
// 30.
TEST(PageQuery, SeveralShotsKeepTheirOrderAndFrames) {
    PageQuery page;
    std::string error;
    ASSERT_TRUE(readPageQuery("?screenshot=3,0.5,3&fps=10&size=320x240", &page, &error)) << error;
    ASSERT_EQ(page.shots.size(), 3u);
    EXPECT_EQ(page.shots[0].frame, 30);
    EXPECT_EQ(page.shots[1].frame, 5);
    EXPECT_EQ(page.shots[2].frame, 30);
    // An empty entry between commas is refused, not skipped, and it counts in the numbering, which
    // starts at one.
    EXPECT_FALSE(readPageQuery("?screenshot=1,,2", &page, &error));
    EXPECT_NE(error.find("time 2 of 3 is \"\""), std::string::npos) << "names the empty one: " << error;
}

TEST(PageQuery, ModesAndNamesAreRefusedInSentences) {
    struct Case {
        const char* query;
        PageMode mode;
        const char* says;
    };
    // Messages quote the value after decoding: %30 is the character 0, so "%30x10" is reported as
    // 0x10. The av-offset rows refuse a lone sign, exponents, hexadecimal and anything beyond 2000
    // either way.
    const Case cases[] = {
        {"?screenshot=1&benchmark", PageMode::Screenshot, "choose one"},
        {"?benchmark&fps=30", PageMode::Benchmark, "fps= does not apply to the benchmark"},
        {"?benchmark=yes", PageMode::Benchmark, "benchmark takes no value"},
        {"?screenshot=5&gentle=no", PageMode::Screenshot, "gentle takes no value (gentle=no)"},
        {"?gentle&gentle", PageMode::Show, "gentle= twice"},
        {"?size=1024x768", PageMode::Show, "size= applies only with screenshot= or benchmark"},
        {"?fps=30", PageMode::Show, "fps= applies only"},
        {"?screenshot=1&size=64x48&size=32x24", PageMode::Screenshot, "size= twice"},
        {"?screenshot=%30x10", PageMode::Screenshot, "screenshot=0x10 is refused"},   // decoded before reading
        {"?screenshot=1&fps=1%2F2", PageMode::Screenshot, "fps=1/2 is refused"},
        {"?screenshot=1&av-offset=40", PageMode::Screenshot, "av-offset= applies only to the show"},
        {"?av-offset=2000.5", PageMode::Show, "av-offset=2000.5 is refused"},
        {"?av-offset=1e3", PageMode::Show, "av-offset=1e3 is refused"},
        {"?av-offset=", PageMode::Show, "av-offset= is refused"},
        {"?av-offset=-", PageMode::Show, "av-offset=- is refused"},
        {"?av-offset=4.0.0", PageMode::Show, "av-offset=4.0.0 is refused"},
        {"?av-offset=0x10", PageMode::Show, "av-offset=0x10 is refused"},
        {"?av-offset=40&av-offset=50", PageMode::Show, "av-offset= twice"},
    };
    for (const Case& c : cases) {
        PageQuery page;
        std::string error;
        EXPECT_FALSE(readPageQuery(c.query, &page, &error)) << c.query;
        // The mode is checked although the read failed: it follows the query's own words, and
        // stays Show where neither screenshot nor benchmark is named.
        EXPECT_EQ(page.mode, c.mode) << c.query;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.query << ": " << error;
    }
    // The sound chain's delay, either way, in milliseconds.
    const std::pair<const char*, double> offsets[] = {
        {"?av-offset=40", 40.0}, {"?av-offset=-25.5", -25.5}, {"?av-offset=%2B2000", 2000.0}, {"?av-offset=-2000", -2000.0},
        {"?av-offset=.5", 0.5}, {"", 0.0}};
    // Unlike a screenshot time, this value may carry a sign; %2B is an encoded plus. The empty
    // query shows the default of 0.
    for (const auto& [query, ms] : offsets) {
        PageQuery page;
        std::string error;
        EXPECT_TRUE(readPageQuery(query, &page, &error)) << query << ": " << error;
        EXPECT_EQ(page.mode, PageMode::Show) << query;
        // These values are all exact in binary, so comparing doubles with == is sound here.
        EXPECT_EQ(page.avOffsetMs, ms) << query;
    }
    // Parameters the page does not know are other people's business.
    PageQuery page;
    std::string error;
    // The broken escape %ZZ belongs to an unknown name, so it must not make the whole query fail.
    EXPECT_TRUE(readPageQuery("?utm_source=mail&ref=x%ZZ", &page, &error)) << error;
    EXPECT_EQ(page.mode, PageMode::Show);
    EXPECT_TRUE(readPageQuery("", &page, &error));
}

} // namespace
