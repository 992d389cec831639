// song.cpp - reads the song text. Every error stops the parse and names its line: a musician
// editing the file should never get a song that renders but silently dropped half a line.
#include "tools/synth/song.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quillox::synth {

// The longest track sets the length of a pass, so 16 steps of 0.25 beats last 4 beats. Shorter
// tracks stay silent until the next pass. scheduleNotes() advances its loop by this value, which
// must therefore be above zero; closeBlock() sees to that.
double Pattern::beats() const {
    std::size_t longest = 0;
    for (const PatternTrack& track : tracks) longest = std::max(longest, track.steps.size());
    return static_cast<double>(longest) * step;
}

// Relies on the last section's startBeat, which finish() fills in once the sections are known;
// before that the sum is not the song's length.
double Song::totalBeats() const {
    return sections.empty() ? 0.0 : sections.back().startBeat + sections.back().beats;
}

double Song::totalSeconds() const {
    // A set length wins over the sections. The renderer sizes its buffers from this value, so a
    // shorter length cuts the song and a longer one leaves room for tails to ring out.
    if (master.lengthSeconds > 0.0f) return master.lengthSeconds;
    return totalBeats() * secondsPerBeat();
}

// The index returned here is what tracks, automations and note events store, so instruments must
// keep their positions once read. The -1 for an unknown name matches no event, which gives
// noteOnsetSeconds() an empty list.
int Song::findInstrument(const std::string& name) const {
    for (std::size_t i = 0; i < instruments.size(); ++i)
        if (instruments[i].name == name) return static_cast<int>(i);
    return -1;
}

// Takes a letter, an optional accidental, an optional minus and exactly one octave digit.
// Out-of-range notes return false with midi already overwritten, so callers must look at the
// result before using it.
bool parseNoteName(const std::string& token, int& midi) {
    static const int letterSemis[7] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (token.size() < 2) return false;
    // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, so "A4" and "a4"
    // are the same note.
    const char letter = static_cast<char>(token[0] | 0x20);
    if (letter < 'a' || letter > 'g') return false;
    int semis = letterSemis[letter - 'a'];
    std::size_t pos = 1;
    // The accidental is read only after the letter, which keeps "b3" the note B and makes "bb3" B
    // flat.
    if (token[pos] == '#') { ++semis; ++pos; }
    else if (token[pos] == 'b' && pos + 1 < token.size()) { --semis; ++pos; }
    bool negative = false;
    if (pos < token.size() && token[pos] == '-') { negative = true; ++pos; }
    // The length test comes first, so a token that ends before its octave is refused without
    // reading past its end.
    if (pos + 1 != token.size() || token[pos] < '0' || token[pos] > '9') return false;
    const int octave = negative ? -(token[pos] - '0') : token[pos] - '0';
    // Octave -1 starts at 0, so c4 is 5 * 12 + 0 = 60 and a4 is 5 * 12 + 9 = 69. A flat may step
    // below its octave: cb4 is 59.
    midi = (octave + 1) * 12 + semis;
    return midi >= 0 && midi <= 127;
}

namespace {

// The 'length' statement has the same upper limit, so only a total worked out from the sections
// can exceed it. At 44100 Hz an hour is 158,760,000 samples per channel, about 1.27 GB for two
// float channels.
constexpr double longestSongSeconds = 3600.0;

// ---- Reading helpers -------------------------------------------------------------------------

struct ParseError {
    // Holds the reason alone; read() puts the line number in front, and loadSongFile() the path.
    std::string message;
};

// Splits on any whitespace, so tabs, indentation and the carriage return of a Windows line ending
// never reach a word.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// Plain decimals or a fraction such as "3/4" (delay times and steps read best that way).
double parseNumber(const std::string& text, const char* what) {
    // Throws and never returns, so the code after each check can count on a valid value.
    const auto fail = [&]() -> double {
        throw ParseError{std::string("expected a number for ") + what + ", got '" + text + "'"};
    };
    const std::size_t slash = text.find('/');
    const std::string head = slash == std::string::npos ? text : text.substr(0, slash);
    // strtod sets errno on overflow but never clears it, so a stale error from elsewhere would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(head.c_str(), &end);
    // The end pointer catches trailing text such as "12x", errno catches "1e999", and the isfinite
    // test catches "inf" and "nan", which strtod accepts as numbers.
    if (head.empty() || end != head.c_str() + head.size() || errno != 0 || !std::isfinite(value)) fail();
    if (slash != std::string::npos) {
        const std::string tail = text.substr(slash + 1);
        const double divisor = std::strtod(tail.c_str(), &end);
        // Written as a negated comparison so that NaN fails along with zero and negative divisors.
        // A second slash fails too: in "1/2/3" the tail is "2/3", and strtod stops at its slash.
        if (tail.empty() || end != tail.c_str() + tail.size() || !(divisor > 0.0)) fail();
        value /= divisor;
    }
    return value;
}

// Compares in double and narrows to float only afterwards. Both bounds are themselves allowed, so
// "1/64" passes as a pattern step whose minimum is 1.0 / 64.
float parseRanged(const std::string& text, const char* what, double low, double high) {
    const double value = parseNumber(text, what);
    if (value < low || value > high) {
        std::ostringstream out;
        out << what << " must be between " << low << " and " << high << ", got " << text;
        throw ParseError{out.str()};
    }
    return static_cast<float>(value);
}

Wave parseWave(const std::string& text) {
    if (text == "saw") return Wave::Saw;
    if (text == "square") return Wave::Square;
    if (text == "sine") return Wave::Sine;
    if (text == "triangle") return Wave::Triangle;
    if (text == "noise") return Wave::Noise;
    // The message spells out the accepted words, so a new wave needs adding both here and in the
    // tests above.
    throw ParseError{"unknown wave '" + text + "' (saw, square, sine, triangle, noise)"};
}

FilterMode parseFilter(const std::string& text) {
    if (text == "off") return FilterMode::Off;
    if (text == "lowpass") return FilterMode::LowPass;
    if (text == "highpass") return FilterMode::HighPass;
    if (text == "bandpass") return FilterMode::BandPass;
    throw ParseError{"unknown filter '" + text + "' (off, lowpass, highpass, bandpass)"};
}

// ---- Instrument parameters -------------------------------------------------------------------

struct FloatParameter {
    // Both the word matched in the song text and the name shown in a range error.
    const char* key;
    // A pointer to member, so one shared table can write into whichever instrument is open.
    float Instrument::*field;
    float low, high;
};

// Some ranges protect the renderer. A cutoff of at least 20 keeps its logarithm defined, a duck of
// at most 1 keeps the ducked gain from going negative, and pan from -1 to 1 maps to 0 to 0.25 of a
// turn, where the centre, 0.125, gives both sides a gain of 1.
const FloatParameter floatParameters[] = {
    {"gain", &Instrument::gain, 0, 4},
    {"pan", &Instrument::pan, -1, 1},
    {"delay", &Instrument::delaySend, 0, 1},
    {"reverb", &Instrument::reverbSend, 0, 1},
    {"duck", &Instrument::duck, 0, 1},
    {"mix2", &Instrument::mix2, 0, 4},
    {"semi2", &Instrument::semi2, -48, 48},
    {"detune", &Instrument::detune, 0, 200},
    {"spread", &Instrument::spread, 0, 1},
    {"attack", &Instrument::attack, 0, 10},
    {"decay", &Instrument::decay, 0.001f, 10},
    {"sustain", &Instrument::sustain, 0, 1},
    {"release", &Instrument::release, 0.001f, 10},
    {"pitch_env", &Instrument::pitchEnv, -48, 48},
    {"pitch_decay", &Instrument::pitchDecay, 0.001f, 10},
    {"vibrato_rate", &Instrument::vibratoRate, 0, 20},
    {"vibrato_depth", &Instrument::vibratoDepth, 0, 100},
    {"vibrato_delay", &Instrument::vibratoDelay, 0, 10},
    {"drive", &Instrument::drive, 0, 10},
    {"pre_drive", &Instrument::preDrive, 0, 10},
    {"cutoff", &Instrument::cutoff, 20, 20000},
    {"resonance", &Instrument::resonance, 0, 1},
    {"filter_env", &Instrument::filterEnv, -10, 10},
    {"filter_attack", &Instrument::filterAttack, 0, 10},
    {"filter_decay", &Instrument::filterDecay, 0.001f, 10},
    {"filter_sustain", &Instrument::filterSustain, 0, 1},
    {"filter_release", &Instrument::filterRelease, 0.001f, 10},
    {"key_track", &Instrument::keyTrack, 0, 1},
    {"tone_start", &Instrument::toneStart, 20, 20000},
    {"tone_end", &Instrument::toneEnd, 20, 20000},
    {"tone_sweep", &Instrument::toneSweep, 0.001f, 10},
    {"tone", &Instrument::toneLevel, 0, 4},
    {"tone_hold", &Instrument::toneHold, 0, 10},
    {"tone_decay", &Instrument::toneDecay, 0.001f, 10},
    {"click", &Instrument::click, 0, 4},
    {"click_decay", &Instrument::clickDecay, 0.0005f, 1},
    {"click_cutoff", &Instrument::clickCutoff, 0, 20000},
    {"noise", &Instrument::noiseLevel, 0, 4},
    {"noise_decay", &Instrument::noiseDecay, 0.001f, 10},
    {"noise_cutoff", &Instrument::noiseCutoff, 20, 20000},
    {"noise_resonance", &Instrument::noiseResonance, 0, 1},
    {"length", &Instrument::length, 0.001f, 10},
};

// Serves the lines inside an instrument block and also the optional type word on the opening line,
// so both get the same checks.
void setInstrumentParameter(Instrument& instrument, const std::vector<std::string>& words) {
    const std::string& key = words[0];
    if (words.size() != 2) throw ParseError{"'" + key + "' takes one value"};
    const std::string& value = words[1];
    // The table is searched before the special keys below, so a key present in both would never
    // reach its special case.
    for (const FloatParameter& parameter : floatParameters) {
        if (key == parameter.key) {
            instrument.*parameter.field = parseRanged(value, parameter.key, parameter.low, parameter.high);
            return;
        }
    }
    if (key == "type") {
        if (value != "synth" && value != "drum") throw ParseError{"unknown type '" + value + "' (synth, drum)"};
        instrument.drum = value == "drum";
    } else if (key == "wave") {
        instrument.wave1 = parseWave(value);
    } else if (key == "wave2") {
        instrument.wave2 = parseWave(value);
    } else if (key == "filter") {
        instrument.filter = parseFilter(value);
    } else if (key == "noise_filter") {
        instrument.noiseFilter = parseFilter(value);
    } else if (key == "unison") {
        // The cast drops any fraction after the range check, so "2.7" gives 2 and the result stays
        // within 1 to 16.
        instrument.unison = static_cast<int>(parseRanged(value, "unison", 1, 16));
    } else if (key == "polyphony") {
        // At least one voice is required because the renderer's pickVoice() starts from the first
        // element of the voice list.
        instrument.polyphony = static_cast<int>(parseRanged(value, "polyphony", 1, 64));
    } else if (key == "bursts") {
        instrument.bursts = static_cast<int>(parseRanged(value, "bursts", 1, 8));
    } else if (key == "ducker") {
        // Any value above zero switches it on, so 0.5 counts as 1. The note-ons of such an
        // instrument become the duck's trigger times.
        instrument.ducker = parseRanged(value, "ducker", 0, 1) != 0.0f;
    } else {
        throw ParseError{"unknown instrument setting '" + key + "'"};
    }
}

// ---- Pattern tokens --------------------------------------------------------------------------

Step parseStep(const std::string& token) {
    Step step;
    if (token == ".") return step;
    // A hold lengthens the note right before it: "c4 - - ." at a step of 0.25 sounds for 0.75
    // beats. With no note before it, it is silent, and it does not carry over into the pattern's
    // next pass. Only a lone "-" counts, so "c-1" is still a note.
    if (token == "-") { step.kind = Step::Hold; return step; }
    step.kind = Step::Play;
    std::string notes = token;
    const std::size_t at = token.find('@');
    if (at != std::string::npos) {
        notes = token.substr(0, at);
        step.velocity = parseRanged(token.substr(at + 1), "velocity", 0, 1);
    }
    std::size_t start = 0;
    // The test includes start == size so that a trailing plus is caught: "c4+" yields an empty
    // last name, which is refused as an unknown note. For "c4+e4" start goes 0, 3, 6 and the loop
    // ends with two notes.
    while (start <= notes.size()) {
        const std::size_t plus = std::min(notes.find('+', start), notes.size());
        const std::string name = notes.substr(start, plus - start);
        int midi = 0;
        // A hit without a pitch gets note 60, the same as c4.
        if (name == "x") midi = 60;
        else if (!parseNoteName(name, midi)) throw ParseError{"unknown note '" + name + "' in '" + token + "'"};
        step.notes.push_back(midi);
        start = plus + 1;
    }
    return step;
}

// ---- Statements ------------------------------------------------------------------------------

class SongReader {
public:
    // Writes to *song only when the whole text has parsed, so a failure leaves the caller's song
    // as it was. The reader keeps its line count and song between calls, so each text needs a
    // fresh one.
    bool read(const std::string& text, Song* song, std::string* error) {
        std::istringstream in(text);
        std::string line;
        try {
            while (std::getline(in, line)) {
                // Blank and comment lines count as well, so the number in an error matches the one
                // in an editor.
                ++lineNumber_;
                const std::vector<std::string> words = splitWords(line);
                // Skipping empty lists lets every statement handler read words[0] without a check.
                if (!words.empty()) statement(words);
            }
            // The error prefix names the last line of the text by now, so the message carries the
            // line where the block was opened.
            if (block_ != Block::None) throw ParseError{"missing 'end' for the block opened on line " + std::to_string(blockLine_)};
            finish();
        } catch (const ParseError& failure) {
            *error = "line " + std::to_string(lineNumber_) + ": " + failure.message;
            return false;
        }
        *song = std::move(song_);
        return true;
    }

private:
    enum class Block { None, Instrument, Pattern, Section };

    void statement(const std::vector<std::string>& words) {
        // Tested before the block's own handler, so 'end' closes any kind of block and never
        // reaches it as a setting or a step.
        if (words[0] == "end") {
            if (block_ == Block::None) throw ParseError{"'end' without an open block"};
            if (words.size() != 1) throw ParseError{"'end' takes nothing after it"};
            closeBlock();
            return;
        }
        switch (block_) {
            case Block::None: topLevel(words); break;
            // The block handlers work on the last element of their list, which relies on
            // openBlock() having appended it before changing block_.
            case Block::Instrument: setInstrumentParameter(song_.instruments.back(), words); break;
            case Block::Pattern: patternLine(words); break;
            case Block::Section: sectionLine(words); break;
        }
    }

    // Runs only outside blocks, so blocks cannot nest. A setting given twice keeps its last value.
    void topLevel(const std::vector<std::string>& words) {
        const std::string& key = words[0];
        if (key == "instrument" || key == "pattern" || key == "section") {
            openBlock(words);
        } else if (key == "tempo") {
            expectCount(words, 2);
            song_.tempo = parseRanged(words[1], "tempo", 20, 999);
        } else if (key == "rate") {
            expectCount(words, 2);
            song_.master.sampleRate = static_cast<int>(parseRanged(words[1], "rate", 8000, 192000));
        } else if (key == "channels") {
            expectCount(words, 2);
            song_.master.channels = static_cast<int>(parseRanged(words[1], "channels", 1, 2));
        } else if (key == "length") {
            expectCount(words, 2);
            // The minimum is above zero because totalSeconds() reads zero as no length given.
            song_.master.lengthSeconds = parseRanged(words[1], "length", 0.01, 3600);
        } else if (key == "master") {
            keyValues(words, {{"gain", &song_.master.gain, 0, 4},
                              {"ceiling", &song_.master.ceiling, 0.01, 1},
                              {"release", &song_.master.release, 0.001, 5}});
        } else if (key == "delay") {
            keyValues(words, {{"left", &song_.delay.leftBeats, 0.01, 4},
                              {"right", &song_.delay.rightBeats, 0.01, 4},
                              {"feedback", &song_.delay.feedback, 0, 0.95},
                              {"tone", &song_.delay.tone, 100, 20000}});
        } else if (key == "reverb") {
            keyValues(words, {{"size", &song_.reverb.size, 0, 0.98},
                              {"damping", &song_.reverb.damping, 0, 1},
                              {"lowcut", &song_.reverb.lowCut, 20, 2000}});
        } else {
            throw ParseError{"unknown statement '" + key + "'"};
        }
    }

    struct KeyValue {
        const char* key;
        // Points into song_ and is used only while the statement is being read.
        float* target;
        double low, high;
    };

    static void keyValues(const std::vector<std::string>& words, std::initializer_list<KeyValue> keys) {
        // The statement's own word makes a valid count odd: "master gain 1 ceiling 0.9" has five
        // words. This also guarantees that words[i + 1] exists in the loop. A bare "master" passes
        // and changes nothing.
        if (words.size() % 2 != 1) throw ParseError{"'" + words[0] + "' takes name value pairs"};
        for (std::size_t i = 1; i < words.size(); i += 2) {
            const KeyValue* match = nullptr;
            for (const KeyValue& candidate : keys)
                if (words[i] == candidate.key) match = &candidate;
            if (!match) throw ParseError{"unknown " + words[0] + " setting '" + words[i] + "'"};
            *match->target = parseRanged(words[i + 1], match->key, match->low, match->high);
        }
    }

    // The count includes the statement's own word, hence the minus one in the message.
    static void expectCount(const std::vector<std::string>& words, std::size_t count) {
        if (words.size() != count)
            throw ParseError{"'" + words[0] + "' takes " + std::to_string(count - 1) + " value(s)"};
    }

    void openBlock(const std::vector<std::string>& words) {
        if (words.size() < 2) throw ParseError{"'" + words[0] + "' needs a name"};
        const std::string& name = words[1];
        blockLine_ = lineNumber_;
        if (words[0] == "instrument") {
            // Lookups return the first match, so a second instrument of the same name could never
            // be reached.
            if (song_.findInstrument(name) >= 0) throw ParseError{"instrument '" + name + "' is defined twice"};
            Instrument instrument;
            instrument.name = name;
            if (words.size() == 3) setInstrumentParameter(instrument, {"type", words[2]});
            else if (words.size() != 2) throw ParseError{"expected 'instrument NAME [synth|drum]'"};
            song_.instruments.push_back(instrument);
            block_ = Block::Instrument;
        } else if (words[0] == "pattern") {
            if (findPattern(name) >= 0) throw ParseError{"pattern '" + name + "' is defined twice"};
            Pattern pattern;
            pattern.name = name;
            if (words.size() == 4 && words[2] == "step") pattern.step = parseRanged(words[3], "step", 1.0 / 64, 64);
            else if (words.size() != 2) throw ParseError{"expected 'pattern NAME [step BEATS]'"};
            song_.patterns.push_back(pattern);
            // The index belongs to the previous pattern's tracks; left standing, it would let a
            // first line without a name write to a track this pattern may not have.
            currentTrack_ = -1;
            block_ = Block::Pattern;
        } else {
            Section section;
            section.name = name;
            if (words.size() != 4 || (words[2] != "bars" && words[2] != "beats"))
                throw ParseError{"expected 'section NAME bars N' or 'section NAME beats N'"};
            const double count = parseRanged(words[3], "section length", 1.0 / 64, 100000);
            // A bar is four beats, so "bars 8" gives 32. The start beat is left for finish(),
            // which knows all sections before this one.
            section.beats = words[2] == "bars" ? count * 4.0 : count;
            song_.sections.push_back(section);
            block_ = Block::Section;
        }
    }

    void closeBlock() {
        if (block_ == Block::Pattern) {
            const Pattern& pattern = song_.patterns.back();
            // A track can exist without steps, for instance from a line holding only "kick:" or
            // bar lines. A pattern of zero length would keep the loop in scheduleNotes() from ever
            // advancing. Rests count as steps, so a silent pattern is accepted.
            if (pattern.tracks.empty() || pattern.beats() <= 0.0)
                throw ParseError{"pattern '" + pattern.name + "' has no steps"};
        }
        block_ = Block::None;
    }

    // "kick: x . . ." starts (or continues) the kick's line; a line without "name:" continues the
    // previous one, so a long part can be written one bar per line.
    void patternLine(const std::vector<std::string>& words) {
        Pattern& pattern = song_.patterns.back();
        std::size_t first = 0;
        if (words[0].back() == ':') {
            const std::string name = words[0].substr(0, words[0].size() - 1);
            const int instrument = song_.findInstrument(name);
            if (instrument < 0) throw ParseError{"unknown instrument '" + name + "'"};
            // Looks for the instrument's existing track first, so each instrument has one track
            // per pattern and a later line appends to it. An index is kept rather than a pointer
            // because push_back may move the tracks.
            currentTrack_ = -1;
            for (std::size_t i = 0; i < pattern.tracks.size(); ++i)
                if (pattern.tracks[i].instrument == instrument) currentTrack_ = static_cast<int>(i);
            if (currentTrack_ < 0) {
                pattern.tracks.push_back(PatternTrack{instrument, {}});
                currentTrack_ = static_cast<int>(pattern.tracks.size()) - 1;
            }
            first = 1;
        } else if (currentTrack_ < 0) {
            throw ParseError{"pattern line must start with an instrument name and ':'"};
        }
        PatternTrack& track = pattern.tracks[static_cast<std::size_t>(currentTrack_)];
        // Bar lines are only for the eye: they take no time, and "x . | x ." is four steps.
        for (std::size_t i = first; i < words.size(); ++i)
            if (words[i] != "|") track.steps.push_back(parseStep(words[i]));
    }

    // "play a b c [at BAR]"; "automate inst.param FROM TO [at BAR]".
    void sectionLine(const std::vector<std::string>& words) {
        Section& section = song_.sections.back();
        std::vector<std::string> body = words;
        double atBeat = 0.0;
        // The suffix is removed before the statement is looked at, so play and automate share it,
        // and 'once' must come before it, as in "play a once at 2".
        if (body.size() >= 3 && body[body.size() - 2] == "at") {
            // Bars count from zero at the section's start: "at 2" is beat 8 and "at 1/2" is beat
            // 2.
            atBeat = parseNumber(body.back(), "the bar after 'at'") * 4.0;
            // A start exactly at the section's end is refused too, because automatedValue()
            // divides by the beats left after it.
            if (atBeat < 0.0 || atBeat >= section.beats) throw ParseError{"'at' lies outside the section"};
            body.resize(body.size() - 2);
        }
        if (body[0] == "play") {
            // Only the last word is taken as 'once', and it applies to every pattern named on the
            // line.
            const bool once = body.size() >= 2 && body.back() == "once";
            if (once) body.pop_back();
            if (body.size() < 2) throw ParseError{"'play' needs pattern names"};
            // The patterns on one line all start at the same beat, so they sound together rather
            // than in turn. Each must already be defined above the section.
            for (std::size_t i = 1; i < body.size(); ++i) {
                const int pattern = findPattern(body[i]);
                if (pattern < 0) throw ParseError{"unknown pattern '" + body[i] + "'"};
                if (!once) checkSecondPass(section, song_.patterns[static_cast<std::size_t>(pattern)], atBeat);
                section.plays.push_back(Play{pattern, atBeat, once});
            }
        } else if (body[0] == "automate") {
            if (body.size() != 4) throw ParseError{"expected 'automate INSTRUMENT.PARAMETER FROM TO [at BAR]'"};
            // Written order matters: automatedValue() uses the last matching entry whose start has
            // passed, so an entry with an early start overrides those listed before it. Each ramp
            // is measured to the section's end, even if another takes over sooner.
            section.automations.push_back(automation(body, atBeat));
        } else {
            throw ParseError{"unknown section statement '" + body[0] + "' (play, automate)"};
        }
    }

    // A pattern that fits once into what is left of its section, but not twice, starts a second
    // pass that the section's end then chops: in a one-shot (a quack, a hit) that is a second
    // attack cut off mid-sound, and in the music a slip in the lengths. Only a second pass counts
    // (from the third on, a loop that ends mid-pattern is ordinary), and only if it sounds a note
    // before the cut.
    static void checkSecondPass(const Section& section, const Pattern& pattern, double atBeat) {
        const double span = section.beats - atBeat;
        const double length = pattern.beats();
        // A 4-beat pattern passes in 4 or 8 beats, and also in 10, where the cut falls in the
        // third pass; in 6 beats it goes on to the check below. The tolerance, the same as in
        // scheduleNotes(), absorbs rounding from steps such as 1/3.
        if (span <= length + 1e-9 || span >= 2.0 * length - 1e-9) return;
        const double heard = span - length;
        for (const PatternTrack& track : pattern.tracks) {
            // Only steps starting before the cut matter. With 2 beats heard of a 4-beat pattern, a
            // note on its first beat is an error, while one at beat 3 is never reached and is
            // accepted.
            for (std::size_t i = 0; i < track.steps.size() && static_cast<double>(i) * pattern.step < heard - 1e-9; ++i) {
                if (track.steps[i].kind != Step::Play) continue;
                std::ostringstream out;
                out << "pattern '" << pattern.name << "' lasts " << length << " beats, so section '" << section.name
                    << "' starts it a second time and cuts that pass after " << heard << " beats; write 'play "
                    << pattern.name << " once' to play it once, or make the section hold whole passes";
                throw ParseError{out.str()};
            }
        }
    }

    Automation automation(const std::vector<std::string>& body, double atBeat) const {
        Automation automation;
        automation.atBeat = atBeat;
        // Splits at the first dot, so an instrument with a dot in its name cannot be addressed
        // here.
        const std::size_t dot = body[1].find('.');
        if (dot == std::string::npos) throw ParseError{"expected INSTRUMENT.PARAMETER, got '" + body[1] + "'"};
        const std::string owner = body[1].substr(0, dot);
        automation.parameter = body[1].substr(dot + 1);
        // Tested before the instruments, so 'master' always means the output, even if an
        // instrument has that name.
        if (owner == "master") {
            if (automation.parameter != "gain") throw ParseError{"the master has only 'gain' to automate"};
        } else {
            automation.instrument = song_.findInstrument(owner);
            if (automation.instrument < 0) throw ParseError{"unknown instrument '" + owner + "'"};
            const std::string& p = automation.parameter;
            // These are the names renderChunk() asks for; another one would be stored but have no
            // effect until the renderer reads it as well.
            if (p != "gain" && p != "cutoff" && p != "delay" && p != "reverb")
                throw ParseError{"cannot automate '" + p + "' (gain, cutoff, delay, reverb)"};
        }
        // A cutoff sweeps evenly in octaves through the logarithm of to / from, so neither end may
        // be zero. From 200 to 3200 is four octaves, and halfway it stands at 800.
        const bool frequency = automation.parameter == "cutoff";
        automation.from = parseRanged(body[2], "automation start", frequency ? 20 : 0, frequency ? 20000 : 4);
        automation.to = parseRanged(body[3], "automation end", frequency ? 20 : 0, frequency ? 20000 : 4);
        return automation;
    }

    void finish() {
        if (song_.sections.empty()) throw ParseError{"the song has no sections"};
        double beat = 0.0;
        for (Section& section : song_.sections) {
            // Sections follow each other without gaps: lengths of 32 and 16 beats start at 0 and
            // 32. This must come before the length check, since totalSeconds() may read the last
            // start beat.
            section.startBeat = beat;
            beat += section.beats;
        }
        // Everything is rendered in memory: a slip of the pen ("bars 80000") must not ask for
        // gigabytes.
        if (song_.totalSeconds() > longestSongSeconds)
            throw ParseError{"the song lasts " + std::to_string(static_cast<long>(song_.totalSeconds())) +
                             " s; at most " + std::to_string(static_cast<long>(longestSongSeconds)) + " s can be rendered"};
    }

    // Plays store this index, so patterns, like instruments, are only ever appended.
    int findPattern(const std::string& name) const {
        for (std::size_t i = 0; i < song_.patterns.size(); ++i)
            if (song_.patterns[i].name == name) return static_cast<int>(i);
        return -1;
    }

    Song song_;
    Block block_ = Block::None;
    int lineNumber_ = 0;
    int blockLine_ = 0;
    int currentTrack_ = -1;
};

} // namespace

bool parseSong(const std::string& text, Song* song, std::string* error) {
    // Both pointers must be valid. The error text is written only on failure, so a successful call
    // leaves its old content in place.
    return SongReader().read(text, song, error);
}

bool loadSongFile(const std::string& path, Song* song, std::string* error) {
    // Binary mode hands the bytes over unchanged on every platform; any carriage returns are
    // dropped later as whitespace.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open the song file";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (parseSong(text.str(), song, error)) return true;
    *error = path + ": " + *error;
    return false;
}

} // namespace quillox::synth
