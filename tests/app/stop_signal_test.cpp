// SIGINT and SIGTERM against the real frame loop on a real (offscreen) context: a stop signal that
// came before the first frame ends the run there, and a SIGINT the program was started with
// ignored stays ignored (a shell starts its background jobs that way).
//
// Each case runs in a child process of its own (a death test): a stop signal, once taken, is kept
// for the rest of the process, and the platform installs its handlers only once, when video starts.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "app/demo.h"
#include "app/settings.h"
#include "platform/platform.h"
#include "scenes/scenes.h"
#include "tests/support/headless_gl.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

// A few frames from the show's start on a fixed step.
ShowResult runAFewFrames() {
    useFixedStepCounter(60, 1);
    startFrameTimer();
    demoSettings.running = 1;
    FixedStepRun run;
    run.fps = {60, 1};
    run.frameCount = 3;
    return runFrameLoop(&run);
}

bool interruptIgnored() {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
}

// What the child saw, as one line the parent matches; then it ends without running exit handlers
// (the context and SDL stay as they are: the process is gone).
[[noreturn]] void tell(const ShowResult& result) {
    std::fprintf(stderr, "frames drawn: %lld, interrupted: %s, stop signal: %d, SIGINT ignored: %s\n",
                 static_cast<long long>(result.framesDrawn), result.interrupted ? "yes" : "no", stopSignalReceived(),
                 interruptIgnored() ? "yes" : "no");
    std::fflush(stderr);
    std::_Exit(0);
}

class StopSignal : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The regression the end-to-end script's signal-while-loading case names, without its race: the
// signal lands after the window is up and before any frame; the close request SDL makes of it is
// taken with the rest of loading's messages, and still no frame is drawn.
TEST_F(StopSignal, TerminateBeforeTheFirstFrameEndsTheRunWithNoFrame) {
    EXPECT_EXIT(
        {
            if (!test::ensureHeadlessGl(64, 48)) std::_Exit(2);
            raise(SIGTERM);
            loadingAskedToQuit();
            tell(runAFewFrames());
        },
        ::testing::ExitedWithCode(0), "frames drawn: 0, interrupted: yes, stop signal: 15");
}

// NOTE: the disposition is set before video starts, as an inherited one is there before main().
TEST_F(StopSignal, InterruptInheritedAsIgnoredLeavesTheRunToItsEnd) {
    EXPECT_EXIT(
        {
            signal(SIGINT, SIG_IGN);
            if (!test::ensureHeadlessGl(64, 48)) std::_Exit(2);
            initScenes();
            raise(SIGINT);
            tell(runAFewFrames());
        },
        ::testing::ExitedWithCode(0), "frames drawn: 3, interrupted: no, stop signal: 0, SIGINT ignored: yes");
}

} // namespace
} // namespace quillox
