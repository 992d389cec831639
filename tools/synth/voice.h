// voice.h - one sounding note of an instrument: the synth voice (unison oscillators, filter with
// its own envelope, amplitude envelope) or the drum voice (pitch-swept tone, click, filtered noise).
//
// The renderer owns a fixed pool of voices per instrument and calls render() in chunks of at most
// maxChunk samples; a voice adds its stereo output into the buffers it is given.
#pragma once

#include "tools/synth/dsp.h"
#include "tools/synth/song.h"

#include <cstdint>

namespace quillox::synth {

constexpr int maxChunk = 64;
constexpr int maxUnison = 16;

// What the renderer may change on a playing instrument (automation).
struct LiveParameters {
    float cutoff = 20000.0f;
};

class Voice {
public:
    // releaseAt: sample (absolute) at which the note lets go; the drum ignores it.
    void start(const Instrument& instrument, int note, float velocity, std::int64_t startSample,
               std::int64_t releaseAt, std::uint32_t seed, float rate);
    bool active() const { return active_; }
    std::int64_t startSample() const { return startSample_; }

    // Adds `count` samples starting at absolute sample `now` into left/right.
    void render(const LiveParameters& live, std::int64_t now, int count, float* left, float* right);

private:
    void renderSynth(const LiveParameters& live, int count, float* left, float* right);
    void renderDrum(int count, float* left, float* right);
    void updateSynthControl(const LiveParameters& live, int count);

    const Instrument* instrument_ = nullptr;
    bool active_ = false;
    float rate_ = 44100.0f;
    float note_ = 60.0f;
    float velocity_ = 1.0f;
    std::int64_t startSample_ = 0;
    std::int64_t releaseAt_ = 0;
    std::int64_t age_ = 0;   // samples since start
    Noise noise_;

    // Synth
    int voices_ = 1;
    float phase_[2][maxUnison] = {};
    float increment_[2][maxUnison] = {};
    float detuneRatio_[maxUnison] = {};
    float panLeft_[maxUnison] = {};
    float panRight_[maxUnison] = {};
    float pitchOffset_ = 0.0f;   // semitones, decaying
    float pitchCoef_ = 0.0f;
    Envelope amp_;
    Envelope filterEnv_;
    float filterEnvLevel_ = 0.0f;
    StateVariableFilter filter_;

    // Drum
    double tonePhase_ = 0.0;
    float sweep_ = 1.0f, sweepCoef_ = 0.0f;
    float toneAmp_ = 1.0f, toneCoef_ = 0.0f;
    float clickAmp_ = 0.0f, clickCoef_ = 0.0f;
    float noiseAmp_ = 0.0f, noiseCoef_ = 0.0f;
    int burstsLeft_ = 0;
    std::int64_t holdSamples_ = 0, burstSamples_ = 0, endSamples_ = 0;
    StateVariableFilter noiseFilter_;
    StateVariableFilter clickFilter_;
};

} // namespace quillox::synth
