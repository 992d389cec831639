// decoded_sounds.h - the sound files the page decoded, for the browser build's audio device.
//
// audio_decode_web.cpp keeps every sound file the page fetched and decoded (see there); the audio
// device hands the music and the sample to Web Audio whole, so it reads them here directly.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillox {

// The whole sound as mono 16-bit frames at the output rate; null, with the reason in the viewer's
// words, when the page could not fetch or decode it. Valid for the rest of the page's life.
const std::vector<std::int16_t>* decodedSoundFrames(const char* path, std::string* reason);

} // namespace quillox
