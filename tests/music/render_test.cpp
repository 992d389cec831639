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
#include <functional>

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
    const Bytes rendered = encodeVorbis(quillox::test::renderedProductionSong().audio, 0.6f, "Velmora 2005 invitation");
    const Bytes built = readBytes(quillox::test::musicFile);
    ASSERT_FALSE(built.empty()) << "the build did not render " << quillox::test::musicFile;
    EXPECT_EQ(rendered.size(), built.size());
    EXPECT_TRUE(rendered == built);   // not EXPECT_EQ: a 3 MB diff helps nobody
}

// A web page plays the song while the rest is being rendered: every sample, when the stream calls
// it final, is the whole render's, whatever the pieces (shorter than a chunk, or than the
// limiter's look-ahead, or seconds long).
TEST(Render, ASongMadeInPiecesIsTheWholeRender) {
    const auto& whole = quillox::test::renderedProductionSong();
    SongStream stream(quillox::test::productionSong());
    ASSERT_EQ(stream.totalSamples(), whole.audio.left.size());
    const std::size_t pieces[] = {1, 37, 64, 100, 4096, 44100, 3 * 44100};
    std::size_t finished = 0;
    for (std::size_t call = 0; finished < stream.totalSamples(); ++call) {
        const std::size_t now = stream.renderMore(pieces[call % std::size(pieces)]);
        ASSERT_GE(now, finished);
        const auto& audio = stream.audio();
        for (std::size_t n = finished; n < now; ++n) {
            if (audio.left[n] != whole.audio.left[n] || audio.right[n] != whole.audio.right[n])
                FAIL() << "sample " << n << " differs from the whole render (call " << call << ")";
        }
        finished = now;
        ASSERT_LT(call, 10'000'000u);
    }
    EXPECT_EQ(stream.renderMore(44100), stream.totalSamples());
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

// A quack, not a horn: one attack, short, loud enough to be heard over the music's beat
// sections, and silent when the file ends, or every Space press ends in a click.
TEST(Render, TheQuackIsOneShortLoudQuackEndingInSilence) {
    RenderedAudio quack;
    std::string error;
    ASSERT_TRUE(decodeWavFile(quillox::test::sampleFile, &quack, &error)) << error;
    const SoundShape shape = measureSoundShape(quack.left, quack.rate);
    const std::vector<double> momentary = momentaryLoudness({&quack.left}, quack.rate, 0.0, 0.0);
    ASSERT_FALSE(momentary.empty());
    const double loudest = *std::max_element(momentary.begin(), momentary.end());
    std::printf("quack: loud for %.0f ms, %d onset(s), last 20 ms at %.1f dBFS, loudest momentary loudness %.1f LUFS\n",
                1000.0 * shape.loudSpan, shape.onsets, shape.tailDb, loudest);
    EXPECT_LE(shape.loudSpan, 0.200);
    EXPECT_EQ(shape.onsets, 1);
    EXPECT_LT(shape.tailDb, -60.0);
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

// The loudness range of level steps whose short-term loudness is known: a steady tone has none,
// ten seconds loud then ten seconds 10 dB down span 10 LU, and silence passes no gate at all.
TEST(MixFigures, LoudnessRangeOfKnownSteps) {
    const int rate = 48000;
    const auto tone = [&](std::initializer_list<std::pair<double, double>> stretches) {   // (seconds, dB)
        std::vector<float> samples;
        for (const auto& [seconds, db] : stretches) {
            const double amplitude = 0.5 * std::pow(10.0, db / 20.0);
            for (int n = 0; n < static_cast<int>(seconds * rate); ++n)
                samples.push_back(static_cast<float>(amplitude * std::sin(2.0 * pi * 997.0 * static_cast<double>(samples.size()) / rate)));
        }
        return samples;
    };
    const struct {
        const char* name;
        std::vector<float> samples;
        double range;
    } cases[] = {
        {"steady", tone({{20.0, 0.0}}), 0.0},
        {"loud then 10 dB down", tone({{10.0, 0.0}, {10.0, -10.0}}), 10.0},
        {"quiet then 6 dB up", tone({{10.0, -6.0}, {10.0, 0.0}}), 6.0},
        {"silence", std::vector<float>(static_cast<std::size_t>(rate) * 10, 0.0f), 0.0},
    };
    for (const auto& c : cases) {
        const LoudnessRange range = loudnessRange({&c.samples, &c.samples}, rate);
        EXPECT_NEAR(range.range, c.range, 0.05) << c.name;
        EXPECT_NEAR(range.high - range.low, range.range, 1e-9) << c.name;
    }
}

// The shape of a one-shot: the loud span from the first to the last loud window (not the time spent
// near the peak), its onsets, and the level its file ends on.
TEST(MixFigures, ShapeOfAOneShot) {
    const int rate = 44100;
    const auto sound = [&](const std::function<double(double)>& envelope) {
        std::vector<float> samples(static_cast<std::size_t>(0.4 * rate));
        for (std::size_t n = 0; n < samples.size(); ++n) {
            const double t = static_cast<double>(n) / rate;
            samples[n] = static_cast<float>(envelope(t) * std::sin(2.0 * pi * 440.0 * t));
        }
        return samples;
    };
    const auto burst = [](double t, double from, double to) { return t >= from && t < to ? 0.9 : 0.0; };
    const struct {
        const char* name;
        std::vector<float> samples;
        double span;
        int onsets;
        bool silentEnd;
    } cases[] = {
        {"one burst, then silence", sound([&](double t) { return burst(t, 0.0, 0.15); }), 0.15, 1, true},
        // What the looped quack did: an attack, a tail decaying 60 dB a second, and the pattern's
        // second attack at 375 ms, cut off by the end of the file.
        {"a quack and the start of another",
         sound([&](double t) { return t < 0.125 ? 0.9 : t < 0.375 ? 0.9 * std::pow(10.0, -3.0 * (t - 0.125)) : 0.9; }),
         0.40, 2, false},
        {"a slow swell has no attack", sound([](double t) { return t / 0.4; }), 0.36, 0, false},
        {"silence after a delay", sound([&](double t) { return burst(t, 0.1, 0.2); }), 0.10, 1, true},
    };
    for (const auto& c : cases) {
        const SoundShape shape = measureSoundShape(c.samples, rate);
        EXPECT_NEAR(shape.loudSpan, c.span, 0.006) << c.name;
        EXPECT_EQ(shape.onsets, c.onsets) << c.name;
        EXPECT_EQ(shape.tailDb < -60.0, c.silentEnd) << c.name << ": last 20 ms at " << shape.tailDb << " dBFS";
    }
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
