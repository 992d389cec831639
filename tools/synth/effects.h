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
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;
    Comb combs_[2][kCombs];
    AllPass allPasses_[2][kAllPasses];
    float feedback_ = 0.8f, damping_ = 0.4f;
    StateVariableFilter lowCut_;
};

// Look-ahead peak limiter: the gain is already down when a peak arrives, so no sample leaves above
// the ceiling, and it recovers over `release` seconds.
void limit(std::vector<float>& left, std::vector<float>& right, float ceiling, float release, float rate);

} // namespace quillox::synth
