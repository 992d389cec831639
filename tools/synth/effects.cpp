// effects.cpp - delay, reverb and limiter.
#include "tools/synth/effects.h"

#include <algorithm>
#include <cmath>

namespace quillox::synth {

// ---- Delay -----------------------------------------------------------------------------------

void StereoDelay::setup(const DelaySettings& settings, double secondsPerBeat, float rate) {
    lengthLeft_ = std::max<std::size_t>(1, static_cast<std::size_t>(settings.leftBeats * secondsPerBeat * rate));
    lengthRight_ = std::max<std::size_t>(1, static_cast<std::size_t>(settings.rightBeats * secondsPerBeat * rate));
    lineLeft_.assign(lengthLeft_, 0.0f);
    lineRight_.assign(lengthRight_, 0.0f);
    writeLeft_ = writeRight_ = 0;
    feedback_ = settings.feedback;
    toneLeft_.setup(settings.tone, rate);
    toneRight_.setup(settings.tone, rate);
}

void StereoDelay::process(float* left, float* right, int count) {
    for (int i = 0; i < count; ++i) {
        const float echoLeft = lineLeft_[writeLeft_];
        const float echoRight = lineRight_[writeRight_];
        lineLeft_[writeLeft_] = flushDenormal(left[i] + toneRight_.process(echoRight) * feedback_);
        lineRight_[writeRight_] = flushDenormal(right[i] + toneLeft_.process(echoLeft) * feedback_);
        if (++writeLeft_ == lengthLeft_) writeLeft_ = 0;
        if (++writeRight_ == lengthRight_) writeRight_ = 0;
        left[i] = echoLeft;
        right[i] = echoRight;
    }
}

// ---- Reverb ----------------------------------------------------------------------------------

void Reverb::setup(const ReverbSettings& settings, float rate) {
    // Mutually prime lengths (samples at 44.1 kHz) so the combs' echoes do not line up.
    static const int combLengths[combCount] = {1097, 1171, 1259, 1327, 1409, 1483, 1559, 1621};
    static const int allPassLengths[allPassCount] = {557, 439, 347, 229};
    static const int rightExtra = 29;
    const double scale = rate / 44100.0;
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < combCount; ++c) {
            const auto length = static_cast<std::size_t>((combLengths[c] + side * rightExtra) * scale);
            combs_[side][c] = Comb{std::vector<float>(std::max<std::size_t>(1, length), 0.0f), 0, 0.0f};
        }
        for (int a = 0; a < allPassCount; ++a) {
            const auto length = static_cast<std::size_t>((allPassLengths[a] + side * rightExtra) * scale);
            allPasses_[side][a] = AllPass{std::vector<float>(std::max<std::size_t>(1, length), 0.0f), 0};
        }
    }
    feedback_ = 0.7f + 0.28f * settings.size;
    damping_ = settings.damping;
    // Low end in a reverb only muddies the bass and the kick.
    lowCut_.setup(settings.lowCut, 0.0f, rate);
}

void Reverb::process(float* left, float* right, int count) {
    constexpr float inputGain = 0.015f;
    for (int i = 0; i < count; ++i) {
        const float input = lowCut_.process((left[i] + right[i]) * inputGain, 0, 2);
        float out[2] = {0.0f, 0.0f};
        for (int side = 0; side < 2; ++side) {
            for (Comb& comb : combs_[side]) {
                const float delayed = comb.line[comb.index];
                comb.store = flushDenormal(delayed * (1.0f - damping_) + comb.store * damping_);
                comb.line[comb.index] = input + comb.store * feedback_;
                if (++comb.index == comb.line.size()) comb.index = 0;
                out[side] += delayed;
            }
            for (AllPass& pass : allPasses_[side]) {
                const float delayed = pass.line[pass.index];
                pass.line[pass.index] = flushDenormal(out[side] + delayed * 0.5f);
                if (++pass.index == pass.line.size()) pass.index = 0;
                out[side] = delayed - out[side];
            }
        }
        left[i] = out[0];
        right[i] = out[1];
    }
}

// ---- Master ----------------------------------------------------------------------------------

void blockDc(std::vector<float>& samples, float rate) {
    DcBlocker(rate).process(samples.data(), samples.size());
}

// One pole at 5 Hz: the kick's lowest note (about 45 Hz) loses nothing measurable.
DcBlocker::DcBlocker(float rate) : pole_(static_cast<float>(1.0 - 2.0 * pi * 5.0 / rate)) {}

void DcBlocker::process(float* samples, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        const float out = flushDenormal(samples[n] - previousIn_ + pole_ * previousOut_);
        previousIn_ = samples[n];
        previousOut_ = out;
        samples[n] = out;
    }
}

namespace {

constexpr int interpolationTaps = 16;   // eight samples either side of the gap
constexpr int oversampling = 4;

// Hann-windowed sinc taps for the three points between two samples.
struct Interpolator {
    float taps[oversampling - 1][interpolationTaps];

    Interpolator() {
        for (int phase = 1; phase < oversampling; ++phase) {
            const double fraction = static_cast<double>(phase) / oversampling;
            for (int k = 0; k < interpolationTaps; ++k) {
                const double t = fraction - (k - interpolationTaps / 2 + 1);   // distance to sample n + k - 7
                const double sinc = sinTurns(t / 2.0) / (pi * t);
                const double window = 0.5 + 0.5 * cosTurns(t / 18.0);   // Hann, nine samples either side
                taps[phase - 1][k] = static_cast<float>(sinc * window);
            }
        }
    }
};

// The largest magnitude on the way from sample n to n + 1 of one channel.
float gapPeak(const Interpolator& interpolator, const std::vector<float>& x, std::size_t n) {
    float peak = std::max(std::fabs(x[n]), n + 1 < x.size() ? std::fabs(x[n + 1]) : 0.0f);
    const auto first = static_cast<std::ptrdiff_t>(n) - (interpolationTaps / 2 - 1);
    const auto size = static_cast<std::ptrdiff_t>(x.size());
    for (const float* taps : interpolator.taps) {
        float sum = 0.0f;
        for (int k = 0; k < interpolationTaps; ++k) {
            const std::ptrdiff_t index = first + k;
            if (index >= 0 && index < size) sum += x[static_cast<std::size_t>(index)] * taps[k];
        }
        peak = std::max(peak, std::fabs(sum));
    }
    return peak;
}

} // namespace

std::vector<float> truePeaks(const std::vector<float>& left, const std::vector<float>& right) {
    static const Interpolator interpolator;
    const std::size_t count = left.size();
    std::vector<float> gaps(count, 0.0f);
    for (std::size_t n = 0; n < count; ++n)
        gaps[n] = std::max(gapPeak(interpolator, left, n), gapPeak(interpolator, right, n));
    std::vector<float> peaks(count, 0.0f);
    for (std::size_t n = 0; n < count; ++n) peaks[n] = std::max(gaps[n], n > 0 ? gaps[n - 1] : 0.0f);
    return peaks;
}

// Gain needed at each sample = ceiling / true peak around it. The gain applied to sample n is the
// mean, over the next `window` positions, of the smallest need seen in the window before each of
// them; every term of that mean is at most the need of sample n, so the mean is too: no overshoot,
// and the gain moves as a smooth ramp instead of a step.
std::vector<float> limit(std::vector<float>& left, std::vector<float>& right, float ceiling, float release,
                         float rate) {
    StreamingLimiter limiter(left.size(), ceiling, release, rate, true);
    limiter.advance(left, right, left.size());
    return limiter.takeGains();
}

StreamingLimiter::StreamingLimiter(std::size_t count, float ceiling, float release, float rate, bool keepGains)
    : count_(count), window_(static_cast<std::size_t>(0.003f * rate) + 1), ceiling_(ceiling),
      releaseCoef_(1.0f - fallCoefficient(release, rate)), keepGains_(keepGains), need_(window_ + 2, 1.0f),
      held_(window_ + 2, 1.0f), gains_(keepGains ? count : 0, 1.0f), queue_(window_ + 2) {}

// Position n's need reads the samples up to n + 8 (the gap's taps), its held value the needs of
// the window before it, and sample n - window's gain the held values up to n: so one pass per
// position does all three, as far as the samples have arrived. The gains change samples a window
// behind the taps being read, so limiting in place is safe.
std::size_t StreamingLimiter::advance(std::vector<float>& left, std::vector<float>& right, std::size_t arrived) {
    static const Interpolator interpolator;
    const std::size_t reach = interpolationTaps / 2;
    const std::size_t last = arrived >= count_ ? count_ + window_ : arrived > reach ? arrived - reach : 0;
    const std::size_t ring = queue_.size();
    const std::size_t size = need_.size();
    for (; done_ < last; ++done_) {
        const std::size_t n = done_;
        float need = 1.0f;
        if (n < count_) {
            const float gap = std::max(gapPeak(interpolator, left, n), gapPeak(interpolator, right, n));
            const float peak = std::max(gap, lastGap_);
            lastGap_ = gap;
            need = peak > ceiling_ ? ceiling_ / peak : 1.0f;
        }
        need_[n % size] = need;
        // need with release: the held minimum may rise only slowly back towards 1.
        while (head_ != tail_ && need_[queue_[(tail_ + ring - 1) % ring] % size] >= need) tail_ = (tail_ + ring - 1) % ring;
        queue_[tail_] = n;
        tail_ = (tail_ + 1) % ring;
        if (queue_[head_] + window_ <= n) head_ = (head_ + 1) % ring;
        released_ = std::min(need_[queue_[head_] % size], released_ + (1.0f - released_) * releaseCoef_);
        held_[n % size] = released_;
        if (n + 1 == window_)
            for (std::size_t k = 0; k < window_; ++k) sum_ += held_[k];
        // Sample m gets the mean of held[m .. m + window - 1].
        if (n < window_) continue;
        const std::size_t m = n - window_;
        const float gain = static_cast<float>(sum_ / static_cast<double>(window_));
        if (keepGains_) gains_[m] = gain;
        left[m] = std::clamp(left[m] * gain, -ceiling_, ceiling_);
        right[m] = std::clamp(right[m] * gain, -ceiling_, ceiling_);
        sum_ += held_[n % size] - held_[m % size];
    }
    return done_ > window_ ? std::min(done_ - window_, count_) : 0;
}

} // namespace quillox::synth
