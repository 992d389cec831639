// The sample loader: whatever the file's name, WAV of any common shape or Ogg Vorbis comes out
// as mono 16-bit at 44100 Hz with its pitch, length and level kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/audio_decode.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/test_files.h"

namespace quillox {
namespace {

TEST(SoundFile, AnyWavOrOggBecomesMonoAt44100) {
    test::ScratchDirectory scratch{test::ScratchDirectory::Use::Entered};
    const struct {
        const char* type;
        int rate;
        int channels;
        int bits;
    } files[] = {
        {"wav", 44100, 1, 16}, {"wav", 22050, 2, 8},  {"wav", 48000, 2, 16}, {"wav", 8000, 1, 8},
        {"wav", 96000, 2, 24}, {"wav", 11025, 4, 32}, {"ogg", 32000, 2, 0},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(::testing::Message() << f.type << " " << f.rate << " Hz " << f.channels << " ch " << f.bits << " bit");
        test::makeSound("s.pak", f.rate, f.channels, "synth 0.5 sine 441 vol 0.5", f.type, f.bits);
        std::vector<std::int16_t> frames;
        std::string reason, warning;
        ASSERT_TRUE(loadSoundFile("s.pak", &frames, &reason, &warning)) << reason;
        EXPECT_NEAR(static_cast<double>(frames.size()), 22050.0, 30.0);
        EXPECT_NEAR(test::zeroCrossings(frames.data(), frames.size()), 441, 3);
        EXPECT_NEAR(test::peakLevel(frames.data(), frames.size()), 0.5 * 32768, 0.04 * 32768);
    }
}

// One WAV reader on every system: whatever shape sox gives the same sound (more bits, floats,
// channels that are all the same), it must come out as that sound's very samples; channels that
// cancel out come out as silence, so they are averaged, not one of them taken.
TEST(SoundFile, EveryWavShapeOfASoundGivesItsVerySamples) {
    test::ScratchDirectory scratch{test::ScratchDirectory::Use::Entered};
    test::makeSound("mono16.wav", 44100, 1, "synth 0.3 sine 441 vol 0.5 fade t 0 0.3 0.1", "wav", 16);
    test::convertSound("mono16.wav", "mono8.wav", "-b 8");
    const auto load = [](const char* path) {
        std::vector<std::int16_t> frames;
        std::string reason, warning;
        EXPECT_TRUE(loadSoundFile(path, &frames, &reason, &warning)) << path << ": " << reason;
        return frames;
    };
    const std::vector<std::int16_t> sixteen = load("mono16.wav"), eight = load("mono8.wav");
    ASSERT_EQ(sixteen.size(), 13230u);
    ASSERT_EQ(eight.size(), sixteen.size());
    const std::vector<std::int16_t> silence(sixteen.size(), 0);
    const struct {
        const char* from;
        const char* format;
        const char* effects;
        const std::vector<std::int16_t>& expected;
    } cases[] = {
        {"mono16.wav", "-b 24", "", sixteen},
        {"mono16.wav", "-b 32 -e signed-integer", "", sixteen},
        {"mono16.wav", "-b 32 -e floating-point", "", sixteen},
        {"mono16.wav", "-c 2", "remix 1 1", sixteen},
        {"mono16.wav", "-b 24 -c 2", "remix 1 1", sixteen},
        {"mono16.wav", "-c 6", "remix 1 1 1 1 1 1", sixteen},
        {"mono8.wav", "-b 8 -c 2", "remix 1 1", eight},
        {"mono16.wav", "-c 2", "remix 1 1v-1", silence},
        {"mono16.wav", "-b 24 -c 2", "remix 1v-1 1", silence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " " << c.format << " " << c.effects);
        test::convertSound(c.from, "shape.pak", c.format, c.effects);
        EXPECT_EQ(load("shape.pak"), c.expected);
    }
}

TEST(SoundFile, UnusableFilesAreRefusedWithAReason) {
    test::ScratchDirectory scratch{test::ScratchDirectory::Use::Entered};
    test::writeBytes("empty.pak", {});
    test::writeBytes("text.pak", std::vector<unsigned char>(100, 'x'));
    std::vector<unsigned char> badWave = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'j', 'u', 'n', 'k'};
    test::writeBytes("bad.pak", badWave);
    ASSERT_EQ(mkdir("directory.pak", 0755), 0);
    ASSERT_EQ(mkfifo("fifo.pak", 0644), 0);   // opening it plainly would block for ever
    // Two Ogg streams one after the other, the second at another rate: a chained Ogg file.
    test::makeSound("first.ogg", 44100, 1, "synth 0.2 sine 441", "ogg", 0);
    test::makeSound("second.ogg", 8000, 1, "synth 0.2 sine 441", "ogg", 0);
    std::vector<unsigned char> chained = test::readBytes("first.ogg");
    const std::vector<unsigned char> second = test::readBytes("second.ogg");
    chained.insert(chained.end(), second.begin(), second.end());
    test::writeBytes("chained.pak", chained);
    // Compressed WAV files: no reader of ours decodes them, on any system.
    test::makeSound("mulaw.pak", 8000, 1, "synth 0.2 sine 441", "wav -e mu-law", 0);
    test::makeSound("adpcm.pak", 8000, 1, "synth 0.2 sine 441", "wav -e ima-adpcm", 0);
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"missing.pak", "No such file or directory"},
        {"empty.pak", "the file is empty"},
        {"text.pak", "neither a WAV nor an Ogg Vorbis file"},
        {"bad.pak", "the WAV file cannot be read"},
        {"directory.pak", "it is a directory, not a file"},
        {"fifo.pak", "it is not a regular file"},
        {"chained.pak", "it chains Ogg streams of different sample rates (44100 Hz, then 8000 Hz)"},
        {"mulaw.pak", "the WAV file cannot be read (its samples are mu-law; only PCM and floating-point samples are read)"},
        {"adpcm.pak", "its samples are IMA ADPCM"},
    };
    for (const auto& c : cases) {
        std::vector<std::int16_t> frames = {1, 2, 3};
        std::string reason, warning;
        EXPECT_FALSE(loadSoundFile(c.path, &frames, &reason, &warning)) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
        EXPECT_TRUE(frames.empty()) << c.path;
    }
}

TEST(SoundFile, LongSoundsAreCutWithAWarning) {
    test::ScratchDirectory scratch;
    for (const std::string type : {"ogg", "wav"}) {
        SCOPED_TRACE(type);
        const int bits = type == "wav" ? 16 : 0;
        test::makeSound("long.pak", 22050, 1, "synth 40 sine 441 vol 0.5", type, bits);
        std::vector<std::int16_t> frames;
        std::string reason, warning;
        ASSERT_TRUE(loadSoundFile("long.pak", &frames, &reason, &warning)) << reason;
        // The limit counts output frames: 30 s at 44100 Hz is 1323000. The 40 s source holds only
        // 882000 frames at its own 22050 Hz, so comparing that count with the limit would miss the
        // excess.
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(longestSoundSeconds) * audioOutputRate);
        EXPECT_NE(warning.find("longer than 30 s; only its beginning is kept"), std::string::npos) << warning;

        test::makeSound("short.pak", 22050, 1, "synth 1 sine 441 vol 0.5", type, bits);
        // The same warning string still holds the long file's message, so the check below also
        // requires a successful load to clear it.
        ASSERT_TRUE(loadSoundFile("short.pak", &frames, &reason, &warning)) << reason;
        EXPECT_EQ(warning, "") << "no warning for a short sound";
    }
}

// A WAV file that says it plays at 1 Hz: its 2,000,000 frames would be 88 billion at 44100 Hz
// (176 GB), of which only the 30 s kept may be made.
TEST(SoundFile, AWavOfAFewHertzIsCutNotBlownUp) {
    test::ScratchDirectory scratch{test::ScratchDirectory::Use::Entered};
    test::makeSound("slow.wav", 8000, 1, "synth 250 sine 441 vol 0.5", "wav", 16);
    std::vector<unsigned char> bytes = test::readBytes("slow.wav");
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t format = text.find("fmt ");
    ASSERT_NE(format, std::string::npos);
    const unsigned char oneHertz[8] = {1, 0, 0, 0, 2, 0, 0, 0};   // the rate, and the bytes per second
    std::copy(oneHertz, oneHertz + 8, bytes.begin() + static_cast<std::ptrdiff_t>(format + 12));
    test::writeBytes("slow.pak", bytes);
    std::vector<std::int16_t> frames;
    std::string reason, warning;
    ASSERT_TRUE(loadSoundFile("slow.pak", &frames, &reason, &warning)) << reason;
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(longestSoundSeconds) * audioOutputRate);
    EXPECT_NE(warning.find("only its beginning is kept"), std::string::npos) << warning;
}

} // namespace
} // namespace quillox
