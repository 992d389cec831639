// audio_output_wasapi.h - the WASAPI sound output (audio_output_wasapi.cpp), which
// audio_output_win32.cpp tries first and falls back from to waveOut and then to silence.
// Internal to platform/win32/.
//
// Threads: start and stop are the main thread's; the output's own thread feeds the device and
// stamps its position, both inside lockAudioOutput(); wasapiPlayedFrames() is read by the main
// thread inside the same lock.
#pragma once

#include <cstdint>
#include <string>

namespace quillox {

// ---- provided by audio_output_wasapi.cpp -------------------------------------------------------

// Opens the default render endpoint in shared mode, event-driven, and starts the thread that
// feeds it: the device's buffer is full and playing on return. False, with *error in the
// system's words, when anything is refused (no COM class, no endpoint, the format): nothing is
// left open, and the caller tries waveOut.
bool startWasapiOutput(std::string* error);
// Stops and joins the thread and releases the device. Safe when not started.
void stopWasapiOutput();
// The frames heard now: the device clock's latest position, carried forward by the counter to
// now, at most `handedOver`. After a lost device, the last position carried forward at the
// counter's pace while the thread paces silently. False before the first position.
bool wasapiPlayedFrames(std::uint64_t handedOver, std::uint64_t* played);
// The device's buffer in frames of the mixer's rate: the queue the mixer's model counts when no
// position is known yet.
std::uint64_t wasapiBufferFrames();
// The start-up trace's line: format, buffer and the latency the device reports.
std::string wasapiSummary();

// ---- provided by audio_output_win32.cpp --------------------------------------------------------

// Asks the mixer for a buffer every 23 ms of the counter, playing nothing, until the output is
// closed: what a lost device leaves the thread to do, so the show goes on at a device's pace.
void paceSilently();
// True once closeAudioOutput() has begun stopping the thread.
bool audioOutputStopping();

} // namespace quillox
