// effects.h - the send effects (stereo delay, reverb) and the master limiter.
//
// Each effect allocates its lines once in setup() and then processes in place without
// allocating. The limiter looks ahead, so it works on the whole mix's buffers, as far as the mix
// has been made (a web page plays the beginning while the rest is still being rendered).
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

// The same filter over a channel that arrives in pieces: the same samples as blockDc on the whole.
class DcBlocker {
public:
    explicit DcBlocker(float rate);
    void process(float* samples, std::size_t count);

private:
    float pole_;
    float previousIn_ = 0.0f, previousOut_ = 0.0f;
};

// The highest level, sample or between samples, that a reconstruction filter would draw around
// each sample: peaks[n] covers the stretch from n - 1 to n + 1, read with four times the rate.
std::vector<float> truePeaks(const std::vector<float>& left, const std::vector<float>& right);

// Look-ahead limiter on the true peak: the gain is already down when a peak arrives, so neither a
// sample nor the wave between samples leaves above the ceiling, and it recovers over `release`
// seconds. Returns the gain it applied to each sample.
std::vector<float> limit(std::vector<float>& left, std::vector<float>& right, float ceiling, float release,
                         float rate);

// limit() over a mix that arrives in pieces, with the same gains sample for sample: left and right
// are the whole mix's buffers (`count` samples each), filled from the start. advance() limits in
// place every sample whose look-ahead has arrived and says how many are final. Apart from the
// gains it is asked to keep, it holds only the look-ahead window.
class StreamingLimiter {
public:
    StreamingLimiter(std::size_t count, float ceiling, float release, float rate, bool keepGains);
    std::size_t advance(std::vector<float>& left, std::vector<float>& right, std::size_t arrived);
    std::vector<float> takeGains() { return std::move(gains_); }

private:
    std::size_t count_, window_;
    float ceiling_, releaseCoef_;
    bool keepGains_;
    std::vector<float> need_, held_;   // rings of window + 2, by position
    std::vector<float> gains_;
    std::vector<std::size_t> queue_;   // ring deque of positions (sliding minimum), never full
    std::size_t head_ = 0, tail_ = 0;
    float lastGap_ = 0.0f;
    float released_ = 1.0f;
    double sum_ = 0.0;
    std::size_t done_ = 0;             // positions whose held value is known
};

} // namespace quillox::synth
