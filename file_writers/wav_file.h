// wav_file.h - writes 16-bit PCM as a WAV file (the capture's sound track).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillox {

bool writeWav(const std::string& path, const std::int16_t* samples, std::size_t frames, int channels,
              int sampleRate, std::string* error);

} // namespace quillox
