// capture.cpp - rendering frames on the fixed step and handing them to the encoder.
//
// The frame loop draws frame k while frame k - 1 is read back through a pixel buffer object and
// written out by a thread of its own (to ffmpeg's pipe, or to a PNG file), so rendering, reading
// back and encoding overlap. Buffers are made once before the first frame.
#include "app/capture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "app/render_window.h"
#include "app/settings.h"
#include "audio/music.h"
#include "file_writers/png_file.h"
#include "file_writers/wav_file.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "timing/frame_timer.h"

namespace quillox {

constexpr int captureSampleRate = 44100;

// ---- names and ranges --------------------------------------------------------------------------

static bool endsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

bool isFramePattern(const std::string& pattern) {
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (++i >= pattern.size()) return false;
        if (pattern[i] == '%') continue;
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
        if (i >= pattern.size() || pattern[i] != 'd') return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string framePath(const std::string& pattern, std::int64_t frame) {
    std::string path;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            path += pattern[i];
            continue;
        }
        ++i;
        if (pattern[i] == '%') {
            path += '%';
            continue;
        }
        const bool zeros = pattern[i] == '0';
        int width = 0;
        while (pattern[i] >= '0' && pattern[i] <= '9') width = std::min(width * 10 + (pattern[i++] - '0'), 64);
        std::string digits = std::to_string(frame);
        if (static_cast<int>(digits.size()) < width)
            digits.insert(0, static_cast<std::size_t>(width) - digits.size(), zeros ? '0' : ' ');
        path += digits;
    }
    return path;
}

CaptureKind captureKindOf(const std::string& out) {
    if (out.find('%') != std::string::npos) return isFramePattern(out) ? CaptureKind::Frames : CaptureKind::Invalid;
    if (endsWith(out, ".mp4") || endsWith(out, ".mkv") || endsWith(out, ".webm")) return CaptureKind::Video;
    return CaptureKind::Invalid;
}

CaptureRange captureRange(FrameRate fps, double fromSeconds, double toSeconds) {
    const double rate = static_cast<double>(fps.numerator) / static_cast<double>(fps.denominator);
    CaptureRange range;
    range.firstFrame = std::llround(fromSeconds * rate);
    const std::int64_t lastFrame = std::llround(toSeconds * rate);
    range.frameCount = std::max<std::int64_t>(0, lastFrame - range.firstFrame);
    return range;
}

std::int64_t sampleIndexOfFrame(FrameRate fps, std::int64_t frame, int sampleRate) {
    // Integer arithmetic, rounded to nearest: exact for 60000/1001 over any length of show.
    const std::int64_t scaled = frame * fps.denominator * sampleRate;
    return (2 * scaled + fps.numerator) / (2 * fps.numerator);
}

// ---- the frame writer thread -------------------------------------------------------------------

namespace {

class FrameWriter {
public:
    using Sink = std::function<bool(std::int64_t index, const std::uint8_t* rgb)>;

    FrameWriter(std::size_t frameBytes, Sink sink) : sink_(std::move(sink)) {
        for (Slot& slot : slots_) slot.pixels.resize(frameBytes);
        thread_ = std::thread([this] { run(); });
    }
    ~FrameWriter() { stop(); }

    // Copies the frame into a free slot (waiting for one) and queues it; false after a failure.
    bool push(std::int64_t index, const std::uint8_t* rgb) {
        std::unique_lock<std::mutex> lock(mutex_);
        Slot* slot = nullptr;
        changed_.wait(lock, [&] { return (slot = slotIn(SlotState::Free)) != nullptr || failed_; });
        if (failed_) return false;
        slot->state = SlotState::Filling;
        lock.unlock();
        std::memcpy(slot->pixels.data(), rgb, slot->pixels.size());
        lock.lock();
        slot->index = index;
        slot->state = SlotState::Queued;
        changed_.notify_all();
        return true;
    }

    // Writes what is queued, ends the thread; false when any write failed.
    bool stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
        return !failed_;
    }

    std::int64_t written() const { return written_.load(); }

private:
    // A slot goes Free -> Filling (the render thread copies into it) -> Queued -> Writing -> Free.
    // The slots are the whole queue, so handing frames on allocates nothing.
    enum class SlotState { Free, Filling, Queued, Writing };
    struct Slot {
        std::vector<std::uint8_t> pixels;
        std::int64_t index = 0;
        SlotState state = SlotState::Free;
    };

    // With the mutex held: a slot in that state, the one of the earliest frame among those queued.
    Slot* slotIn(SlotState state) {
        Slot* found = nullptr;
        for (Slot& slot : slots_)
            if (slot.state == state && (found == nullptr || slot.index < found->index)) found = &slot;
        return found;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot* next = nullptr;
            changed_.wait(lock, [&] { return (next = slotIn(SlotState::Queued)) != nullptr || stopping_; });
            if (next == nullptr) return;
            next->state = SlotState::Writing;
            lock.unlock();
            const bool ok = sink_(next->index, next->pixels.data());
            lock.lock();
            if (ok) ++written_;
            else failed_ = true;
            next->state = SlotState::Free;
            changed_.notify_all();
            if (failed_) return;
        }
    }

    Sink sink_;
    Slot slots_[3];
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool failed_ = false;
    std::atomic<std::int64_t> written_{0};
    std::thread thread_;
};

// ---- reading frames back -----------------------------------------------------------------------

// Two pixel buffer objects: the read of frame k goes into one while frame k - 1, read into the
// other, is mapped and handed on. Without buffer objects the read is synchronous.
class FrameReadback {
public:
    FrameReadback(int width, int height) : width_(width), height_(height) {
        bytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
        genBuffers_ = reinterpret_cast<PFNGLGENBUFFERSPROC>(findGlProc("glGenBuffers"));
        bindBuffer_ = reinterpret_cast<PFNGLBINDBUFFERPROC>(findGlProc("glBindBuffer"));
        bufferData_ = reinterpret_cast<PFNGLBUFFERDATAPROC>(findGlProc("glBufferData"));
        mapBuffer_ = reinterpret_cast<PFNGLMAPBUFFERPROC>(findGlProc("glMapBuffer"));
        unmapBuffer_ = reinterpret_cast<PFNGLUNMAPBUFFERPROC>(findGlProc("glUnmapBuffer"));
        deleteBuffers_ = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(findGlProc("glDeleteBuffers"));
        usePixelBuffers_ = genBuffers_ && bindBuffer_ && bufferData_ && mapBuffer_ && unmapBuffer_ && deleteBuffers_;
        if (usePixelBuffers_) {
            genBuffers_(2, buffers_);
            for (GLuint buffer : buffers_) {
                bindBuffer_(GL_PIXEL_PACK_BUFFER, buffer);
                bufferData_(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes_), nullptr, GL_STREAM_READ);
            }
            bindBuffer_(GL_PIXEL_PACK_BUFFER, 0);
        } else {
            pixels_.resize(bytes_);
        }
    }
    ~FrameReadback() {
        if (usePixelBuffers_) deleteBuffers_(2, buffers_);
    }

    // Starts reading the back buffer for frame index; hands on the previous frame, if any.
    bool read(std::int64_t index, FrameWriter& writer) {
        if (!usePixelBuffers_) {
            readBackFrame(width_, height_, pixels_.data());
            return writer.push(index, pixels_.data());
        }
        const int slot = static_cast<int>(index & 1);
        bindBuffer_(GL_PIXEL_PACK_BUFFER, buffers_[slot]);
        readBackFrame(width_, height_, nullptr);
        bindBuffer_(GL_PIXEL_PACK_BUFFER, 0);
        bool ok = true;
        if (pending_ >= 0) ok = handOn(pending_, writer);
        pending_ = index;
        return ok;
    }

    // Hands on the last frame still in flight.
    bool flush(FrameWriter& writer) {
        if (!usePixelBuffers_ || pending_ < 0) return true;
        const bool ok = handOn(pending_, writer);
        pending_ = -1;
        return ok;
    }

private:
    bool handOn(std::int64_t index, FrameWriter& writer) {
        bindBuffer_(GL_PIXEL_PACK_BUFFER, buffers_[index & 1]);
        const auto* rgb = static_cast<const std::uint8_t*>(mapBuffer_(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
        const bool ok = rgb != nullptr && writer.push(index, rgb);
        if (rgb != nullptr) unmapBuffer_(GL_PIXEL_PACK_BUFFER);
        bindBuffer_(GL_PIXEL_PACK_BUFFER, 0);
        return ok;
    }

    int width_, height_;
    std::size_t bytes_ = 0;
    bool usePixelBuffers_ = false;
    GLuint buffers_[2] = {0, 0};
    std::int64_t pending_ = -1;
    std::vector<std::uint8_t> pixels_;
    PFNGLGENBUFFERSPROC genBuffers_ = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer_ = nullptr;
    PFNGLBUFFERDATAPROC bufferData_ = nullptr;
    PFNGLMAPBUFFERPROC mapBuffer_ = nullptr;
    PFNGLUNMAPBUFFERPROC unmapBuffer_ = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers_ = nullptr;
};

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
        const double musicSeconds = static_cast<double>((firstFrame_ + done) * fps_.denominator) /
                                    static_cast<double>(fps_.numerator);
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

// ---- the sound track and the encoder -----------------------------------------------------------

bool writeSoundTrack(const std::string& path, FrameRate fps, const CaptureRange& range, std::string* error) {
    const std::int64_t first = sampleIndexOfFrame(fps, range.firstFrame, captureSampleRate);
    const std::int64_t end = sampleIndexOfFrame(fps, range.firstFrame + range.frameCount, captureSampleRate);
    std::vector<std::int16_t> mono(static_cast<std::size_t>(end - first));
    if (!readMusicSlice(static_cast<double>(first) / captureSampleRate, mono.size(), mono.data())) {
        *error = "the music could not be read for the sound track";
        return false;
    }
    return writeWav(path, mono.data(), mono.size(), 1, captureSampleRate, error);
}

// The renderer keeps a core busy all through a capture (llvmpipe's threads, or a GPU driver's),
// so the encoder gets the others. Left to itself x264 starts 1.5 threads per core and fights the
// renderer for them: on two cores that costs a tenth more processor time for no faster capture.
static int encoderThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 2 ? static_cast<int>(cores) - 1 : 1;
}

std::vector<std::string> encoderArguments(const CommandLine& line, const std::string& soundTrack) {
    const std::string size = std::to_string(line.width) + "x" + std::to_string(line.height);
    const std::string rate = std::to_string(line.fps.numerator) + "/" + std::to_string(line.fps.denominator);
    std::vector<std::string> arguments = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", rate, "-i", "pipe:0",
        "-i", soundTrack, "-map", "0:v", "-map", "1:a",
        // OpenGL reads rows bottom first.
        "-vf", "vflip",
    };
    if (endsWith(line.capturePath, ".webm")) {
        arguments.insert(arguments.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1",
                                           "-deadline", "good", "-cpu-used", "4", "-pix_fmt", "yuv420p",
                                           "-c:a", "libopus", "-b:a", "160k"});
    } else {
        arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt",
                                           "yuv420p", "-c:a", endsWith(line.capturePath, ".mkv") ? "flac" : "aac"});
        if (endsWith(line.capturePath, ".mp4")) arguments.insert(arguments.end(), {"-b:a", "192k"});
    }
    arguments.insert(arguments.end(), {"-threads", std::to_string(encoderThreads())});
    // An interrupted capture has fewer frames than the sound track: end the file with the pictures.
    arguments.insert(arguments.end(), {"-shortest", line.capturePath});
    return arguments;
}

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

    selectOfflineMusicClock();
    useFixedStepCounter(line.fps.numerator, line.fps.denominator);
    if (!createRenderWindow("TNL", line.width, line.height, 32, 0, /*offscreen=*/true)) return 1;
    loadDemo();
    if (loadingAskedToQuit()) {
        shutDownDemo();
        return failCapture("the show could not start");
    }

    const double to = line.captureTo >= 0.0 ? line.captureTo : musicLengthSeconds() + 5.0;
    const CaptureRange range = captureRange(line.fps, line.captureFrom, to);
    if (range.frameCount <= 0) {
        shutDownDemo();
        return failCapture("the range holds no frame");
    }

    std::string error;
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

    const std::size_t frameBytes = static_cast<std::size_t>(line.width) * static_cast<std::size_t>(line.height) * 3;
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

// ---- the pipeline's figures, for the benchmark ---------------------------------------------------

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
    const std::size_t frameBytes = static_cast<std::size_t>(line.width) * static_cast<std::size_t>(line.height) * 3;
    CaptureRange range;
    range.firstFrame = std::llround(fromSeconds * static_cast<double>(line.fps.numerator) /
                                    static_cast<double>(line.fps.denominator));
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
    run.afterFrame = [&](std::int64_t) {
        readBackFrame(line.width, line.height, pixels.data());
        return raw != nullptr && std::fwrite(pixels.data(), 1, frameBytes, raw) == frameBytes;
    };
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
            if (!encoder.start(encoderArguments(video, soundTrack), &error)) return false;
            bool written = true;
            for (std::int64_t i = 0; i < frames && written; ++i)
                written = std::fread(pixels.data(), 1, frameBytes, raw) == frameBytes &&
                          encoder.write(pixels.data(), frameBytes);
            return encoder.finish() == 0 && written;
        });

        // Both together, as a capture runs them.
        ok = ok && capture.time([&] {
            ChildProcess encoder;
            if (!encoder.start(encoderArguments(video, soundTrack), &error)) return false;
            FrameWriter writer(frameBytes, [&](std::int64_t, const std::uint8_t* rgb) {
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
