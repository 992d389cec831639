// benchmark.h - how fast each scene draws, against the cheapest possible frame, as JSON.
//
// The desktop's --benchmark (runBenchmark, benchmark_run.cpp) and the page's ?benchmark
// (app/web/web_show.cpp) measure the same thing from here: one stepper (stepBenchmark) draws and
// times the floor frame and then the same scenes from the same music times (benchmarkScenes), on
// the same fixed step (benchmarkSceneRun), and the figures go out in the same JSON. The desktop
// turns the stepper in a loop, the page a few times per animation frame; each hands it the way its
// platform waits for the GPU. Only the capture figures are the desktop's alone; the page writes
// benchmarkNoCaptureJson in their place.
//
// The JSON, piece by piece in this order (so the desktop can print each figure as it comes):
//   benchmarkJsonHead, benchmarkJsonScene for each scene in order, benchmarkJsonScenesEnd,
//   the "capture" member (the desktop's figures, or benchmarkNoCaptureJson), benchmarkJsonEnd.
//
// Main thread only, with the show started offscreen (startOfflineShow).
#pragma once

#include <cstdint>
#include <string>

#include "app/command_line.h"
#include "app/demo.h"
#include "app/frame_rate.h"

namespace quillox {

constexpr FrameRate benchmarkRate{60, 1};
constexpr std::int64_t benchmarkFramesPerRun = 240;   // four seconds of music

struct BenchmarkScene {
    const char* name;
    double from;   // seconds of music, well inside the scene's window
};

constexpr int benchmarkSceneCount = 6;
extern const BenchmarkScene benchmarkScenes[benchmarkSceneCount];

// The fixed-step run that measures a scene: benchmarkFramesPerRun frames from the frame nearest to
// scene.from. The caller adds its own afterFrame (how it waits for the GPU).
FixedStepRun benchmarkSceneRun(const BenchmarkScene& scene);

// The floor: its texture (made once, after loading), and one frame of it, drawn but not finished
// or presented (each platform waits for the GPU its own way).
unsigned loadBenchmarkFloorTexture();
void drawBenchmarkFloorFrame(unsigned floorTexture);

// One benchmark run: the floor, then each scene in order, benchmarkFramesPerRun frames each.
struct Benchmark {
    int phase = -1;   // -1 the floor, then the scene under way; benchmarkSceneCount once all are measured
    double floorFps = 0.0;
    double sceneFps[benchmarkSceneCount] = {};
    bool interrupted = false;   // a stop signal or a close ended the run; the figures are incomplete
    // The phase under way.
    unsigned floorTexture = 0;
    std::int64_t framesInPhase = 0;
    double secondsInPhase = 0.0;
    FixedStepRun sceneRun;
    ShowResult sceneResult;
};

// Starts a run in the show started offscreen (startOfflineShow): makes the floor's texture.
void startBenchmark(Benchmark* bench);
// One frame of the phase under way, drawn, then waitForGpu() (which waits until the GPU has done
// the frame), then presented, and timed from start to end: the same frame timed the same way on
// every platform. Moves on to the next phase after a phase's last frame (its figure is then in). False
// once every figure is in or the run was interrupted; calling it again then does nothing.
bool stepBenchmark(Benchmark* bench, void (*waitForGpu)());

std::string benchmarkJsonHead(int width, int height, const char* renderer, double floorFps);
std::string benchmarkJsonScene(int index, double fps, double floorFps);
std::string benchmarkJsonScenesEnd();
extern const char* const benchmarkNoCaptureJson;
std::string benchmarkJsonEnd(double startupSeconds);

// The desktop's --benchmark: prints the JSON on standard output; the process exit status.
int runBenchmark(const CommandLine& line);

} // namespace quillox
