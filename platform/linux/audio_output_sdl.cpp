// audio_output_sdl.cpp - the "sdl" sound output (audio_outputs.h) on SDL2's callback audio.
//
// Notes for readers:
// - The device is asked for exactly mono 16-bit 44100 Hz, 1024 frames a callback, with no changes
//   allowed: SDL converts to whatever the hardware takes, and the fill always sees that format.
// - Without a usable device SDL's own dummy driver stands in: silent, it sleeps a buffer's length
//   after each callback. SDL says nothing of how far a device has played, so the mixer estimates
//   it from the callbacks (audio_clock.h).
// - The lock is SDL's device lock, which SDL holds around every callback.
// - Chosen in the usual order only after PulseAudio and ALSA of our own refused, and then asked
//   only for SDL's other drivers; SDL_AUDIODRIVER in the environment (a driver asked for by
//   name, SDL's dummy and disk ones for tests) makes it the only output tried, as SDL says.
#include "platform/audio_output.h"

#include <SDL.h>
#include <pthread.h>

#include <cstdint>
#include <cstdlib>

#include "platform/audio_decode.h"
#include "platform/linux/audio_outputs.h"

namespace quillox {

namespace {

constexpr const char* otherDrivers = "pipewire,jack,sndio,oss,nas,esd,arts";

SDL_AudioDeviceID device = 0;
bool subsystemStarted = false;
std::string driverName;

// SDL holds the device lock around this call.
void SDLCALL fillOutput(void*, Uint8* stream, int length) {
    fillAudioOutput(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

bool startSubsystem(const char* forcedDriver, std::string* error) {
    // The drivers other than the two that audio_output_linux.cpp has tried itself.
    if (forcedDriver == nullptr && std::getenv("SDL_AUDIODRIVER") == nullptr) forcedDriver = otherDrivers;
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
    wanted.samples = outputBufferFrames;
    wanted.callback = fillOutput;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) *error = SDL_GetError();
    return device != 0;
}

bool openSdl(std::string* error) { return startSubsystem(nullptr, error); }

bool startSdl(std::string* error) {
    if (!subsystemStarted) {
        *error = "not opened";
        return false;
    }
    // NOTE: the device opens only now, so that its thread's first callback comes at once rather
    // than up to a buffer's length after a paused device is resumed.
    if (device == 0 && !openDevice(error)) return false;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void closeSdl() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);   // joins SDL's audio thread
        device = 0;
    }
    stopSubsystem();
}

void lockSdl() {
    if (device != 0) SDL_LockAudioDevice(device);
}

void unlockSdl() {
    if (device != 0) SDL_UnlockAudioDevice(device);
}

// A real device still holds about a buffer when it asks for more. SDL's dummy and disk drivers
// hold nothing (they sleep a buffer's length after taking one), but counting a buffer for them as
// well gives the clock a buffer of slack before it would pass the music handed over, so a late
// callback bends the clock instead of stopping it; they are silent or for tests, so the 23 ms is
// moot.
std::uint64_t sdlQueued() { return outputBufferFrames; }

bool sdlPlayed(std::uint64_t, std::uint64_t*) { return false; }

const char* sdlDriver() { return driverName.c_str(); }

std::uint64_t sdlBufferFrames() { return outputBufferFrames; }

double sdlLatency() { return -1.0; }

} // namespace

const LinuxAudioOutput sdlAudioOutput = {"sdl", openSdl, startSdl, closeSdl, lockSdl, unlockSdl, sdlPlayed,
                                         sdlQueued, sdlDriver, sdlBufferFrames, sdlLatency};

void nameAudioThread(const char* name) { pthread_setname_np(pthread_self(), name); }

} // namespace quillox
