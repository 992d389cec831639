// The renderer: same song, same bytes; nothing above its ceiling, between samples either; levels
// that glide instead of snapping; the sound effect's file and shape; the measuring tools; the
// home-made maths it all rests on.
#include "tests/music/music_support.h"
#include "tests/support/test_files.h"
#include "tools/synth/audio_file.h"
#include "tools/synth/dsp.h"
#include "tools/synth/mix_figures.h"
#include "tools/synth/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using namespace quillox::synth;
using quillox::test::readBytes;
using quillox::test::songPath;

Song parseOrFail(const std::string& text) {
    Song song;
    std::string error;
    EXPECT_TRUE(parseSong(text, &song, &error)) << error;
    return song;
}

Song loadOrFail(const std::string& name) {
    Song song;
    std::string error;
    EXPECT_TRUE(loadSongFile(songPath(name), &song, &error)) << error;
    return song;
}

float peakOf(const RenderedAudio& audio) {
    float peak = 0.0f;
    for (std::size_t n = 0; n < audio.left.size(); ++n)
        peak = std::max({peak, std::fabs(audio.left[n]), std::fabs(audio.right[n])});
    return peak;
}

TEST(Render, TheSameSongGivesTheSameBytes) {
    const Song quack = loadOrFail("quack.song");
    const Bytes first = encodeWav(renderSong(quack));
    const Bytes second = encodeWav(renderSong(quack));
    EXPECT_EQ(first, second);
    // ... and the same as the build's own render, made in another process.
    EXPECT_EQ(first, readBytes(quillox::test::sampleFile));
}

TEST(Render, TheMusicFileIsReproducedByteForByte) {
    const Bytes rendered = encodeVorbis(renderSong(quillox::test::productionSong()), 0.6f, "Velmora 2005 invitation");
    const Bytes built = readBytes(quillox::test::musicFile);
    ASSERT_FALSE(built.empty()) << "the build did not render " << quillox::test::musicFile;
    EXPECT_EQ(rendered.size(), built.size());
    EXPECT_TRUE(rendered == built);   // not EXPECT_EQ: a 3 MB diff helps nobody
}

TEST(Render, TheLimiterKeepsEveryLoudSongUnderItsCeiling) {
    // Four full-gain unison saws and a kick: several times full scale before the limiter.
    const Song song = parseOrFail(R"(tempo 140
master ceiling 0.89
instrument wall
  unison 5
  detune 20
  gain 4
  reverb 1
  delay 1
end
instrument kick drum
  tone 4
  click 2
end
pattern p step 1/4
  wall: C3+G3+C4+G4 - - -
  kick: x . x x
end
section s bars 2
  play p
end
)");
    const RenderedAudio audio = renderSong(song);
    ASSERT_EQ(audio.left.size(), static_cast<std::size_t>(std::llround(song.totalSeconds() * 44100)));
    const float peak = peakOf(audio);
    EXPECT_LE(peak, 0.89f);
    EXPECT_GT(peak, 0.75f);   // limited, not merely quiet
    // The ceiling holds for the wave a player reconstructs between the samples too.
    EXPECT_LE(truePeakDb(audio.left, audio.right), 20.0 * std::log10(0.89) + 0.05);
}

// A note still ringing when its section's automation ends used to drop to the instrument's own
// level within one chunk: a 20 dB step in under 2 ms.
TEST(Render, AutomationGlidesAcrossASectionStart) {
    const Song song = parseOrFail(R"(tempo 120
instrument swell
  wave saw
  sustain 1
  release 0.5
  gain 0
end
pattern long step 4
  swell: C4 -
end
section up bars 1
  play long
  automate swell.gain 0.5 0.5
end
section after bars 1
end
)");
    RenderOptions options;
    options.meterInstruments = true;
    RenderReport report;
    renderSong(song, options, &report);
    std::vector<std::string> where;
    EXPECT_EQ(suddenDrops(song, report, 44100, &where), 0) << (where.empty() ? "" : where.front());
    // ... and it does fade: half a second into the second section the swell is gone.
    const std::vector<float>& peaks = report.instrumentPeaks[0];
    EXPECT_GT(peaks[1900], 0.3f);   // 1.9 s: still in the first section
    EXPECT_LT(peaks[2500], 0.01f);
}

TEST(Render, NotesStartOnTheirSample) {
    // A lone pluck at beat 1 of 120 BPM: silence up to sample 22050, sound from it on.
    const Song song = parseOrFail(R"(tempo 120
instrument pluck
  wave square
  attack 0
end
pattern p step 1
  pluck: . C5
end
section s beats 2
  play p
end
)");
    const RenderedAudio audio = renderSong(song);
    for (std::size_t n = 0; n < 22050; ++n) ASSERT_EQ(audio.left[n], 0.0f) << n;
    float onset = 0.0f;
    for (std::size_t n = 22050; n < 22060; ++n) onset = std::max(onset, std::fabs(audio.left[n]));
    EXPECT_GT(onset, 0.1f);
}

TEST(Render, TheSoundEffectIsAShortCleanWav) {
    const Bytes wav = readBytes(quillox::test::sampleFile);
    ASSERT_GE(wav.size(), 44u);
    const auto little = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | wav[at + static_cast<std::size_t>(i)];
        return value;
    };
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(little(4, 4), wav.size() - 8);
    EXPECT_EQ(little(20, 2), 1u);       // PCM
    const std::uint32_t channels = little(22, 2);
    EXPECT_EQ(little(24, 4), 44100u);
    EXPECT_EQ(little(34, 2), 16u);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    const std::uint32_t dataBytes = little(40, 4);
    ASSERT_EQ(dataBytes, wav.size() - 44);
    const double seconds = static_cast<double>(dataBytes) / (2.0 * channels * 44100.0);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LE(seconds, 1.0);

    int peak = 0;
    double sum = 0.0;
    for (std::size_t at = 44; at + 1 < wav.size(); at += 2) {
        const auto sample = static_cast<std::int16_t>(little(at, 2));
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
        sum += static_cast<double>(sample) * sample;
    }
    EXPECT_LT(peak, 32767);   // not clipped
    const double rms = std::sqrt(sum / (dataBytes / 2.0)) / 32768.0;
    EXPECT_GT(rms, 0.05) << "the quack is almost silent";
}

// A quack, not a horn: short, and loud enough to be heard over the music's beat sections.
TEST(Render, TheQuackIsShortAndLoud) {
    const RenderedAudio quack = renderSong(loadOrFail("quack.song"));
    const double nearPeak = secondsNearPeak(quack.left, quack.rate, 20.0);
    const std::vector<double> momentary = momentaryLoudness({&quack.left}, quack.rate, 0.0, 0.0);
    ASSERT_FALSE(momentary.empty());
    const double loudest = *std::max_element(momentary.begin(), momentary.end());
    std::printf("quack: %.0f ms within 20 dB of its peak, loudest momentary loudness %.1f LUFS\n", 1000.0 * nearPeak,
                loudest);
    EXPECT_LE(nearPeak, 0.200);
    EXPECT_GE(loudest, -9.5);
}

// The measuring tools against signals whose figures are known by definition.
TEST(MixFigures, KnownSignals) {
    const int rate = 48000;
    std::vector<float> sine(static_cast<std::size_t>(rate) * 5), silence(sine.size(), 0.0f);
    for (std::size_t n = 0; n < sine.size(); ++n) sine[n] = static_cast<float>(std::sin(2.0 * pi * 997.0 * static_cast<double>(n) / rate));
    // R 128: a full-scale 1 kHz sine in one channel of two reads -3.01 LUFS.
    EXPECT_NEAR(integratedLoudness({&sine, &silence}, rate), -3.01, 0.05);
    EXPECT_NEAR(spanLoudness({&sine, &silence}, rate, 1.0, 4.0), -3.01, 0.05);

    // A quarter-rate sine sampled 45 degrees off its crests: every sample at 0.707, the wave at 1.
    std::vector<float> offCrest(4096);
    for (std::size_t n = 0; n < offCrest.size(); ++n)
        offCrest[n] = static_cast<float>(std::sin(pi / 2.0 * static_cast<double>(n) + pi / 4.0));
    EXPECT_NEAR(truePeakDb(offCrest, offCrest), 0.0, 0.2);
    EXPECT_NEAR(crestDb(offCrest, offCrest, rate, 0.0, 0.08), 0.0, 0.01);   // a square in samples

    EXPECT_NEAR(bandShareDb(sine, rate, 0.0, 4.0, 700.0, 1400.0), 0.0, 0.01);
    EXPECT_LT(bandShareDb(sine, rate, 0.0, 4.0, 2000.0, 4000.0), -60.0);
}

TEST(MixFigures, CountsBarsThatRepeatAnEarlierOne) {
    // A two-bar pattern in a four-bar section: bars 3 and 4 repeat 1 and 2; the third section's
    // single bar is the first bar again but one beat shorter, so it counts as new.
    const Song song = parseOrFail(R"(tempo 120
instrument keys
end
pattern two step 1
  keys: C4 D4 E4 F4 G4 A4 B4 C5
end
section a bars 4
  play two
end
section b beats 3
  play two
end
)");
    int bars = 0;
    EXPECT_EQ(repeatedBars(song, &bars), 2);
    EXPECT_EQ(bars, 5);
}

TEST(ExactMath, MatchesTheLibraryClosely) {
    for (double x = -3.0; x <= 3.0; x += 0.0137) {
        EXPECT_NEAR(sinTurns(x), std::sin(2.0 * pi * x), 1e-9) << x;
        EXPECT_NEAR(cosTurns(x), std::cos(2.0 * pi * x), 1e-9) << x;
        EXPECT_NEAR(exp2Exact(x * 7.0) / std::exp2(x * 7.0), 1.0, 1e-9) << x;
        EXPECT_NEAR(expExact(x) / std::exp(x), 1.0, 1e-9) << x;
        EXPECT_NEAR(tanhExact(static_cast<float>(x)), std::tanh(static_cast<float>(x)), 1e-6) << x;
    }
    for (double x : {1e-6, 0.001, 0.5, 0.7071, 1.0, 1.5, 2.0, 3.0, 1000.0, 12345.678}) {
        EXPECT_NEAR(log2Exact(x), std::log2(x), 1e-9) << x;
    }
    for (double radians = 0.01; radians < 1.5; radians += 0.01) {
        EXPECT_NEAR(tanExact(radians) / std::tan(radians), 1.0, 1e-8) << radians;
    }
}

} // namespace
