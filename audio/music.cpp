// Stand-in until the audio layer lands: a silent clock that advances on the offline time only.
#include "audio/music.h"

namespace quillox {

MusicChannel musicStream = 0;
std::uint64_t musicPosition = 0;
float musicTime = 0.0f;

static double offlineSeconds = 0.0;

void startAudio() { musicStream = 1; }
void readMusicClock() {
    musicPosition = static_cast<std::uint64_t>(offlineSeconds * 44100.0) * 2u;
    musicTime = static_cast<float>(offlineSeconds);
}
void replaySpaceSample() {}
void stopAudio() {}
void selectOfflineMusicClock() {}
void setOfflineMusicTime(double seconds) { offlineSeconds = seconds; }
float spectrumPeak(MusicChannel, float, float) { return 0.0f; }

} // namespace quillox
