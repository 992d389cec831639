// audio_file.h - writing the rendered sound as Ogg Vorbis or WAV, and reading both back.
//
// The encoders return the file's bytes, so a caller can compare two renders without touching the
// disk. The Ogg stream serial number is fixed and no date or clock goes into the file: the same
// samples always encode to the same bytes.
#pragma once

#include "tools/synth/render.h"

#include <string>
#include <vector>

namespace quillox::synth {

using Bytes = std::vector<unsigned char>;

// quality: libvorbisenc's VBR scale, -0.1 .. 1.0 (0.6 is about 190 kbit/s for stereo music).
Bytes encodeVorbis(const RenderedAudio& audio, float quality, const std::string& title);
// 16-bit PCM, audio.channels channels (a mono file gets the average of left and right).
Bytes encodeWav(const RenderedAudio& audio);

bool writeFile(const std::string& path, const Bytes& bytes, std::string* error);

// Decodes a whole Ogg Vorbis file to floats; a mono file fills left and right alike.
bool decodeVorbisFile(const std::string& path, RenderedAudio* audio, std::string* error);
// Reads a 16-bit PCM WAV file (as encodeWav writes them) the same way.
bool decodeWavFile(const std::string& path, RenderedAudio* audio, std::string* error);

} // namespace quillox::synth
