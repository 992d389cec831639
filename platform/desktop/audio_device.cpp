// audio_device.cpp - the decoder thread and the mixer, the same on every system; the device under
// them is an output of platform/audio_output.h (PulseAudio, ALSA or SDL on Linux, waveOut on Windows).
//
// Notes for readers:
// - The output always asks for mono 16-bit 44100 Hz, a buffer at a time: it converts to whatever
//   the hardware takes, and the fill always sees the same format.
// - A device that does not say how far it has played still holds about one buffer when it asks
//   for the next: that is the whole of the latency model (platform/audio_clock.h). A device that
//   does say (PulseAudio, ALSA, waveOut) is taken at its word.
// - The clock may be asked to read ahead of what is heard (setMusicClockLead): the live show
//   times each frame for when it will be seen.
// - Nothing is allocated in the fill; the decoder thread allocates nothing after its start.
// - NOTE: what the threads touch lives in objects that are never destroyed. A process that ends
//   through exit() (a lost X connection, a failed counter) runs static destructors while the
//   output's thread and the decoder may still be running: they must not find freed memory, and a
//   destroyed Thread that is still running would wait for it for ever.
#include "platform/audio_device.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio_clock.h"
#include "platform/audio_decode.h"
#include "platform/audio_output.h"
#include "platform/platform.h"
#include "platform/threads.h"

namespace quillox {

namespace {

// NOTE: 1.5 s, not less: on a busy machine the decoder thread may not run for a few hundred
// milliseconds, and 0.37 s ran dry (a gap in the music) beside four busy processes on two cores.
constexpr std::size_t aheadFrames = 65536;             // decoded ahead of playback: 1.49 s
constexpr std::size_t heardHistoryFrames = 16384;      // kept after playback, for the spectrum
constexpr int decoderPeriodMilliseconds = 60;   // a sixth of the ring

std::uint64_t countsPerSecond = 1;   // of the counter (platform.h) the fills are stamped with

// ---- the decode-ahead ring: decoder thread -> fill ---------------------------------------------

MusicReader& musicReader = *new MusicReader;   // main thread's until the decoder starts, then its
std::int16_t* ahead = nullptr;                 // aheadFrames frames, kept once made
std::atomic<std::uint64_t> aheadWritten{0};   // output frames the decoder has put in the ring
std::atomic<std::uint64_t> aheadTaken{0};     // output frames the fill has taken from it
std::uint64_t musicLength = 0;                // output frames; fixed before the decoder starts
int musicRate = 0;
StreamedMusicInfo musicInfo;                  // main thread

Thread& decoder = *new Thread;
Lock& decoderLock = *new Lock;
Signal& decoderWake = *new Signal;   // the decoder thread waits on it
bool decoderStopping = false;

// ---- what the fill and the main thread share, under the output's lock -------------------------

struct Mix {
    bool musicOpen = false;
    bool musicPlaying = false;
    bool musicBegun = false;
    std::uint64_t musicLength = 0;
    std::uint64_t musicDelivered = 0;      // music frames handed to the device
    std::uint64_t musicStartFrame = 0;     // output frame where music frame 0 sits
    std::uint64_t outputFrames = 0;        // frames handed to the device in all
    std::uint64_t anchorOutputFrame = 0;   // outputFrames when the latest fill began
    std::uint64_t anchorCounter = 0;       // counter reading at that moment
    std::array<std::int16_t, heardHistoryFrames> heard{};   // music frame m at m % size

    bool markerPending = false;
    std::uint64_t markerFrame = 0;
    void (*markerCall)(void*) = nullptr;
    void* markerContext = nullptr;

    std::vector<std::int16_t> sound;
    std::size_t soundPlayed = 0;
    bool soundPlaying = false;
    unsigned soundRestartsSeen = 0;
};
Mix& mix = *new Mix;
std::atomic<unsigned> soundRestarts{0};

std::uint64_t lastHeardFrame = 0;   // main thread only: the clock's last answer, in whole frames
double clockLeadFrames = 0.0;       // main thread only: setMusicClockLead() in output frames

class DeviceLock {
public:
    DeviceLock() { lockAudioOutput(); }
    ~DeviceLock() { unlockAudioOutput(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

// ---- the fill (the output's thread) -----------------------------------------------------------

std::size_t takeMusic(std::int16_t* out, std::size_t frames) {
    const std::uint64_t taken = aheadTaken.load(std::memory_order_relaxed);
    const std::uint64_t available = aheadWritten.load(std::memory_order_acquire) - taken;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, available));
    for (std::size_t i = 0; i < count; ++i) {
        const std::int16_t value = ahead[(taken + i) % aheadFrames];
        out[i] = value;
        mix.heard[(mix.musicDelivered + i) % heardHistoryFrames] = value;
    }
    aheadTaken.store(taken + count, std::memory_order_release);
    return count;
}

void playMusicInto(std::int16_t* out, std::size_t frames, std::size_t* filled) {
    if (!mix.musicPlaying) return;
    if (!mix.musicBegun) {
        mix.musicBegun = true;
        mix.musicStartFrame = mix.outputFrames;
    }
    const std::size_t count = takeMusic(out, frames);
    if (mix.markerPending && mix.markerFrame < mix.musicDelivered + count) {
        mix.markerPending = false;
        mix.markerCall(mix.markerContext);
    }
    mix.musicDelivered += count;
    *filled = count;
    if (mix.musicDelivered >= mix.musicLength) {
        mix.musicPlaying = false;   // played once, no loop
    } else if (count < frames) {
        // The decoder fell behind: the rest of the music now comes that much later.
        mix.musicStartFrame += frames - count;
    }
}

void mixSoundInto(std::int16_t* out, std::size_t frames) {
    const unsigned restarts = soundRestarts.load(std::memory_order_relaxed);
    if (restarts != mix.soundRestartsSeen) {
        mix.soundRestartsSeen = restarts;
        mix.soundPlaying = !mix.sound.empty();
        mix.soundPlayed = 0;
    }
    if (!mix.soundPlaying) return;
    const std::size_t count = std::min(frames, mix.sound.size() - mix.soundPlayed);
    const std::int16_t* sound = mix.sound.data() + mix.soundPlayed;
    for (std::size_t i = 0; i < count; ++i) {
        const int sum = out[i] + sound[i];
        out[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
    }
    mix.soundPlayed += count;
    if (mix.soundPlayed == mix.sound.size()) mix.soundPlaying = false;
}

} // namespace

// The output holds its lock around this call.
void fillAudioOutput(std::int16_t* out, std::size_t frames) {
    counterRead(&mix.anchorCounter);
    mix.anchorOutputFrame = mix.outputFrames;
    std::size_t filled = 0;
    playMusicInto(out, frames, &filled);
    std::fill(out + filled, out + frames, std::int16_t{0});
    mixSoundInto(out, frames);
    mix.outputFrames += frames;
}

namespace {

// ---- the decoder thread ------------------------------------------------------------------------

// Decodes into the ring until it is full or the music is all there.
void topUpRing() {
    std::uint64_t written = aheadWritten.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t room = aheadTaken.load(std::memory_order_acquire) + aheadFrames - written;
        const std::uint64_t toRingEnd = aheadFrames - written % aheadFrames;
        const std::uint64_t count = std::min({room, toRingEnd, musicLength - written});
        if (count == 0) return;
        musicReader.read(static_cast<std::int64_t>(written), static_cast<std::size_t>(count),
                         &ahead[written % aheadFrames]);
        written += count;
        aheadWritten.store(written, std::memory_order_release);
    }
}

void runDecoder(void*) {
    nameAudioThread("quillox-decode");
    LockHolder hold(decoderLock);
    while (!decoderStopping) {
        decoderLock.unlock();
        topUpRing();
        decoderLock.lock();
        if (!decoderStopping) decoderWake.wait(decoderLock, decoderPeriodMilliseconds);
    }
}

void stopDecoder() {
    if (!decoder.running()) return;
    {
        LockHolder hold(decoderLock);
        decoderStopping = true;
        decoderWake.notify();
    }
    decoder.join();
    decoderStopping = false;
}

// ---- the clock ---------------------------------------------------------------------------------

HeardMusicClock heardClock;   // main thread, under the output's lock

std::uint64_t followHeardFrame() {
    if (!mix.musicBegun) return 0;
    std::uint64_t now = 0;
    counterRead(&now);
    DeviceProgress progress;
    std::uint64_t played = 0;
    if (audioOutputPlayedFrames(mix.outputFrames, &played)) {
        // The device's own word: all of it heard, nothing held, no time since.
        progress.anchorOutputFrame = played;
    } else {
        progress.anchorOutputFrame = mix.anchorOutputFrame;
        progress.secondsSinceAnchor =
            static_cast<double>(now - mix.anchorCounter) / static_cast<double>(countsPerSecond);
        progress.queuedFrames = audioOutputQueuedFrames();
        progress.bufferFrames = outputBufferFrames;
    }
    progress.musicStartFrame = mix.musicStartFrame;
    progress.musicDelivered = mix.musicDelivered;
    const double nowSeconds = static_cast<double>(now) / static_cast<double>(countsPerSecond);
    const double delivered = static_cast<double>(mix.musicDelivered);
    const double estimate = std::clamp(estimateHeardFrame(progress) + clockLeadFrames, 0.0, delivered);
    const double frame = heardClock.follow(estimate, delivered, nowSeconds);
    lastHeardFrame = std::max(lastHeardFrame, static_cast<std::uint64_t>(frame));
    return lastHeardFrame;
}

} // namespace

// ---- the interface -----------------------------------------------------------------------------

bool openSoundOutput(bool* silent, std::string* error) {
    closeSoundOutput();
    if (!counterFrequency(&countsPerSecond) || countsPerSecond == 0) countsPerSecond = 1;
    mix.soundRestartsSeen = soundRestarts.load();   // a Space pressed before now is not replayed
    // A machine without sound still shows the show, on a clock paced like a real device.
    return openAudioOutput(silent, error);
}

bool startSoundOutput(bool* silent, std::string* error) { return startAudioOutput(silent, error); }

void closeSoundOutput() {
    closeAudioOutput();   // joins the output's thread
    stopDecoder();
    musicReader.close();
    aheadWritten.store(0);
    aheadTaken.store(0);
    musicLength = 0;
    musicRate = 0;
    musicInfo = StreamedMusicInfo{};
    mix.musicOpen = mix.musicPlaying = mix.musicBegun = false;
    mix.musicLength = mix.musicDelivered = mix.musicStartFrame = 0;
    mix.outputFrames = mix.anchorOutputFrame = mix.anchorCounter = 0;
    mix.markerPending = false;
    mix.markerCall = nullptr;
    mix.markerContext = nullptr;
    mix.sound.clear();
    mix.sound.shrink_to_fit();
    mix.soundPlaying = false;
    mix.soundPlayed = 0;
    lastHeardFrame = 0;
    clockLeadFrames = 0.0;
    heardClock = HeardMusicClock{};
}

int soundOutputBufferFrames() { return audioOutputRunning() ? outputBufferFrames : 0; }
const char* soundOutputDriver() { return audioOutputDriver(); }
std::string soundOutputSummary() { return audioOutputSummary(); }

void setMusicClockLead(double seconds) {
    clockLeadFrames = std::isfinite(seconds) ? seconds * audioOutputRate : 0.0;
}

bool openStreamedMusic(const char* path, std::string* error) {
    stopDecoder();
    if (!musicReader.open(path, error)) return false;
    musicLength = musicReader.outputFrames();
    musicRate = musicReader.streamRate();
    musicInfo.rate = musicRate;
    musicInfo.streamFrames = musicReader.streamFrames();
    musicInfo.outputFrames = musicLength;
    if (ahead == nullptr) ahead = new std::int16_t[aheadFrames];
    aheadWritten.store(0);
    aheadTaken.store(0);
    {
        DeviceLock lock;
        mix.musicOpen = true;
        mix.musicPlaying = mix.musicBegun = false;
        mix.musicLength = musicLength;
        mix.musicDelivered = 0;
    }
    // The first buffers are decoded here, during loading, so the music starts the moment it is
    // asked to; the thread then keeps the ring full.
    topUpRing();
    if (!decoder.start(runDecoder, nullptr, error)) {
        musicReader.close();
        DeviceLock lock;
        mix.musicOpen = false;
        return false;
    }
    return true;
}

StreamedMusicInfo streamedMusicInfo() { return musicInfo; }

void markStreamedMusic(std::uint64_t streamFrame, void (*call)(void* context), void* context) {
    if (musicRate == 0 || call == nullptr) return;
    const auto rate = static_cast<std::uint64_t>(musicRate);
    DeviceLock lock;
    // The first output frame that plays the stream frame or a later one.
    mix.markerFrame = (streamFrame * audioOutputRate + rate - 1) / rate;
    mix.markerCall = call;
    mix.markerContext = context;
    mix.markerPending = true;
}

void playStreamedMusic() {
    DeviceLock lock;
    if (mix.musicOpen && !mix.musicBegun) mix.musicPlaying = true;
}

std::uint64_t heardMusicFrame() {
    if (!audioOutputRunning()) return 0;
    DeviceLock lock;
    return followHeardFrame();
}

std::uint64_t musicFramesHandedOver() {
    DeviceLock lock;
    return mix.musicDelivered;
}

std::uint64_t copyHeardMusic(std::int16_t* window, std::size_t frames) {
    frames = std::min(frames, heardHistoryFrames / 2);
    if (!audioOutputRunning()) {
        std::fill(window, window + frames, std::int16_t{0});
        return 0;
    }
    DeviceLock lock;
    followHeardFrame();
    const auto first = static_cast<std::int64_t>(lastHeardFrame) - static_cast<std::int64_t>(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int64_t frame = first + static_cast<std::int64_t>(i);
        window[i] = frame < 0 ? std::int16_t{0} : mix.heard[static_cast<std::size_t>(frame) % heardHistoryFrames];
    }
    return lastHeardFrame;
}

bool loadShortSound(const char* path, std::string* error, std::string* warning) {
    std::vector<std::int16_t> frames;
    if (!loadSoundFile(path, &frames, error, warning)) return false;
    DeviceLock lock;
    mix.sound.swap(frames);
    mix.soundPlaying = false;
    mix.soundPlayed = 0;
    return true;
}

void restartShortSound() { soundRestarts.fetch_add(1, std::memory_order_relaxed); }

} // namespace quillox
