#include "app/video_encoder.h"

#include <cstdint>

#include "file_writers/wav_file.h"
#include "platform/threads.h"

namespace quillox {

bool writeSoundTrack(const std::string& path, FrameRate fps, const CaptureRange& range, std::string* error) {
    const std::int64_t first = fps.sampleOfFrame(range.firstFrame, soundTrackRate);
    const std::int64_t end = fps.sampleOfFrame(range.firstFrame + range.frameCount, soundTrackRate);
    std::vector<std::int16_t> mono(static_cast<std::size_t>(end - first));
    if (!readMusicSlice(static_cast<double>(first) / soundTrackRate, mono.size(), mono.data())) {
        *error = "the music could not be read for the sound track";
        return false;
    }
    return writeWav(path, mono.data(), mono.size(), 1, soundTrackRate, error);
}

// The renderer keeps a core busy all through a capture (llvmpipe's threads, or a GPU driver's),
// so the encoder gets the others. Left to itself x264 starts 1.5 threads per core and fights the
// renderer for them: on two cores that costs a tenth more processor time for no faster capture.
static int encoderThreads() {
    const unsigned cores = processorCount();
    return cores > 2 ? static_cast<int>(cores) - 1 : 1;
}

static const char* containerOf(const std::string& path) {
    if (endsWith(path, ".webm")) return "webm";
    return endsWith(path, ".mkv") ? "matroska" : "mp4";
}

std::vector<std::string> encoderArguments(const CommandLine& line, const std::string& soundTrack,
                                          const std::string& output) {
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
    arguments.insert(arguments.end(), {"-shortest", "-f", containerOf(line.capturePath), output});
    return arguments;
}

} // namespace quillox
