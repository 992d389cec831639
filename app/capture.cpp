// capture.cpp - a capture from start to end: output checks, the sound track, the frames through
// the pipeline to the encoder or to PNG files, progress, and what is reported at the end.
//
// What is left on disk: a video is written under a temporary name and put in place only when the
// encoder finished it (an interrupted capture too: the encoder closes the file properly); on any
// failure it is removed. Frames are put in place one by one, each only once whole, so a failed
// frame capture leaves the frames before the failure and says so. The video's sound track and the
// encoder's messages live in a scratch directory of the run's own, never beside the output.
#include "app/capture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/capture_output.h"
#include "app/demo.h"
#include "app/frame_pipeline.h"
#include "app/offline_show.h"
#include "app/video_encoder.h"
#include "audio/music.h"
#include "file_writers/png_file.h"
#include "platform/child_process.h"
#include "platform/output_file.h"
#include "platform/platform.h"

namespace quillox {

namespace {

// ---- progress ----------------------------------------------------------------------------------

// One line every few seconds (rewritten in place on a terminal). The estimate of the time left
// comes from the last few dozen frames, so the pre-roll before --from and a slow start do not
// skew it, and is given only once a few frames were timed.
class Progress {
public:
    Progress(std::int64_t total, FrameRate fps, std::int64_t firstFrame)
        : total_(total), fps_(fps), firstFrame_(firstFrame), terminal_(standardErrorIsTerminal()),
          lastShown_(Clock::now()) {}

    // Frames drawn before the first kept one, so a long --from does not look like a hang.
    void preRoll(std::int64_t frame) {
        if (!due(false)) return;
        std::fprintf(stderr, "%scapture: drawing up to the start, music %.2f of %.2f s%s", terminal_ ? "\r" : "",
                     fps_.secondsOfFrame(frame), fps_.secondsOfFrame(firstFrame_), terminal_ ? "  " : "\n");
        std::fflush(stderr);
    }

    void update(std::int64_t done, bool last) {
        const auto now = Clock::now();
        times_[done % windowFrames] = now;
        if (!due(last)) return;
        char left[64] = "estimating time left";
        const std::int64_t timed = std::min<std::int64_t>(done - 1, windowFrames - 1);
        if (timed >= minimumTimedFrames) {
            const double seconds = std::chrono::duration<double>(now - times_[(done - timed) % windowFrames]).count();
            const double rate = seconds > 0.0 ? static_cast<double>(timed) / seconds : 0.0;
            if (rate > 0.0)
                std::snprintf(left, sizeof left, "%.1f frames/s, %.0f s left", rate,
                              static_cast<double>(total_ - done) / rate);
        }
        std::fprintf(stderr, "%scapture: %lld/%lld frames, music %.2f s, %s%s", terminal_ ? "\r" : "",
                     static_cast<long long>(done), static_cast<long long>(total_),
                     fps_.secondsOfFrame(firstFrame_ + done), left, terminal_ ? (last ? "\n" : "  ") : "\n");
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::int64_t windowFrames = 64;
    static constexpr std::int64_t minimumTimedFrames = 8;

    // The first line at once, so a run never starts in silence; then one every few seconds.
    bool due(bool last) {
        const auto now = Clock::now();
        const double since = std::chrono::duration<double>(now - lastShown_).count();
        if (shownOnce_ && !last && since < (terminal_ ? 0.2 : 5.0)) return false;
        shownOnce_ = true;
        lastShown_ = now;
        return true;
    }

    std::int64_t total_;
    FrameRate fps_;
    std::int64_t firstFrame_;
    bool terminal_;
    bool shownOnce_ = false;
    Clock::time_point lastShown_;
    Clock::time_point times_[windowFrames];
};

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
bool prepareOutputs(const CommandLine& line, CaptureKind kind, CaptureFiles* files, std::string* error) {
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
    const CaptureKind kind = captureKindOf(line.capturePath);
    CaptureFiles files;
    std::string error;
    if (!prepareOutputs(line, kind, &files, &error)) return failCapture(error);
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
            ready = encoder.start(encoderArguments(line, files.soundTrack, files.video), &error, files.encoderLog);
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

    const std::size_t frameBytes = rgbFrameBytes(line.width, line.height);
    std::string sinkError;
    FrameWriter writer(frameBytes, [&](std::int64_t index, const std::uint8_t* rgb) {
        if (kind == CaptureKind::Video) return encoder.write(rgb, frameBytes);
        return writeWholePng(framePath(line.capturePath, index), line.width, line.height, rgb, &sinkError);
    });
    FrameReadback readback(line.width, line.height);
    Progress progress(range.frameCount, line.fps, range.firstFrame);

    FixedStepRun run;
    run.fps = line.fps;
    run.frameCount = range.firstFrame + range.frameCount;
    run.afterFrame = [&](std::int64_t frame) {
        if (frame < range.firstFrame) {   // drawn so later frames see a straight run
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
    return kind == CaptureKind::Video
               ? finishVideo(line, encoder, files, written, result.interrupted, keptFrames, range.frameCount)
               : finishFrames(line, sinkError, written, result.interrupted, keptFrames, range.frameCount);
}

} // namespace quillox
