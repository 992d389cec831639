// song.h - the song: its text format and the data the renderer plays.
//
// A song is plain text, one statement per line, '#' starts a comment. See README.md beside this
// file for the format; tools/synth/songs/ holds the production's songs. parseSong() turns the text
// into a Song or into one error that names the line; nothing is rendered from a text that did not
// parse. Single-threaded; no global state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillox::synth {

enum class Wave { Saw, Square, Sine, Triangle, Noise };
enum class FilterMode { Off, LowPass, HighPass, BandPass };

// Zero-filled except for the defaults written here, so an instrument block only lists what it
// changes. Times in seconds, frequencies in Hz, pitch offsets in semitones.
struct Instrument {
    std::string name;
    bool drum = false;   // "type drum": pitch-swept tone + click + filtered noise; else "type synth"

    // Mixing (both kinds)
    float gain = 0.5f;
    float pan = 0.0f;          // -1 left .. +1 right
    float delaySend = 0.0f;
    float reverbSend = 0.0f;
    float duck = 0.0f;         // how far the kick pushes this instrument down (0..1)
    bool ducker = false;       // its notes pump the other instruments
    int polyphony = 8;

    // Synth: two oscillator groups, each with unison voices
    Wave wave1 = Wave::Saw;
    Wave wave2 = Wave::Saw;
    float mix2 = 0.0f;         // level of group 2 (group 1 is at 1)
    float semi2 = 0.0f;        // group 2 transposition
    int unison = 1;
    float detune = 0.0f;       // cents between the outermost unison voices
    float spread = 0.0f;       // stereo width of the unison voices (0..1)
    float attack = 0.005f, decay = 0.1f, sustain = 1.0f, release = 0.05f;
    float pitchEnv = 0.0f, pitchDecay = 0.05f;   // semitones added at the start, decaying
    float vibratoRate = 5.0f, vibratoDepth = 0.0f, vibratoDelay = 0.2f;   // depth in cents
    float drive = 0.0f;        // soft saturation after the filter
    float preDrive = 0.0f;     // soft saturation before the filter, so the filter shapes the grit

    FilterMode filter = FilterMode::Off;
    float cutoff = 20000.0f;
    float resonance = 0.0f;    // 0..1, self-oscillation near 1
    float filterEnv = 0.0f;    // octaves the filter envelope adds at its peak
    float filterAttack = 0.001f, filterDecay = 0.2f, filterSustain = 0.0f, filterRelease = 0.1f;
    float keyTrack = 0.0f;     // 1 = cutoff follows the note's pitch

    // Drum
    float toneStart = 180.0f, toneEnd = 50.0f, toneSweep = 0.03f;
    float toneLevel = 0.0f, toneHold = 0.0f, toneDecay = 0.2f;
    float click = 0.0f;
    float clickDecay = 0.004f;  // seconds to -40 dB
    float clickCutoff = 0.0f;   // high-pass on the click noise; 0 leaves it full-band
    float noiseLevel = 0.0f, noiseDecay = 0.1f;
    FilterMode noiseFilter = FilterMode::HighPass;
    float noiseCutoff = 5000.0f, noiseResonance = 0.0f;
    int bursts = 1;            // clap: the noise starts again every 10 ms, this many times
    float length = 0.5f;       // a drum voice ends after this long whatever the pattern says
};

// One token of a pattern line: notes start on it, or the previous notes are held, or silence.
struct Step {
    enum Kind { Rest, Hold, Play } kind = Rest;
    std::vector<int> notes;    // MIDI numbers; a drum plays its own sound whatever the number
    float velocity = 1.0f;
};

struct PatternTrack {
    int instrument = -1;       // index into Song::instruments
    std::vector<Step> steps;
};

struct Pattern {
    std::string name;
    double step = 0.25;        // beats per token
    std::vector<PatternTrack> tracks;
    double beats() const;      // the longest track
};

struct Play {
    int pattern = -1;
    double atBeat = 0.0;       // from the start of its section
    bool once = false;         // one pass, then silence for the rest of the section; else it loops
};

// A parameter sweeping across (part of) a section. instrument -1 = the master gain.
struct Automation {
    int instrument = -1;
    std::string parameter;     // "gain", "cutoff", "delay", "reverb"
    float from = 0.0f, to = 0.0f;
    double atBeat = 0.0;       // from the start of its section to its end
};

struct Section {
    std::string name;
    double beats = 0.0;
    double startBeat = 0.0;    // filled in by the parser
    std::vector<Play> plays;
    std::vector<Automation> automations;
};

struct DelaySettings {
    float leftBeats = 0.75f, rightBeats = 0.5f, feedback = 0.35f, tone = 4000.0f;
};
struct ReverbSettings {
    float size = 0.8f, damping = 0.4f, lowCut = 200.0f;
};
struct MasterSettings {
    float gain = 1.0f, ceiling = 0.89f, release = 0.1f;
    int channels = 2;
    int sampleRate = 44100;
    float lengthSeconds = 0.0f;   // 0: the end of the last section
};

struct Song {
    double tempo = 120.0;      // beats per minute
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<Section> sections;
    DelaySettings delay;
    ReverbSettings reverb;
    MasterSettings master;

    double secondsPerBeat() const { return 60.0 / tempo; }
    double totalBeats() const;
    double totalSeconds() const;
    int findInstrument(const std::string& name) const;   // -1 if absent
};

// Both fill *song and return true, or return false with *error set to one message that names
// the line ("line 12: unknown note 'H4'"; loadSongFile puts the file name in front).
bool parseSong(const std::string& text, Song* song, std::string* error);
bool loadSongFile(const std::string& path, Song* song, std::string* error);

// "A4" = 69, "C#3", "Eb5", "c-1" .. "G9". Returns false on anything else.
bool parseNoteName(const std::string& token, int& midi);

} // namespace quillox::synth
