// What a capture keeps: its frame range on the fixed step, the music samples each frame covers,
// and the output names it accepts.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <vector>

#include "app/capture/capture_output.h"
#include "app/capture/frame_pipeline.h"
#include "app/capture/video_encoder.h"
#include "platform/platform.h"

namespace quillox {
namespace {

// Checks the arithmetic and the naming behind a captured show without starting an encoder. Seconds
// become whole frames, frames become positions in the sound track, and an output name decides
// between one video and numbered pictures. A command line is then turned into the encoder's
// argument list, which two small helpers search word by word. The last tests cover how processors
// are counted and how frames reach a callback in a chosen row order. The tests share no variables,
// but one narrows its own thread's affinity mask for a moment and has to put it back.
TEST(CaptureRange, FromIsTakenToTheNearestFrame) {
    struct Case {
        FrameRate fps;
        double from, to;
        std::int64_t first, count;
    };
    // 10.004 s at 60 fps is frame 600.24 and starts at 600; 10.01 s is 600.6 and starts at 601,
    // leaving 29 frames before 10.5 s, frame 630. The end is not part of the range, so 5.0 to
    // 5.001 is a valid range of no frames.
    const Case cases[] = {
        {{60, 1}, 0.0, 2.0, 0, 120},
        {{30, 1}, 10.0, 12.0, 300, 60},
        {{60, 1}, 10.004, 10.5, 600, 30},
        {{60, 1}, 10.01, 10.5, 601, 29},
        {{60000, 1001}, 0.0, 600.0, 0, 35964},
        {{60, 1}, 5.0, 5.001, 300, 0},
    };
    for (const Case& c : cases) {
        const CaptureRange range = captureRange(c.fps, c.from, c.to);
        EXPECT_EQ(range.firstFrame, c.first) << c.from;
        EXPECT_EQ(range.frameCount, c.count) << c.from << ".." << c.to;
    }
}

TEST(CaptureRange, SoundFollowsFramesWithoutDrift) {
    // Ten minutes at 60000/1001: the sample under every frame is within half a sample of exact,
    // and consecutive frames tile the sound track with no gap or overlap.
    const FrameRate ntsc{60000, 1001};
    std::int64_t previous = 0;
    for (std::int64_t frame = 0; frame <= 35964; ++frame) {
        const std::int64_t sample = ntsc.sampleOfFrame(frame, 44100);
        const double exact = static_cast<double>(frame) * 1001.0 / 60000.0 * 44100.0;
        // Half a sample is the most that rounding to a whole sample can cost; the 1e-6 allows for
        // the error of the double arithmetic in exact.
        ASSERT_LE(std::abs(static_cast<double>(sample) - exact), 0.5 + 1e-6) << frame;
        if (frame > 0) {
            // Steps have to mix 735 and 736. Adding a fixed 735 per frame would lose 0.735 of a
            // sample each time, about 26,400 samples or 0.6 s by the last frame.
            ASSERT_GE(sample - previous, 735) << frame;   // 44100 * 1001 / 60000 = 735.735
        }
        previous = sample;
    }
    // The inner parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((FrameRate{30, 1}.sampleOfFrame(60, 44100)), 88200) << "2 s at 30 fps is 2 s of sound";
}

TEST(CaptureOutput, KindsAndFramePatterns) {
    struct Case {
        const char* out;
        CaptureKind kind;
    };
    // A video needs a known extension with a name before it. A frame pattern needs .png and
    // exactly one %d, with or without a width; %% is a literal percent sign and does not count as
    // the number. In a printf-style call, %s or %n would take the frame number for a pointer.
    const Case cases[] = {
        {"show.mp4", CaptureKind::Video},       {"show.mkv", CaptureKind::Video},
        {"out/show.webm", CaptureKind::Video},  {"frames/%05d.png", CaptureKind::Frames},
        {"f%d.png", CaptureKind::Frames},       {"100%%-%4d.png", CaptureKind::Frames},
        {"show.avi", CaptureKind::Invalid},     {".mp4", CaptureKind::Invalid},
        {"f%s.png", CaptureKind::Invalid},      {"f%d-%d.png", CaptureKind::Invalid},
        {"f%n.png", CaptureKind::Invalid},      {"f%", CaptureKind::Invalid},
        {"f%5.png", CaptureKind::Invalid},      {"%%.png", CaptureKind::Invalid},
        {"frames/%05d.jpg", CaptureKind::Invalid},
    };
    for (const Case& c : cases) EXPECT_EQ(captureKindOf(c.out), c.kind) << c.out;

    EXPECT_EQ(framePath("frames/%05d.png", 42), "frames/00042.png");
    EXPECT_EQ(framePath("f%d.png", 1234567), "f1234567.png");
    EXPECT_EQ(framePath("100%%-%4d.png", 7), "100%-   7.png");
    EXPECT_EQ(framePath("%03d", 12345), "12345") << "a width never truncates";
}

// The value after `option` in the encoder's arguments, or "" when the option is not there.
std::string valueOf(const std::vector<std::string>& arguments, const std::string& option) {
    const auto at = std::find(arguments.begin(), arguments.end(), option);
    // The second test covers an option that is the last word, where at + 1 is the end and must not
    // be read. An option with an empty value gives the same result as a missing one.
    return at != arguments.end() && at + 1 != arguments.end() ? *(at + 1) : std::string();
}

// Matches whole words, and unlike valueOf() it tells an absent option from one whose value is
// empty.
bool has(const std::vector<std::string>& arguments, const std::string& word) {
    return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
}

TEST(VideoEncoder, EveryVideoIsBt709LimitedRangeWithHalfSecondClosedGroups) {
    struct Case {
        const char* out;
        FrameRate fps;
        CapturePreset preset;
        const char* codec;
        const char* audio;
        const char* keyInterval;
    };
    // The key interval is half a second in frames, rounded to the nearest with halves going up: 25
    // fps gives 12.5 and so 13, 60000/1001 gives 14.985 * 2 = 29.97 / 2 in seconds terms but 30
    // frames here, and 1 fps gives 1, not 0.
    const Case cases[] = {
        {"a.mp4", {60, 1}, CapturePreset::None, "libx264", "aac", "30"},
        {"a.mkv", {30, 1}, CapturePreset::None, "libx264", "flac", "15"},
        {"a.webm", {60000, 1001}, CapturePreset::None, "libvpx-vp9", "libopus", "30"},
        {"a.mp4", {25, 1}, CapturePreset::None, "libx264", "aac", "13"},
        {"a.mp4", {1, 1}, CapturePreset::None, "libx264", "aac", "1"},
        {"a.mp4", {60, 1}, CapturePreset::VideoSite, "libx264", "aac", "30"},
        {"a.webm", {60, 1}, CapturePreset::VideoSite, "libvpx-vp9", "libopus", "30"},
        {"a.mp4", {60, 1}, CapturePreset::PartyScreen, "libx264", "aac", "30"},
    };
    for (const Case& c : cases) {
        CommandLine line;
        line.capturePath = c.out;
        line.fps = c.fps;
        line.preset = c.preset;
        const auto arguments = encoderArguments(line, "sound.wav", "tmp", 3);
        SCOPED_TRACE(std::string(c.out) + " at " + std::to_string(c.fps.numerator) + "/" +
                     std::to_string(c.fps.denominator));
        EXPECT_EQ(arguments.front(), "ffmpeg");
        EXPECT_EQ(arguments.back(), "tmp");
        EXPECT_EQ(valueOf(arguments, "-c:v"), c.codec);
        EXPECT_EQ(valueOf(arguments, "-c:a"), c.audio);
        EXPECT_EQ(valueOf(arguments, "-threads"), "3");
        // Rows arrive top first: no flip, and the conversion's matrix is the tagged one.
        EXPECT_EQ(valueOf(arguments, "-vf"), "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p");
        for (const char* tag : {"-colorspace", "-color_primaries", "-color_trc"}) EXPECT_EQ(valueOf(arguments, tag), "bt709");
        EXPECT_EQ(valueOf(arguments, "-color_range"), "tv");
        EXPECT_EQ(valueOf(arguments, "-g"), c.keyInterval);
        // With the smallest and the largest distance equal, key frames fall at a fixed spacing.
        EXPECT_EQ(valueOf(arguments, "-keyint_min"), c.keyInterval);
        const bool mp4 = endsWith(c.out, ".mp4");
        // An empty value stands for an option that must not be given: this flag belongs to the MP4
        // container.
        EXPECT_EQ(valueOf(arguments, "-movflags"), mp4 ? "+faststart" : "");
        EXPECT_EQ(valueOf(arguments, "-ac"), "2");
        EXPECT_EQ(valueOf(arguments, "-ar"), endsWith(c.out, ".mkv") ? "" : "48000") << "FLAC keeps the music's rate";
        // The codec is a const char*, so it is wrapped in a string to compare the text and not the
        // pointers.
        if (std::string(c.codec) == "libx264") {
            EXPECT_EQ(valueOf(arguments, "-x264-params"), "open-gop=0");
            EXPECT_EQ(valueOf(arguments, "-bf"), "2");
            EXPECT_EQ(valueOf(arguments, "-sc_threshold"), "0") << "no extra key frames at cuts";
            EXPECT_EQ(valueOf(arguments, "-profile:v"), "high");
        }
        if (mp4) {
            EXPECT_EQ(valueOf(arguments, "-profile:a"), "aac_low");
        }
    }
}

TEST(VideoEncoder, PresetsAskWhatTheirPlacesAskFor) {
    CommandLine line;
    line.capturePath = "a.mp4";
    line.preset = CapturePreset::VideoSite;
    // The same CommandLine serves all three presets and only its preset changes, so differences
    // between the lists come from the preset.
    auto arguments = encoderArguments(line, "s.wav", "tmp", 2);
    EXPECT_EQ(valueOf(arguments, "-level:v"), "5.2");
    EXPECT_EQ(valueOf(arguments, "-b:a"), "384k");
    EXPECT_EQ(valueOf(arguments, "-crf"), "16");
    line.preset = CapturePreset::PartyScreen;
    arguments = encoderArguments(line, "s.wav", "tmp", 2);
    EXPECT_EQ(valueOf(arguments, "-b:v"), "12M") << "a steady rate, well over the 6 Mbit/s parties ask for";
    // A constant quality and a target bit rate are two ways to steer the encoder; this preset must
    // ask for the rate alone.
    EXPECT_FALSE(has(arguments, "-crf"));
    line.preset = CapturePreset::None;
    arguments = encoderArguments(line, "s.wav", "tmp", 2);
    EXPECT_EQ(valueOf(arguments, "-preset"), "veryfast");
    EXPECT_EQ(valueOf(arguments, "-level:v"), "");
}

// One processor is left free for the rest of the capture, but the count does not drop below two:
// 15 gives 14, while 3, 2 and 1 all give 2.
TEST(ProcessorCount, EncoderThreadsAndQuotas) {
    EXPECT_EQ(encoderThreadsFor(1), 2);
    EXPECT_EQ(encoderThreadsFor(2), 2) << "one x264 thread on two cores is the whole capture's critical path";
    EXPECT_EQ(encoderThreadsFor(3), 2);
    EXPECT_EQ(encoderThreadsFor(15), 14);

    struct Case {
        const char* line;
        int processors;
    };
    // Each line is a quota and a period, as in cgroup v2's cpu.max. 150000 of 100000 is 1.5
    // processors and counts as 2; half a processor counts as 1. Zero means that the line sets no
    // usable limit, which covers "max", a missing or zero period, a negative quota and text that
    // is no number.
    const Case cases[] = {
        {"max 100000", 0}, {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
        {"100000 100000", 1}, {"", 0},           {"-1 100000", 0},      {"junk", 0},
        {"200000", 0},     {"200000 0", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(processorsOfCpuMax(c.line), c.processors) << '"' << c.line << '"';
}

TEST(ProcessorCount, FollowsTheAffinityMask) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    const int allowed = CPU_COUNT(&original);
    EXPECT_GE(usableProcessorCount(), 1);
    EXPECT_LE(usableProcessorCount(), allowed);
    // Down to one processor of those allowed, as `taskset -c N` starts the program.
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    cpu_set_t one;
    // A local cpu_set_t starts with indeterminate bits, so it is cleared before one processor is
    // set.
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int counted = usableProcessorCount();
    // The mask is restored before the count is judged, so later tests in this process run with the
    // processors they started with.
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(counted, 1);
}

TEST(FrameWriter, HandsRowsOnInTheOrderAsked) {
    // Three rows of two bytes, bottom row first as OpenGL reads them.
    const std::uint8_t frame[] = {1, 2, 3, 4, 5, 6};
    for (RowOrder order : {RowOrder::BottomFirst, RowOrder::TopFirst}) {
        std::vector<std::vector<std::uint8_t>> seen;
        FrameWriter writer(2, 3, order, [&](std::int64_t, const std::uint8_t* rows) {
            // The six bytes, three rows of two, are copied so that the checks below do not depend
            // on how long the writer keeps its buffer.
            seen.emplace_back(rows, rows + 6);
            return true;
        });
        ASSERT_TRUE(writer.push(0, frame));
        ASSERT_TRUE(writer.push(1, frame));
        // The results are read after stop() has returned, when both pushed frames are expected to
        // have reached the callback.
        ASSERT_TRUE(writer.stop());
        ASSERT_EQ(seen.size(), 2u);
        // Turning the picture over swaps whole rows and leaves the bytes inside a row in order: 5,
        // 6 comes first, not 6, 5.
        const std::vector<std::uint8_t> expected = order == RowOrder::TopFirst
                                                       ? std::vector<std::uint8_t>{5, 6, 3, 4, 1, 2}
                                                       : std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6};
        EXPECT_EQ(seen[0], expected);
        EXPECT_EQ(seen[1], expected);
    }
}

} // namespace
} // namespace quillox
