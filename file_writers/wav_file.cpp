/*
 * Writes 16-bit PCM as a WAV file: a 44-byte header, then the interleaved samples, all put out
 * byte by byte in little-endian order. The sizes in the header come from the frame count before
 * any sample is written, so the file needs no seeking back. Single writes go unchecked; the
 * stream's error flag and the result of closing decide success at the end.
 */
#include "file_writers/wav_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillox {

// Puts out the lowest byte first: 0x1234 with bytes = 2 gives 0x34, then 0x12.
static void putLittle(std::FILE* file, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFFu), file);
}

bool writeWav(const std::string& path, const std::int16_t* samples, std::size_t frames, int channels,
              int sampleRate, std::string* error) {
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) * 2u;
    // The RIFF size field has 32 bits and must hold the data plus 36 header bytes. Checking before
    // fopen means a refused sound leaves an existing file untouched.
    if (dataBytes > 0xFFFFFFFFu - 36u) {
        *error = path + ": too long for a WAV file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    const auto channelCount = static_cast<std::uint32_t>(channels);
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    std::fwrite("RIFF", 1, 4, file);
    // Counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk and 8 for the data
    // chunk's header, then the samples.
    putLittle(file, static_cast<std::uint32_t>(36u + dataBytes), 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    putLittle(file, 16, 4);
    putLittle(file, 1, 2);   // PCM
    putLittle(file, channelCount, 2);
    putLittle(file, rate, 4);
    // Bytes per second: 44100 Hz in stereo gives 176400.
    putLittle(file, rate * channelCount * 2u, 4);
    putLittle(file, channelCount * 2u, 2);
    putLittle(file, 16, 2);
    std::fwrite("data", 1, 4, file);
    putLittle(file, static_cast<std::uint32_t>(dataBytes), 4);
    // WAV is little-endian, as is every machine this builds for; write sample by sample anyway.
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i)
        putLittle(file, static_cast<std::uint16_t>(samples[i]), 2);
    bool ok = std::ferror(file) == 0;
    int reason = ok ? 0 : errno;
    // Closing flushes the last buffered bytes and can fail by itself; an earlier reason is kept.
    if (std::fclose(file) != 0) {
        ok = false;
        if (reason == 0) reason = errno;
    }
    if (!ok) {
        *error = path + ": could not write the WAV file" + (reason != 0 ? std::string(": ") + std::strerror(reason) : "");
        return false;
    }
    return true;
}

} // namespace quillox
