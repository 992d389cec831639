// dsp.h - the small building blocks every voice and effect is made of.
//
// All state is plain floats, all randomness comes from Noise with a seed the caller picks, and
// nothing reads the clock or the floating-point environment: the same song renders to the same
// bytes on every machine that has the same maths library.
#pragma once

#include "tools/synth/exact_math.h"

#include <cstdint>

namespace quillox::synth {

constexpr double pi = 3.14159265358979323846;

// Recursive filters and feedback lines decay towards zero for ever; denormal values on the way
// make every operation on them many times slower. Adding and removing a tiny constant rounds such
// values to exactly zero and leaves audible ones untouched, on any CPU and with any compiler flags.
inline float flushDenormal(float value) {
    constexpr float tiny = 1e-18f;
    value += tiny;
    return value - tiny;
}

// Multiplier that makes a level fall to 1 % (-40 dB) in `seconds`: every decay and release time
// in the song means that.
inline float fallCoefficient(float seconds, float rate) {
    return static_cast<float>(expExact(-4.605170185988091 / (static_cast<double>(seconds) * rate + 1.0)));
}

// xorshift32: cheap, good enough for noise, and identical everywhere (std distributions are not).
class Noise {
public:
    explicit Noise(std::uint32_t seed = 0x9e3779b9u) : state_(seed ? seed : 0x9e3779b9u) {}
    float next() {   // uniform in [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(static_cast<std::int32_t>(state_)) * (1.0f / 2147483648.0f);
    }
    float unit() { return next() * 0.5f + 0.5f; }   // [0, 1)

private:
    std::uint32_t state_;
};

// Trapezoidal state-variable filter, two channels. Coefficients are set at control rate;
// resonance 0..1 maps to damping 2..0.05, so 1 rings but stays stable.
class StateVariableFilter {
public:
    void setup(float cutoff, float resonance, float rate) {
        const float nyquistSafe = 0.45f * rate;
        if (cutoff > nyquistSafe) cutoff = nyquistSafe;
        if (cutoff < 10.0f) cutoff = 10.0f;
        const float g = static_cast<float>(tanExact(pi * cutoff / rate));
        k_ = 2.0f - 1.95f * resonance;
        a1_ = 1.0f / (1.0f + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    void reset() { low1_[0] = low1_[1] = low2_[0] = low2_[1] = 0.0f; }

    // Returns the chosen output for one channel.
    float process(float input, int channel, int mode) {
        float& ic1 = low1_[channel];
        float& ic2 = low2_[channel];
        const float v3 = input - ic2;
        const float v1 = a1_ * ic1 + a2_ * v3;
        const float v2 = ic2 + a2_ * ic1 + a3_ * v3;
        ic1 = flushDenormal(2.0f * v1 - ic1);
        ic2 = flushDenormal(2.0f * v2 - ic2);
        switch (mode) {
            case 1: return v2;                          // low-pass
            case 2: return input - k_ * v1 - v2;        // high-pass
            case 3: return v1 * k_;                     // band-pass, unity gain at the centre
            default: return input;
        }
    }

private:
    float a1_ = 0.0f, a2_ = 0.0f, a3_ = 0.0f, k_ = 2.0f;
    float low1_[2] = {0.0f, 0.0f};
    float low2_[2] = {0.0f, 0.0f};
};

// Attack (linear), decay to sustain and release (exponential). Times fall to 1 % as above.
class Envelope {
public:
    enum Stage { Idle, Attack, Decay, Release };

    void setup(float attack, float decay, float sustain, float release, float rate) {
        attackStep_ = attack > 0.0f ? 1.0f / (attack * rate) : 1.0f;
        decayCoef_ = fallCoefficient(decay, rate);
        sustain_ = sustain;
        releaseCoef_ = fallCoefficient(release, rate);
    }
    void start() { stage_ = Attack; }
    void stop() { if (stage_ != Idle) stage_ = Release; }
    bool active() const { return stage_ != Idle; }
    float level() const { return level_; }

    float next() {
        switch (stage_) {
            case Attack:
                level_ += attackStep_;
                if (level_ >= 1.0f) { level_ = 1.0f; stage_ = Decay; }
                break;
            case Decay:
                level_ = sustain_ + (level_ - sustain_) * decayCoef_;
                break;
            case Release:
                level_ = flushDenormal(level_ * releaseCoef_);
                if (level_ < 1e-3f) { level_ = 0.0f; stage_ = Idle; }   // -60 dB: inaudible under the mix
                break;
            case Idle:
                break;
        }
        return level_;
    }

private:
    Stage stage_ = Idle;
    float level_ = 0.0f;
    float attackStep_ = 1.0f, decayCoef_ = 0.0f, sustain_ = 1.0f, releaseCoef_ = 0.0f;
};

// One-pole low-pass, used for tone controls inside feedback loops.
class OnePole {
public:
    void setup(float cutoff, float rate) {
        coef_ = static_cast<float>(expExact(-2.0 * pi * cutoff / rate));
    }
    float process(float input) {
        state_ = flushDenormal(input + (state_ - input) * coef_);
        return state_;
    }

private:
    float coef_ = 0.0f, state_ = 0.0f;
};

// Cheap rounded saturation (a rational fit of tanh), exact to the bit everywhere.
inline float softClip(float x) {
    if (x > 3.0f) return 1.0f;
    if (x < -3.0f) return -1.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

inline float midiToHz(float note) {
    return 440.0f * static_cast<float>(exp2Exact((static_cast<double>(note) - 69.0) / 12.0));
}

} // namespace quillox::synth
