// benchmark_run.cpp - the desktop's --benchmark: the shared stepper (benchmark.h) turned in a loop,
// with glFinish as its wait for the GPU, then what a capture costs (benchmark_capture.h).
// Printed as JSON on standard output, each figure as soon as it is measured.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/benchmark.h"
#include "app/benchmark_capture.h"
#include "app/demo.h"
#include "app/offline_show.h"
#include "platform/platform.h"

namespace quillox {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// NOTE: offscreen, presentFrame finishes the frame again; that second wait finds nothing left to
// do. The wait here is the one that counts, the same place as the page's read-back.
void finishGpuWork() { glFinish(); }

// Each figure as soon as it is in: the head with the floor's, then each scene's. *printed is the
// phase printed last (-2 before any).
void printNewFigures(const Benchmark& bench, int width, int height, int* printed) {
    for (; *printed + 1 < bench.phase; ++*printed) {
        const int phase = *printed + 1;
        const std::string figure =
            phase < 0 ? benchmarkJsonHead(width, height, reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                                          bench.floorFps)
                      : benchmarkJsonScene(phase, bench.sceneFps[phase], bench.floorFps);
        std::fputs(figure.c_str(), stdout);
    }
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

    Benchmark bench;
    startBenchmark(&bench);
    int printed = -2;
    while (stepBenchmark(&bench, finishGpuWork)) printNewFigures(bench, line.width, line.height, &printed);
    printNewFigures(bench, line.width, line.height, &printed);
    if (bench.interrupted) return reportInterrupted();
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
