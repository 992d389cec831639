// music.h - the music, the music clock, the Space sample and the beat trigger.
//
// startAudio() is the last step of loading: it opens the output, the music stream and the
// sample, registers the start sync and starts playback. readMusicClock() is called once per
// frame before any scene draws and publishes musicPosition and musicTime. Everything here runs
// on the main thread; only the start sync runs on the audio thread (it zeroes elapsedTime).
//
// Offline mode (screenshots, capture, tests): selectOfflineMusicClock() before startAudio()
// opens no device; setOfflineMusicTime() then places the clock, and the spectrum answers for
// that position from the decoded stream.
#pragma once

#include <cstdint>

namespace quillox {

using MusicChannel = std::uint32_t;   // 0 = no stream

extern MusicChannel musicStream;
extern std::uint64_t musicPosition;   // bytes of 16-bit mono PCM at the stream's rate
extern float musicTime;               // seconds, read once per frame

void startAudio();          // posts the quit request when the music cannot be opened
void readMusicClock();
void replaySpaceSample();   // Space: cut the sample and start it again from its beginning
void stopAudio();           // stop the output and free everything

void selectOfflineMusicClock();
void setOfflineMusicTime(double seconds);

// One magnitude of a 1024-sample spectrum of what is playing, or 0 when it does not exceed
// threshold (strictly). See music.cpp for the scale the production's music is tuned against.
float spectrumPeak(MusicChannel channel, float frequency, float threshold);

} // namespace quillox
