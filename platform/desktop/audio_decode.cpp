// audio_decode.cpp - Ogg Vorbis and WAV files into mono 16-bit frames at the output rate, the
// same on every system; the codecs under it are audio_codec.h's (libvorbisfile on Linux,
// stb_vorbis on Windows, our own WAV reader on both), which give float channels at the file's
// rate. The channels are mixed to mono here, one way for every file.
//
// The music is converted to the output rate by linear interpolation on integer positions: output
// frame o plays stream position o * rate / 44100, so any output frame can be computed on its own
// from the two stream frames around it. That is what lets the offline clock jump anywhere and
// still produce the very samples the live stream played (both codecs' sample seeks decode
// bit-exactly what a straight read gives). At 44100 Hz the conversion is a plain copy.
#include "platform/audio_decode.h"

#include "platform/audio_codec.h"
#include "platform/data_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quillox {

namespace {

// Output frames converted per step of MusicReader::read: bounds the decode window.
constexpr std::size_t chunkOutputFrames = 2048;
// An Ogg page is at most 27 header bytes, 255 lacing values and 255 * 255 body bytes.
constexpr long largestOggPage = 27 + 255 + 255 * 255;
// A sample is meant to be a short sound; anything larger is almost surely the wrong file.
constexpr long largestSoundFile = 64L * 1024 * 1024;

// The mean of the channels of each frame, as 16-bit samples.
void mixToMono(const float* const* channels, int channelCount, std::size_t frames, std::int16_t* out) {
    const float scale = 1.0f / static_cast<float>(channelCount);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channelCount; ++c) sum += channels[c][i];
        out[i] = toPcm16(sum * scale);
    }
}

// ---- the end of an Ogg stream ------------------------------------------------------------------

std::uint32_t oggChecksum(const unsigned char* data, std::size_t size) {
    static const auto table = [] {
        struct Table { std::uint32_t entry[256]; } t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t.entry[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table.entry[((crc >> 24) ^ data[i]) & 0xffu];
    return crc;
}

// True when the page starting at `page` is whole, ends exactly at `end` and its checksum holds.
bool isLastPage(const unsigned char* page, const unsigned char* end, bool* endsStream) {
    const std::size_t available = static_cast<std::size_t>(end - page);
    if (available < 27 || page[4] != 0) return false;
    const std::size_t segments = page[26];
    if (available < 27 + segments) return false;
    std::size_t length = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) length += page[27 + i];
    if (length != available) return false;
    std::vector<unsigned char> copy(page, end);
    const std::uint32_t stored = static_cast<std::uint32_t>(copy[22]) | static_cast<std::uint32_t>(copy[23]) << 8 |
                                 static_cast<std::uint32_t>(copy[24]) << 16 | static_cast<std::uint32_t>(copy[25]) << 24;
    std::memset(&copy[22], 0, 4);
    if (oggChecksum(copy.data(), copy.size()) != stored) return false;
    *endsStream = (page[5] & 0x04) != 0;
    return true;
}

// A file cut short ends inside a page, or after a page that does not close the stream.
bool endsWithStreamEnd(std::FILE* file, long size) {
    const long tailSize = std::min(size, largestOggPage);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    if (std::fseek(file, size - tailSize, SEEK_SET) != 0 ||
        std::fread(tail.data(), 1, tail.size(), file) != tail.size())
        return false;
    const unsigned char* end = tail.data() + tail.size();
    for (long at = tailSize - 27; at >= 0; --at) {
        const unsigned char* page = tail.data() + at;
        bool endsStream = false;
        if (std::memcmp(page, "OggS", 4) == 0 && isLastPage(page, end, &endsStream)) return endsStream;
    }
    return false;
}

} // namespace

// ---- MusicReader -------------------------------------------------------------------------------

struct MusicReader::Decoder {
    VorbisFilePointer vorbis;
    int rate = 0;
    std::uint64_t streamTotal = 0;
    std::uint64_t outputTotal = 0;

    // Decoded stream frames [windowStart, windowStart + windowCount); the decoder's next frame is
    // always the one just past the window.
    std::vector<std::int16_t> window;
    std::uint64_t windowStart = 0;
    std::size_t windowCount = 0;
    bool broken = false;   // decoding failed beyond repair: the rest reads as silence

    std::uint64_t decodePosition() const { return windowStart + windowCount; }

    void restartAt(std::uint64_t frame) {
        windowStart = frame;
        windowCount = 0;
        broken = frame < streamTotal && !seekVorbisFile(*vorbis, frame);
    }

    void appendSilence(std::size_t frames) {
        std::fill_n(window.begin() + static_cast<std::ptrdiff_t>(windowCount), frames, std::int16_t{0});
        windowCount += frames;
    }

    void decodeUntil(std::uint64_t end) {
        while (decodePosition() < end) {
            const std::size_t room = static_cast<std::size_t>(end - decodePosition());
            if (broken || decodePosition() >= streamTotal) {
                appendSilence(room);
                continue;
            }
            // A damaged page leaves a hole in the stream: keep later frames at their true place.
            const std::int64_t truePosition = vorbisPosition(*vorbis);
            if (truePosition > static_cast<std::int64_t>(decodePosition())) {
                appendSilence(std::min(room, static_cast<std::size_t>(truePosition - static_cast<std::int64_t>(decodePosition()))));
                continue;
            }
            float** channels = nullptr;
            int channelCount = 1;
            const long got = decodeVorbisFile(*vorbis, std::min<std::size_t>(room, 4096), &channels, &channelCount);
            if (got == vorbisHole) continue;
            if (got <= 0) {
                broken = true;
                continue;
            }
            mixToMono(channels, channelCount, static_cast<std::size_t>(got), window.data() + windowCount);
            windowCount += static_cast<std::size_t>(got);
        }
    }

    // Makes the window hold stream frames [first, end), keeping what it already has.
    void holdStreamFrames(std::uint64_t first, std::uint64_t end) {
        if (first >= windowStart && first <= decodePosition()) {
            const std::size_t drop = static_cast<std::size_t>(first - windowStart);
            std::copy(window.begin() + static_cast<std::ptrdiff_t>(drop),
                      window.begin() + static_cast<std::ptrdiff_t>(windowCount), window.begin());
            windowCount -= drop;
            windowStart = first;
        } else {
            restartAt(first);
        }
        decodeUntil(end);
    }

    int streamSample(std::uint64_t frame) const {
        if (frame >= streamTotal) return 0;
        return window[static_cast<std::size_t>(frame - windowStart)];
    }

    // Output frames [first, end), all within the music.
    void convert(std::uint64_t first, std::uint64_t end, std::int16_t* out) {
        const auto r = static_cast<std::uint64_t>(rate);
        const std::uint64_t lastStreamFrame = (end - 1) * r / audioOutputRate;
        holdStreamFrames(first * r / audioOutputRate, std::min(lastStreamFrame + 2, streamTotal));
        for (std::uint64_t o = first; o < end; ++o) {
            const std::uint64_t scaled = o * r;
            const std::uint64_t frame = scaled / audioOutputRate;
            const auto fraction = static_cast<std::int64_t>(scaled % audioOutputRate);
            const int here = streamSample(frame);
            if (fraction == 0) {
                *out++ = static_cast<std::int16_t>(here);
                continue;
            }
            const int next = streamSample(frame + 1);
            *out++ = static_cast<std::int16_t>(here + (next - here) * fraction / audioOutputRate);
        }
    }
};

MusicReader::MusicReader() = default;
MusicReader::~MusicReader() = default;

void MusicReader::close() { decoder_.reset(); }
bool MusicReader::isOpen() const { return decoder_ != nullptr; }
int MusicReader::streamRate() const { return decoder_ ? decoder_->rate : 0; }
std::uint64_t MusicReader::streamFrames() const { return decoder_ ? decoder_->streamTotal : 0; }
std::uint64_t MusicReader::outputFrames() const { return decoder_ ? decoder_->outputTotal : 0; }

bool MusicReader::open(const char* path, std::string* error) {
    close();
    std::FILE* file = openDataFile(path, error);
    if (file == nullptr) return false;
    auto fail = [&](const char* why) {
        if (file != nullptr) std::fclose(file);
        *error = why;
        return false;
    };
    unsigned char magic[4] = {};
    if (std::fseek(file, 0, SEEK_END) != 0) return fail("the file cannot be read");
    const long size = std::ftell(file);
    if (size < 0) return fail("the file cannot be read");
    if (size == 0) return fail("the file is empty");
    std::rewind(file);
    if (std::fread(magic, 1, 4, file) != 4 || std::memcmp(magic, "OggS", 4) != 0)
        return fail("it is not an Ogg Vorbis file");
    if (!endsWithStreamEnd(file, size)) return fail("the file is cut short (its last Ogg page is missing or incomplete)");
    std::rewind(file);

    auto decoder = std::make_unique<Decoder>();
    decoder->vorbis.reset(openVorbisFile(file, size, error));
    file = nullptr;   // owned by the codec from here on, closed by it on failure too
    if (decoder->vorbis == nullptr) return false;
    VorbisFile& vorbis = *decoder->vorbis;
    const long rate = vorbisPartRate(vorbis, 0);
    const std::int64_t total = vorbisFrames(vorbis);
    if (rate < 1000 || rate > 768000) return fail("its sample rate is not usable");
    if (total <= 0) return fail("it holds no sound");
    // The conversion runs at one rate: a chained file whose later parts have another would play
    // them at the wrong speed and length.
    for (int part = 1; part < vorbisParts(vorbis); ++part) {
        const long partRate = vorbisPartRate(vorbis, part);
        if (partRate != 0 && partRate != rate) {
            const std::string why = "it chains Ogg streams of different sample rates (" + std::to_string(rate) +
                                    " Hz, then " + std::to_string(partRate) + " Hz)";
            *error = why;
            return false;
        }
    }

    decoder->rate = static_cast<int>(rate);
    decoder->streamTotal = static_cast<std::uint64_t>(total);
    const auto r = static_cast<std::uint64_t>(decoder->rate);
    decoder->outputTotal = (decoder->streamTotal * audioOutputRate + r - 1) / r;
    decoder->window.resize(static_cast<std::size_t>(chunkOutputFrames * r / audioOutputRate + 4));
    decoder_ = std::move(decoder);
    return true;
}

void MusicReader::read(std::int64_t first, std::size_t count, std::int16_t* out) {
    const auto total = static_cast<std::int64_t>(outputFrames());
    while (count > 0) {
        const std::size_t step = std::min(count, chunkOutputFrames);
        const std::int64_t end = first + static_cast<std::int64_t>(step);
        const std::int64_t musicFirst = std::clamp<std::int64_t>(first, 0, total);
        const std::int64_t musicEnd = std::clamp<std::int64_t>(end, 0, total);
        std::int16_t* cursor = out;
        if (musicFirst > first) {
            // NOTE: no further than this step's end: a step wholly before the music is all silence.
            cursor = std::fill_n(cursor, std::min(musicFirst, end) - first, std::int16_t{0});
        }
        if (musicEnd > musicFirst) {
            decoder_->convert(static_cast<std::uint64_t>(musicFirst), static_cast<std::uint64_t>(musicEnd), cursor);
            cursor += musicEnd - musicFirst;
        }
        std::fill(cursor, out + step, std::int16_t{0});
        first = end;
        out += step;
        count -= step;
    }
}

// ---- whole sound files -------------------------------------------------------------------------

namespace {

bool readWholeFile(const char* path, std::vector<unsigned char>* bytes, std::string* error) {
    std::FILE* file = openDataFile(path, error);
    if (file == nullptr) return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    bool ok = size >= 0;
    if (!ok) *error = "the file cannot be read";
    if (ok && size > largestSoundFile) {
        *error = "the file is too large for a sound sample";
        ok = false;
    }
    if (ok) {
        std::rewind(file);
        bytes->resize(static_cast<std::size_t>(size));
        ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
        if (!ok) *error = "the file cannot be read";
    }
    std::fclose(file);
    return ok;
}

// Linear interpolation at integer positions, as the music's conversion does.
void convertToOutputRate(const std::vector<std::int16_t>& input, int rate, std::vector<std::int16_t>* output) {
    const auto r = static_cast<std::uint64_t>(rate);
    // Only what is kept is converted: a WAV file of a few Hz would otherwise grow by thousands.
    const std::uint64_t count = std::min<std::uint64_t>(
        (input.size() * static_cast<std::uint64_t>(audioOutputRate) + r - 1) / r, longestSoundFrames + 1);
    output->resize(static_cast<std::size_t>(count));
    for (std::uint64_t o = 0; o < count; ++o) {
        const std::uint64_t scaled = o * r;
        const auto frame = static_cast<std::size_t>(scaled / audioOutputRate);
        const auto fraction = static_cast<std::int64_t>(scaled % audioOutputRate);
        const int here = input[frame];
        const int next = frame + 1 < input.size() ? input[frame + 1] : 0;
        (*output)[static_cast<std::size_t>(o)] = static_cast<std::int16_t>(here + (next - here) * fraction / audioOutputRate);
    }
}

// The codec reads the WAV's samples; they are mixed and converted to the output rate here, as
// the music's are.
bool convertWave(const std::vector<unsigned char>& bytes, std::vector<std::int16_t>* frames, std::string* error) {
    WaveSound wave;
    if (!openWave(bytes, &wave, error)) return false;
    constexpr std::size_t block = 4096;
    std::vector<float> samples(block * static_cast<std::size_t>(wave.channels));
    std::vector<float*> channels;
    for (int c = 0; c < wave.channels; ++c) channels.push_back(samples.data() + static_cast<std::size_t>(c) * block);
    std::vector<std::int16_t> mono(wave.frames);
    for (std::size_t first = 0; first < wave.frames; first += block) {
        const std::size_t got = decodeWave(wave, first, block, channels.data());
        mixToMono(channels.data(), wave.channels, got, mono.data() + first);
    }
    convertToOutputRate(mono, wave.rate, frames);
    return true;
}

} // namespace

bool loadSoundFile(const char* path, std::vector<std::int16_t>* frames, std::string* error, std::string* warning) {
    frames->clear();
    warning->clear();
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, &bytes, error)) return false;
    if (bytes.empty()) {
        *error = "the file is empty";
        return false;
    }
    bool ok = false;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        ok = convertWave(bytes, frames, error);
    } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) {
        MusicReader reader;
        ok = reader.open(path, error);
        if (ok) {
            // Only what is kept is decoded: an hour of Ogg would otherwise take hundreds of MB.
            frames->resize(static_cast<std::size_t>(std::min<std::uint64_t>(reader.outputFrames(), longestSoundFrames + 1)));
            reader.read(0, frames->size(), frames->data());
        }
    } else {
        *error = "it is neither a WAV nor an Ogg Vorbis file";
    }
    if (ok && frames->empty()) {
        *error = "it holds no sound";
        ok = false;
    }
    if (ok) frames->resize(keptSoundFrames(frames->size(), warning));
    return ok;
}

} // namespace quillox
