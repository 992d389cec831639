// audio_aside.h - the sound opened on a thread of its own while the main thread loads.
//
// openAudioAside() starts openAudioAhead() (audio/music.h) on a new thread and returns at once;
// waitForAudioAside() waits for it, before startAudio(). When no thread can be started, or in the
// browser (whose sound opens its own way), nothing is opened ahead and startAudio() does it all.
// Main thread only. Between the two the main thread leaves the sound alone (it loads and draws),
// and after the wait it owns what was opened, the threads started there too (the music's
// decoder, an output's own), which it stops and joins as if it had started them.
#pragma once

namespace quillox {

void openAudioAside();
void waitForAudioAside();

} // namespace quillox
