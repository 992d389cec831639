// benchmark.cpp - how fast each scene draws on this machine, against the cheapest possible frame.
//
// Each scene runs a few seconds of music from inside its own window on the fixed-step clock,
// offscreen, and so does the overlap where two scenes draw in one frame; the floor is a frame that only clears, adds one full-screen textured overlay and
// swaps. Figures are wall-clock frames per second with the GPU work finished every frame, so
// they measure rendering, not queueing. Printed as JSON on standard output.
#include "app/benchmark.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/benchmark_capture.h"
#include "app/demo.h"
#include "app/offline_show.h"
#include "app/settings.h"
#include "assets/bitmap_texture.h"
#include "platform/platform.h"
#include "resources/bitmap_ids.h"
#include "scenes/scenes.h"

namespace quillox {

namespace {

constexpr FrameRate benchmarkRate{60, 1};
constexpr std::int64_t framesPerRun = 240;   // four seconds of music

struct SceneWindow {
    const char* name;
    double from;   // seconds of music, well inside the scene's window
};

// NOTE: the overlap is the one place two scenes draw in a frame (the lattice, then the arc, whose
// clear hides it); its four seconds from 41.16 s are measured whole: frames 2470 to 2709 at 60.
constexpr SceneWindow sceneWindows[] = {
    {"title", 15.0},      {"cube lattice", 30.0}, {"cube lattice and box arc overlap", 41.16},
    {"box arc", 50.0},    {"slide show", 70.0},   {"fog tunnel", 130.0},
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double measureFloor(unsigned texture) {
    const auto start = Clock::now();
    for (std::int64_t i = 0; i < framesPerRun; ++i) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        drawOverlay(texture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        glPopAttrib();
        glFinish();
        presentFrame();
    }
    return static_cast<double>(framesPerRun) / secondsSince(start);
}

double measureScene(const SceneWindow& window) {
    FixedStepRun run;
    run.fps = benchmarkRate;
    run.firstFrame = benchmarkRate.nearestFrame(window.from);
    run.frameCount = framesPerRun;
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

    const unsigned floorTexture = loadBitmapTexture(bigScreenPhotoBitmap);
    const double floorFps = measureFloor(floorTexture);
    std::printf("{\n  \"size\": \"%dx%d\",\n  \"renderer\": \"%s\",\n  \"floor_fps\": %.1f,\n  \"scenes\": [\n",
                line.width, line.height, reinterpret_cast<const char*>(glGetString(GL_RENDERER)), floorFps);
    bool first = true;
    for (const SceneWindow& window : sceneWindows) {
        const double fps = measureScene(window);
        if (stopSignalReceived() != 0) return reportInterrupted();
        std::printf("%s    {\"scene\": \"%s\", \"from\": %.2f, \"fps\": %.1f, \"cost_vs_floor\": %.2f}",
                    first ? "" : ",\n", window.name, window.from, fps, floorFps / fps);
        first = false;
    }
    std::printf("\n  ],\n");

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
        std::printf("  \"capture\": null,\n");
    }
    std::printf("  \"startup_to_music_s\": %.3f\n}\n", startupSeconds);
    shutDownDemo();
    return 0;
}

} // namespace quillox
