// capture.cpp - a capture from start to end: output checks, the sound track, the frames through
// the pipeline to the encoder or to PNG files, progress, and what is reported at the end.
#include "app/capture.h"

#include <chrono>
#include <cstdio>

#include "app/capture_output.h"
#include "app/demo.h"
#include "app/frame_pipeline.h"
#include "app/offline_show.h"
#include "app/png_file.h"
#include "app/video_encoder.h"
#include "audio/music.h"
#include "platform/child_process.h"
#include "platform/platform.h"

namespace quillox {

namespace {

// ---- progress ----------------------------------------------------------------------------------

class Progress {
public:
    Progress(std::int64_t total, FrameRate fps, std::int64_t firstFrame)
        : total_(total), fps_(fps), firstFrame_(firstFrame), terminal_(standardErrorIsTerminal()),
          start_(Clock::now()), lastShown_(start_) {}

    void update(std::int64_t done, bool last) {
        const auto now = Clock::now();
        const double sinceShown = std::chrono::duration<double>(now - lastShown_).count();
        if (!last && sinceShown < (terminal_ ? 0.2 : 5.0)) return;
        lastShown_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
        const double left = rate > 0.0 ? static_cast<double>(total_ - done) / rate : 0.0;
        const double musicSeconds = fps_.secondsOfFrame(firstFrame_ + done);
        std::fprintf(stderr, "%scapture: %lld/%lld frames, music %.2f s, %.1f frames/s, %.0f s left%s",
                     terminal_ ? "\r" : "", static_cast<long long>(done), static_cast<long long>(total_),
                     musicSeconds, rate, left, terminal_ ? (last ? "\n" : "  ") : "\n");
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::int64_t total_;
    FrameRate fps_;
    std::int64_t firstFrame_;
    bool terminal_;
    Clock::time_point start_, lastShown_;
};

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

// ---- the capture -------------------------------------------------------------------------------

static int failCapture(const std::string& message) {
    std::fprintf(stderr, "quillox: capture failed: %s\n", message.c_str());
    return 1;
}

int runCapture(const CommandLine& line) {
    const CaptureKind kind = captureKindOf(line.capturePath);
    if (kind == CaptureKind::Invalid)
        return failCapture(line.capturePath + ": give a .mp4, .mkv or .webm file, or a frame pattern such as "
                                              "frames/%05d.png");

    std::string error;
    if (!startOfflineShow(line.width, line.height, line.fps, &error)) return failCapture(error);

    const double to = line.captureTo >= 0.0 ? line.captureTo : musicLengthSeconds() + 5.0;
    const CaptureRange range = captureRange(line.fps, line.captureFrom, to);
    if (range.frameCount <= 0) {
        shutDownDemo();
        return failCapture("the range holds no frame");
    }

    const std::string soundTrack = kind == CaptureKind::Video ? line.capturePath + ".sound.wav"
                                                              : directoryOf(line.capturePath) + "/audio.wav";
    ChildProcess encoder;
    bool ready = writeSoundTrack(soundTrack, line.fps, range, &error);
    if (ready && kind == CaptureKind::Video) {
        ready = encoder.start(encoderArguments(line, soundTrack), &error);
        if (!ready) error = "cannot run the encoder (" + error + "); install ffmpeg (Debian package ffmpeg)";
    }
    if (!ready) {
        shutDownDemo();
        return failCapture(error);
    }

    const std::size_t frameBytes = rgbFrameBytes(line.width, line.height);
    std::string sinkError;
    FrameWriter writer(frameBytes, [&](std::int64_t index, const std::uint8_t* rgb) {
        if (kind == CaptureKind::Video) {
            if (encoder.write(rgb, frameBytes)) return true;
            sinkError = "the encoder stopped taking frames";
            return false;
        }
        return writePngBottomUp(framePath(line.capturePath, index), line.width, line.height, rgb, &sinkError);
    });
    FrameReadback readback(line.width, line.height);
    Progress progress(range.frameCount, line.fps, range.firstFrame);

    FixedStepRun run;
    run.fps = line.fps;
    run.frameCount = range.firstFrame + range.frameCount;
    run.afterFrame = [&](std::int64_t frame) {
        if (frame < range.firstFrame) return true;   // drawn so later frames see a straight run
        const std::int64_t kept = frame - range.firstFrame;
        if (!readback.read(kept, writer)) return false;
        progress.update(kept + 1, kept + 1 == range.frameCount);
        return true;
    };
    const ShowResult result = runFrameLoop(&run);
    const bool flushed = readback.flush(writer);
    const bool written = writer.stop() && flushed;
    const std::int64_t keptFrames = writer.written();
    shutDownDemo();
    const int encoderStatus = kind == CaptureKind::Video ? encoder.finish() : 0;
    if (kind == CaptureKind::Video) std::remove(soundTrack.c_str());

    if (!written || result.failed) return failCapture(sinkError.empty() ? "frames could not be written" : sinkError);
    if (encoderStatus != 0) return failCapture("ffmpeg failed (exit status " + std::to_string(encoderStatus) + ")");
    if (keptFrames < range.frameCount) {
        std::fprintf(stderr, "\nquillox: capture interrupted after %lld of %lld frames; %s holds them\n",
                     static_cast<long long>(keptFrames), static_cast<long long>(range.frameCount),
                     line.capturePath.c_str());
        return 130;
    }
    std::fprintf(stderr, "quillox: wrote %lld frames to %s\n", static_cast<long long>(keptFrames),
                 line.capturePath.c_str());
    return 0;
}

} // namespace quillox
