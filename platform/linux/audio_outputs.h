// audio_outputs.h - the Linux sound outputs behind audio_output.h, and how one is chosen.
// Internal to platform/linux/.
//
// Each output is a table of functions with audio_output.h's contracts. audio_output_linux.cpp
// tries them in order and keeps the first that opens:
//   pulse  PulseAudio (and PipeWire's PulseAudio server) through libpulse: the server says
//          what is being played now (pa_stream_get_time, interpolated between its updates)
//   alsa   ALSA's default device through alsa-lib: snd_pcm_delay() says what is still to play
//   sdl    SDL2's audio, for whatever else SDL reaches; it says nothing of how far it has played,
//          so the mixer keeps its one-buffer model for it
//   silent no device: a thread of ours asks for sound at a device's pace and plays nothing;
//          named "dummy", as SDL names its own
// QUILLOX_AUDIO=pulse|alsa|sdl|silent in the environment asks for one (and only it, then silence);
// SDL_AUDIODRIVER, a driver of SDL's asked for by name, asks for SDL.
#pragma once

#include <cstdint>
#include <string>

namespace quillox {

struct LinuxAudioOutput {
    const char* name;
    // Reaches the system's audio (a server, a device) without opening a stream yet; false with
    // *error when it is not there.
    bool (*open)(std::string* error);
    // Opens the stream and starts asking for sound at once; false with *error.
    bool (*start)(std::string* error);
    void (*close)();   // joins the output's thread; safe when closed
    void (*lock)();
    void (*unlock)();
    // audioOutputPlayedFrames()'s contract.
    bool (*played)(std::uint64_t handedOver, std::uint64_t* played);
    // The frames it holds when it asks for more: the model's queue, for an output that says
    // nothing of its own.
    std::uint64_t (*queued)();
    // The driver in use, as audioOutputDriver() names it.
    const char* (*driver)();
    // Frames of the output's own buffer, and the latency it reports now in seconds (negative
    // when it says nothing): for the start-up trace.
    std::uint64_t (*bufferFrames)();
    double (*reportedLatency)();
};

extern const LinuxAudioOutput pulseAudioOutput;
extern const LinuxAudioOutput alsaAudioOutput;
extern const LinuxAudioOutput sdlAudioOutput;
extern const LinuxAudioOutput silentAudioOutput;

} // namespace quillox
