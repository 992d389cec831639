// The benchmark's stepper, which the desktop and the page share, on the real show offscreen: every
// timed frame, floor and scenes alike, waits for the GPU once through the platform's wait, each
// phase is benchmarkFramesPerRun frames, and a scene's frames are the show's own from the scene's
// music time on the fixed step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/benchmark.h"
#include "app/offline_show.h"
#include "audio/music.h"

namespace quillox {
namespace {

struct Wait {
    int phase;
    float musicTime;
};
std::vector<Wait> waits;
const Benchmark* running = nullptr;

void recordWait() { waits.push_back({running->phase, musicTime}); }

TEST(BenchmarkStepper, TimesEveryFrameOfEveryPhaseTheSameWay) {
    std::string error;
    ASSERT_TRUE(startOfflineShow(64, 48, benchmarkRate, &error)) << error;
    Benchmark bench;
    startBenchmark(&bench);
    running = &bench;
    waits.reserve((benchmarkSceneCount + 1) * benchmarkFramesPerRun);
    std::int64_t steps = 1;
    while (stepBenchmark(&bench, recordWait)) ++steps;

    EXPECT_FALSE(bench.interrupted);
    EXPECT_EQ(bench.phase, benchmarkSceneCount);
    EXPECT_EQ(steps, (benchmarkSceneCount + 1) * benchmarkFramesPerRun);
    ASSERT_EQ(waits.size(), static_cast<std::size_t>(steps)) << "one wait for the GPU per timed frame";
    EXPECT_GT(bench.floorFps, 0.0);
    for (int phase = -1; phase < benchmarkSceneCount; ++phase) {
        std::vector<float> times;
        for (const Wait& wait : waits)
            if (wait.phase == phase) times.push_back(wait.musicTime);
        ASSERT_EQ(times.size(), static_cast<std::size_t>(benchmarkFramesPerRun)) << "phase " << phase;
        if (phase < 0) continue;
        EXPECT_GT(bench.sceneFps[phase], 0.0) << benchmarkScenes[phase].name;
        const std::int64_t first = benchmarkRate.nearestFrame(benchmarkScenes[phase].from);
        EXPECT_EQ(times.front(), static_cast<float>(benchmarkRate.secondsOfFrame(first))) << benchmarkScenes[phase].name;
        EXPECT_EQ(times.back(), static_cast<float>(benchmarkRate.secondsOfFrame(first + benchmarkFramesPerRun - 1)))
            << benchmarkScenes[phase].name;
    }

    EXPECT_FALSE(stepBenchmark(&bench, recordWait)) << "a finished run stays finished";
    EXPECT_EQ(waits.size(), static_cast<std::size_t>(steps));
    shutDownDemo();
}

} // namespace
} // namespace quillox
