// The frame timer's contract with the scenes: deltas constant within a frame, the first delta
// covering the loading time, and a fixed step that is exact for rational frame rates.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "timing/frame_timer.h"

namespace quillox {
namespace {

TEST(FrameTimer, LiveFirstDeltaCoversLoadingAndDeltaIsStableWithinAFrame) {
    useLiveCounter();
    FrameTimer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));   // "loading"
    timer.update();
    EXPECT_GE(timer.delta(), 0.055);
    EXPECT_DOUBLE_EQ(timer.total(), timer.delta());

    const double first = timer.delta();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(timer.delta(), first) << "asking again must not take a new reading";

    timer.update();
    EXPECT_NEAR(timer.total(), first + timer.delta(), 1e-12);
    timer.reset();
    EXPECT_EQ(timer.total(), 0.0);
    EXPECT_EQ(timer.delta(), 0.0);
}

TEST(FrameTimer, FixedStepGivesExactFrameTimesWithoutDrift) {
    struct Rate {
        std::int64_t numerator, denominator;
    };
    for (const Rate rate : {Rate{60, 1}, Rate{50, 1}, Rate{60000, 1001}}) {
        useFixedStepCounter(rate.numerator, rate.denominator);
        FrameTimer timer;
        const double step = static_cast<double>(rate.denominator) / static_cast<double>(rate.numerator);
        // Ten minutes of frames: the accumulated time must still be the frame's own time.
        const std::int64_t frames = 10 * 60 * rate.numerator / rate.denominator;
        for (std::int64_t k = 1; k <= frames; ++k) {
            advanceFixedStep();
            timer.update();
            ASSERT_NEAR(timer.delta(), step, 1e-9) << "frame " << k;
        }
        const double expected = static_cast<double>(frames * rate.denominator) / static_cast<double>(rate.numerator);
        EXPECT_NEAR(timer.total(), expected, 1e-9);
        EXPECT_EQ(static_cast<float>(timer.total()), static_cast<float>(expected));
    }
    useLiveCounter();
}

TEST(FrameTimer, StartKeepsTheTimerAndBeginsItAgainAndTickPublishesTheTotal) {
    useFixedStepCounter(60, 1);
    startFrameTimer();
    FrameTimer* first = frameTimer;
    advanceFixedStep();
    EXPECT_GT(tickFrameTimer(), 0.0);
    // A second show in the same process (a web page) starts from zero on its own counter.
    useFixedStepCounter(60, 1);
    startFrameTimer();
    EXPECT_EQ(frameTimer, first) << "a second start must keep the timer object";
    EXPECT_EQ(frameTimer->total(), 0.0);
    advanceFixedStep();
    advanceFixedStep();
    EXPECT_NEAR(tickFrameTimer(), 2.0 / 60.0, 1e-12);
    EXPECT_NEAR(frameDelta(), 2.0 / 60.0, 1e-12);
    EXPECT_EQ(frameDelta(), frameDelta());
    useLiveCounter();
}

} // namespace
} // namespace quillox
