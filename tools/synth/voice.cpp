// voice.cpp - the two voice kinds. Pitch, vibrato and filter cutoff change at control rate (once
// per chunk, at most 32 samples or 0.7 ms); amplitudes change every sample so nothing clicks.
#include "tools/synth/voice.h"

#include <algorithm>
#include <cmath>

namespace quillox::synth {

namespace {

// Band-limiting correction for the jump of a saw (polynomial BLEP). Written with min/max
// instead of branches: the clamped terms are exactly zero away from the jump, and the loops
// below vectorise.
inline float blep(float phase, float inverse) {
    const float rising = std::min(phase * inverse, 1.0f);              // 1 once past the jump
    const float falling = std::max((phase - 1.0f) * inverse, -1.0f) + 1.0f;   // 0 until near it
    return rising + rising - rising * rising - 1.0f + falling * falling;
}

inline float wrap(float phase) { return phase - static_cast<float>(static_cast<int>(phase)); }

// Adds `count` samples of one unison oscillator into l/r. Each sample's phase comes from the
// chunk's start phase rather than from the previous sample, so the samples do not wait on each
// other, and one loop per wave keeps the per-sample work free of branches on the wave.
template <Wave W>
void accumulate(float& phase, float increment, float gainLeft, float gainRight, int count, float* l, float* r,
                Noise& noise) {
    const float start = phase;
    const float inverse = 1.0f / increment;
    for (int i = 0; i < count; ++i) {
        const float p = wrap(start + static_cast<float>(i + 1) * increment);
        float value;
        if constexpr (W == Wave::Saw) {
            value = 2.0f * p - 1.0f - blep(p, inverse);
        } else if constexpr (W == Wave::Square) {
            // A square is two saws half a period apart, subtracted.
            const float shifted = wrap(p + 0.5f);
            value = 2.0f * (shifted - p) - blep(shifted, inverse) + blep(p, inverse);
        } else if constexpr (W == Wave::Sine) {
            value = static_cast<float>(sinTurns(p));
        } else if constexpr (W == Wave::Triangle) {
            value = 1.0f - 4.0f * std::fabs(p - 0.5f);
        } else {
            value = noise.next();
        }
        l[i] += value * gainLeft;
        r[i] += value * gainRight;
    }
    phase = wrap(start + static_cast<float>(count) * increment);
}

void accumulateWave(Wave wave, float& phase, float increment, float gainLeft, float gainRight, int count, float* l,
                    float* r, Noise& noise) {
    switch (wave) {
        case Wave::Saw: accumulate<Wave::Saw>(phase, increment, gainLeft, gainRight, count, l, r, noise); break;
        case Wave::Square: accumulate<Wave::Square>(phase, increment, gainLeft, gainRight, count, l, r, noise); break;
        case Wave::Sine: accumulate<Wave::Sine>(phase, increment, gainLeft, gainRight, count, l, r, noise); break;
        case Wave::Triangle: accumulate<Wave::Triangle>(phase, increment, gainLeft, gainRight, count, l, r, noise); break;
        case Wave::Noise: accumulate<Wave::Noise>(phase, increment, gainLeft, gainRight, count, l, r, noise); break;
    }
}

int filterModeIndex(FilterMode mode) {
    switch (mode) {
        case FilterMode::LowPass: return 1;
        case FilterMode::HighPass: return 2;
        case FilterMode::BandPass: return 3;
        case FilterMode::Off: break;
    }
    return 0;
}

} // namespace

void Voice::start(const Instrument& instrument, int note, float velocity, std::int64_t startSample,
                  std::int64_t releaseAt, std::uint32_t seed, float rate) {
    instrument_ = &instrument;
    active_ = true;
    rate_ = rate;
    note_ = static_cast<float>(note);
    velocity_ = velocity;
    startSample_ = startSample;
    releaseAt_ = releaseAt;
    age_ = 0;
    noise_ = Noise(seed);

    if (instrument.drum) {
        tonePhase_ = 0.0;
        sweep_ = 1.0f;
        sweepCoef_ = fallCoefficient(instrument.toneSweep, rate);
        toneAmp_ = 1.0f;
        toneCoef_ = fallCoefficient(instrument.toneDecay, rate);
        clickAmp_ = instrument.click;
        clickCoef_ = fallCoefficient(instrument.clickDecay, rate);
        clickFilter_.reset();
        clickFilter_.setup(instrument.clickCutoff, 0.0f, rate);
        noiseAmp_ = instrument.noiseLevel;
        noiseCoef_ = fallCoefficient(instrument.noiseDecay, rate);
        burstsLeft_ = instrument.bursts - 1;
        holdSamples_ = static_cast<std::int64_t>(instrument.toneHold * rate);
        burstSamples_ = static_cast<std::int64_t>(0.010f * rate);
        endSamples_ = static_cast<std::int64_t>(instrument.length * rate);
        noiseFilter_.reset();
        noiseFilter_.setup(instrument.noiseCutoff, instrument.noiseResonance, rate);
        return;
    }

    voices_ = std::clamp(instrument.unison, 1, maxUnison);
    const float normalise = 1.0f / std::sqrt(static_cast<float>(voices_));
    for (int u = 0; u < voices_; ++u) {
        const float position = voices_ == 1 ? 0.0f : static_cast<float>(u) / static_cast<float>(voices_ - 1) - 0.5f;
        detuneRatio_[u] = static_cast<float>(exp2Exact(instrument.detune * position / 1200.0));
        // Alternate sides so neighbouring detunes do not pile up on one side.
        const float side = (u % 2 == 0 ? 1.0f : -1.0f) * instrument.spread * 2.0f * std::fabs(position);
        const double turns = (side + 1.0) / 8.0;
        panLeft_[u] = static_cast<float>(cosTurns(turns) * std::sqrt(2.0)) * normalise;
        panRight_[u] = static_cast<float>(sinTurns(turns) * std::sqrt(2.0)) * normalise;
        // Free-running unison starts at random phases (that is what makes it wide); a single
        // oscillator starts at zero so plucks and basses attack the same way every time.
        phase_[0][u] = voices_ == 1 ? 0.0f : noise_.unit();
        phase_[1][u] = voices_ == 1 ? 0.0f : noise_.unit();
    }
    pitchOffset_ = instrument.pitchEnv;
    pitchCoef_ = fallCoefficient(instrument.pitchDecay, rate);
    amp_.setup(instrument.attack, instrument.decay, instrument.sustain, instrument.release, rate);
    amp_.start();
    filterEnv_.setup(instrument.filterAttack, instrument.filterDecay, instrument.filterSustain,
                     instrument.filterRelease, rate);
    filterEnv_.start();
    filterEnvLevel_ = 0.0f;
    filter_.reset();
}

void Voice::render(const LiveParameters& live, std::int64_t now, int count, float* left, float* right) {
    if (!active_) return;
    // A note that lets go inside this chunk renders in two parts so the release starts on its sample.
    if (!instrument_->drum && releaseAt_ > now && releaseAt_ < now + count) {
        const int before = static_cast<int>(releaseAt_ - now);
        renderSynth(live, before, left, right);
        amp_.stop();
        filterEnv_.stop();
        renderSynth(live, count - before, left + before, right + before);
        return;
    }
    if (!instrument_->drum && releaseAt_ <= now) {
        amp_.stop();
        filterEnv_.stop();
    }
    if (instrument_->drum) renderDrum(count, left, right);
    else renderSynth(live, count, left, right);
}

void Voice::updateSynthControl(const LiveParameters& live, int count) {
    const Instrument& in = *instrument_;
    const float seconds = static_cast<float>(age_) / rate_;
    float semis = pitchOffset_;
    if (in.vibratoDepth > 0.0f && seconds > in.vibratoDelay) {
        const float fadeIn = std::min(1.0f, (seconds - in.vibratoDelay) * 4.0f);
        semis += fadeIn * in.vibratoDepth / 100.0f *
                 static_cast<float>(sinTurns(in.vibratoRate * (seconds - in.vibratoDelay)));
    }
    const float base = midiToHz(note_ + semis);
    const float second = in.mix2 > 0.0f ? base * static_cast<float>(exp2Exact(in.semi2 / 12.0)) : 0.0f;
    for (int u = 0; u < voices_; ++u) {
        increment_[0][u] = std::min(0.45f, base * detuneRatio_[u] / rate_);
        increment_[1][u] = std::min(0.45f, second * detuneRatio_[u] / rate_);
    }
    for (int i = 0; i < count; ++i) {
        pitchOffset_ *= pitchCoef_;
        filterEnvLevel_ = filterEnv_.next();
    }
    pitchOffset_ = flushDenormal(pitchOffset_);
    if (in.filter != FilterMode::Off) {
        const float octaves = in.filterEnv * filterEnvLevel_ + in.keyTrack * (note_ - 60.0f) / 12.0f;
        filter_.setup(live.cutoff * static_cast<float>(exp2Exact(octaves)), in.resonance, rate_);
    }
}

void Voice::renderSynth(const LiveParameters& live, int count, float* left, float* right) {
    if (count <= 0) return;
    const Instrument& in = *instrument_;
    updateSynthControl(live, count);
    float l[maxChunk] = {};
    float r[maxChunk] = {};
    for (int u = 0; u < voices_; ++u) {
        accumulateWave(in.wave1, phase_[0][u], increment_[0][u], panLeft_[u], panRight_[u], count, l, r, noise_);
        if (in.mix2 > 0.0f)
            accumulateWave(in.wave2, phase_[1][u], increment_[1][u], in.mix2 * panLeft_[u], in.mix2 * panRight_[u],
                           count, l, r, noise_);
    }
    const int mode = filterModeIndex(in.filter);
    const float preDriveGain = 1.0f + in.preDrive;
    const float preDriveNormal = 1.0f / softClip(preDriveGain);
    const float driveGain = 1.0f + in.drive;
    const float driveNormal = 1.0f / softClip(driveGain);
    for (int i = 0; i < count; ++i) {
        float sampleLeft = l[i], sampleRight = r[i];
        if (in.preDrive > 0.0f) {
            sampleLeft = softClip(sampleLeft * preDriveGain) * preDriveNormal;
            sampleRight = softClip(sampleRight * preDriveGain) * preDriveNormal;
        }
        if (mode != 0) {
            sampleLeft = filter_.process(sampleLeft, 0, mode);
            sampleRight = filter_.process(sampleRight, 1, mode);
        }
        if (in.drive > 0.0f) {
            sampleLeft = softClip(sampleLeft * driveGain) * driveNormal;
            sampleRight = softClip(sampleRight * driveGain) * driveNormal;
        }
        const float gain = amp_.next() * velocity_;
        left[i] += sampleLeft * gain;
        right[i] += sampleRight * gain;
    }
    age_ += count;
    if (!amp_.active()) active_ = false;
}

void Voice::renderDrum(int count, float* left, float* right) {
    const Instrument& in = *instrument_;
    const int mode = filterModeIndex(in.noiseFilter);
    const float fadeSamples = 0.005f * rate_;
    for (int i = 0; i < count; ++i) {
        if (age_ >= endSamples_) {
            active_ = false;
            break;
        }
        const float frequency = in.toneEnd + (in.toneStart - in.toneEnd) * sweep_;
        sweep_ = flushDenormal(sweep_ * sweepCoef_);
        tonePhase_ += frequency / rate_;
        if (tonePhase_ >= 1.0) tonePhase_ -= 1.0;
        float sample = in.toneLevel * toneAmp_ * static_cast<float>(sinTurns(tonePhase_));
        if (age_ >= holdSamples_) toneAmp_ = flushDenormal(toneAmp_ * toneCoef_);

        if (clickAmp_ > 0.0f) {
            // A high-passed click is what small speakers play of a kick.
            const float click = noise_.next();
            sample += (in.clickCutoff > 0.0f ? clickFilter_.process(click, 1, 2) : click) * clickAmp_;
            clickAmp_ = clickAmp_ < 1e-4f ? 0.0f : clickAmp_ * clickCoef_;
        }
        if (in.noiseLevel > 0.0f) {
            if (burstsLeft_ > 0 && age_ > 0 && age_ % burstSamples_ == 0) {
                noiseAmp_ = in.noiseLevel;
                --burstsLeft_;
            }
            sample += noiseFilter_.process(noise_.next(), 0, mode) * noiseAmp_;
            noiseAmp_ = flushDenormal(noiseAmp_ * noiseCoef_);
        }
        // The voice's hard end would click: fade the last 5 ms.
        const float remaining = static_cast<float>(endSamples_ - age_);
        if (remaining < fadeSamples) sample *= remaining / fadeSamples;

        sample *= velocity_;
        left[i] += sample;
        right[i] += sample;
        ++age_;
    }
}

} // namespace quillox::synth
