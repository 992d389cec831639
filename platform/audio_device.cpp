// audio_device.cpp - the output on SDL2's callback audio, the decoder thread and the mixer.
//
// Notes for readers:
// - The device is asked for exactly mono 16-bit 44100 Hz with no changes allowed: SDL converts
//   to whatever the hardware takes, and our callback always sees the same format.
// - A real device still holds about one buffer when it asks for the next: that is the whole of
//   the latency model (platform/audio_clock.h).
// - Nothing is allocated in the callback; the decoder thread allocates nothing after its start.
// - NOTE: what the two threads touch lives in objects that are never destroyed. A process that
//   ends through exit() (a lost X connection, a failed counter) runs static destructors while
//   SDL's audio thread and the decoder may still be running: they must not find freed memory, and
//   a destroyed std::thread that is still joinable would abort the process.
#include "platform/audio_device.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_clock.h"
#include "platform/audio_decode.h"

namespace quillox {

namespace {

constexpr int deviceBufferFrames = 1024;               // 23 ms a callback
// NOTE: 1.5 s, not less: on a busy machine the decoder thread may not run for a few hundred
// milliseconds, and 0.37 s ran dry (a gap in the music) beside four busy processes on two cores.
constexpr std::size_t aheadFrames = 65536;             // decoded ahead of playback: 1.49 s
constexpr std::size_t heardHistoryFrames = 16384;      // kept after playback, for the spectrum
constexpr auto decoderPeriod = std::chrono::milliseconds(60);   // a sixth of the ring

// ---- the device --------------------------------------------------------------------------------

SDL_AudioDeviceID device = 0;
bool subsystemStarted = false;
std::uint64_t countsPerSecond = 1;
// What the device still holds when it asks for more. SDL's dummy and disk drivers hold nothing
// (they sleep a buffer's length after taking one), but counting a buffer for them as well gives
// the clock a buffer of slack before it would pass the music handed over, so a late callback
// bends the clock instead of stopping it; they are silent or for tests, so the 23 ms is moot.
constexpr std::uint64_t framesQueuedAtCallback = deviceBufferFrames;
std::string driverName;

// ---- the decode-ahead ring: decoder thread -> callback -----------------------------------------

MusicReader& musicReader = *new MusicReader;   // main thread's until the decoder starts, then its
std::int16_t* ahead = nullptr;                 // aheadFrames frames, kept once made
std::atomic<std::uint64_t> aheadWritten{0};   // output frames the decoder has put in the ring
std::atomic<std::uint64_t> aheadTaken{0};     // output frames the callback has taken from it
std::uint64_t musicLength = 0;                // output frames; fixed before the decoder starts
int musicRate = 0;
StreamedMusicInfo musicInfo;                  // main thread

std::thread& decoder = *new std::thread;
std::mutex decoderMutex;
std::condition_variable& decoderWake = *new std::condition_variable;
bool decoderStopping = false;

// ---- what the callback and the main thread share, under the device lock -----------------------

struct Mix {
    bool musicOpen = false;
    bool musicPlaying = false;
    bool musicBegun = false;
    std::uint64_t musicLength = 0;
    std::uint64_t musicDelivered = 0;      // music frames handed to the device
    std::uint64_t musicStartFrame = 0;     // output frame where music frame 0 sits
    std::uint64_t outputFrames = 0;        // frames handed to the device in all
    std::uint64_t anchorOutputFrame = 0;   // outputFrames when the latest callback began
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

class DeviceLock {
public:
    DeviceLock() { if (device != 0) SDL_LockAudioDevice(device); }
    ~DeviceLock() { if (device != 0) SDL_UnlockAudioDevice(device); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

// ---- the callback (audio thread) ---------------------------------------------------------------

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

// SDL holds the device lock around this call.
void SDLCALL fillOutput(void*, Uint8* stream, int length) {
    mix.anchorCounter = SDL_GetPerformanceCounter();
    mix.anchorOutputFrame = mix.outputFrames;
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const std::size_t frames = static_cast<std::size_t>(length) / sizeof(std::int16_t);
    std::size_t filled = 0;
    playMusicInto(out, frames, &filled);
    std::fill(out + filled, out + frames, std::int16_t{0});
    mixSoundInto(out, frames);
    mix.outputFrames += frames;
}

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

void runDecoder() {
    pthread_setname_np(pthread_self(), "quillox-decode");
    std::unique_lock<std::mutex> lock(decoderMutex);
    while (!decoderStopping) {
        lock.unlock();
        topUpRing();
        lock.lock();
        decoderWake.wait_for(lock, decoderPeriod, [] { return decoderStopping; });
    }
}

void stopDecoder() {
    if (!decoder.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(decoderMutex);
        decoderStopping = true;
    }
    decoderWake.notify_one();
    decoder.join();
    decoderStopping = false;
}

// ---- opening and the clock ----------------------------------------------------------------------------------

bool startSubsystem(const char* forcedDriver, std::string* error) {
    if (forcedDriver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, forcedDriver, SDL_HINT_OVERRIDE);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (forcedDriver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!started) {
        *error = SDL_GetError();
        return false;
    }
    subsystemStarted = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    driverName = driver != nullptr ? driver : "";
    return true;
}

void stopSubsystem() {
    if (!subsystemStarted) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted = false;
    driverName.clear();
}

bool openDevice(std::string* error) {
    SDL_AudioSpec wanted{};
    wanted.freq = audioOutputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = deviceBufferFrames;
    wanted.callback = fillOutput;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) *error = SDL_GetError();
    return device != 0;
}

HeardMusicClock heardClock;   // main thread, under the device lock

std::uint64_t followHeardFrame() {
    if (!mix.musicBegun) return 0;
    const std::uint64_t now = SDL_GetPerformanceCounter();
    DeviceProgress progress;
    progress.anchorOutputFrame = mix.anchorOutputFrame;
    progress.secondsSinceAnchor =
        static_cast<double>(now - mix.anchorCounter) / static_cast<double>(countsPerSecond);
    progress.queuedFrames = framesQueuedAtCallback;
    progress.bufferFrames = deviceBufferFrames;
    progress.musicStartFrame = mix.musicStartFrame;
    progress.musicDelivered = mix.musicDelivered;
    const double nowSeconds = static_cast<double>(now) / static_cast<double>(countsPerSecond);
    const double frame = heardClock.follow(estimateHeardFrame(progress), static_cast<double>(mix.musicDelivered), nowSeconds);
    lastHeardFrame = std::max(lastHeardFrame, static_cast<std::uint64_t>(frame));
    return lastHeardFrame;
}

} // namespace

// ---- the interface -----------------------------------------------------------------------------

bool openSoundOutput(bool* silent, std::string* error) {
    closeSoundOutput();
    countsPerSecond = SDL_GetPerformanceFrequency();
    mix.soundRestartsSeen = soundRestarts.load();   // a Space pressed before now is not replayed
    *silent = false;
    std::string reason;
    if (startSubsystem(nullptr, &reason)) return true;
    // A machine without sound still shows the show, on a clock paced like a real device.
    *error = reason;
    *silent = true;
    if (startSubsystem("dummy", &reason)) return true;
    *error += "; " + reason;
    return false;
}

bool startSoundOutput(bool* silent, std::string* error) {
    *silent = false;
    if (!subsystemStarted) {
        *error = "the sound output was not opened";
        return false;
    }
    // NOTE: the device opens only now, so that its thread's first callback comes at once rather
    // than up to a buffer's length after a paused device is resumed.
    if (device == 0) {
        std::string reason;
        if (!openDevice(&reason)) {
            *error = reason;
            if (driverName == "dummy") return false;
            *silent = true;
            stopSubsystem();
            if (!startSubsystem("dummy", &reason) || !openDevice(&reason)) {
                *error += "; " + reason;
                return false;
            }
        }
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void closeSoundOutput() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);   // joins SDL's audio thread
        device = 0;
    }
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
    heardClock = HeardMusicClock{};
    stopSubsystem();
}

int soundOutputBufferFrames() { return device != 0 ? deviceBufferFrames : 0; }
const char* soundOutputDriver() { return driverName.c_str(); }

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
    decoder = std::thread(runDecoder);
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
    if (device == 0) return 0;
    DeviceLock lock;
    return followHeardFrame();
}

std::uint64_t musicFramesHandedOver() {
    DeviceLock lock;
    return mix.musicDelivered;
}

std::uint64_t copyHeardMusic(std::int16_t* window, std::size_t frames) {
    frames = std::min(frames, heardHistoryFrames / 2);
    if (device == 0) {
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
