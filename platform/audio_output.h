// audio_output.h - the device under the sound output, one per system: on Linux PulseAudio, ALSA or
// SDL's audio, chosen at open (linux/audio_outputs.h), WASAPI or winmm's waveOut on Windows
// (win32/audio_output_win32.cpp).
// Internal to platform/: only audio_device.cpp includes it.
//
// audio_device.cpp owns everything that sounds and counts the same on every system: the
// decode-ahead ring, the decoder thread, the mix of the music and Space's sound, the heard
// history and the clock. An output only opens the device and runs the thread that asks for sound:
// fillAudioOutput() once per buffer of outputBufferFrames frames, mono 16-bit at audioOutputRate.
// When there is no usable device, it falls back to a silent output of its own that asks for
// buffers at a real device's pace, named "dummy" as SDL names its own.
//
// Threads: the output's thread calls fillAudioOutput(), always inside lockAudioOutput(); the main
// thread calls everything else, and takes the same lock around whatever the fill reads or writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillox {

constexpr int outputBufferFrames = 1024;   // 23 ms a fill

// ---- provided by the mixer (audio_device.cpp) ---------------------------------------------------

// Fills out with the next `frames` frames of the show's sound. The output's thread, lock held.
void fillAudioOutput(std::int16_t* out, std::size_t frames);

// ---- provided by each output ------------------------------------------------------------------

// The system's audio, before any device opens: openSoundOutput()'s contract (audio_device.h).
bool openAudioOutput(bool* silent, std::string* error);
// Opens the device and starts its thread asking for sound: startSoundOutput()'s contract.
bool startAudioOutput(bool* silent, std::string* error);
// Stops the thread (joined on return), closes the device and the system's audio. Safe when closed.
void closeAudioOutput();
// True from startAudioOutput() to closeAudioOutput(): a device (or the silent one) is asking.
bool audioOutputRunning();
void lockAudioOutput();     // no-ops while no device runs: there is then no thread to keep out
void unlockAudioOutput();
// What the device still holds, in frames, when it asks for the next buffer: the latency model's
// queue (audio_clock.h).
std::uint64_t audioOutputQueuedFrames();
// The output frames the device itself says it has played, never more than `handedOver` (the
// frames filled so far). False when it does not say: the mixer then estimates them from the
// fills with audioOutputQueuedFrames(). Main thread, inside the lock.
bool audioOutputPlayedFrames(std::uint64_t handedOver, std::uint64_t* played);
// The driver in use ("pulse", "alsa", "wasapi", "waveout", "dummy", ...), "" when closed.
const char* audioOutputDriver();
// One line for the start-up trace: the driver, its buffer and the latency it reports now ("" when
// closed). Main thread.
std::string audioOutputSummary();

// Gives the calling thread a name that debuggers and system monitors show.
void nameAudioThread(const char* name);

} // namespace quillox
