#include "app/capture/video_encoder.h"

#include <algorithm>
#include <cstdint>

#include "file_writers/wav_file.h"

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

int encoderThreadsFor(int processors) { return std::max(2, processors - 1); }

namespace {

const char* containerOf(const std::string& path) {
    if (endsWith(path, ".webm")) return "webm";
    return endsWith(path, ".mkv") ? "matroska" : "mp4";
}

// What each kind of capture asks of the codec. x264's "veryfast" at CRF 16 keeps SSIM at 0.987 or
// more in every scene against the lossless frames (CRF 18 fell to 0.984 in the cube lattice), in
// half the processor time of "medium" at CRF 18 (bench/README.md has the figures); the party
// preset is a steady bit rate instead, as a party's video team asks for one.
struct VideoSettings {
    const char* level;        // H.264 level, or null to let x264 choose
    const char* bitRate;      // H.264 average bit rate, or null for constant quality (CRF 16)
    const char* maxRate;
    const char* bufferSize;
    const char* audioRate;    // AAC or Opus bit rate
};

// NOTE: the AAC rates are what the places ask for, not what the file carries: ffmpeg's own AAC
// encoder (the one Debian's ffmpeg has) puts at most about 5.4 kbit in a 1024-sample frame,
// about 254 kbit/s at 48 kHz in stereo, for any rate asked above about 300k and any content,
// white noise included (bench/README.md). The two channels carry the same music, and the
// encoder codes them as mid and side; coding them apart (-aac_ms 0) reaches 408 kbit/s with
// the same music sent twice, which is padding, not quality.

VideoSettings settingsFor(CapturePreset preset) {
    switch (preset) {
    case CapturePreset::VideoSite: return {"5.2", nullptr, nullptr, nullptr, "384k"};
    case CapturePreset::PartyScreen: return {"4.2", "12M", "20M", "24M", "320k"};
    case CapturePreset::None: break;
    }
    return {nullptr, nullptr, nullptr, nullptr, "192k"};
}

void add(std::vector<std::string>* arguments, std::initializer_list<std::string> more) {
    arguments->insert(arguments->end(), more);
}

} // namespace

std::vector<std::string> encoderArguments(const CommandLine& line, const std::string& soundTrack,
                                          const std::string& output, int encoderThreads) {
    const std::string size = std::to_string(line.width) + "x" + std::to_string(line.height);
    const std::string rate = std::to_string(line.fps.numerator) + "/" + std::to_string(line.fps.denominator);
    // A key frame every half second of video, at least every other frame.
    const std::int64_t halfSecond = std::max<std::int64_t>(
        1, (line.fps.numerator + line.fps.denominator) / (2 * line.fps.denominator));
    const std::string keyInterval = std::to_string(halfSecond);
    const VideoSettings settings = settingsFor(line.preset);
    const bool webm = endsWith(line.capturePath, ".webm");
    const bool mkv = endsWith(line.capturePath, ".mkv");

    std::vector<std::string> arguments = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", rate, "-i", "pipe:0",
        "-i", soundTrack, "-map", "0:v", "-map", "1:a",
        // swscale's default matrix is BT.601: ask for BT.709 at limited range, and say so in the
        // stream, so a player's conversion back to RGB is the inverse of this one.
        "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
        "-g", keyInterval, "-keyint_min", keyInterval,
    };
    if (webm) {
        add(&arguments, {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1", "-deadline", "good",
                         "-cpu-used", "4"});
        // libvpx's own threads, and tiles so that they have work at every size.
        add(&arguments, {"-threads", std::to_string(encoderThreads), "-tile-columns", "2"});
    } else {
        // Key frames on the half second and nowhere else: a cut in the show would otherwise start
        // a group early and shift every later one.
        add(&arguments, {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-bf", "2",
                         "-x264-params", "open-gop=0", "-sc_threshold", "0", "-threads", std::to_string(encoderThreads)});
        if (settings.level) add(&arguments, {"-level:v", settings.level});
        if (settings.bitRate)
            add(&arguments, {"-b:v", settings.bitRate, "-maxrate", settings.maxRate, "-bufsize", settings.bufferSize});
        else
            add(&arguments, {"-crf", "16"});
    }
    if (mkv)
        // Lossless in Matroska: the music exactly as the program plays it, on both channels.
        add(&arguments, {"-c:a", "flac", "-ac", "2"});
    else if (webm)
        add(&arguments, {"-c:a", "libopus", "-b:a", settings.audioRate, "-ar", "48000", "-ac", "2"});
    else
        add(&arguments, {"-c:a", "aac", "-profile:a", "aac_low", "-b:a", settings.audioRate, "-ar", "48000", "-ac", "2",
                         "-movflags", "+faststart"});
    // An interrupted capture has fewer frames than the sound track: end the file with the pictures.
    add(&arguments, {"-shortest", "-f", containerOf(line.capturePath), output});
    return arguments;
}

} // namespace quillox
