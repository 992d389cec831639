// render.cpp - the song's timeline, the instrument buses and the master.
//
// Work goes in chunks of at most maxChunk samples that never straddle a note-on, so every note
// starts on its exact sample. Per chunk: start the due notes, read the automation, let each
// instrument's voices add into its bus, then mix the buses (gain, pan, sidechain duck, sends)
// into the master and run the delay and the reverb on the sends.
#include "tools/synth/render.h"

#include "tools/synth/effects.h"
#include "tools/synth/voice.h"

#include <algorithm>
#include <cmath>
#include <memory>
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
            // The pattern loops until the section ends (or plays one pass); a note held past the end
            // is cut there.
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
                if (play.once) break;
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

// Levels reach 1 % of a jump in this time: quick enough to follow a sweep, slow enough that no
// step is heard.
constexpr float automationGlideSeconds = 0.08f;

// ---- Sidechain pump --------------------------------------------------------------------------

// The shape a kick presses into the ducked instruments: held 25 ms from the kick, back over
// 200 ms. The notes are known in advance, so the duck goes in over the 3 ms before the kick
// (duckLead) and the kick's first peak lands on a mix that has already made room for it.
constexpr double duckLeadSeconds = 0.003;

std::vector<float> makeDuckShape(float rate) {
    const std::size_t length = static_cast<std::size_t>(0.23f * rate);
    std::vector<float> shape(length + 1, 0.0f);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / rate;
        if (t < 0.025) shape[n] = 1.0f;
        else shape[n] = static_cast<float>(0.5 + 0.5 * cosTurns(0.5 * std::min(1.0, (t - 0.025) / 0.2)));
    }
    return shape;
}

// ---- One instrument's bus --------------------------------------------------------------------

// Automation moves in steps, once per chunk, and snaps back to the instrument's own value where a
// section ends: every level glides towards its target over a few tens of milliseconds instead, so
// a note still ringing across a section start is faded, not chopped.
struct Glide {
    float value = 0.0f;
    float target = 0.0f;
    bool started = false;

    void setTarget(float goal) {
        target = goal;
        if (!started) {
            value = goal;
            started = true;
        }
    }
    float next(float coef) {
        value = flushDenormal(target + (value - target) * coef);
        return value;
    }
};

struct Bus {
    const Instrument* instrument = nullptr;
    std::vector<Voice> voices;
    float panLeft = 1.0f, panRight = 1.0f;
    Glide gain, delaySend, reverbSend;
    float cutoffOctaves = 0.0f;   // log2 of the cutoff, gliding per chunk
    bool cutoffStarted = false;
    LiveParameters live;
    float left[maxChunk] = {};
    float right[maxChunk] = {};
};

Voice& pickVoice(Bus& bus) {
    Voice* oldest = &bus.voices.front();
    for (Voice& voice : bus.voices) {
        if (!voice.active()) return voice;
        if (voice.startSample() < oldest->startSample()) oldest = &voice;
    }
    return *oldest;   // steal: the longest-sounding note is the least missed
}

} // namespace

class Renderer {
public:
    Renderer(const Song& song, const RenderOptions& options, RenderReport* report)
        : song_(song), options_(options), report_(report), rate_(static_cast<float>(song.master.sampleRate)),
          total_(static_cast<std::size_t>(std::llround(song.totalSeconds() * rate_))), dcLeft_(rate_),
          dcRight_(rate_), limiter_(options.limiter ? total_ : 0, song.master.ceiling, song.master.release, rate_, report != nullptr) {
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
        for (const NoteEvent& event : events_)
            if (song.instruments[static_cast<std::size_t>(event.instrument)].ducker && event.velocity > 0.0f)
                duckStarts_.push_back(event.start);
        glideCoef_ = fallCoefficient(automationGlideSeconds, rate_);
        out_.rate = song_.master.sampleRate;
        out_.channels = song_.master.channels;
        out_.left.assign(total_, 0.0f);
        out_.right.assign(total_, 0.0f);
        if (report_ && options_.meterInstruments) {
            const auto blocks = static_cast<std::size_t>(song.totalSeconds() * rate_) / report_->peakBlock + 2;
            report_->instrumentPeaks.assign(song.instruments.size(), std::vector<float>(blocks, 0.0f));
        }
    }

    std::size_t totalSamples() const { return total_; }
    std::size_t finishedSamples() const { return finished_; }
    const RenderedAudio& audio() const { return out_; }
    RenderedAudio take() { return std::move(out_); }

    // Mixes whole chunks until at least `samples` more are mixed (chunks keep the boundaries a
    // render of the whole song has, so the glides step alike), then finishes what can be finished.
    std::size_t renderMore(std::size_t samples) {
        const auto total = static_cast<std::int64_t>(total_);
        const std::int64_t target = std::min<std::int64_t>(position_ + static_cast<std::int64_t>(samples), total);
        const std::int64_t from = position_;
        while (position_ < target) {
            std::int64_t end = std::min<std::int64_t>(position_ + maxChunk, total);
            while (nextEvent_ < events_.size() && events_[nextEvent_].start <= position_) startNote(events_[nextEvent_++]);
            if (nextEvent_ < events_.size()) end = std::min(end, events_[nextEvent_].start);
            const double beat = static_cast<double>(position_) / (song_.secondsPerBeat() * rate_);
            while (section_ + 1 < song_.sections.size() && beat >= song_.sections[section_ + 1].startBeat) ++section_;
            const int count = static_cast<int>(end - position_);
            renderChunk(song_.sections[section_], beat, position_, count, out_.left.data() + position_,
                        out_.right.data() + position_);
            position_ = end;
        }
        const auto mixed = static_cast<std::size_t>(position_ - from);
        dcLeft_.process(out_.left.data() + from, mixed);
        dcRight_.process(out_.right.data() + from, mixed);
        if (!options_.limiter) {
            finished_ = static_cast<std::size_t>(position_);
        } else {
            finished_ = limiter_.advance(out_.left, out_.right, static_cast<std::size_t>(position_));
            if (report_ && finished_ == total_) report_->limiterGain = limiter_.takeGains();
        }
        return finished_;
    }

private:
    void startNote(const NoteEvent& event) {
        Bus& bus = buses_[static_cast<std::size_t>(event.instrument)];
        // A seed per note: the noise and the unison phases differ from note to note but not from
        // render to render.
        const std::uint32_t seed = 0x51u + static_cast<std::uint32_t>(noteCounter_++) * 2654435761u;
        pickVoice(bus).start(*bus.instrument, event.note, event.velocity, event.start, event.release, seed, rate_);
    }

    void renderChunk(const Section& section, double beat, std::int64_t position, int count, float* outLeft,
                     float* outRight) {
        float sendDelayLeft[maxChunk] = {}, sendDelayRight[maxChunk] = {};
        float sendReverbLeft[maxChunk] = {}, sendReverbRight[maxChunk] = {};
        float duck[maxChunk];
        for (int i = 0; i < count; ++i) {
            const std::int64_t now = position + i;
            while (nextDuck_ < duckStarts_.size() && duckStarts_[nextDuck_] <= now) lastDuck_ = duckStarts_[nextDuck_++];
            const std::int64_t since = now - lastDuck_;
            float value = lastDuck_ >= 0 && since < static_cast<std::int64_t>(duckShape_.size())
                              ? duckShape_[static_cast<std::size_t>(since)] : 0.0f;
            if (nextDuck_ < duckStarts_.size()) {
                const double until = static_cast<double>(duckStarts_[nextDuck_] - now) / rate_;
                if (until < duckLeadSeconds) value = std::max(value, static_cast<float>(1.0 - until / duckLeadSeconds));
            }
            duck[i] = value;
        }
        for (std::size_t b = 0; b < buses_.size(); ++b) {
            Bus& bus = buses_[b];
            const Instrument& in = *bus.instrument;
            const int index = static_cast<int>(b);
            bus.gain.setTarget(automatedValue(section, index, "gain", in.gain, beat));
            bus.delaySend.setTarget(automatedValue(section, index, "delay", in.delaySend, beat));
            bus.reverbSend.setTarget(automatedValue(section, index, "reverb", in.reverbSend, beat));
            glideCutoff(bus, automatedValue(section, index, "cutoff", in.cutoff, beat), count);
            const bool muted = options_.soloInstrument >= 0 && options_.soloInstrument != index;
            std::fill(bus.left, bus.left + count, 0.0f);
            std::fill(bus.right, bus.right + count, 0.0f);
            bool sounding = false;
            for (Voice& voice : bus.voices) {
                if (!voice.active() || muted) continue;
                voice.render(bus.live, position, count, bus.left, bus.right);
                sounding = true;
            }
            if (!sounding) {
                // Silent buses still glide, so a solo render hears every level as the mix does.
                for (int i = 0; i < count; ++i) {
                    bus.gain.next(glideCoef_);
                    bus.delaySend.next(glideCoef_);
                    bus.reverbSend.next(glideCoef_);
                }
                continue;
            }
            float* peaks = report_ && options_.meterInstruments ? report_->instrumentPeaks[b].data() : nullptr;
            for (int i = 0; i < count; ++i) {
                const float gain = bus.gain.next(glideCoef_) * (1.0f - in.duck * duck[i]);
                const float delaySend = bus.delaySend.next(glideCoef_);
                const float reverbSend = bus.reverbSend.next(glideCoef_);
                const float l = bus.left[i] * gain * bus.panLeft;
                const float r = bus.right[i] * gain * bus.panRight;
                outLeft[i] += l;
                outRight[i] += r;
                sendDelayLeft[i] += l * delaySend;
                sendDelayRight[i] += r * delaySend;
                sendReverbLeft[i] += l * reverbSend;
                sendReverbRight[i] += r * reverbSend;
                if (peaks) {
                    // Before the duck: the pump is the mix's doing, not the instrument's.
                    const float unducked = bus.gain.value;
                    float& peak = peaks[static_cast<std::size_t>(position + i) / static_cast<std::size_t>(report_->peakBlock)];
                    peak = std::max({peak, std::fabs(bus.left[i] * unducked * bus.panLeft),
                                     std::fabs(bus.right[i] * unducked * bus.panRight)});
                }
            }
        }
        delay_.process(sendDelayLeft, sendDelayRight, count);
        for (int i = 0; i < count; ++i) {
            // Echoes are part of the room too.
            sendReverbLeft[i] += 0.25f * sendDelayLeft[i];
            sendReverbRight[i] += 0.25f * sendDelayRight[i];
        }
        reverb_.process(sendReverbLeft, sendReverbRight, count);
        masterGain_.setTarget(automatedValue(section, -1, "gain", song_.master.gain, beat));
        for (int i = 0; i < count; ++i) {
            const float master = masterGain_.next(glideCoef_);
            outLeft[i] = (outLeft[i] + sendDelayLeft[i] + sendReverbLeft[i]) * master;
            outRight[i] = (outRight[i] + sendDelayRight[i] + sendReverbRight[i]) * master;
        }
    }

    // The cutoff glides in octaves, once per chunk, with the same time constant as the levels.
    void glideCutoff(Bus& bus, float target, int count) {
        const float targetOctaves = static_cast<float>(log2Exact(target));
        if (!bus.cutoffStarted) {
            bus.cutoffOctaves = targetOctaves;
            bus.cutoffStarted = true;
        }
        const float coef = static_cast<float>(expExact(-4.605170185988091 * count / (automationGlideSeconds * rate_)));
        bus.cutoffOctaves = targetOctaves + (bus.cutoffOctaves - targetOctaves) * coef;
        bus.live.cutoff = static_cast<float>(exp2Exact(bus.cutoffOctaves));
    }

    const Song& song_;
    RenderOptions options_;
    RenderReport* report_;
    float rate_;
    std::size_t total_;
    RenderedAudio out_;
    std::int64_t position_ = 0;   // mixed so far
    std::size_t finished_ = 0;    // past the DC block and the limiter
    std::size_t nextEvent_ = 0;
    std::size_t section_ = 0;
    DcBlocker dcLeft_, dcRight_;
    StreamingLimiter limiter_;
    float glideCoef_ = 0.0f;
    Glide masterGain_;
    std::vector<Bus> buses_;
    std::vector<NoteEvent> events_;
    StereoDelay delay_;
    Reverb reverb_;
    std::vector<float> duckShape_;
    std::vector<std::int64_t> duckStarts_;   // the ducker's note-ons, in order
    std::size_t nextDuck_ = 0;
    std::int64_t lastDuck_ = -1;
    std::uint64_t noteCounter_ = 0;
};

RenderedAudio renderSong(const Song& song) {
    return renderSong(song, RenderOptions{}, nullptr);
}

RenderedAudio renderSong(const Song& song, const RenderOptions& options, RenderReport* report) {
    Renderer renderer(song, options, report);
    renderer.renderMore(renderer.totalSamples());
    return renderer.take();
}

SongStream::SongStream(const Song& song) : renderer_(std::make_unique<Renderer>(song, RenderOptions{}, nullptr)) {}
SongStream::~SongStream() = default;
std::size_t SongStream::totalSamples() const { return renderer_->totalSamples(); }
std::size_t SongStream::finishedSamples() const { return renderer_->finishedSamples(); }
std::size_t SongStream::renderMore(std::size_t samples) { return renderer_->renderMore(samples); }
const RenderedAudio& SongStream::audio() const { return renderer_->audio(); }

} // namespace quillox::synth
