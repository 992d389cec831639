// The music as the show gets it: the encoded file's format and length, its level and true peak,
// its sections against the timeline's cuts, its fade, how little it repeats itself, and how its
// lowest spectrum band drives the beat trigger.
#include "audio/fft_magnitudes.h"
#include "audio/music.h"
#include "tests/music/music_support.h"
#include "tools/synth/beat_probe.h"
#include "tools/synth/mix_figures.h"
#include "tools/synth/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

using namespace quillox::synth;
using quillox::test::bandPowerDb;
using quillox::test::decodedMusic;
using quillox::test::decodedMusicMono;
using quillox::test::productionSong;
using quillox::test::rmsDb;

constexpr double showCuts[] = {13.73, 27.45, 41.16, 65.02, 123.45};   // the timeline's scene changes
constexpr double beatSeconds = 60.0 / 140.0;
constexpr double beatSpanEnd = 45.0;   // the scenes that read the beat trigger end here
constexpr double framesPerSecond = 60.0;
constexpr double cutTolerance = 0.025;   // seconds a musical change may sit off its cut

void printFigures(const char* how, const BeatFigures& f) {
    std::printf("[%s] kicks caught within 150 ms: %d of %d (%.1f %%); frames at 0 from 200 ms after a kick "
                "to the next: %d of %d (%.1f %%)\n",
                how, f.kicksCaught, f.kicks, 100.0 * f.caughtRatio(), f.quietZero, f.quietFrames, 100.0 * f.quietRatio());
}

void expectFiguresMet(const BeatFigures& f) {
    EXPECT_GE(f.kicks, 50) << "too few kicks before 45 s to judge the trigger";
    EXPECT_GE(f.caughtRatio(), 0.90);
    EXPECT_GE(f.quietRatio(), 0.95);
}

TEST(MusicFile, IsLongEnoughAtTheShowsRate) {
    const RenderedAudio& music = decodedMusic();
    EXPECT_EQ(music.rate, 44100);
    EXPECT_EQ(music.channels, 2);
    std::printf("music: %.2f s\n", music.seconds());
    EXPECT_GE(music.seconds(), 150.0);
    EXPECT_NEAR(music.seconds(), productionSong().totalSeconds(), 0.01);
}

TEST(MusicFile, NoSampleReachesFullScale) {
    const RenderedAudio& music = decodedMusic();
    float peak = 0.0f;
    for (std::size_t n = 0; n < music.left.size(); ++n)
        peak = std::max({peak, std::fabs(music.left[n]), std::fabs(music.right[n])});
    std::printf("decoded peak: %.4f (%.2f dBFS)\n", peak, 20.0 * std::log10(peak));
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(peak, 0.5f);   // and it is not timid either
}

// Players and converters reconstruct the wave between the samples; the encoder adds its own
// overshoot. One dB of room under full scale keeps both clean.
TEST(MusicFile, TruePeakStaysOneDecibelUnderFullScale) {
    const RenderedAudio& music = decodedMusic();
    const double truePeak = truePeakDb(music.left, music.right);
    std::printf("decoded true peak: %.2f dBTP\n", truePeak);
    EXPECT_LE(truePeak, -1.0);
}

// The quiet sections breathe against the drops: the intro rises out of the dark and the track
// fades into it, so the loudness range (EBU R 128) spans at least 6 LU.
TEST(MusicFile, TheQuietSectionsBreatheAgainstTheDrops) {
    const RenderedAudio& music = decodedMusic();
    const LoudnessRange range = loudnessRange({&music.left, &music.right}, music.rate);
    std::printf("loudness range %.1f LU (%.1f to %.1f LUFS)\n", range.range, range.low, range.high);
    EXPECT_GE(range.range, 6.0);
}

// ... and the loud sections pay for it neither in level nor in punch: the whole track within a
// loudness unit of -10 LUFS, and every beat section's highest sample 10 dB over its RMS.
TEST(MusicFile, LoudnessAndPunchStayInTheirWindows) {
    const RenderedAudio& music = decodedMusic();
    const double loudness = integratedLoudness({&music.left, &music.right}, music.rate);
    std::printf("integrated loudness %.2f LUFS\n", loudness);
    EXPECT_NEAR(loudness, -10.0, 1.0);
    const Song& song = productionSong();
    for (const Section& section : song.sections) {
        if (!isBeatSection(section)) continue;
        const double from = section.startBeat * beatSeconds, to = from + section.beats * beatSeconds;
        const double crest = crestDb(music.left, music.right, music.rate, from, to);
        std::printf("%-12s crest %.1f dB\n", section.name.c_str(), crest);
        EXPECT_GE(crest, 10.0) << section.name;
    }
}

// The limiter catches peaks and no more: in no section does it take more than 3 dB, nor more
// than 1 dB for over a tenth of the time.
TEST(MusicFile, TheLimiterOnlyCatchesPeaks) {
    const quillox::test::RenderedSong& rendered = quillox::test::renderedProductionSong();
    const std::vector<float>& gains = rendered.report.limiterGain;
    ASSERT_EQ(gains.size(), rendered.audio.left.size());
    const Song& song = productionSong();
    for (const Section& section : song.sections) {
        const auto first = static_cast<std::size_t>(section.startBeat * beatSeconds * 44100.0);
        const auto last = std::min(gains.size(), static_cast<std::size_t>((section.startBeat + section.beats) * beatSeconds * 44100.0));
        float lowest = 1.0f;
        std::size_t overOneDb = 0;
        for (std::size_t n = first; n < last; ++n) {
            lowest = std::min(lowest, gains[n]);
            if (gains[n] < 0.8912509f) ++overOneDb;
        }
        const double most = -20.0 * std::log10(lowest);
        const double share = static_cast<double>(overOneDb) / static_cast<double>(last - first);
        std::printf("%-12s limiter at most %.2f dB, over 1 dB %.1f %% of the time\n", section.name.c_str(), most,
                    100.0 * share);
        EXPECT_LE(most, 3.0) << section.name;
        EXPECT_LE(share, 0.10) << section.name;
    }
}

TEST(MusicFile, HardlyABarRepeatsAnEarlierOne) {
    int bars = 0;
    const int repeats = repeatedBars(productionSong(), &bars);
    std::printf("bars repeating an earlier bar exactly: %d of %d\n", repeats, bars);
    EXPECT_GE(bars, 88);
    EXPECT_LE(repeats, bars / 20);
}

TEST(MusicFile, EndsInAFade) {
    const std::vector<float>& mono = decodedMusicMono();
    const double end = decodedMusic().seconds();
    const double full = rmsDb(mono, 44100, 110.0, 120.0);
    double previous = full;
    for (double from = end - 12.0; from < end - 0.5; from += 2.0) {
        const double level = rmsDb(mono, 44100, from, from + 2.0);
        EXPECT_LT(level, previous + 1.0) << "the level rises again at " << from << " s";
        previous = level;
    }
    const double last = rmsDb(mono, 44100, end - 0.5, end);
    std::printf("second drop %.1f dB, last half second %.1f dB\n", full, last);
    EXPECT_LT(last, full - 40.0);
}

std::set<int> patternsOf(const Section& section) {
    std::set<int> patterns;
    for (const Play& play : section.plays) patterns.insert(play.pattern);
    return patterns;
}

TEST(MusicFile, SectionsChangeOnTheCuts) {
    const Song& song = productionSong();
    ASSERT_DOUBLE_EQ(song.tempo, 140.0);
    const std::vector<float>& mono = decodedMusicMono();
    // Spectrum bins (43 Hz apart): sub, bass, low-mid, mid and high.
    const std::pair<int, int> bands[] = {{1, 2}, {3, 5}, {6, 23}, {24, 93}, {94, 372}};
    for (double cut : showCuts) {
        std::size_t nearest = 0;
        for (std::size_t s = 1; s < song.sections.size(); ++s)
            if (std::fabs(song.sections[s].startBeat * beatSeconds - cut) <
                std::fabs(song.sections[nearest].startBeat * beatSeconds - cut))
                nearest = s;
        ASSERT_GT(nearest, 0u);
        const Section& section = song.sections[nearest];
        const double start = section.startBeat * beatSeconds;
        EXPECT_LE(std::fabs(start - cut), cutTolerance) << "no section starts within 25 ms of the cut at " << cut;
        EXPECT_NE(patternsOf(section), patternsOf(song.sections[nearest - 1])) << "the arrangement does not change at " << cut;

        // ... and it is heard: the bar after the cut differs from the bar before by 2 dB per band on
        // average (from bar to bar within a section the figure is under 1 dB).
        double change = 0.0;
        std::string detail;
        for (const auto& band : bands) {
            const double before = bandPowerDb(mono, 44100, start - 4 * beatSeconds, start, band.first, band.second);
            const double after = bandPowerDb(mono, 44100, start, start + 4 * beatSeconds, band.first, band.second);
            change += std::fabs(after - before) / 5.0;
            char text[32];
            std::snprintf(text, sizeof text, " %+.1f", after - before);
            detail += text;
        }
        std::printf("cut %6.2f s: section '%s' starts at %.3f s; band changes (dB)%s; mean %.1f dB\n", cut,
                    section.name.c_str(), start, detail.c_str(), change);
        EXPECT_GE(change, 2.0) << "the music hardly changes at the cut " << cut;
    }
}

// Where the beat comes in on a cut, the ear hears it on the cut: the biggest jump in level near
// the cut is within 25 ms of it.
TEST(MusicFile, TheBeatLandsOnItsCuts) {
    const std::vector<float>& mono = decodedMusicMono();
    for (double cut : {13.73, 65.02}) {
        const double onset = onsetNear(mono, 44100, cut, 0.15);
        std::printf("cut %.2f s: the sound changes at %.3f s (%+.0f ms)\n", cut, onset, 1000.0 * (onset - cut));
        EXPECT_LE(std::fabs(onset - cut), cutTolerance) << "at the cut " << cut;
    }
}

// The figures with the spectrum computed here from its definition, on the decoded file.
TEST(BeatTrigger, FollowsTheKicksByDefinition) {
    const std::vector<float>& mono = decodedMusicMono();
    const std::vector<double> kicks = noteOnsetSeconds(productionSong(), "kick");
    // A player's idea of "the last samples heard" may be a little early or late: the figures
    // must hold within half a spectrum either way, not only exactly on time.
    for (int offset : {0, -512, 512}) {
        const auto query = [&](double t) {
            const float m = spectrumMagnitude(mono, std::llround(t * 44100.0) + offset, 1);
            return m > beatThreshold ? m : 0.0f;
        };
        const BeatFigures figures = measureBeatTrigger(kicks, query, 0.0, beatSpanEnd, framesPerSecond);
        const std::string how = "reference spectrum, offset " + std::to_string(offset) + " samples";
        printFigures(how.c_str(), figures);
        expectFiguresMet(figures);
    }
}

// The margins that let the trigger survive a small change of level (another decoder, a quieter
// output): through the show's own decoder and spectrum, bin 1 of the last 1024 mono samples heard,
// every kick of the first 45 s clears the threshold by 1.5 dB, and between kicks the band stays
// 6 dB under it. Read every 5 ms, so no frame rate can land on a better moment.
TEST(BeatTrigger, MarginsSurviveASmallChangeOfLevel) {
    quillox::selectOfflineMusicClock();
    quillox::startAudio();
    ASSERT_NE(quillox::musicStream, 0u) << "the player could not open " << quillox::test::musicFile;
    std::int16_t window[quillox::spectrumWindowFrames];
    float magnitudes[quillox::spectrumBins];
    const auto bin1 = [&](double t) {
        const double from = t - static_cast<double>(quillox::spectrumWindowFrames) / 44100.0;
        if (!quillox::readMusicSlice(from, quillox::spectrumWindowFrames, window)) return 0.0f;
        quillox::computeSpectrum(window, magnitudes);
        return magnitudes[1];
    };
    const BeatMargins margins =
        beatMargins(noteOnsetSeconds(productionSong(), "kick"), bin1, beatThreshold, 0.0, beatSpanEnd, 0.005);
    quillox::stopAudio();
    quillox::selectLiveMusicClock();
    std::printf("beat margins over %d kicks: weakest kick %+.2f dB (%.2f s), strongest between kicks %+.2f dB (%.2f s)\n",
                margins.kicks, margins.weakestKickDb, margins.weakestKickAt, margins.strongestBetweenDb,
                margins.strongestBetweenAt);
    EXPECT_GE(margins.kicks, 50);
    EXPECT_GE(margins.weakestKickDb, 1.5);
    EXPECT_LE(margins.strongestBetweenDb, -6.0);
}

// The same figures through the program's own decoder and spectrumPeak, in its offline mode.
TEST(BeatTrigger, FollowsTheKicksThroughThePlayer) {
    quillox::selectOfflineMusicClock();
    quillox::startAudio();
    ASSERT_NE(quillox::musicStream, 0u) << "the player could not open " << quillox::test::musicFile;
    const auto query = [](double t) {
        quillox::setOfflineMusicTime(t);
        return quillox::spectrumPeak(quillox::musicStream, 3.0f, 0.225f);
    };
    const BeatFigures figures = measureBeatTrigger(noteOnsetSeconds(productionSong(), "kick"), query, 0.0,
                                                   beatSpanEnd, framesPerSecond);
    quillox::stopAudio();
    printFigures("player", figures);
    expectFiguresMet(figures);
}

} // namespace
