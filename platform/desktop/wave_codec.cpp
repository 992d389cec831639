// wave_codec.cpp - the WAV codec of audio_codec.h, the same on Linux and Windows: a reader of our
// own, so that a replaced sample sounds the same on both.
//
// What it reads: PCM of 8 (unsigned), 16, 24 or 32 bits, or 32-bit floats, in the plain format
// chunk or WAVE_FORMAT_EXTENSIBLE's, 1 to 8 channels, at any rate up to 768 kHz. What it refuses,
// saying so: the compressed kinds (ADPCM, mu-law, A-law, ...), other sample sizes, a file without
// its format or data chunk. A data chunk cut short (a file written by a program that stopped)
// gives the whole frames it holds.
//
// Each sample becomes a float the way the Vorbis codecs give theirs, full scale 1.0: an integer
// sample of n bits is divided by 2^(n-1), so a 16-bit sample s mixes back (toPcm16) to s itself.
//
// Threads: any; no state.
#include "platform/audio_codec.h"

#include <algorithm>
#include <cstring>

namespace quillox {

namespace {

std::uint32_t readLittle32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t readLittle16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The formats a WAV file names most often beyond the two read here, for the viewer's words.
std::string formatName(unsigned tag) {
    switch (tag) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0055: return "MP3";
    default: return "format " + std::to_string(tag);
    }
}

float waveSample(const unsigned char* sample, int bits, bool isFloat) {
    if (isFloat) {
        const std::uint32_t word = readLittle32(sample);
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof value);
        return value;
    }
    switch (bits) {
    case 8: return static_cast<float>(sample[0] - 128) / 128.0f;
    case 16: return static_cast<float>(static_cast<std::int16_t>(readLittle16(sample))) / 32768.0f;
    case 24: {
        // Into the top three bytes of a 32-bit word: its sign is the sample's.
        const std::uint32_t word = static_cast<std::uint32_t>(sample[0]) << 8 | static_cast<std::uint32_t>(sample[1]) << 16 |
                                   static_cast<std::uint32_t>(sample[2]) << 24;
        return static_cast<float>(static_cast<std::int32_t>(word)) / 2147483648.0f;
    }
    default: return static_cast<float>(static_cast<std::int32_t>(readLittle32(sample))) / 2147483648.0f;
    }
}

} // namespace

bool openWave(const std::vector<unsigned char>& bytes, WaveSound* wave, std::string* error) {
    const auto refuse = [error](const std::string& why) {
        *error = "the WAV file cannot be read (" + why + ")";
        return false;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return refuse("it has no RIFF WAVE header");
    // The chunks after "RIFF", its size and "WAVE"; each is padded to an even length.
    const unsigned char* format = nullptr;
    std::size_t formatSize = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t at = 12; bytes.size() - at >= 8;) {
        const std::size_t size = readLittle32(&bytes[at + 4]);
        const std::size_t body = at + 8;
        const std::size_t kept = std::min(size, bytes.size() - body);   // a last chunk may be cut short
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && format == nullptr) {
            format = &bytes[body];
            formatSize = kept;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && data == nullptr) {
            data = &bytes[body];
            dataSize = kept;
        }
        const std::size_t left = bytes.size() - body;
        if (size >= left || size + (size & 1) >= left) break;   // the last chunk
        at = body + size + (size & 1);
    }
    if (format == nullptr || formatSize < 16) return refuse("it has no format chunk");
    if (data == nullptr) return refuse("it has no data chunk");
    unsigned tag = readLittle16(format);
    if (tag == 0xfffe && formatSize >= 26) tag = readLittle16(format + 24);   // WAVE_FORMAT_EXTENSIBLE: its sub-format
    const int channelCount = readLittle16(format + 2);
    const std::uint32_t sampleRate = readLittle32(format + 4);
    const int bits = readLittle16(format + 14);
    if (tag != 1 && tag != 3)
        return refuse("its samples are " + formatName(tag) + "; only PCM and floating-point samples are read");
    const bool integers = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = tag == 3 && bits == 32;
    if (!integers && !floats)
        return refuse(std::string("its ") + (tag == 3 ? "floating-point" : "PCM") + " samples have " + std::to_string(bits) +
                      " bits");
    if (channelCount < 1 || channelCount > 8) return refuse("it has " + std::to_string(channelCount) + " channels");
    if (sampleRate == 0 || sampleRate > 768000) return refuse("its sample rate is not usable");

    wave->data = data;
    wave->bits = bits;
    wave->isFloat = floats;
    wave->channels = channelCount;
    wave->rate = static_cast<int>(sampleRate);
    wave->frames = dataSize / (static_cast<std::size_t>(bits / 8) * static_cast<std::size_t>(channelCount));
    return true;
}

std::size_t decodeWave(const WaveSound& wave, std::size_t first, std::size_t room, float* const* channels) {
    if (first >= wave.frames) return 0;
    const std::size_t count = std::min(room, wave.frames - first);
    const auto sampleBytes = static_cast<std::size_t>(wave.bits / 8);
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(wave.channels);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* frame = wave.data + (first + i) * frameBytes;
        for (int c = 0; c < wave.channels; ++c)
            channels[c][i] = waveSample(frame + static_cast<std::size_t>(c) * sampleBytes, wave.bits, wave.isFloat);
    }
    return count;
}

} // namespace quillox
