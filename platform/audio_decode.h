// audio_decode.h - sound files decoded into what the show plays.
//
// MusicReader opens an Ogg Vorbis file for streamed reading and hands out the music exactly as the
// output plays it: mono (the channels averaged), 16-bit, at the output rate of 44100 Hz, for any
// range of output frames, in order or not. The live stream (audio_device.cpp) and the offline
// music clock both read through it, so they hear the same samples bit for bit. Nothing is decoded
// ahead of need: opening reads the headers and checks the file, reading decodes what it is asked.
//
// A music file that cannot be played in full is refused at open with a reason in the viewer's
// words: missing, unreadable, empty, not Ogg Vorbis, damaged headers, no sound, or cut short (the
// last Ogg page must be whole and end the stream).
//
// loadSoundFile() reads a whole WAV (PCM 8/16-bit, mono or stereo, any rate) or Ogg Vorbis file,
// recognised by its contents whatever its name, into the same form: mono 16-bit at 44100 Hz.
// Data files are opened only when they are regular files (a FIFO would block for ever), and a
// chained Ogg file whose parts differ in sample rate is refused.
//
// Threads: a MusicReader is used by one thread at a time; loadSoundFile is thread-safe.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillox {

constexpr int audioOutputRate = 44100;
// A sound effect is cut to this length: a wrong file must not fill memory.
constexpr int longestSoundSeconds = 30;
constexpr std::size_t longestSoundFrames = static_cast<std::size_t>(longestSoundSeconds) * audioOutputRate;

// How many of a sound effect's `frames` are kept: all of them, or the first longestSoundSeconds
// with *warning saying so (left alone otherwise). Every decoder and sound output cuts through
// this one function, so the desktop and the browser keep the same frames and say the same words.
inline std::size_t keptSoundFrames(std::size_t frames, std::string* warning) {
    if (frames <= longestSoundFrames) return frames;
    *warning = "it is longer than " + std::to_string(longestSoundSeconds) + " s; only its beginning is kept";
    return longestSoundFrames;
}

class MusicReader {
public:
    MusicReader();
    ~MusicReader();
    MusicReader(const MusicReader&) = delete;
    MusicReader& operator=(const MusicReader&) = delete;

    // False, with *error, when the file cannot be played; the reader is then closed.
    bool open(const char* path, std::string* error);
    void close();
    bool isOpen() const;

    int streamRate() const;                  // the file's own rate, Hz
    std::uint64_t streamFrames() const;      // length at the file's own rate
    std::uint64_t outputFrames() const;      // length at the output rate

    // Output frames [first, first + count) into out. Frames before 0 or past the end are
    // silence, as is anything a damaged page makes undecodable.
    void read(std::int64_t first, std::size_t count, std::int16_t* out);

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
};

// Reads a whole sound file as mono 16-bit frames at the output rate, at most longestSoundSeconds
// of it. False, with *error in the viewer's words, when the file cannot be used. *warning says
// when the sound was cut (empty otherwise).
bool loadSoundFile(const char* path, std::vector<std::int16_t>* frames, std::string* error, std::string* warning);

// A decoder's float sample as the 16 bits the show plays. Every decoder rounds through this one
// function, so the desktop and the browser play the very same samples.
inline std::int16_t toPcm16(float value) {
    const float scaled = value * 32768.0f;
    if (std::isnan(scaled)) return 0;
    if (scaled <= -32768.0f) return -32768;
    if (scaled >= 32767.0f) return 32767;
    return static_cast<std::int16_t>(std::lrint(scaled));
}

} // namespace quillox
