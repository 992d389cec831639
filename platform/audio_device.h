// audio_device.h - the show's sound output: one streamed music and one short sound, mixed into
// a mono 16-bit output at 44100 Hz through the system's audio device (PulseAudio, ALSA or SDL's
// audio on Linux, WASAPI or waveOut on Windows: platform/audio_output.h).
//
// How to use, in order (main thread):
//   openSoundOutput()       the system's audio; falls back to a silent output
//   openStreamedMusic()     checks the file, decodes the first 0.37 s, starts the decoder thread
//   loadShortSound()        the whole sound in memory
//   markStreamedMusic()     a call on the audio thread when playback passes a stream frame
//   playStreamedMusic()     the music plays once, from its beginning, without looping, as soon
//                           as the output runs (or at once, if it already does)
//   startSoundOutput()      the device opens and starts pulling sound; falls back to silence
//   heardMusicFrame(), copyHeardMusic(), restartShortSound() while it plays
//   closeSoundOutput()      stops everything and frees it; the sequence may then start again
//
// Threads: three. The main thread calls everything here. A decoder thread keeps a small ring of
// decoded music ahead of playback, so the device's callback never touches the file or the codec.
// The output's audio thread (SDL's, or ours on Windows) runs the callback: it takes music from the
// ring, mixes the short sound on top, keeps what it played for the spectrum and fires the marker.
// What the callback and the main thread share is guarded by the output's lock, held only for
// copies; the ring is lock-free (single producer, single consumer).
//
// Positions are output frames from the start of the music (44100 a second); "heard" means what
// has left the device: what the device says it has played where it says so (waveOut), else an
// estimate from the frames handed over at the latest callback, less the ones the device still
// queues, plus the counter time since that callback. What the device says is what PulseAudio's
// stream time, ALSA's delay and waveOut's position give; SDL and the silent output say nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillox {

// Starts the system's audio, and startSoundOutput() opens the device and starts it pulling sound
// at once (the first callback comes straight away). Where there is no usable audio device, either
// falls back to a dummy output of ours, silent but paced in real time,
// sets *silent and puts the system's complaint in *error (for a warning: the call still
// succeeds). False, with *error, only when no output at all can be had.
bool openSoundOutput(bool* silent, std::string* error);
bool startSoundOutput(bool* silent, std::string* error);
void closeSoundOutput();
// Frames per device callback, and the driver in use ("pulseaudio", "waveout", "dummy"; "" when
// closed): for benchmarks and tests.
int soundOutputBufferFrames();
const char* soundOutputDriver();
// One line for the start-up trace: the output, its buffer and the latency it reports ("" when
// closed, or where the output says nothing).
std::string soundOutputSummary();

// False, with *error in the viewer's words, when the music cannot be played.
bool openStreamedMusic(const char* path, std::string* error);
struct StreamedMusicInfo {
    int rate = 0;                        // the file's own rate, Hz
    std::uint64_t streamFrames = 0;      // length at that rate
    std::uint64_t outputFrames = 0;      // length at the output rate
};
StreamedMusicInfo streamedMusicInfo();   // all zero with no music open
// Calls call(context) once, on the audio thread, when playback passes streamFrame (a frame
// count at the file's own rate). Replaces any earlier marker.
void markStreamedMusic(std::uint64_t streamFrame, void (*call)(void* context), void* context);
void playStreamedMusic();

// The output frame of the music the listener hears now: smooth between callbacks, never
// smaller than the last answer, at most the length once the music is over. 0 before it starts.
std::uint64_t heardMusicFrame();
// The clock reads this many seconds ahead of what is heard now: the time until the frame being
// drawn is seen, less any delay the sound chain adds after the output (a Bluetooth headset, a
// TV), which the output cannot report. It never passes the music handed over. 0 until set; it may
// change every frame, and the clock bends towards a change as it does towards the device.
void setMusicClockLead(double seconds);
// Music frames handed to the device so far: the clock never passes them. For tests, which must
// tell a late device (a dummy output on a starved machine) from a faulty clock.
std::uint64_t musicFramesHandedOver();
// Copies the `frames` (at most 8192) frames of music heard up to now, the oldest first, frames
// before the start reading as silence. Returns the heard frame as heardMusicFrame() does.
std::uint64_t copyHeardMusic(std::int16_t* window, std::size_t frames);

// False, with *error, when the sound cannot be used; Space is then silent. *warning says when
// only the sound's beginning was kept (empty otherwise).
bool loadShortSound(const char* path, std::string* error, std::string* warning);
// Cuts the sound if it is playing and starts it again from its beginning. Never blocks.
void restartShortSound();

} // namespace quillox
