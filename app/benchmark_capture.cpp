// benchmark_capture.cpp - the three phases of a capture timed apart and together.
#include "app/benchmark_capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/demo.h"
#include "app/capture/frame_pipeline.h"
#include "app/settings.h"
#include "app/capture/video_encoder.h"
#include "platform/child_process.h"
#include "platform/platform.h"

namespace quillox {

namespace {

// One phase's wall and processor seconds over the rounds, for their medians.
struct PhaseTimes {
    std::vector<double> wall, processor;

    bool time(const std::function<bool()>& work) {
        const double processorAtStart = processorSecondsUsed();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        processor.push_back(processorSecondsUsed() - processorAtStart);
        return ok;
    }
};

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

} // namespace

bool measureCapturePipeline(const CommandLine& line, double fromSeconds, std::int64_t frames, int rounds,
                            const std::string& scratchVideo, CapturePipelineFigures* figures) {
    CommandLine video = line;
    video.capturePath = scratchVideo;
    const std::string soundTrack = scratchVideo + ".sound.wav";
    const std::size_t frameBytes = rgbFrameBytes(line.width, line.height);
    CaptureRange range;
    range.firstFrame = line.fps.nearestFrame(fromSeconds);
    range.frameCount = frames;
    std::string error;
    bool ok = writeSoundTrack(soundTrack, line.fps, range, &error);

    FixedStepRun run;
    run.fps = line.fps;
    run.firstFrame = range.firstFrame;
    run.frameCount = frames;

    // The frames kept in a scratch file (untimed), so the encoder alone gets real pictures:
    // identical frames would encode far faster than the show does.
    const std::string rawFrames = scratchVideo + ".rgb";
    std::FILE* raw = std::fopen(rawFrames.c_str(), "w+b");
    std::vector<std::uint8_t> pixels(frameBytes);
    // Stored top row first, as a capture hands frames to the encoder.
    const std::size_t rowBytes = rgbFrameBytes(line.width, 1);
    run.afterFrame = [&](std::int64_t) {
        readBackFrame(line.width, line.height, pixels.data());
        bool stored = raw != nullptr;
        for (int y = line.height - 1; y >= 0 && stored; --y)
            stored = std::fwrite(pixels.data() + static_cast<std::size_t>(y) * rowBytes, 1, rowBytes, raw) == rowBytes;
        return stored;
    };
    const int threads = encoderThreadsFor(usableProcessorCount());
    demoSettings.running = 1;
    ok = !runFrameLoop(&run).failed && ok;

    // The three phases take turns, so a slow spell of a shared machine falls on all of them alike.
    PhaseTimes render, encode, capture;
    for (int round = 0; round < rounds && ok; ++round) {
        // Rendering alone, each frame finished.
        ok = render.time([&] {
            run.afterFrame = [](std::int64_t) {
                glFinish();
                return true;
            };
            demoSettings.running = 1;
            return !runFrameLoop(&run).failed;
        });

        // Encoding alone: the kept frames, read back from the file (the page cache) into the encoder.
        ok = ok && encode.time([&] {
            if (raw == nullptr) return false;
            std::rewind(raw);
            ChildProcess encoder;
            if (!encoder.start(encoderArguments(video, soundTrack, scratchVideo, threads), &error)) return false;
            bool written = true;
            for (std::int64_t i = 0; i < frames && written; ++i)
                written = std::fread(pixels.data(), 1, frameBytes, raw) == frameBytes &&
                          encoder.write(pixels.data(), frameBytes);
            return encoder.finish() == 0 && written;
        });

        // Both together, as a capture runs them.
        ok = ok && capture.time([&] {
            ChildProcess encoder;
            if (!encoder.start(encoderArguments(video, soundTrack, scratchVideo, threads), &error)) return false;
            FrameWriter writer(rowBytes, line.height, RowOrder::TopFirst, [&](std::int64_t, const std::uint8_t* rgb) {
                return encoder.write(rgb, frameBytes);
            });
            FrameReadback readback(line.width, line.height);
            run.afterFrame = [&](std::int64_t frame) { return readback.read(frame, writer); };
            demoSettings.running = 1;
            const bool drawn = !runFrameLoop(&run).failed;
            const bool flushed = readback.flush(writer);
            const bool written = writer.stop();
            return encoder.finish() == 0 && drawn && flushed && written;
        });
    }
    if (raw != nullptr) std::fclose(raw);
    std::remove(rawFrames.c_str());
    std::remove(soundTrack.c_str());
    std::remove(scratchVideo.c_str());
    if (!ok) {
        if (!error.empty()) std::fprintf(stderr, "quillox: benchmark: %s\n", error.c_str());
        return false;
    }

    figures->renderSeconds = medianOf(render.wall);
    figures->encodeSeconds = medianOf(encode.wall);
    figures->captureSeconds = medianOf(capture.wall);
    figures->renderProcessorSeconds = medianOf(render.processor);
    figures->encodeProcessorSeconds = medianOf(encode.processor);
    figures->captureProcessorSeconds = medianOf(capture.processor);
    return true;
}

} // namespace quillox
