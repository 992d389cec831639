// What a capture keeps: its frame range on the fixed step, the music samples each frame covers,
// and the output names it accepts.
#include <gtest/gtest.h>

#include "app/capture_output.h"

namespace quillox {
namespace {

TEST(CaptureRange, FromIsTakenToTheNearestFrame) {
    struct Case {
        FrameRate fps;
        double from, to;
        std::int64_t first, count;
    };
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
        ASSERT_LE(std::abs(static_cast<double>(sample) - exact), 0.5 + 1e-6) << frame;
        if (frame > 0) {
            ASSERT_GE(sample - previous, 735) << frame;   // 44100 * 1001 / 60000 = 735.735
        }
        previous = sample;
    }
    EXPECT_EQ((FrameRate{30, 1}.sampleOfFrame(60, 44100)), 88200) << "2 s at 30 fps is 2 s of sound";
}

TEST(CaptureOutput, KindsAndFramePatterns) {
    struct Case {
        const char* out;
        CaptureKind kind;
    };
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

} // namespace
} // namespace quillox
