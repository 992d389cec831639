// Live playback on SDL's dummy output, which is paced in real time like a device: the start
// sync, the clock the listener hears, the spectrum of what was heard, and the fallbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/music.h"
#include "audio/fft_magnitudes.h"
#include "platform/audio_device.h"
#include "platform/platform.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/test_files.h"
#include "timing/frame_timer.h"

namespace quillox {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* musicPath = "datas/vm2005-4.ogg";
// NOTE: how long a wait may take before the test gives up. Every wait here ends on a condition (a
// clock reaching a value, frames heard); this ceiling only stops a broken build from hanging, so
// it is generous enough for a sanitizer build on a machine busy with other work.
constexpr double patienceSeconds = 60.0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class LiveMusic : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        while (takeMessage() != Message::None) {
        }
        selectLiveMusicClock();
    }
    void TearDown() override { stopAudio(); }
    // Reads the clock as the frame loop does until musicTime reaches `seconds` (or patience runs
    // out).
    void waitForMusicTime(float seconds) {
        const auto start = Clock::now();
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            readMusicClock();
        } while (musicTime < seconds && secondsSince(start) < patienceSeconds);
    }
    test::ScratchDirectory scratch{test::ScratchDirectory::Use::Entered};
};

struct SyncRecord {
    std::atomic<int> calls{0};
    std::atomic<bool> onMainThread{false};
    std::thread::id mainThread;
};

void recordSync(void* context) {
    auto* record = static_cast<SyncRecord*>(context);
    record->calls.fetch_add(1);
    if (std::this_thread::get_id() == record->mainThread) record->onMainThread.store(true);
}

TEST_F(LiveMusic, StartSyncFiresOnceOnTheAudioThread) {
    test::makeSound(musicPath, 44100, 1, "synth 1 sine 440");
    std::string note, reason;
    bool silent = true;
    ASSERT_TRUE(openSoundOutput(&silent, &note)) << note;
    ASSERT_TRUE(openStreamedMusic(musicPath, &reason)) << reason;
    SyncRecord record;
    record.mainThread = std::this_thread::get_id();
    markStreamedMusic(0, recordSync, &record);
    ASSERT_TRUE(startSoundOutput(&silent, &note)) << note;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(record.calls.load(), 0) << "the output runs, but the music has not been played";
    playStreamedMusic();
    const auto start = Clock::now();
    while (heardMusicFrame() < 30000 && secondsSince(start) < patienceSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(record.calls.load(), 1);
    EXPECT_FALSE(record.onMainThread.load());
    closeSoundOutput();
}

TEST_F(LiveMusic, MusicStartZeroesElapsedTime) {
    test::makeSound(musicPath, 44100, 1, "synth 2 sine 440");
    elapsedTime.store(99.0f);
    startAudio();
    ASSERT_NE(musicStream, 0u);
    waitForMusicTime(0.1f);
    EXPECT_GE(musicTime, 0.1f);
    EXPECT_EQ(elapsedTime.load(), 0.0f);
}

// Frames read the clock every few milliseconds; between two of them the music must have moved
// as far as the wall clock did, with no step of a buffer's length and never backwards.
TEST_F(LiveMusic, ClockIsSmoothMonotonicAndStaysAtTheEnd) {
    test::makeSound(musicPath, 44100, 1, "synth 4 sine 440");
    startAudio();
    ASSERT_NE(musicStream, 0u);
    struct Reading {
        double before, after;   // wall seconds around the reading: the thread may be preempted
        float music;
        double handedBefore, handedAfter;   // seconds of music the device had taken around it
    };
    const auto handedOver = [] { return static_cast<double>(musicFramesHandedOver()) / 44100.0; };
    std::vector<Reading> readings;
    const auto start = Clock::now();
    // Until there are readings enough to judge over at least 1.5 s of music; a busy machine takes
    // fewer readings a second, so it reads for longer, up to half a second before the end.
    while (!((readings.size() > 300 && musicTime >= 1.5f) || musicTime >= 3.5f) &&
           secondsSince(start) < patienceSeconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        const double handedBefore = handedOver();
        const double before = secondsSince(start);
        readMusicClock();
        const double after = secondsSince(start);
        if (musicTime > 0.0f) readings.push_back({before, after, musicTime, handedBefore, handedOver()});
    }
    ASSERT_GT(readings.size(), 100u);
    // The device takes the music a callback's buffer at a time.
    std::vector<double> takes;
    for (std::size_t i = 1; i < readings.size(); ++i)
        if (readings[i].handedAfter > readings[i - 1].handedAfter)
            takes.push_back(readings[i].handedAfter - readings[i - 1].handedAfter);
    ASSERT_FALSE(takes.empty());
    std::nth_element(takes.begin(), takes.begin() + static_cast<std::ptrdiff_t>(takes.size() / 2), takes.end());
    const double buffer = takes[takes.size() / 2];

    // Several frames' time may pass between two readings on a loaded machine: the clock may then
    // bend by a fifth of that time, never more (plus a float's rounding). The exceptions are the
    // device's: the clock never passes the music handed over, so it waits for a late device; and
    // a device that falls behind real time over a step (SDL's dummy driver runs at 70 % of it
    // beside four busy processes) leaves the clock to follow it, as it must. Neither is judged.
    double worst = 0.0, worstBeyondBand = 0.0;
    int waits = 0, deviceLate = 0, judged = 0;
    for (std::size_t i = 1; i < readings.size(); ++i) {
        const Reading& a = readings[i - 1];
        const Reading& b = readings[i];
        ASSERT_GE(b.music, a.music) << "backwards at reading " << i;
        ASSERT_LE(b.music, b.handedAfter + 1e-4) << "ahead of the music handed over";
        const double music = b.music - a.music;
        const double shortestWall = b.before - a.after, longestWall = b.after - a.before;
        const double beyondBand = std::max(0.8 * shortestWall - music, music - 1.2 * longestWall);
        const bool behindBand = music < 0.8 * shortestWall;
        if (behindBand && b.music >= b.handedBefore - 0.0005) {
            ++waits;
            continue;
        }
        if (behindBand && (b.handedAfter - a.handedBefore) + buffer < 0.8 * shortestWall) {
            ++deviceLate;
            continue;
        }
        ++judged;
        worst = std::max(worst, std::abs(music - (b.before + b.after - a.before - a.after) / 2.0));
        worstBeyondBand = std::max(worstBeyondBand, beyondBand);
    }
    EXPECT_LT(worstBeyondBand, 0.0002) << "a step of the clock left the band around the wall clock";
    const Reading& first = readings.front();
    const Reading& last = readings.back();
    const double pace = (last.music - first.music) / (last.before - first.before);
    const double devicePace = (last.handedAfter - first.handedAfter) / (last.before - first.before);
    EXPECT_NEAR(pace, devicePace, 0.05) << "the clock keeps up with the device";
    std::printf("clock: %zu readings, %d judged, worst step error %.2f ms, pace %.4f, device pace %.4f (buffer "
                "%.1f ms), %d waits for a late device, %d steps with the device behind real time\n",
                readings.size(), judged, worst * 1000.0, pace, devicePace, buffer * 1000.0, waits, deviceLate);
    EXPECT_GE(judged, 100) << "too few steps of the clock to judge";

    waitForMusicTime(4.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    readMusicClock();
    EXPECT_EQ(musicTime, 4.0f) << "the clock stays at the end";
    EXPECT_EQ(musicPosition, 4u * 88200u);
    EXPECT_EQ(spectrumPeak(musicStream, 440.0f, -1.0f), 0.0f) << "a stopped channel has no spectrum";
}

// What the live output played and what offline mode computes for the same position are the same
// samples, so every bin of the spectrum agrees exactly.
TEST_F(LiveMusic, OfflineSpectrumEqualsTheLiveOneAtTheSamePosition) {
    test::makeSound(musicPath, 48000, 2, "synth 3 pinknoise sine 43 vol 0.6 tremolo 3");
    startAudio();
    ASSERT_NE(musicStream, 0u);
    struct Heard {
        std::uint64_t frame;
        std::vector<std::int16_t> window;
    };
    std::vector<Heard> heard;
    const auto start = Clock::now();
    while (heard.size() < 12 && secondsSince(start) < patienceSeconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(90));
        Heard h{0, std::vector<std::int16_t>(spectrumWindowFrames)};
        h.frame = copyHeardMusic(h.window.data(), h.window.size());
        if (h.frame > spectrumWindowFrames) heard.push_back(std::move(h));
    }
    stopAudio();
    ASSERT_GE(heard.size(), 10u);

    selectOfflineMusicClock();
    startAudio();
    ASSERT_NE(musicStream, 0u);
    int nonZeroPeaks = 0;
    for (const Heard& h : heard) {
        SCOPED_TRACE(h.frame);
        std::vector<std::int16_t> offlineWindow(spectrumWindowFrames);
        ASSERT_TRUE(readMusicSlice(static_cast<double>(h.frame - spectrumWindowFrames) / 44100.0, offlineWindow.size(),
                                   offlineWindow.data()));
        EXPECT_EQ(offlineWindow, h.window);
        float live[spectrumBins];
        computeSpectrum(h.window.data(), live);
        setOfflineMusicTime(static_cast<double>(h.frame) / 44100.0);
        readMusicClock();
        for (const float frequency : {3.0f, 50.0f, 440.0f, 5000.0f}) {
            const float offline = spectrumPeak(musicStream, frequency, -1.0f);
            EXPECT_EQ(offline, live[spectrumBinFor(frequency)]) << frequency << " Hz";
            if (offline > 0.0f) ++nonZeroPeaks;
        }
    }
    EXPECT_GT(nonZeroPeaks, 0);
    selectLiveMusicClock();
}

TEST_F(LiveMusic, WithoutADeviceTheShowRunsSilentOnARealTimeClock) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    test::makeSound(musicPath, 44100, 1, "synth 2 sine 440");
    test::makeSound("datas/s.pak", 44100, 1, "synth 0.2 sine 880", "wav");
    testing::internal::CaptureStderr();
    const auto start = Clock::now();   // before the start: the music cannot have moved before it
    startAudio();
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_NE(musicStream, 0u);
    EXPECT_EQ(told.rfind("quillox: warning: no audio device (", 0), 0u) << told;
    EXPECT_EQ(told.find('\n'), told.size() - 1) << "one line: " << told;
    EXPECT_STREQ(soundOutputDriver(), "dummy");
    // Paced in real time: the music never runs ahead of the wall clock, and it does move on. A
    // busy machine may only make it late, which the show then catches up with, so no upper bound.
    float ahead = 0.0f;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        readMusicClock();
        ahead = std::max(ahead, musicTime - static_cast<float>(secondsSince(start)));
    } while (musicTime < 0.3f && secondsSince(start) < patienceSeconds);
    EXPECT_GE(musicTime, 0.3f) << "the silent clock stood still";
    EXPECT_LT(ahead, 0.05f) << "the silent clock ran ahead of real time (by more than two device buffers)";
    replaySpaceSample();
}

// Our own outputs, asked for by name where there is nothing to reach: no PulseAudio server at the
// socket named, no ALSA device of that name. Each refuses at once and the show goes on silent,
// on the real-time clock, with one warning naming the output that refused.
TEST_F(LiveMusic, AnOutputAskedForThatIsNotThereFallsBackToSilence) {
    unsetenv("SDL_AUDIODRIVER");
    setenv("PULSE_SERVER", "unix:/nonexistent/quillox-test/native", 1);
    setenv("ALSA_CONFIG_PATH", "/nonexistent/quillox-test/alsa.conf", 1);
    test::makeSound(musicPath, 44100, 1, "synth 1 sine 440");
    test::makeSound("datas/s.pak", 44100, 1, "synth 0.2 sine 880", "wav");
    for (const char* output : {"pulse", "alsa"}) {
        SCOPED_TRACE(output);
        setenv("QUILLOX_AUDIO", output, 1);
        testing::internal::CaptureStderr();
        startAudio();
        const std::string told = testing::internal::GetCapturedStderr();
        ASSERT_NE(musicStream, 0u);
        EXPECT_EQ(told.rfind(std::string("quillox: warning: no audio device (") + output + ": ", 0), 0u) << told;
        EXPECT_EQ(told.find('\n'), told.size() - 1) << "one line: " << told;
        EXPECT_STREQ(soundOutputDriver(), "dummy");
        waitForMusicTime(0.2f);
        EXPECT_GE(musicTime, 0.2f) << "the silent clock stood still";
        stopAudio();
    }
    unsetenv("QUILLOX_AUDIO");
    unsetenv("PULSE_SERVER");
    unsetenv("ALSA_CONFIG_PATH");
}

TEST_F(LiveMusic, AMissingSampleLeavesSpaceSilentWithOneWarning) {
    test::makeSound(musicPath, 44100, 1, "synth 1 sine 440");
    testing::internal::CaptureStderr();
    startAudio();
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_NE(musicStream, 0u);
    EXPECT_EQ(told, "quillox: warning: Space will be silent: cannot use \"datas/s.pak\": No such file or directory\n");
    for (int i = 0; i < 5; ++i) replaySpaceSample();
    waitForMusicTime(0.2f);
    EXPECT_GE(musicTime, 0.2f);
    EXPECT_EQ(takeMessage(), Message::None);
}

} // namespace
} // namespace quillox
