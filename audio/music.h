// music.h - the music, the music clock, the Space sample and the beat trigger.
//
// startAudio() is the last step of loading: it opens the output, the music stream and the
// sample (or takes them from openAudioAhead()), registers the start sync and starts playback.
// readMusicClock() is called once per frame before any scene draws and publishes musicPosition
// and musicTime. Everything here runs on the main thread but openAudioAhead(); only the start
// sync runs on the audio thread (it zeroes elapsedTime).
//
// Files, relative to the current directory (or an installed copy, see platform/data_files.h):
// "datas/vm2005-4.ogg" (the music, Ogg Vorbis, played mono) and "datas/s.pak" (the Space sample,
// WAV or Ogg Vorbis whatever its name). A music file
// that cannot be played posts the quit request and says why in one line on standard error; a
// sample that cannot be loaded leaves Space silent, with one warning line. Without an audio
// device the show runs on a silent output paced in real time, with one warning line.
//
// The clock is what the listener hears: the position subtracts what is still queued in the
// device and moves smoothly between the device's callbacks; it never goes backwards and stays at
// the end once the music is over.
//
// Offline mode (screenshots, capture, tests): selectOfflineMusicClock() before startAudio()
// opens no device; setOfflineMusicTime() then places the clock, and the spectrum answers for
// that position from the decoded stream, equal to what live playback gives at that position.
// The file is checked exactly as in live mode, and fails the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillox {

using MusicChannel = std::uint32_t;   // 0 = no stream

extern MusicChannel musicStream;
extern std::uint64_t musicPosition;   // bytes of 16-bit mono PCM at the stream's rate
extern float musicTime;               // seconds, read once per frame

void startAudio();          // posts the quit request when the music cannot be opened
// Live only: the part of startAudio() that waits on the system (finding an output that answers,
// opening the music and decoding its first buffers, loading the sample), on any one thread while
// the main thread goes on loading, and done before startAudio(), which then plays what it opened
// (and opens it all itself when this was not called). Says nothing: startAudio() tells what failed.
void openAudioAhead();
void readMusicClock();
void replaySpaceSample();   // Space: cut the sample and start it again from its beginning
void stopAudio();           // stop the output and free everything

void selectOfflineMusicClock();
void selectLiveMusicClock();   // the default; for tests that run both in one process
void setOfflineMusicTime(double seconds);

// One magnitude of a 1024-sample spectrum of what is playing, or 0 when it does not exceed
// threshold (strictly). The bin is trunc(frequency * 1024 / 44100 + 1): 3 Hz and 40 Hz read bin
// 1, 50 Hz bin 2. The scale, which the production's music is tuned against:
//   the last 1024 mono samples the listener heard, as floats in [-1, 1] (sample / 32768), a
//   periodic Hann window, magnitude of bin k = |X_k| * 2 / 1024, bin k centred on
//   k * 44100 / 1024 Hz. A full-scale sine centred on a bin reads 0.5; silence reads 0.
// No stream, another channel, a frequency outside the 512 bins, or music that has not begun or
// is over (a stopped channel) all read as silence, so the result is 0.
float spectrumPeak(MusicChannel channel, float frequency, float threshold);

// ---- for tests, tools and capture ----------------------------------------------------------

// Seconds of the open stream at a byte position (16-bit mono at the stream's rate); 0 with no
// stream.
double musicBytesToSeconds(std::uint64_t bytes);
// Length of the open music in seconds; 0 with no stream.
double musicLengthSeconds();

// Offline mode only, after startAudio(): the music exactly as the listener hears it (mono,
// 16-bit, 44100 Hz, without the Space sample) from fromSeconds (rounded to the nearest 1/44100 s)
// for `frames` frames into mono. Time before the start or past the end reads as silence.
// Independent of the offline clock, which it does not move. False (mono untouched) when no music
// is open in offline mode.
constexpr int musicSliceRate = 44100;
bool readMusicSlice(double fromSeconds, std::size_t frames, std::int16_t* mono);

} // namespace quillox
