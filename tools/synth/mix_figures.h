// mix_figures.h - the figures a mastering engineer reads off a track, computed here so the song
// can be tuned (and tested) without ears: loudness as EBU R 128 defines it, true peak, crest
// factor, octave shares, how well the lowest spectrum band follows the kick, how much the
// arrangement repeats itself and whether any instrument is chopped off.
//
// Pure functions of samples (and of the song for the arrangement figures); single-threaded.
#pragma once

#include "tools/synth/render.h"
#include "tools/synth/song.h"

#include <complex>
#include <functional>
#include <vector>

namespace quillox::synth {

// One channel's samples per entry; loudness sums the channels' K-weighted power as R 128 does.
using Channels = std::vector<const std::vector<float>*>;

// Loudness of each 400 ms block, blocks starting every 100 ms from `from` to `to` seconds.
std::vector<double> momentaryLoudness(const Channels& channels, int rate, double from, double to);
// Gated integrated loudness (LUFS) of the span; the whole file when to <= from.
double integratedLoudness(const Channels& channels, int rate, double from = 0.0, double to = 0.0);
// EBU R 128 loudness range (EBU Tech 3342): the 10th and 95th percentiles of the 3 s
// short-term loudness, read every 100 ms, after an absolute gate at -70 LUFS and a relative one
// 20 LU under the power mean of what passed it; range = high - low, in LU. All zero for silence.
struct LoudnessRange {
    double range = 0.0;
    double low = 0.0, high = 0.0;
};
LoudnessRange loudnessRange(const Channels& channels, int rate);
// Plain (ungated) K-weighted loudness of a span, for comparing one instrument with the mix.
double spanLoudness(const Channels& channels, int rate, double from, double to);

double truePeakDb(const std::vector<float>& left, const std::vector<float>& right);
// Highest sample against the RMS of both channels over the span, in dB.
double crestDb(const std::vector<float>& left, const std::vector<float>& right, int rate, double from, double to);
// In-place radix-2 FFT for measuring; the length must be a power of two.
void fftInPlace(std::vector<std::complex<double>>& data);
// Power between low and high Hz as a share of all power in the span, in dB.
double bandShareDb(const std::vector<float>& mono, int rate, double from, double to, double low, double high);

// The first moment, within `radius` seconds of `around`, at which the level jumps the most.
double onsetNear(const std::vector<float>& mono, int rate, double around, double radius);

// The show's beat trigger against the kicks: the weakest kick's strongest answer (within 150 ms
// after it) and the strongest answer between kicks (from 200 ms after one to the next), both in dB
// over the threshold. magnitude(t) is the band's value for the samples heard up to time t.
struct BeatMargins {
    int kicks = 0;
    double weakestKickDb = 0.0;
    double weakestKickAt = 0.0;
    double strongestBetweenDb = 0.0;
    double strongestBetweenAt = 0.0;
};
BeatMargins beatMargins(const std::vector<double>& kickSeconds, const std::function<float(double)>& magnitude,
                        float threshold, double from, double to, double step);

// Sections with the full beat (the groove, the theme and the drops): where punch and limiting
// are judged.
bool isBeatSection(const Section& section);

// Bars (four beats from each section's start) whose notes are exactly those of an earlier bar.
int repeatedBars(const Song& song, int* barCount);

// Places where an instrument's level falls by more than 12 dB within 5 ms from above -50 dBFS,
// counted from the per-millisecond peaks of a metered render. names gets "instrument at t s".
int suddenDrops(const Song& song, const RenderReport& report, int rate, std::vector<std::string>* where);

// A one-shot sound's shape, read off consecutive 5 ms windows of its level (RMS).
struct SoundShape {
    double loudSpan = 0.0;    // seconds from the first to the end of the last window within 20 dB of the loudest
    double tailDb = -300.0;   // level of the last 20 ms, dBFS
    int onsets = 0;           // loud windows 10 dB over the mean of the 50 ms before them, once per rise
};
SoundShape measureSoundShape(const std::vector<float>& samples, int rate);

} // namespace quillox::synth
