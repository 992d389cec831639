// benchmark.h - how fast each scene draws, against the cheapest possible frame, as JSON.
//
// The desktop's --benchmark (runBenchmark, benchmark_run.cpp) and the page's ?benchmark
// (app/web/web_show.cpp) measure the same thing from here: the same scenes from the same music
// times (benchmarkScenes), the same frames on the same fixed step (benchmarkSceneRun), against the
// same floor frame, printed in the same JSON. Only the capture figures are the desktop's alone;
// the page writes benchmarkNoCaptureJson in their place.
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

std::string benchmarkJsonHead(int width, int height, const char* renderer, double floorFps);
std::string benchmarkJsonScene(int index, double fps, double floorFps);
std::string benchmarkJsonScenesEnd();
extern const char* const benchmarkNoCaptureJson;
std::string benchmarkJsonEnd(double startupSeconds);

// The desktop's --benchmark: prints the JSON on standard output; the process exit status.
int runBenchmark(const CommandLine& line);

} // namespace quillox
