// render.h - turns a parsed Song into stereo samples.
//
// scheduleNotes() lays the sections' patterns out as notes in sample time; renderSong() plays
// them through the instruments, the send effects and the master limiter. Both are pure functions
// of the song: the same song gives the same samples, bit for bit. Single-threaded.
#pragma once

#include "tools/synth/song.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quillox::synth {

struct NoteEvent {
    std::int64_t start = 0;     // sample of the note-on
    std::int64_t release = 0;   // sample of the note-off
    int instrument = 0;
    int note = 60;
    float velocity = 1.0f;
};

struct RenderedAudio {
    int rate = 44100;
    int channels = 2;           // how the song wants to be written; left/right are always filled
    std::vector<float> left, right;
    double seconds() const { return static_cast<double>(left.size()) / rate; }
};

// What a measurement may ask of a render besides the finished mix.
struct RenderOptions {
    int soloInstrument = -1;      // only this instrument's voices sound (its sends still do)
    bool limiter = true;          // off: the mix as it reaches the limiter
    bool meterInstruments = false;
};

// Filled only as far as the options ask.
struct RenderReport {
    std::vector<float> limiterGain;   // per sample, 1 = untouched
    // Per instrument, the peak of its bus (after its gain and pan, before the duck) in each millisecond.
    std::vector<std::vector<float>> instrumentPeaks;
    int peakBlock = 44;               // samples per entry of instrumentPeaks
};

std::int64_t beatToSample(const Song& song, double beat);
std::vector<NoteEvent> scheduleNotes(const Song& song);   // sorted by start
// Note-on times, in seconds, of one instrument (e.g. the kick the beat trigger should follow).
std::vector<double> noteOnsetSeconds(const Song& song, const std::string& instrument);
RenderedAudio renderSong(const Song& song);

class Renderer;

// The song rendered a piece at a time, for a player that starts while the rest is being made:
// the same samples, bit for bit, as renderSong. audio()'s channels have the whole song's length;
// the first finishedSamples() of them are final, and stay where they are.
class SongStream {
public:
    explicit SongStream(const Song& song);   // the song must outlive the stream
    ~SongStream();
    SongStream(const SongStream&) = delete;
    SongStream& operator=(const SongStream&) = delete;

    std::size_t totalSamples() const;
    std::size_t finishedSamples() const;
    // Renders about `samples` more (whole chunks, up to the end); returns finishedSamples().
    std::size_t renderMore(std::size_t samples);
    const RenderedAudio& audio() const;

private:
    std::unique_ptr<Renderer> renderer_;
};

RenderedAudio renderSong(const Song& song, const RenderOptions& options, RenderReport* report);

} // namespace quillox::synth
