// render.h - turns a parsed Song into stereo samples.
//
// scheduleNotes() lays the sections' patterns out as notes in sample time; renderSong() plays
// them through the instruments, the send effects and the master limiter. Both are pure functions
// of the song: the same song gives the same samples, bit for bit. Single-threaded.
#pragma once

#include "tools/synth/song.h"

#include <cstdint>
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

std::int64_t beatToSample(const Song& song, double beat);
std::vector<NoteEvent> scheduleNotes(const Song& song);   // sorted by start
// Note-on times, in seconds, of one instrument (e.g. the kick the beat trigger should follow).
std::vector<double> noteOnsetSeconds(const Song& song, const std::string& instrument);
RenderedAudio renderSong(const Song& song);

} // namespace quillox::synth
