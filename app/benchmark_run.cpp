// benchmark_run.cpp - the desktop's --benchmark: the shared scenes and floor (benchmark.h) timed
// here with glFinish after every frame, then what a capture costs (benchmark_capture.h).
// Printed as JSON on standard output, each figure as soon as it is measured.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/benchmark.h"
#include "app/benchmark_capture.h"
#include "app/demo.h"
#include "app/offline_show.h"
#include "app/settings.h"
#include "platform/platform.h"

namespace quillox {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double measureFloor(unsigned texture) {
    const auto start = Clock::now();
    for (std::int64_t i = 0; i < benchmarkFramesPerRun; ++i) {
        drawBenchmarkFloorFrame(texture);
        glFinish();
        presentFrame();
    }
    return static_cast<double>(benchmarkFramesPerRun) / secondsSince(start);
}

double measureScene(const BenchmarkScene& scene) {
    FixedStepRun run = benchmarkSceneRun(scene);
    run.afterFrame = [](std::int64_t) {
        glFinish();
        return true;
    };
    demoSettings.running = 1;
    const auto start = Clock::now();
    const ShowResult result = runFrameLoop(&run);
    return static_cast<double>(result.framesDrawn) / secondsSince(start);
}

// Figures measured up to a signal are not figures: the run says so and fails.
int reportInterrupted() {
    std::fflush(stdout);
    std::fprintf(stderr, "quillox: benchmark interrupted; the figures above are incomplete\n");
    shutDownDemo();
    return 130;
}

} // namespace

int runBenchmark(const CommandLine& line) {
    const auto launched = Clock::now();
    std::string error;
    if (!startOfflineShow(line.width, line.height, benchmarkRate, &error)) {
        std::fprintf(stderr, "quillox: benchmark: %s\n", error.c_str());
        return 1;
    }

    // Launch to music start: everything up to the end of loading, which ends by starting the music.
    const double startupSeconds = secondsSince(launched);

    const unsigned floorTexture = loadBenchmarkFloorTexture();
    const double floorFps = measureFloor(floorTexture);
    std::fputs(benchmarkJsonHead(line.width, line.height, reinterpret_cast<const char*>(glGetString(GL_RENDERER)), floorFps)
                   .c_str(),
               stdout);
    for (int i = 0; i < benchmarkSceneCount; ++i) {
        const double fps = measureScene(benchmarkScenes[i]);
        if (stopSignalReceived() != 0) return reportInterrupted();
        std::fputs(benchmarkJsonScene(i, fps, floorFps).c_str(), stdout);
    }
    std::fputs(benchmarkJsonScenesEnd().c_str(), stdout);

    // Capture at this size and 60 frames per second: five seconds of the slide show, each phase
    // timed three times, medians reported.
    CommandLine capture = line;
    capture.fps = benchmarkRate;
    CapturePipelineFigures figures;
    const std::int64_t captureFrames = 300;
    const int captureRounds = 3;
    // The scratch files go in a directory of this run's own, so two benchmarks never share them.
    const std::string scratch = makeScratchDirectory();
    if (scratch.empty()) std::fprintf(stderr, "quillox: benchmark: no temporary directory for the capture\n");
    const bool captured = !scratch.empty() && measureCapturePipeline(capture, 70.0, captureFrames, captureRounds,
                                                                     scratch + "/capture.mp4", &figures);
    removeScratchDirectory(scratch);
    if (stopSignalReceived() != 0) return reportInterrupted();
    if (captured) {
        const double captureFps = static_cast<double>(captureFrames) / figures.captureSeconds;
        std::printf("  \"capture\": {\"frames\": %lld, \"rounds\": %d, \"fps\": %.1f, \"times_real_time\": %.2f, \"render_only_s\": %.2f, "
                    "\"encode_only_s\": %.2f, \"capture_s\": %.2f, \"capture_vs_sum\": %.2f, "
                    "\"processor_s\": {\"render_only\": %.2f, \"encode_only\": %.2f, \"capture\": %.2f}},\n",
                    static_cast<long long>(captureFrames), captureRounds, captureFps,
                    captureFps * benchmarkRate.secondsOfFrame(1), figures.renderSeconds,
                    figures.encodeSeconds, figures.captureSeconds,
                    figures.captureSeconds / (figures.renderSeconds + figures.encodeSeconds),
                    figures.renderProcessorSeconds, figures.encodeProcessorSeconds,
                    figures.captureProcessorSeconds);
    } else {
        std::fputs(benchmarkNoCaptureJson, stdout);
    }
    std::fputs(benchmarkJsonEnd(startupSeconds).c_str(), stdout);
    shutDownDemo();
    return 0;
}

} // namespace quillox
