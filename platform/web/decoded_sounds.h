// decoded_sounds.h - the sound files the page decoded, for the browser build's audio device.
//
// audio_decode_web.cpp keeps every sound file the page fetched, decoded or rendered (see there); the
// audio device hands the music and the sample to Web Audio itself, so it reads them here directly.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillox {

// The whole sound as mono 16-bit frames at the output rate; null, with the reason in the viewer's
// words, when the page could not fetch or decode it. Valid for the rest of the page's life.
// The music may still be growing: the page renders it while the show plays (quilloxWebPlaySoundWhileAdding),
// and the frames come at the end of the vector as they are made.
const std::vector<std::int16_t>* decodedSoundFrames(const char* path, std::string* reason);

// The frames the sound has once whole, which a growing sound does not have yet; 0 for none.
std::size_t finalSoundFrames(const char* path);

// Whether the page still adds to the sound (played while it is made, not ended yet). A sound the
// page ended before its announced length (its render failed) grows no more: what it lacks is
// silence.
bool soundStillGrowing(const char* path);

} // namespace quillox
