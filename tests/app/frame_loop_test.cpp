// The real frame loop on a real (offscreen) OpenGL context: quit requests from loading end the
// run before any frame, and a fixed-step run publishes exact clocks frame by frame.
#include <gtest/gtest.h>

#include <vector>

#include "app/demo.h"
#include "app/settings.h"
#include "platform/gl_extensions.h"
#include "platform/platform.h"
#include "scenes/scenes.h"
#include "tests/support/headless_gl.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

// These tests work on process-wide state: the message queue, the running flag, the entry point
// lookup and the frame counter. Set-up and tear-down put the first three back so that the tests
// can run in any order.
class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ensureHeadlessGl(64, 48));
        // Takes messages until none is left. A quit request from an earlier test would otherwise
        // end the next run at 0 frames.
        while (takeMessage() != Message::None) {
        }
        demoSettings.running = 1;
    }
    // Ends the override even when an assertion has cut the test short, so the next test asks the
    // real driver again.
    void TearDown() override { overrideGlProcLookup(nullptr); }
};

GlProc findNothing(const char*) { return nullptr; }

// The loader reports the error and returns; it is the loop that then ends the run, with 0 of the
// 10 frames drawn and the running flag cleared.
TEST_F(FrameLoop, MissingMultitextureQuitsBeforeTheFirstFrame) {
    overrideGlProcLookup(findNothing);
    testing::internal::CaptureStderr();
    loadMultitextureEntryPoints();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Error: no multitexturing support"), std::string::npos) << told;
    EXPECT_EQ(glActiveTextureARB, nullptr);

    useFixedStepCounter(60, 1);
    startFrameTimer();
    FixedStepRun run;
    run.frameCount = 10;
    const ShowResult result = runFrameLoop(&run);
    EXPECT_EQ(result.framesDrawn, 0);
    EXPECT_EQ(demoSettings.running, 0);
}

TEST_F(FrameLoop, RealDriverOffersTheEntryPoints) {
    testing::internal::CaptureStderr();
    loadMultitextureEntryPoints();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(glActiveTextureARB, nullptr);
    EXPECT_NE(glMultiTexCoord2fARB, nullptr);
    EXPECT_EQ(takeMessage(), Message::None) << "no quit request when the driver has them";
}

TEST_F(FrameLoop, FixedStepFramesSeeExactClocks) {
    useFixedStepCounter(30, 1);
    startFrameTimer();
    initScenes();   // the frames draw the real show's first three seconds
    // Starts the clock again after the scenes are loaded, so that frame 0 sees time 0 and delta 0.
    frameTimer->reset();
    std::vector<float> elapsed;
    std::vector<double> deltas;
    FixedStepRun run;
    run.fps = {30, 1};
    run.frameCount = 91;
    run.afterFrame = [&](std::int64_t) {
        elapsed.push_back(elapsedTime.load());
        deltas.push_back(frameDelta());
        return true;
    };
    const ShowResult result = runFrameLoop(&run);
    ASSERT_EQ(result.framesDrawn, 91);
    EXPECT_FALSE(result.failed);
    // Frame k is due at k/30 s: frame 45 at 1.5 and the last, frame 90, at 3.0. Times must match
    // exactly once narrowed to float; deltas get a tiny tolerance for rounding.
    for (size_t k = 0; k < elapsed.size(); ++k) {
        EXPECT_EQ(elapsed[k], static_cast<float>(static_cast<double>(k) / 30.0)) << k;
        EXPECT_NEAR(deltas[k], k == 0 ? 0.0 : 1.0 / 30.0, 1e-12) << k;
    }
    useLiveCounter();
}

TEST_F(FrameLoop, PendingMessagesGoBeforeTheNextFrame) {
    useFixedStepCounter(60, 1);
    startFrameTimer();
    // Posted after set-up has emptied the queue, so this is the message the loop finds before its
    // first frame.
    postQuitRequest();
    FixedStepRun run;
    run.frameCount = 5;
    EXPECT_EQ(runFrameLoop(&run).framesDrawn, 0);
    useLiveCounter();
}

} // namespace
} // namespace quillox
