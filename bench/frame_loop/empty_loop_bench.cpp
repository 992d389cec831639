// Frames per second of the bare frame loop (clock, empty timeline, swap) on the offscreen
// context: the ceiling every scene's figure is measured against.
//   empty_loop_bench [WxH] [SECONDS]
#include <chrono>
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/demo.h"
#include "app/render_window.h"
#include "app/settings.h"
#include "timing/frame_timer.h"

int main(int argc, char** argv) {
    int width = 1024, height = 768;
    if (argc > 1 && !quillox::parseSize(argv[1], &width, &height)) {
        std::fprintf(stderr, "empty_loop_bench: not a size: %s\n", argv[1]);
        return 2;
    }
    const double seconds = argc > 2 ? std::stod(argv[2]) : 3.0;
    if (!quillox::createRenderWindow("bench", width, height, 32, 0, /*syncToDisplay=*/false, /*offscreen=*/true)) return 1;
    quillox::useFixedStepCounter(60, 1);
    quillox::startFrameTimer();
    quillox::FixedStepRun run;
    run.frameCount = 1 << 30;
    const auto start = std::chrono::steady_clock::now();
    run.afterFrame = [&](std::int64_t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds;
    };
    const quillox::ShowResult result = quillox::runFrameLoop(&run);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"size\": \"%dx%d\", \"frames\": %lld, \"seconds\": %.3f, \"fps\": %.1f}\n", width, height,
                static_cast<long long>(result.framesDrawn), wall, static_cast<double>(result.framesDrawn) / wall);
    quillox::releaseRenderWindow();
    return 0;
}
