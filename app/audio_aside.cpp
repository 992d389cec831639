// audio_aside.cpp - audio_aside.h on the desktop: one thread, joined before the music starts.
#include "app/audio_aside.h"

#include <string>

#include "audio/music.h"
#include "platform/threads.h"

namespace quillox {

namespace {

Thread opener;

void openOnThread(void*) { openAudioAhead(); }

} // namespace

void openAudioAside() {
    if (opener.running()) return;
    std::string error;
    opener.start(openOnThread, nullptr, &error);   // not started: startAudio() opens it itself
}

void waitForAudioAside() {
    if (opener.running()) opener.join();
}

} // namespace quillox
