// The flash checker proved on pictures it draws itself: steady flashing of known rate, size,
// brightness and colour, each with the verdict the rules give it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/flashcheck/flash_patterns.h"
#include "tools/flashcheck/flash_rules.h"

namespace quillox {
namespace {

constexpr Rgb8 black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, dimRed{128, 0, 0};

struct ProofCase {
    const char* name;
    FlashPattern pattern;
    bool passes;
    int worstTransitions;     // in the worst one-second window (one more where frames fall so)
    FlashKind worstKind;
    bool extended;            // 4 or more a second held for 5 s
};

// Square sides are given at 1024x768 and scaled with the frame, like the field.
const ProofCase proofCases[] = {
    {"2 Hz black and white passes", {2.0, 4.0, white, black, 0}, true, 4, FlashKind::General, false},
    {"3 Hz black and white passes", {3.0, 4.0, white, black, 0}, true, 6, FlashKind::General, false},
    {"3.5 Hz black and white fails", {3.5, 4.0, white, black, 0}, false, 7, FlashKind::General, false},
    {"5 Hz black and white fails", {5.0, 4.0, white, black, 0}, false, 10, FlashKind::General, false},
    {"5 Hz 100x100 square passes by area", {5.0, 4.0, white, black, 100}, true, 0, FlashKind::General, false},
    {"5 Hz 200x200 square fails: over a quarter of a field", {5.0, 4.0, white, black, 200}, false, 10,
     FlashKind::General, false},
    {"5 Hz between 0 and 0.05 luminance passes by threshold",
     {5.0, 4.0, {srgbFromLinear(0.05), srgbFromLinear(0.05), srgbFromLinear(0.05)}, black, 0}, true, 0,
     FlashKind::General, false},
    {"5 Hz between 0.85 and white passes: no darker state below 0.8",
     {5.0, 4.0, white, {srgbFromLinear(0.85), srgbFromLinear(0.85), srgbFromLinear(0.85)}, 0}, true, 0,
     FlashKind::General, false},
    // Linear red 0.216 is luminance 0.046: under the general threshold, flashing only as red.
    {"5 Hz saturated red on black fails as red", {5.0, 4.0, dimRed, black, 0}, false, 10, FlashKind::Red, false},
    {"2 Hz full red on black passes", {2.0, 4.0, red, black, 0}, true, 4, FlashKind::General, false},
    {"3 Hz held for 7 s passes but is an extended failure", {3.0, 7.0, white, black, 0}, true, 6,
     FlashKind::General, true},
};

struct FrameCase {
    int width, height;
    FrameRate fps;
};

const FrameCase frameCases[] = {{1024, 768, {60, 1}}, {320, 240, {30, 1}}, {256, 192, {60000, 1001}}};

TEST(FlashRules, VerdictsOnPatternsOfKnownRateSizeBrightnessAndColour) {
    for (const FrameCase& frame : frameCases) {
        for (const ProofCase& proof : proofCases) {
            SCOPED_TRACE(std::string(proof.name) + " at " + std::to_string(frame.width) + "x" +
                         std::to_string(frame.height));
            FlashPattern pattern = proof.pattern;
            pattern.squareSide = pattern.squareSide * frame.width / 1024;
            const FlashSummary summary = checkFlashPattern(pattern, frame.width, frame.height, frame.fps);
            EXPECT_EQ(summary.passes(), proof.passes);
            // A rate that does not divide the frame rate switches on the nearest frames: a window
            // may then hold one switch more.
            EXPECT_GE(summary.worst.transitions, proof.worstTransitions);
            EXPECT_LE(summary.worst.transitions, proof.worstTransitions + (proof.passes ? 0 : 1));
            if (proof.worstTransitions > 0) {
                EXPECT_EQ(summary.worst.kind, proof.worstKind);
            }
            EXPECT_EQ(!summary.extended.empty(), proof.extended);
        }
    }
}

// The field is a third of the frame each way: a square flashing in one corner is found there, and
// its transitions are counted in the aligned seconds and said in the closing line.
TEST(FlashRules, FindsTheFieldAndCountsAlignedSeconds) {
    const int width = 1024, height = 768;
    const FrameRate fps{60, 1};
    FlashChecker checker(width, height, fps, 10.0);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0);
    for (std::int64_t k = 0; k < 3 * 60; ++k) {
        // 4 Hz in the bottom-right 341x256, rows given bottom first as OpenGL reads them.
        const bool lit = (k / 7) % 2 == 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= width - 341 && y >= height - 256;
                std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
                p[0] = p[1] = p[2] = inside && lit ? 255 : 0;
            }
        checker.addFrame(rgb.data(), /*bottomUp=*/true);
    }
    checker.finish();
    const FlashSummary summary = checker.summary();
    ASSERT_EQ(checker.seconds().size(), 3u);
    EXPECT_EQ(checker.seconds()[0].second, 10);
    // 60 / 7 switches a second: 8 or 9 in each aligned second in the field, none over the frame
    // (the field is only a ninth of it).
    for (const FlashSecond& second : checker.seconds()) {
        EXPECT_GE(second.fieldGeneral, 8);
        EXPECT_EQ(second.frameGeneral, 0);
        EXPECT_TRUE(second.fails());
    }
    EXPECT_EQ(summary.failingSeconds, 3);
    EXPECT_FALSE(summary.worst.wholeFrame);
    EXPECT_EQ(summary.worst.fieldX, 683);
    EXPECT_EQ(summary.worst.fieldY, 512);
    EXPECT_EQ(summary.worst.fieldWidth, 341);
    EXPECT_EQ(summary.worst.fieldHeight, 256);
    const std::string line = FlashChecker::summaryLine(summary);
    EXPECT_NE(line.find("in the field at 683,512 (341x256)"), std::string::npos) << line;
    EXPECT_NE(line.find("failing seconds 3 of 3"), std::string::npos) << line;
    EXPECT_NE(line.find("verdict FAIL"), std::string::npos) << line;
    EXPECT_EQ(FlashChecker::csvRow(checker.seconds()[1]).substr(0, 3), "11,");
}

// A slow fade from black to white and back is two transitions, not a flash; a ramp over several
// frames is one transition, however it is split into steps.
TEST(FlashRules, RampsCountOncePerSwing) {
    const int width = 192, height = 144;
    const FrameRate fps{60, 1};
    FlashChecker checker(width, height, fps, 0.0);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int k = 0; k < 240; ++k) {
        // Up over the first second in small steps, down over the second, then still.
        const double level = k < 60 ? k / 59.0 : k < 120 ? (119 - k) / 59.0 : 0.0;
        std::fill(rgb.begin(), rgb.end(), srgbFromLinear(level));
        checker.addFrame(rgb.data(), false);
    }
    checker.finish();
    int total = 0;
    for (const FlashSecond& second : checker.seconds()) total += second.frameGeneral;
    EXPECT_EQ(total, 2);
    EXPECT_TRUE(checker.summary().passes());
}

} // namespace
} // namespace quillox
