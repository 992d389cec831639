// render.cpp - the song's timeline, the instrument buses and the master.
//
// Work goes in chunks of at most kMaxChunk samples that never straddle a note-on, so every note
// starts on its exact sample. Per chunk: start the due notes, read the automation, let each
// instrument's voices add into its bus, then mix the buses (gain, pan, sidechain duck, sends)
// into the master and run the delay and the reverb on the sends.
#include "tools/synth/render.h"

#include "tools/synth/effects.h"
#include "tools/synth/voice.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quillox::synth {

std::int64_t beatToSample(const Song& song, double beat) {
    return std::llround(beat * song.secondsPerBeat() * song.master.sampleRate);
}

std::vector<NoteEvent> scheduleNotes(const Song& song) {
    std::vector<NoteEvent> events;
    for (const Section& section : song.sections) {
        const double sectionEnd = section.startBeat + section.beats;
        for (const Play& play : section.plays) {
            const Pattern& pattern = song.patterns[static_cast<std::size_t>(play.pattern)];
            const double patternBeats = pattern.beats();
            // The pattern loops until the section ends; a note held past the end is cut there.
            for (double loop = section.startBeat + play.atBeat; loop < sectionEnd - 1e-9; loop += patternBeats) {
                for (const PatternTrack& track : pattern.tracks) {
                    for (std::size_t i = 0; i < track.steps.size(); ++i) {
                        const Step& step = track.steps[i];
                        if (step.kind != Step::Play) continue;
                        const double on = loop + static_cast<double>(i) * pattern.step;
                        if (on >= sectionEnd - 1e-9) break;
                        std::size_t length = 1;
                        while (i + length < track.steps.size() && track.steps[i + length].kind == Step::Hold) ++length;
                        const double off = std::min(sectionEnd, on + static_cast<double>(length) * pattern.step);
                        for (int note : step.notes)
                            events.push_back(NoteEvent{beatToSample(song, on), beatToSample(song, off),
                                                       track.instrument, note, step.velocity});
                    }
                }
            }
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return std::tie(a.start, a.instrument, a.note) < std::tie(b.start, b.instrument, b.note);
    });
    return events;
}

std::vector<double> noteOnsetSeconds(const Song& song, const std::string& instrument) {
    const int index = song.findInstrument(instrument);
    std::vector<double> onsets;
    std::int64_t last = -1;
    for (const NoteEvent& event : scheduleNotes(song)) {
        if (event.instrument != index || event.start == last) continue;   // a chord is one onset
        onsets.push_back(static_cast<double>(event.start) / song.master.sampleRate);
        last = event.start;
    }
    return onsets;
}

namespace {

// ---- Automation ------------------------------------------------------------------------------

float automatedValue(const Section& section, int instrument, const std::string& parameter,
                     float base, double beat) {
    const Automation* active = nullptr;
    for (const Automation& automation : section.automations)
        if (automation.instrument == instrument && automation.parameter == parameter &&
            beat >= section.startBeat + automation.atBeat)
            active = &automation;
    if (!active) return base;
    const double span = section.beats - active->atBeat;
    const double t = std::clamp((beat - section.startBeat - active->atBeat) / span, 0.0, 1.0);
    // Frequencies sweep evenly in octaves, everything else in plain steps.
    if (parameter == "cutoff")
        return static_cast<float>(active->from * exp2Exact(t * log2Exact(static_cast<double>(active->to) / active->from)));
    return static_cast<float>(active->from + (active->to - active->from) * t);
}

// ---- Sidechain pump --------------------------------------------------------------------------

// The shape a kick presses into the ducked instruments: in over 3 ms, held 25 ms, back over 200 ms.
std::vector<float> makeDuckShape(float rate) {
    const std::size_t length = static_cast<std::size_t>(0.23f * rate);
    std::vector<float> shape(length + 1, 0.0f);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / rate;
        if (t < 0.003) shape[n] = static_cast<float>(t / 0.003);
        else if (t < 0.028) shape[n] = 1.0f;
        else shape[n] = static_cast<float>(0.5 + 0.5 * cosTurns(0.5 * std::min(1.0, (t - 0.028) / 0.2)));
    }
    return shape;
}

// ---- One instrument's bus --------------------------------------------------------------------

struct Bus {
    const Instrument* instrument = nullptr;
    std::vector<Voice> voices;
    float panLeft = 1.0f, panRight = 1.0f;
    float gain = 0.0f, delaySend = 0.0f, reverbSend = 0.0f;
    LiveParameters live;
    float left[kMaxChunk] = {};
    float right[kMaxChunk] = {};
};

Voice& pickVoice(Bus& bus) {
    Voice* oldest = &bus.voices.front();
    for (Voice& voice : bus.voices) {
        if (!voice.active()) return voice;
        if (voice.startSample() < oldest->startSample()) oldest = &voice;
    }
    return *oldest;   // steal: the longest-sounding note is the least missed
}

class Renderer {
public:
    explicit Renderer(const Song& song) : song_(song), rate_(static_cast<float>(song.master.sampleRate)) {
        for (const Instrument& instrument : song.instruments) {
            Bus bus;
            bus.instrument = &instrument;
            bus.voices.resize(static_cast<std::size_t>(instrument.polyphony));
            const double turns = (instrument.pan + 1.0) / 8.0;   // equal power: a quarter turn across
            bus.panLeft = static_cast<float>(cosTurns(turns) * std::sqrt(2.0));
            bus.panRight = static_cast<float>(sinTurns(turns) * std::sqrt(2.0));
            buses_.push_back(std::move(bus));
        }
        delay_.setup(song.delay, song.secondsPerBeat(), rate_);
        reverb_.setup(song.reverb, rate_);
        duckShape_ = makeDuckShape(rate_);
        events_ = scheduleNotes(song);
    }

    RenderedAudio run() {
        RenderedAudio out;
        out.rate = song_.master.sampleRate;
        out.channels = song_.master.channels;
        const auto total = static_cast<std::size_t>(std::llround(song_.totalSeconds() * rate_));
        out.left.assign(total, 0.0f);
        out.right.assign(total, 0.0f);
        std::size_t nextEvent = 0;
        std::size_t section = 0;
        for (std::int64_t position = 0; position < static_cast<std::int64_t>(total);) {
            std::int64_t end = std::min<std::int64_t>(position + kMaxChunk, static_cast<std::int64_t>(total));
            while (nextEvent < events_.size() && events_[nextEvent].start <= position) startNote(events_[nextEvent++]);
            if (nextEvent < events_.size()) end = std::min(end, events_[nextEvent].start);
            const double beat = static_cast<double>(position) / (song_.secondsPerBeat() * rate_);
            while (section + 1 < song_.sections.size() && beat >= song_.sections[section + 1].startBeat) ++section;
            const int count = static_cast<int>(end - position);
            renderChunk(song_.sections[section], beat, position, count,
                        out.left.data() + position, out.right.data() + position);
            position = end;
        }
        limit(out.left, out.right, song_.master.ceiling, song_.master.release, rate_);
        return out;
    }

private:
    void startNote(const NoteEvent& event) {
        Bus& bus = buses_[static_cast<std::size_t>(event.instrument)];
        // A seed per note: the noise and the unison phases differ from note to note but not from
        // render to render.
        const std::uint32_t seed = 0x51u + static_cast<std::uint32_t>(noteCounter_++) * 2654435761u;
        pickVoice(bus).start(*bus.instrument, event.note, event.velocity, event.start, event.release, seed, rate_);
        if (bus.instrument->ducker && event.velocity > 0.0f) lastDuck_ = event.start;
    }

    void renderChunk(const Section& section, double beat, std::int64_t position, int count, float* outLeft,
                     float* outRight) {
        float sendDelayLeft[kMaxChunk] = {}, sendDelayRight[kMaxChunk] = {};
        float sendReverbLeft[kMaxChunk] = {}, sendReverbRight[kMaxChunk] = {};
        float duck[kMaxChunk];
        for (int i = 0; i < count; ++i) {
            const std::int64_t since = position + i - lastDuck_;
            duck[i] = lastDuck_ >= 0 && since >= 0 && since < static_cast<std::int64_t>(duckShape_.size())
                          ? duckShape_[static_cast<std::size_t>(since)] : 0.0f;
        }
        for (std::size_t b = 0; b < buses_.size(); ++b) {
            Bus& bus = buses_[b];
            const Instrument& in = *bus.instrument;
            const int index = static_cast<int>(b);
            bus.gain = automatedValue(section, index, "gain", in.gain, beat);
            bus.delaySend = automatedValue(section, index, "delay", in.delaySend, beat);
            bus.reverbSend = automatedValue(section, index, "reverb", in.reverbSend, beat);
            bus.live.cutoff = automatedValue(section, index, "cutoff", in.cutoff, beat);
            std::fill(bus.left, bus.left + count, 0.0f);
            std::fill(bus.right, bus.right + count, 0.0f);
            bool sounding = false;
            for (Voice& voice : bus.voices) {
                if (!voice.active()) continue;
                voice.render(bus.live, position, count, bus.left, bus.right);
                sounding = true;
            }
            if (!sounding) continue;
            for (int i = 0; i < count; ++i) {
                const float gain = bus.gain * (1.0f - in.duck * duck[i]);
                const float l = bus.left[i] * gain * bus.panLeft;
                const float r = bus.right[i] * gain * bus.panRight;
                outLeft[i] += l;
                outRight[i] += r;
                sendDelayLeft[i] += l * bus.delaySend;
                sendDelayRight[i] += r * bus.delaySend;
                sendReverbLeft[i] += l * bus.reverbSend;
                sendReverbRight[i] += r * bus.reverbSend;
            }
        }
        delay_.process(sendDelayLeft, sendDelayRight, count);
        for (int i = 0; i < count; ++i) {
            // Echoes are part of the room too.
            sendReverbLeft[i] += 0.25f * sendDelayLeft[i];
            sendReverbRight[i] += 0.25f * sendDelayRight[i];
        }
        reverb_.process(sendReverbLeft, sendReverbRight, count);
        const float master = automatedValue(section, -1, "gain", song_.master.gain, beat);
        for (int i = 0; i < count; ++i) {
            outLeft[i] = (outLeft[i] + sendDelayLeft[i] + sendReverbLeft[i]) * master;
            outRight[i] = (outRight[i] + sendDelayRight[i] + sendReverbRight[i]) * master;
        }
    }

    const Song& song_;
    float rate_;
    std::vector<Bus> buses_;
    std::vector<NoteEvent> events_;
    StereoDelay delay_;
    Reverb reverb_;
    std::vector<float> duckShape_;
    std::int64_t lastDuck_ = -1;
    std::uint64_t noteCounter_ = 0;
};

} // namespace

RenderedAudio renderSong(const Song& song) {
    return Renderer(song).run();
}

} // namespace quillox::synth
