// capture.cpp - a capture from start to end, in the order it runs: plan the outputs (checked
// before anything is drawn), start the show and the sink (the sound track and the encoder, or
// audio.wav beside the frames), run the frames, read each kept one back and hand it to the sink,
// then commit what was written and say what happened.
//
// What is left on disk: a video is written under a temporary name and put in place only when the
// encoder finished it (an interrupted capture too: the encoder closes the file properly); on any
// failure it is removed. Frames are put in place one by one, each only once whole, so a failed
// frame capture leaves the frames before the failure and says so. The video's sound track and the
// encoder's messages live in a scratch directory of the run's own, never beside the output.
#include "app/capture/capture.h"

#include <cstdio>
#include <string>

#include "app/capture/capture_output.h"
#include "app/capture/frame_pipeline.h"
#include "app/capture/progress.h"
#include "app/capture/video_encoder.h"
#include "app/demo.h"
#include "app/offline_show.h"
#include "audio/music.h"
#include "file_writers/png_file.h"
#include "platform/child_process.h"
#include "platform/output_file.h"
#include "platform/platform.h"

namespace quillox {

namespace {

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Messages about a temporary file name the final one, which is the name the viewer knows.
std::string naming(std::string message, const std::string& temporary, const std::string& path) {
    for (auto at = message.find(temporary); !temporary.empty() && at != std::string::npos; at = message.find(temporary))
        message.replace(at, temporary.size(), path);
    return message;
}

// A whole PNG at path, or nothing there: a full disk never leaves a truncated frame.
bool writeWholePng(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string* error) {
    std::string temporary;
    if (!reserveOutput(path, &temporary, error)) return false;
    if (!writePngBottomUp(temporary, width, height, rgb, error)) {
        *error = naming(*error, temporary, path);
        discardOutput(temporary);
        return false;
    }
    return commitOutput(temporary, path, error);
}

// The files of one capture that are not the frames themselves, and their cleaning up.
struct CaptureFiles {
    std::string scratch;          // the run's private directory: sound track and encoder log
    std::string soundTrack;
    std::string encoderLog;
    std::string video;            // the video's temporary name until it is finished
    ~CaptureFiles() {
        discardOutput(video);
        if (!scratch.empty()) {
            discardOutput(soundTrack);
            discardOutput(encoderLog);
            removeScratchDirectory(scratch);
        }
    }
};

int failCapture(const std::string& message) {
    std::fprintf(stderr, "quillox: capture failed: %s\n", message.c_str());
    return 1;
}

// Before anything is drawn: a place for the video, or for the first frame and audio.wav.
bool planOutputs(const CommandLine& line, CaptureKind kind, CaptureFiles* files, std::string* error) {
    if (kind == CaptureKind::Frames) {
        std::string probe;
        if (!reserveOutput(framePath(line.capturePath, 0), &probe, error)) return false;
        discardOutput(probe);
        return true;
    }
    if (!reserveOutput(line.capturePath, &files->video, error)) return false;
    files->scratch = makeScratchDirectory();
    if (files->scratch.empty()) {
        *error = "no private temporary directory for the sound track (is TMPDIR or /tmp writable?)";
        return false;
    }
    files->soundTrack = files->scratch + "/sound.wav";
    files->encoderLog = files->scratch + "/encoder.log";
    return true;
}

int reportInterrupted(const std::string& where, std::int64_t kept, std::int64_t total) {
    std::fprintf(stderr, "\nquillox: capture interrupted after %lld of %lld frames; %s holds them\n",
                 static_cast<long long>(kept), static_cast<long long>(total), where.c_str());
    return 130;
}

int reportWritten(const std::string& where, std::int64_t kept) {
    std::fprintf(stderr, "quillox: wrote %lld frames to %s\n", static_cast<long long>(kept), where.c_str());
    return 0;
}

// The encoder's verdict decides: a file is put in place only when the encoder finished it with
// success and it holds something.
int finishVideo(const CommandLine& line, ChildProcess& encoder, CaptureFiles& files, bool framesHandedOn,
                bool interrupted, std::int64_t kept, std::int64_t total) {
    const int status = encoder.finish();
    // Stopped before the first frame (a signal while loading): a video of no frames is no video.
    if (interrupted && kept == 0) {
        std::fprintf(stderr, "quillox: capture interrupted before its first frame; %s was not written\n",
                     line.capturePath.c_str());
        return 130;
    }
    const std::string encoderSaid = ChildProcess::lastLineOf(files.encoderLog);
    const std::string because = encoderSaid.empty() ? std::string() : ": " + encoderSaid;
    std::string error;
    if (status != 0)
        error = "ffmpeg failed (" + ChildProcess::describeStatus(status) + ")" + because;
    else if (regularFileSize(files.video) <= 0)
        error = "ffmpeg reported success but wrote nothing" + because;
    else if (!framesHandedOn)
        error = "ffmpeg stopped taking frames after " + std::to_string(kept) + " of " + std::to_string(total) + because;
    if (!error.empty()) return failCapture(error + "; " + line.capturePath + " was not written");
    if (!commitOutput(files.video, line.capturePath, &error)) return failCapture(error);
    files.video.clear();
    if (interrupted || kept < total) return reportInterrupted(line.capturePath, kept, total);
    return reportWritten(line.capturePath, kept);
}

int finishFrames(const CommandLine& line, const std::string& sinkError, bool written, bool interrupted,
                 std::int64_t kept, std::int64_t total) {
    const std::string where = directoryOf(line.capturePath);
    if (!written) {
        const std::string left = kept > 0 ? "frames 0 to " + std::to_string(kept - 1) + " are in " + where
                                          : "no frame was written";
        return failCapture((sinkError.empty() ? std::string("frames could not be read back") : sinkError) +
                           "; the capture is incomplete: " + left);
    }
    if (interrupted || kept < total) return reportInterrupted(where, kept, total);
    return reportWritten(line.capturePath, kept);
}

} // namespace

// ---- the capture -------------------------------------------------------------------------------

int runCapture(const CommandLine& line) {
    // 1. Plan the outputs.
    const CaptureKind kind = captureKindOf(line.capturePath);
    CaptureFiles files;
    std::string error;
    if (!planOutputs(line, kind, &files, &error)) return failCapture(error);

    // 2. The show, then the sink: the sound track and the encoder, or audio.wav beside the frames.
    if (!startOfflineShow(line.width, line.height, line.fps, &error)) return failCapture(error);
    const double to = line.captureTo >= 0.0 ? line.captureTo : musicLengthSeconds() + 5.0;
    const CaptureRange range = captureRange(line.fps, line.captureFrom, to);
    if (range.frameCount <= 0) {
        shutDownDemo();
        return failCapture("the range holds no frame");
    }
    ChildProcess encoder;
    bool ready = false;
    if (kind == CaptureKind::Video) {
        ready = writeSoundTrack(files.soundTrack, line.fps, range, &error);
        if (!ready) error = "cannot write the sound track: " + error;
        if (ready) {
            const int threads = encoderThreadsFor(usableProcessorCount());
            ready = encoder.start(encoderArguments(line, files.soundTrack, files.video, threads), &error,
                                  files.encoderLog);
            if (!ready) error = "cannot run the encoder (" + error + "); " + ChildProcess::installAdvice("ffmpeg");
        }
    } else {
        const std::string audio = directoryOf(line.capturePath) + "/audio.wav";
        std::string temporary;
        ready = reserveOutput(audio, &temporary, &error) && writeSoundTrack(temporary, line.fps, range, &error) &&
                commitOutput(temporary, audio, &error);
        if (!ready) {
            error = naming(error, temporary, audio);
            discardOutput(temporary);
        }
    }
    if (!ready) {
        shutDownDemo();
        return failCapture(error);
    }

    // 3. Run the frames: those before the range are drawn only, so the kept ones see a straight
    // run; each kept one is read back and handed to the writer's thread, which feeds the sink.
    const std::size_t frameBytes = rgbFrameBytes(line.width, line.height);
    std::string sinkError;
    const RowOrder order = kind == CaptureKind::Video ? RowOrder::TopFirst : RowOrder::BottomFirst;
    FrameWriter writer(rgbFrameBytes(line.width, 1), line.height, order, [&](std::int64_t index, const std::uint8_t* rgb) {
        if (kind == CaptureKind::Video) return encoder.write(rgb, frameBytes);
        return writeWholePng(framePath(line.capturePath, index), line.width, line.height, rgb, &sinkError);
    });
    FrameReadback readback(line.width, line.height);
    CaptureProgress progress(range.frameCount, line.fps, range.firstFrame);
    FixedStepRun run;
    run.fps = line.fps;
    run.frameCount = range.firstFrame + range.frameCount;
    run.afterFrame = [&](std::int64_t frame) {
        if (frame < range.firstFrame) {
            progress.preRoll(frame);
            return true;
        }
        const std::int64_t kept = frame - range.firstFrame;
        if (!readback.read(kept, writer)) return false;
        progress.update(kept + 1, kept + 1 == range.frameCount);
        return true;
    };
    const ShowResult result = runFrameLoop(&run);
    const bool flushed = readback.flush(writer);
    const bool written = writer.stop() && flushed && !result.failed;
    const std::int64_t keptFrames = writer.written();
    shutDownDemo();

    // 4. Commit: the encoder's verdict for a video, the frames' for a pattern.
    return kind == CaptureKind::Video
               ? finishVideo(line, encoder, files, written, result.interrupted, keptFrames, range.frameCount)
               : finishFrames(line, sinkError, written, result.interrupted, keptFrames, range.frameCount);
}

} // namespace quillox
