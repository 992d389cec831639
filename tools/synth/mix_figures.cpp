// mix_figures.cpp - measuring only: nothing here reaches the rendered samples, so the C library's
// maths is fine.
#include "tools/synth/mix_figures.h"

#include "tools/synth/effects.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace quillox::synth {

namespace {


// A second-order filter in transposed direct form II, with coefficients already divided by a0. The
// defaults pass the signal unchanged. z1 and z2 carry the past from sample to sample, so each
// signal needs its own instance and its samples in order.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    double process(double x) {
        const double y = b0 * x + z1;
        // z1 takes the old z2, so it must be updated before z2 is.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of R 128's K weighting (a high shelf for the head, a high-pass for small
// speakers), designed for any rate from their analogue prototypes.
std::vector<double> kWeightedSquares(const std::vector<float>& samples, int rate) {
    // Made anew on each call, so every channel and span starts from silence with no state left
    // from the one before.
    Biquad shelf, highPass;
    {
        // The tangent makes up for the frequency warping of the bilinear transform, so the corner
        // stays at the same frequency at any rate. The rate has to be above twice the corner.
        const double k = std::tan(pi * 1681.974450955533 / rate);
        const double q = 0.7071752369554196;
        // The shelf's gain at the top, about 4 dB or a factor of 1.585. With the coefficients
        // below, the gain is 1 at the bottom of the spectrum and vh at half the rate.
        const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double k = std::tan(pi * 38.13547087602444 / rate);
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;
        // 1, -2, 1 add up to zero, so a constant offset in the samples adds nothing to the
        // loudness once the filter has settled.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }
    std::vector<double> squares(samples.size());
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double y = highPass.process(shelf.process(samples[n]));
        squares[n] = y * y;
    }
    return squares;
}

// The small addend keeps the logarithm finite: digital silence comes out near -300.7, far below
// the gates used here. A mean square of 0.01 gives -20.7.
double toLufs(double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare + 1e-30); }

// Mean K-weighted power (summed over channels) of each block of `blockSeconds`, every 100 ms.
std::vector<double> blockPowers(const Channels& channels, int rate, double from, double to, double blockSeconds = 0.4) {
    // The first channel sets the length for all, so the others must not be shorter.
    const std::size_t length = channels.empty() ? 0 : channels[0]->size();
    const auto first = static_cast<std::size_t>(std::max(0.0, from) * rate);
    // An end at or before the start means "to the end of the sound"; callers pass 0, 0 for the
    // whole.
    const std::size_t last = to > from ? std::min(length, static_cast<std::size_t>(to * rate)) : length;
    const auto block = static_cast<std::size_t>(blockSeconds * rate);
    const auto hop = static_cast<std::size_t>(0.1 * rate);
    // Entry n holds the sum of the first n squares, hence one entry more than samples. A start
    // beyond the end is pulled back to it, which leaves a single entry and so no blocks.
    std::vector<double> cumulative(last - std::min(first, last) + 1, 0.0);
    for (const std::vector<float>* channel : channels) {
        const std::vector<float> span(channel->begin() + static_cast<std::ptrdiff_t>(std::min(first, last)),
                                      channel->begin() + static_cast<std::ptrdiff_t>(last));
        const std::vector<double> squares = kWeightedSquares(span, rate);
        double sum = 0.0;
        for (std::size_t n = 0; n < squares.size(); ++n) {
            sum += squares[n];
            // The running sum starts again for each channel but is added to what the others left,
            // so the array ends up as the sum over channels. Any block's power is then one
            // subtraction, however much the blocks overlap.
            cumulative[n + 1] += sum;
        }
    }
    std::vector<double> powers;
    // Only whole blocks count. At 44100 Hz a block of 0.4 s is 17640 samples and the hop 4410, so
    // one second gives 7 blocks, the last starting at 26460 and ending exactly at 44100.
    for (std::size_t start = 0; start + block < cumulative.size(); start += hop)
        powers.push_back((cumulative[start + block] - cumulative[start]) / static_cast<double>(block));
    return powers;
}

} // namespace

// One value per 400 ms block and no gate, so silent stretches appear as very low numbers. The list
// is empty when the span is shorter than a block.
std::vector<double> momentaryLoudness(const Channels& channels, int rate, double from, double to) {
    std::vector<double> loudness;
    for (double power : blockPowers(channels, rate, from, to)) loudness.push_back(toLufs(power));
    return loudness;
}

// Measures in two passes over the same blocks, so that pauses and quiet passages don't pull the
// figure down: the first pass finds the level the second one's gate is set from.
double integratedLoudness(const Channels& channels, int rate, double from, double to) {
    const std::vector<double> powers = blockPowers(channels, rate, from, to);
    // Averages powers, not decibels, and returns 0 when no block passes, which toLufs can take.
    const auto gatedMean = [&](double gate) {
        double sum = 0.0;
        int count = 0;
        for (double power : powers)
            if (toLufs(power) > gate) sum += power, ++count;
        return count ? sum / count : 0.0;
    };
    // With half the blocks at -20 LUFS and half at -40, the first mean is about -23 and the gate
    // -33; the quiet half drops out and the result is -20.
    const double relativeGate = toLufs(gatedMean(-70.0)) - 10.0;
    return toLufs(gatedMean(relativeGate));
}

// The spread between the quiet and the loud parts, from blocks of 3 s: long enough to smooth out
// single beats. When no block is above -70 LUFS, the range is returned with its default values.
LoudnessRange loudnessRange(const Channels& channels, int rate) {
    std::vector<double> kept;
    double sum = 0.0;
    std::size_t count = 0;
    const std::vector<double> powers = blockPowers(channels, rate, 0.0, 0.0, 3.0);
    for (double power : powers)
        if (toLufs(power) > -70.0) sum += power, ++count;
    LoudnessRange range;
    if (count == 0) return range;
    // The gate lies 20 below the mean, and the loudest block can't be below the mean, so kept has
    // at least one entry and the indexing below is valid.
    const double gate = toLufs(sum / static_cast<double>(count)) - 20.0;
    for (double power : powers)
        if (toLufs(power) > gate) kept.push_back(toLufs(power));
    std::sort(kept.begin(), kept.end());
    // Takes the nearest entry of the sorted list without interpolating: of 101 entries, 0.10 picks
    // index 10 and 0.95 index 95. Leaving out both ends keeps a fade or one loud hit from setting
    // the range.
    const auto at = [&](double share) {
        return kept[static_cast<std::size_t>(std::lround(static_cast<double>(kept.size() - 1) * share))];
    };
    range.low = at(0.10);
    range.high = at(0.95);
    range.range = range.high - range.low;
    return range;
}

// Loudness of the whole span without gates: an instrument that rests for half of it is counted
// with its rests, which is what a comparison with the mix needs. The span must contain samples in
// each channel, since the sum is divided by their number.
double spanLoudness(const Channels& channels, int rate, double from, double to) {
    double power = 0.0;
    const auto first = static_cast<std::size_t>(from * rate);
    for (const std::vector<float>* channel : channels) {
        const auto last = std::min(channel->size(), static_cast<std::size_t>(to * rate));
        const std::vector<double> squares = kWeightedSquares(
            std::vector<float>(channel->begin() + static_cast<std::ptrdiff_t>(first),
                               channel->begin() + static_cast<std::ptrdiff_t>(last)), rate);
        double sum = 0.0;
        for (double square : squares) sum += square;
        power += sum / static_cast<double>(squares.size());
    }
    return toLufs(power);
}

// Uses the detector declared with the limiter, so the reading can be compared directly with the
// limiter's ceiling. A peak of 0.5 gives -6.0 dB; silence or empty input gives -600.
double truePeakDb(const std::vector<float>& left, const std::vector<float>& right) {
    const std::vector<float> peaks = truePeaks(left, right);
    const float peak = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
    return 20.0 * std::log10(peak + 1e-30);
}

// The ratio of the highest sample on either side to the RMS over both. The same sine on both sides
// gives about 3 dB, and the more a limiter flattens the music, the smaller it gets. It needs a
// span with some sound in it, as it divides by the span's length and its RMS.
double crestDb(const std::vector<float>& left, const std::vector<float>& right, int rate, double from, double to) {
    const auto first = static_cast<std::size_t>(from * rate);
    const auto last = std::min(left.size(), static_cast<std::size_t>(to * rate));
    double peak = 0.0, sum = 0.0;
    for (std::size_t n = first; n < last; ++n) {
        peak = std::max({peak, std::fabs(static_cast<double>(left[n])), std::fabs(static_cast<double>(right[n]))});
        sum += static_cast<double>(left[n]) * left[n] + static_cast<double>(right[n]) * right[n];
    }
    const double rms = std::sqrt(sum / (2.0 * static_cast<double>(last - first)));
    return 20.0 * std::log10(peak / rms);
}

// Forward radix-2 transform without scaling; the size must be a power of two, because both loops
// work by halving and doubling it.
void fftInPlace(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    // j counts along with i but with its bits reversed: for 8 entries it runs 4, 2, 6, 1, 5, 3, 7.
    // Swapping just when i < j moves each pair once; without the test the second visit would undo
    // the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    // Joins neighbouring transforms of half the length into one, from pairs up to the whole array.
    // This relies on the reversed order made above.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * pi / static_cast<double>(length);
        for (std::size_t i = 0; i < n; i += length) {
            for (std::size_t k = 0; k < length / 2; ++k) {
                // Computed afresh from the angle for each k, so rounding errors don't build up as
                // they would by multiplying a factor on and on.
                const std::complex<double> twiddle = std::polar(1.0, angle * static_cast<double>(k));
                const std::complex<double> odd = data[i + k + length / 2] * twiddle;
                // The difference has to be stored first: the next line overwrites data[i + k],
                // whose old value is needed here.
                data[i + k + length / 2] = data[i + k] - odd;
                data[i + k] += odd;
            }
        }
    }
}


// Adds up the power of half-overlapping windows over the span and compares the part within the
// band with the whole. A hundredth of the power is -20 dB. A span shorter than one window has no
// frames and comes out as 0 dB.
double bandShareDb(const std::vector<float>& mono, int rate, double from, double to, double low, double high) {
    constexpr std::size_t size = 8192;
    std::vector<std::complex<double>> frame(size);
    double band = 0.0, all = 0.0;
    const auto last = std::min(mono.size(), static_cast<std::size_t>(to * rate));
    for (auto start = static_cast<std::size_t>(from * rate); start + size <= last; start += size / 2) {
        // The Hann window fades each frame to zero at its ends. Without it the cut edges would
        // smear strong bass across the spectrum and raise the share of the high bands.
        for (std::size_t n = 0; n < size; ++n)
            frame[n] = (0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(n) / size)) * mono[start + n];
        fftInPlace(frame);
        // Starts at bin 1 to leave out the constant part, and stops at half the size because the
        // rest mirrors it for real input.
        for (std::size_t bin = 1; bin < size / 2; ++bin) {
            const double hz = static_cast<double>(bin) * rate / size;
            const double power = std::norm(frame[bin]);
            all += power;
            // The lower edge is included and the upper is not, so two bands that share an edge
            // don't both count the same bin.
            if (hz >= low && hz < high) band += power;
        }
    }
    return 10.0 * std::log10((band + 1e-30) / (all + 1e-30));
}

// Looks for the frame whose energy rises most over the 50 ms before it and returns that frame's
// start. Being a ratio, it finds a change from quiet to louder, even when something louder still
// follows later in the search range.
double onsetNear(const std::vector<float>& mono, int rate, double around, double radius) {
    constexpr int frame = 128;   // 2.9 ms
    // Samples outside the sound count as zero, so frames before the start or past the end can be
    // asked for without a check.
    const auto energyAt = [&](std::int64_t start) {
        double sum = 0.0;
        for (std::int64_t n = start; n < start + frame; ++n)
            if (n >= 0 && n < static_cast<std::int64_t>(mono.size()))
                sum += static_cast<double>(mono[static_cast<std::size_t>(n)]) * mono[static_cast<std::size_t>(n)];
        return sum / frame;
    };
    // Rounded down to whole frames: at 44100 Hz this is 2205 / 128 = 17.
    const std::int64_t history = static_cast<std::int64_t>(0.05 * rate) / frame;   // 50 ms before
    double bestRatio = 0.0, bestTime = around;
    // Moves by half a frame, so the answer is on a grid of 64 samples, about 1.5 ms at 44100 Hz.
    for (auto start = static_cast<std::int64_t>((around - radius) * rate);
         start < static_cast<std::int64_t>((around + radius) * rate); start += frame / 2) {
        double before = 0.0;
        for (std::int64_t h = 1; h <= history; ++h) before += energyAt(start - h * frame);
        // The small addend avoids a division by zero after silence.
        const double ratio = energyAt(start) / (before / static_cast<double>(history) + 1e-12);
        // The first of equal ratios stays. In complete silence no ratio exceeds 0 and the result
        // is the middle of the search range.
        if (ratio > bestRatio) {
            bestRatio = ratio;
            bestTime = static_cast<double>(start) / rate;
        }
    }
    return bestTime;
}

// Reduces the trigger's behaviour to its two worst cases: the kick whose best moment is lowest,
// and the highest value while no kick is due. The kick times must be ascending, since the stretch
// after a kick ends at the next entry.
BeatMargins beatMargins(const std::vector<double>& kickSeconds, const std::function<float(double)>& magnitude,
                        float threshold, double from, double to, double step) {
    BeatMargins margins;
    double weakest = 1e9, strongest = 0.0;
    for (std::size_t k = 0; k < kickSeconds.size(); ++k) {
        const double kick = kickSeconds[k];
        if (kick < from || kick >= to) continue;
        // The last stretch ends at `to`, even when the next kick comes later or there is none.
        const double next = k + 1 < kickSeconds.size() ? std::min(kickSeconds[k + 1], to) : to;
        ++margins.kicks;
        double loudest = 0.0;
        // A kick is judged by its highest value within 150 ms, so a band that takes a while to
        // build up still counts in full.
        for (double t = kick; t <= kick + 0.150; t += step) loudest = std::max(loudest, static_cast<double>(magnitude(t)));
        if (loudest < weakest) {
            weakest = loudest;
            margins.weakestKickAt = kick;
        }
        // The 50 ms before this belong to neither measure, as the kick is still dying away. With
        // kicks at 10.0 and 10.5 s this scans 10.2 to 10.5; kicks less than 200 ms apart leave
        // nothing to scan.
        for (double t = kick + 0.200; t < next; t += step) {
            const double value = magnitude(t);
            if (value > strongest) {
                strongest = value;
                margins.strongestBetweenAt = t;
            }
        }
    }
    // 0 dB is exactly the threshold, and twice the threshold is +6.0 dB.
    margins.weakestKickDb = 20.0 * std::log10(weakest / threshold);
    margins.strongestBetweenDb = 20.0 * std::log10((strongest + 1e-12) / threshold);
    return margins;
}

// Searching backwards from position 0 can match only at the beginning, so this is a prefix test:
// "drop2" is a beat section, "predrop" is not.
bool isBeatSection(const Section& section) {
    return section.name.rfind("groove", 0) == 0 || section.name.rfind("theme", 0) == 0 ||
           section.name.rfind("drop", 0) == 0;
}

// Describes each bar by its notes, with times counted from the bar's own start, and looks the
// description up among the bars before it. Tempo position and section name play no part, so a bar
// can repeat one from another section.
int repeatedBars(const Song& song, int* barCount) {
    using NoteKey = std::tuple<int, std::int64_t, std::int64_t, int, int>;   // instrument, on, length, note, velocity
    const std::vector<NoteEvent> events = scheduleNotes(song);
    std::set<std::vector<NoteKey>> seen;
    int bars = 0, repeats = 0;
    for (const Section& section : song.sections) {
        const double end = section.startBeat + section.beats;
        // Bars are counted from the section's start. The tolerance keeps a rounding error from
        // adding an empty bar at the end. A section of 10 beats gives bars of 4, 4 and 2.
        for (double bar = section.startBeat; bar < end - 1e-9; bar += 4.0) {
            const std::int64_t first = beatToSample(song, bar);
            const std::int64_t last = beatToSample(song, std::min(end, bar + 4.0));
            std::vector<NoteKey> notes;
            for (const NoteEvent& event : events)
                if (event.start >= first && event.start < last)
                    notes.emplace_back(event.instrument, event.start - first, event.release - event.start, event.note,
                                       static_cast<int>(std::lround(event.velocity * 1000.0f)));
            notes.emplace_back(-1, last - first, 0, 0, 0);   // a shorter bar is a different bar
            ++bars;
            // insert reports false when the same bar is already in the set. The first appearance
            // isn't a repeat: A A B A gives 2 of 4. Two empty bars of equal length are the same
            // bar as well.
            if (!seen.insert(notes).second) ++repeats;
        }
    }
    if (barCount) *barCount = bars;
    return repeats;
}

// Finds places where an instrument breaks off instead of fading, by comparing its held peak with
// the one five blocks later. It needs a report with peaks per instrument, in the same order as the
// song's instruments.
int suddenDrops(const Song& song, const RenderReport& report, int rate, std::vector<std::string>* where) {
    constexpr std::size_t span = 10;   // blocks (ms) of the sliding peak
    constexpr std::size_t lag = 5;
    // -50 dB as a factor, about 0.0032. A sound that is already this quiet can stop without being
    // counted.
    const float floor = std::pow(10.0f, -50.0f / 20.0f);
    int drops = 0;
    for (std::size_t i = 0; i < report.instrumentPeaks.size(); ++i) {
        const std::vector<float>& peaks = report.instrumentPeaks[i];
        std::vector<float> held(peaks.size(), 0.0f);
        // Holds the highest peak of the last 10 blocks, so the dips between the swings of a low
        // note don't look like drops. The start is tested before subtracting because the indices
        // are unsigned: block 3 looks at 0 to 3, block 12 at 3 to 12.
        for (std::size_t n = 0; n < peaks.size(); ++n)
            for (std::size_t m = n + 1 >= span ? n + 1 - span : 0; m <= n; ++m) held[n] = std::max(held[n], peaks[m]);
        bool dropping = false;
        for (std::size_t n = 0; n + lag < held.size(); ++n) {
            // A quarter is -12 dB: from 0.4 a fall to 0.09 counts and one to 0.11 doesn't. If the
            // sound is loud up to block 100 and then silent, held stays up until 109, and the
            // first block to meet this is 105.
            const bool drop = held[n] > floor && held[n + lag] < held[n] * 0.25f;
            // One fall meets the condition for several blocks in a row; counting at the first of
            // them makes it one drop.
            if (drop && !dropping) {
                ++drops;
                if (where)
                    where->push_back(song.instruments[i].name + " at " +
                                     std::to_string(static_cast<double>(n * static_cast<std::size_t>(report.peakBlock)) / rate) + " s");
            }
            dropping = drop;
        }
    }
    return drops;
}

// Cuts the sound into 5 ms windows and derives the loud span and the onsets from their levels,
// relative to the loudest window, so the file's overall volume doesn't matter to the span.
SoundShape measureSoundShape(const std::vector<float>& samples, int rate) {
    SoundShape shape;
    const auto window = static_cast<std::size_t>(0.005 * rate);
    const auto levelDb = [&](std::size_t first, std::size_t count) {
        double sum = 0.0;
        for (std::size_t n = first; n < first + count; ++n) sum += static_cast<double>(samples[n]) * samples[n];
        return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-30);
    };
    std::vector<double> levels;
    // A remainder shorter than a window is left out here, but the tail level below does include
    // the file's very last samples.
    for (std::size_t start = 0; start + window <= samples.size(); start += window) levels.push_back(levelDb(start, window));
    // A sound shorter than one window keeps the default shape; the maximum below needs at least
    // one level.
    if (levels.empty()) return shape;
    // Limited to the sound's length, since the subtraction in the next line would wrap for a sound
    // under 20 ms.
    const auto tail = std::min(samples.size(), static_cast<std::size_t>(0.020 * rate));
    shape.tailDb = levelDb(samples.size() - tail, tail);

    const double top = *std::max_element(levels.begin(), levels.end());
    const double loud = top - 20.0;
    // The loudest window always passes the test below, so first ends up no later than last.
    std::size_t first = levels.size(), last = 0;
    for (std::size_t w = 0; w < levels.size(); ++w) {
        if (levels[w] < loud) continue;
        first = std::min(first, w);
        last = w;
    }
    // Both end windows belong to the span, hence the + 1. At 44100 Hz a window is 220 samples, so
    // windows 0 to 59 make 60 * 220 / 44100 = 0.299 s.
    shape.loudSpan = static_cast<double>((last - first + 1) * window) / rate;

    // An onset: a loud window 10 dB over the mean power of the 50 ms before it (silence before
    // the start). A rise that spans several windows is one onset.
    constexpr std::size_t history = 10;
    bool rising = false;
    for (std::size_t w = 0; w < levels.size(); ++w) {
        double before = 0.0;
        // Adds powers, not decibels. Near the start fewer than 10 windows exist, but the sum is
        // still divided by 10, which counts the missing ones as silence.
        for (std::size_t h = 1; h <= history && h <= w; ++h) before += std::pow(10.0, levels[w - h] / 10.0);
        // After ten windows at -30 dB, a loud window needs -20 dB or more to be an onset: -18 is
        // one, -22 isn't.
        const bool onset = levels[w] >= loud && levels[w] >= 10.0 * std::log10(before / history + 1e-30) + 10.0;
        if (onset && !rising) ++shape.onsets;
        rising = onset;
    }
    return shape;
}

} // namespace quillox::synth
