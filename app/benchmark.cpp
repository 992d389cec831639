// benchmark.cpp - what the desktop's and the page's benchmarks share: the scenes, the floor frame,
// the stepper that times them and the JSON (see benchmark.h).
//
// Each scene runs a few seconds of music from inside its own window on the fixed-step clock,
// offscreen, and so does the overlap where two scenes draw in one frame; the floor is a frame that
// only clears, adds one full-screen textured overlay and swaps. Figures are wall-clock frames per
// second with the GPU work finished every frame, so they measure rendering, not queueing.
#include "app/benchmark.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>

#include "app/json_text.h"
#include "app/settings.h"
#include "platform/platform.h"
#include "assets/bitmap_texture.h"
#include "resources/bitmap_ids.h"
#include "scenes/scenes.h"

namespace quillox {

// NOTE: the overlap is the one place two scenes draw in a frame (the lattice, then the arc, whose
// clear hides it); its four seconds from 41.16 s are measured whole: frames 2470 to 2709 at 60.
const BenchmarkScene benchmarkScenes[benchmarkSceneCount] = {
    {"title", 15.0},      {"cube lattice", 30.0}, {"cube lattice and box arc overlap", 41.16},
    {"box arc", 50.0},    {"slide show", 70.0},   {"fog tunnel", 130.0},
};

FixedStepRun benchmarkSceneRun(const BenchmarkScene& scene) {
    FixedStepRun run;
    run.fps = benchmarkRate;
    run.firstFrame = benchmarkRate.nearestFrame(scene.from);
    run.frameCount = benchmarkFramesPerRun;
    return run;
}

unsigned loadBenchmarkFloorTexture() { return loadBitmapTexture(bigScreenPhotoBitmap); }

void drawBenchmarkFloorFrame(unsigned floorTexture) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    drawOverlay(floorTexture, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    glPopAttrib();
}

// ---- the stepper -------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

void startPhase(Benchmark* bench, int phase, void (*waitForGpu)()) {
    bench->phase = phase;
    bench->framesInPhase = 0;
    bench->secondsInPhase = 0.0;
    if (phase < 0 || phase >= benchmarkSceneCount) return;
    bench->sceneRun = benchmarkSceneRun(benchmarkScenes[phase]);
    // The scene's frame waits where the floor's does: after drawing, before it is presented.
    bench->sceneRun.afterFrame = [waitForGpu](std::int64_t) {
        waitForGpu();
        return true;
    };
    bench->sceneResult = ShowResult{};
    demoSettings.running = 1;
}

// One floor frame; false after the phase's last.
bool floorFrame(Benchmark* bench, void (*waitForGpu)()) {
    drawBenchmarkFloorFrame(bench->floorTexture);
    waitForGpu();
    presentFrame();
    return ++bench->framesInPhase < benchmarkFramesPerRun;
}

// One scene frame, through the show's own frame loop; false after the phase's last.
bool sceneFrame(Benchmark* bench) {
    const std::int64_t drawnBefore = bench->sceneResult.framesDrawn;
    const bool more = turnFrameLoop(&bench->sceneRun, &bench->sceneResult);
    bench->framesInPhase += bench->sceneResult.framesDrawn - drawnBefore;
    if (bench->sceneResult.interrupted) bench->interrupted = true;
    return more;
}

} // namespace

void startBenchmark(Benchmark* bench) {
    *bench = Benchmark{};
    bench->floorTexture = loadBenchmarkFloorTexture();
}

bool stepBenchmark(Benchmark* bench, void (*waitForGpu)()) {
    if (bench->interrupted || bench->phase >= benchmarkSceneCount) return false;
    // A signal stops the run at the next frame, in every phase (the frame loop looks for it too).
    if (stopSignalReceived() != 0) {
        bench->interrupted = true;
        return false;
    }
    const auto start = Clock::now();
    const bool more = bench->phase < 0 ? floorFrame(bench, waitForGpu) : sceneFrame(bench);
    bench->secondsInPhase += std::chrono::duration<double>(Clock::now() - start).count();
    if (bench->interrupted) return false;
    if (more) return true;

    const double fps = static_cast<double>(bench->framesInPhase) / bench->secondsInPhase;
    if (bench->phase < 0) bench->floorFps = fps;
    else bench->sceneFps[bench->phase] = fps;
    startPhase(bench, bench->phase + 1, waitForGpu);
    return bench->phase < benchmarkSceneCount;
}

// ---- the JSON ----------------------------------------------------------------------------------

namespace {

// NOTE: the renderer's name is the only text of unbounded length, and it is written apart
// (appendJsonString); the rest fits in a line.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    const int length = std::snprintf(nullptr, 0, pattern, args...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, args...);
    text.pop_back();
    return text;
}

} // namespace

std::string benchmarkJsonHead(int width, int height, const char* renderer, double floorFps) {
    std::string head = format("{\n  \"size\": \"%dx%d\",\n  \"renderer\": ", width, height);
    appendJsonString(&head, renderer != nullptr ? renderer : "");
    return head + format(",\n  \"floor_fps\": %.1f,\n  \"scenes\": [\n", floorFps);
}

std::string benchmarkJsonScene(int index, double fps, double floorFps) {
    const BenchmarkScene& scene = benchmarkScenes[index];
    return format("%s    {\"scene\": \"%s\", \"from\": %.2f, \"fps\": %.1f, \"cost_vs_floor\": %.2f}", index == 0 ? "" : ",\n",
                  scene.name, scene.from, fps, floorFps / fps);
}

std::string benchmarkJsonScenesEnd() { return "\n  ],\n"; }

const char* const benchmarkNoCaptureJson = "  \"capture\": null,\n";

std::string benchmarkJsonEnd(double startupSeconds) { return format("  \"startup_to_music_s\": %.3f\n}\n", startupSeconds); }

} // namespace quillox
