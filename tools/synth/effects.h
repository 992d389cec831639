// effects.h - the send effects (stereo delay, reverb) and the master limiter.
//
// Each effect allocates its lines once in setup() and then processes in place without
// allocating. The limiter works on the whole finished mix because it looks ahead.
#pragma once

#include "tools/synth/dsp.h"
#include "tools/synth/song.h"

#include <vector>

namespace quillox::synth {

// Cross-fed stereo delay: each side's echo comes back on the other side, darker each time.
class StereoDelay {
public:
    void setup(const DelaySettings& settings, double secondsPerBeat, float rate);
    // Replaces the send signal in left/right with the echoes.
    void process(float* left, float* right, int count);

private:
    std::vector<float> lineLeft_, lineRight_;
    std::size_t lengthLeft_ = 1, lengthRight_ = 1, writeLeft_ = 0, writeRight_ = 0;
    float feedback_ = 0.0f;
    OnePole toneLeft_, toneRight_;
};

// A network of eight damped feedback combs and four all-passes per side, with the right side's
// lines a little longer than the left's so the tail is wide.
class Reverb {
public:
    void setup(const ReverbSettings& settings, float rate);
    void process(float* left, float* right, int count);

private:
    struct Comb {
        std::vector<float> line;
        std::size_t index = 0;
        float store = 0.0f;
    };
    struct AllPass {
        std::vector<float> line;
        std::size_t index = 0;
    };
    static constexpr int combCount = 8;
    static constexpr int allPassCount = 4;
    Comb combs_[2][combCount];
    AllPass allPasses_[2][allPassCount];
    float feedback_ = 0.8f, damping_ = 0.4f;
    StateVariableFilter lowCut_;
};

// Removes the constant part (below a few Hz) that asymmetric waves and drives leave behind: it
// costs headroom and nobody hears it.
void blockDc(std::vector<float>& samples, float rate);

// The highest level, sample or between samples, that a reconstruction filter would draw around
// each sample: peaks[n] covers the stretch from n - 1 to n + 1, read with four times the rate.
std::vector<float> truePeaks(const std::vector<float>& left, const std::vector<float>& right);

// Look-ahead limiter on the true peak: the gain is already down when a peak arrives, so neither a
// sample nor the wave between samples leaves above the ceiling, and it recovers over `release`
// seconds. Returns the gain it applied to each sample.
std::vector<float> limit(std::vector<float>& left, std::vector<float>& right, float ceiling, float release,
                         float rate);

} // namespace quillox::synth
