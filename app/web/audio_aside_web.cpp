// audio_aside_web.cpp - audio_aside.h in the browser, which has no threads of ours: the page's
// sound is opened by startAudio() itself.
#include "app/audio_aside.h"

namespace quillox {

void openAudioAside() {}
void waitForAudioAside() {}

} // namespace quillox
