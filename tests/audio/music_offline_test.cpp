// The offline music clock on real Ogg Vorbis files: what screenshots, capture and the music's
// own tuning rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/music.h"
#include "platform/platform.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/test_files.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

// Checks the music player with its clock set by hand, so results depend on a chosen position and
// not on elapsed real time. A test encodes a short tune at musicPath, opens it through start(),
// then either moves the clock and looks at the spectrum and position, or reads samples directly
// with readMusicSlice. The player's state is global (musicStream, musicTime, musicPosition,
// elapsedTime), so the fixture selects the clock before a test and closes the music after it.
// Tests that loop over several files also stop the audio before the next file replaces the last.
constexpr const char* musicPath = "datas/vm2005-4.ogg";
// A sine at this frequency completes one cycle in 1024 samples at 44100 Hz, so it sits on the
// centre of bin 1 and what appears in bin 2 is the window's spread.
constexpr float binOneCentre = 44100.0f / 1024.0f;   // 43.07 Hz

class OfflineMusic : public ::testing::Test {
protected:
    void SetUp() override {
        // Takes messages until none is left, so one posted by an earlier test in the same process
        // does not linger into this one.
        while (takeMessage() != Message::None) {
        }
        selectOfflineMusicClock();
    }
    void TearDown() override {
        stopAudio();
        selectLiveMusicClock();
    }
    void start() {
        startAudio();
        ASSERT_NE(musicStream, 0u) << "the fixture did not open";
    }
    // Moves the clock, reads it so that the globals follow, then asks for the bin. The result is
    // the magnitude if it exceeds threshold and 0 otherwise, so with -1 a 0 comes from the signal
    // or the channel's state, not from the threshold.
    float peakAt(double seconds, float frequency, float threshold) {
        setOfflineMusicTime(seconds);
        readMusicClock();
        return spectrumPeak(musicStream, frequency, threshold);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it outlasts the
    // stopAudio call there.
    test::ScratchDirectory scratch{test::ScratchDirectory::Use::Entered};
};

TEST_F(OfflineMusic, SineOnBinOneReadsHalfItsAmplitudeThereAndAQuarterInBinTwo) {
    test::makeSound(musicPath, 44100, 1, "synth 3 sine " + std::to_string(binOneCentre) + " vol 0.8");
    start();
    // Bins are 43.07 Hz apart and a frequency reads the bin above its quotient: 3 / 43.07 = 0.07
    // gives bin 1, 50 / 43.07 = 1.16 gives bin 2 and 100 / 43.07 = 2.32 gives bin 3.
    const float peak = peakAt(1.5, 3.0f, 0.225f);
    EXPECT_NEAR(peak, 0.4f, 0.01f);
    EXPECT_EQ(peakAt(1.5, 40.0f, 0.225f), peak) << "40 Hz reads the same bin as 3 Hz";
    // The 0.2 expected here is below 0.225, so the threshold has to drop to 0 or the result would
    // be 0.
    EXPECT_NEAR(peakAt(1.5, 50.0f, 0.0f), 0.2f, 0.01f) << "50 Hz reads bin 2";
    EXPECT_LT(peakAt(1.5, 100.0f, -1.0f), 0.01f) << "bin 3 is beyond the window's spread";
}

TEST_F(OfflineMusic, TheThresholdMustBeExceeded) {
    test::makeSound(musicPath, 44100, 1, "synth 3 sine " + std::to_string(binOneCentre) + " vol 0.5");
    start();
    const float magnitude = peakAt(1.0, 3.0f, -1.0f);
    // About 0.25 is expected, half of the 0.5 volume. A magnitude of 0 would let the equality
    // checks below pass without testing anything.
    ASSERT_GT(magnitude, 0.2f);
    EXPECT_EQ(peakAt(1.0, 3.0f, magnitude), 0.0f) << "equal is not louder";
    EXPECT_EQ(peakAt(1.0, 3.0f, std::nextafter(magnitude, 0.0f)), magnitude);
    EXPECT_EQ(peakAt(1.0, 3.0f, 0.3f), 0.0f);
}

TEST_F(OfflineMusic, SilenceReadsZero) {
    test::makeSound(musicPath, 44100, 2, "trim 0 2");
    start();
    // The reading at 1.5 s falls inside the two-second file, so the zeros come from silent samples
    // and not from a channel that has stopped.
    for (const float frequency : {3.0f, 50.0f, 1000.0f, 15000.0f})
        EXPECT_EQ(peakAt(1.5, frequency, 0.0f), 0.0f) << frequency << " Hz";
}

TEST_F(OfflineMusic, AChannelThatIsNotPlayingReadsZero) {
    test::makeSound(musicPath, 44100, 1, "synth 2 sine " + std::to_string(binOneCentre) + " vol 0.9");
    start();
    EXPECT_GT(peakAt(1.0, 3.0f, 0.0f), 0.4f) << "the music is loud";
    EXPECT_EQ(peakAt(0.0, 3.0f, -1.0f), 0.0f) << "not begun";
    EXPECT_EQ(peakAt(2.0, 3.0f, -1.0f), 0.0f) << "over: the channel has stopped";
    EXPECT_EQ(peakAt(60.0, 3.0f, -1.0f), 0.0f) << "long over";
    setOfflineMusicTime(1.0);
    EXPECT_EQ(spectrumPeak(musicStream + 1, 3.0f, -1.0f), 0.0f) << "another channel";
    EXPECT_EQ(spectrumPeak(0, 3.0f, -1.0f), 0.0f) << "no channel";
    const MusicChannel stopped = musicStream;
    stopAudio();
    EXPECT_EQ(spectrumPeak(stopped, 3.0f, -1.0f), 0.0f) << "freed";
}

// Positions are bytes of 16-bit mono at the file's own rate; the output runs at 44100 Hz.
TEST_F(OfflineMusic, ClockCountsBytesAtTheStreamsRateAndStopsAtTheEnd) {
    for (const int rate : {44100, 48000, 22050}) {
        SCOPED_TRACE(rate);
        test::makeSound(musicPath, rate, 1, "synth 2 sine 440 vol 0.5");
        start();
        EXPECT_DOUBLE_EQ(musicLengthSeconds(), 2.0);
        EXPECT_DOUBLE_EQ(musicBytesToSeconds(2u * static_cast<std::uint64_t>(rate)), 1.0);
        EXPECT_DOUBLE_EQ(musicBytesToSeconds(rate), 0.5);
        // Times outside the file are clamped: -3 s reads as 0 and 9 s as the full 2 s.
        const struct {
            double seconds;
            double expected;
        } times[] = {{0.0, 0.0}, {-3.0, 0.0}, {0.5, 0.5}, {1.2, 1.2}, {2.0, 2.0}, {9.0, 2.0}};
        for (const auto& t : times) {
            setOfflineMusicTime(t.seconds);
            readMusicClock();
            // A frame is two bytes, so positions are even: 1.2 s at 22050 Hz is frame 26460, byte
            // 52920. Rounding guards against a product that lands just below the whole frame.
            EXPECT_EQ(musicPosition, static_cast<std::uint64_t>(std::lround(t.expected * rate)) * 2u) << t.seconds;
            EXPECT_FLOAT_EQ(musicTime, static_cast<float>(t.expected)) << t.seconds;
        }
        stopAudio();
    }
}

// Capture reads slices in any order; they must agree with one straight read of the whole, which
// is also what the live stream plays.
TEST_F(OfflineMusic, SlicesAgreeWithAStraightReadWhateverTheOrder) {
    for (const int rate : {44100, 32000}) {
        SCOPED_TRACE(rate);
        test::makeSound(musicPath, rate, 2, "synth 3 pinknoise sine 441 vol 0.4");
        start();
        const std::size_t total = 3 * 44100;
        // The buffer is 2000 frames longer than the music and filled with 1, so the zeros past the
        // end must have been written by the read.
        std::vector<std::int16_t> whole(total + 2000, 1);
        ASSERT_TRUE(readMusicSlice(0.0, whole.size(), whole.data()));
        for (std::size_t i = total; i < whole.size(); ++i) ASSERT_EQ(whole[i], 0) << "past the end, frame " << i;
        // The starts jump back and forth so that a slice cannot lean on where the last one ended.
        // The one at 130000 runs to 133000, past the music's end at 132300.
        for (const std::size_t from : {100000u, 0u, 77777u, 44100u, 130000u, 5u}) {
            std::vector<std::int16_t> slice(3000, 1);
            ASSERT_TRUE(readMusicSlice(static_cast<double>(from) / 44100.0, slice.size(), slice.data()));
            for (std::size_t i = 0; i < slice.size(); ++i)
                ASSERT_EQ(slice[i], from + i < whole.size() ? whole[from + i] : 0) << "from " << from << " frame " << i;
        }
        std::vector<std::int16_t> early(1000, 1);
        // A negative start is allowed: 500 frames of silence come first, then the music from its
        // frame 0.
        ASSERT_TRUE(readMusicSlice(-500.0 / 44100.0, early.size(), early.data()));
        for (std::size_t i = 0; i < 500; ++i) ASSERT_EQ(early[i], 0) << "before the start";
        for (std::size_t i = 500; i < early.size(); ++i) ASSERT_EQ(early[i], whole[i - 500]);
        stopAudio();
    }
}

// Whatever the file's rate and channels, the listener hears the tune at its pitch and level.
TEST_F(OfflineMusic, SlicesPlayMonoAt44100WithPitchAndLevelKept) {
    const struct {
        int rate;
        int channels;
    } files[] = {{44100, 1}, {48000, 2}, {22050, 2}, {96000, 1}};
    for (const auto& f : files) {
        SCOPED_TRACE(::testing::Message() << f.rate << " Hz, " << f.channels << " channels");
        test::makeSound(musicPath, f.rate, f.channels, "synth 2 sine 441 vol 0.5");
        start();
        std::vector<std::int16_t> slice(44100);
        ASSERT_TRUE(readMusicSlice(0.5, slice.size(), slice.data()));
        // A sine crosses zero twice a cycle, so one second at 441 Hz gives 882 crossings. A file
        // played at the wrong rate would miss this by far more than 3.
        EXPECT_NEAR(test::zeroCrossings(slice.data(), slice.size()), 882, 3);
        EXPECT_NEAR(test::peakLevel(slice.data(), slice.size()), 0.5 * 32768, 0.03 * 32768);
        stopAudio();
    }
    EXPECT_FALSE(readMusicSlice(0.0, 10, nullptr)) << "no music open";
}

TEST_F(OfflineMusic, StartSyncZeroesElapsedTimeAtOnce) {
    test::makeSound(musicPath, 44100, 1, "synth 1 sine 440");
    elapsedTime.store(12.5f);
    start();
    // No clock reading comes between start() and this check, so opening the music must itself have
    // reset the value.
    EXPECT_EQ(elapsedTime.load(), 0.0f);
}

} // namespace
} // namespace quillox
