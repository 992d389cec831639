// audio_codec_win32.cpp - the codecs of audio_codec.h on Windows: Ogg Vorbis through stb_vorbis,
// WAV through a reader of our own.
//
// Notes for readers:
// - libvorbis is not packaged for MinGW; stb_vorbis (win32/stb_vorbis.cpp) is a whole decoder in
//   one file. Its samples differ from libvorbis's by rounding only: over the show's music, by
//   one step of 16 bits at most, in one sample in 3500 (1945 of 6,804,000 when this was written).
// - The whole Ogg file is read into memory when it opens (the show's music is a few MB) and
//   decoded from there: stb_vorbis then owns no file, and a part of a chain is a plain range.
// - stb_vorbis reads one logical stream. A chained file (streams one after another, as Ogg
//   allows) is cut here into its parts, each decoded by a decoder of its own, one at a time; part
//   after part they read as one stream.
// - stb_vorbis's seek lands on the very sample asked for and decodes from there what a straight
//   read gives, bit for bit, as libvorbisfile's does: the offline clock relies on it.
// - Damage inside a stream sounds otherwise than on Linux: stb_vorbis checks no page's checksum
//   while it plays, so a page with a damaged body is played as it is (a short glitch, where
//   libvorbisfile leaves a hole of silence), and a page whose header is broken ends the decoding
//   there (the rest reads as silence, where libvorbisfile steps over it). The file's end is
//   checked before it is opened (audio_decode.cpp), so only damage in the middle can do either.
// - WAV: what SDL reads on Linux but for the compressed kinds (A-law, mu-law, ADPCM): PCM of 8, 16,
//   24 or 32 bits or 32-bit floats, up to 8 channels, at any rate. The channels are mixed as
//   Vorbis's are, through toPcm16 (audio_decode.h), so a mono 16-bit file comes out as it is.
#include "platform/audio_codec.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/audio_decode.h"

namespace quillox {

namespace {

constexpr std::size_t largestDecode = 4096;   // frames per decodeVorbisFile, as audio_decode.cpp asks

std::uint32_t readLittle32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t readLittle16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// ---- the parts of an Ogg file ------------------------------------------------------------------

struct OggPage {
    std::size_t size = 0;         // header and body
    std::size_t bodyOffset = 0;   // in the file
    std::size_t bodySize = 0;
    bool beginsStream = false;
};

// The page at `at`, when a whole one starts there.
bool readOggPage(const std::vector<unsigned char>& bytes, std::size_t at, OggPage* page) {
    if (bytes.size() - at < 27 || std::memcmp(&bytes[at], "OggS", 4) != 0) return false;
    const std::size_t segments = bytes[at + 26];
    if (bytes.size() - at < 27 + segments) return false;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
    page->bodyOffset = at + 27 + segments;
    page->bodySize = body;
    page->size = 27 + segments + body;
    page->beginsStream = (bytes[at + 5] & 0x02) != 0;
    return bytes.size() - at >= page->size;
}

// Where each part of a chain begins: at a page that begins a stream, after pages that do not
// (the first pages of streams played together, a picture's beside the sound, form one part).
// Bytes between pages are stepped over, as Ogg readers do.
std::vector<std::size_t> partStarts(const std::vector<unsigned char>& bytes) {
    std::vector<std::size_t> starts;
    bool previousBegan = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        OggPage page;
        if (!readOggPage(bytes, at, &page)) {
            ++at;
            continue;
        }
        if (page.beginsStream && !previousBegan) starts.push_back(at);
        previousBegan = page.beginsStream;
        at += page.size;
    }
    if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
    return starts;
}

// True when the file's first packet is a Vorbis identification header.
bool beginsWithVorbis(const std::vector<unsigned char>& bytes) {
    OggPage page;
    if (!readOggPage(bytes, 0, &page)) return false;
    return page.bodySize >= 7 && std::memcmp(&bytes[page.bodyOffset], "\x01vorbis", 7) == 0;
}

} // namespace

// ---- Ogg Vorbis through stb_vorbis -------------------------------------------------------------

struct VorbisFile {
    struct Part {
        std::size_t offset = 0;
        std::size_t size = 0;
        long rate = 0;
        int channels = 0;
        std::uint64_t first = 0;    // the stream frame it begins with
        std::uint64_t frames = 0;
    };
    std::vector<unsigned char> bytes;
    std::vector<Part> parts;
    std::uint64_t frames = 0;
    stb_vorbis* decoder = nullptr;   // of parts[part]
    std::size_t part = 0;
    std::uint64_t position = 0;      // the stream frame the next decode begins with
    std::vector<float> samples;      // largestDecode frames for each channel of the widest part
    std::vector<float*> channels;

    ~VorbisFile() {
        if (decoder != nullptr) stb_vorbis_close(decoder);
    }

    stb_vorbis* openPart(std::size_t index) const {
        int error = 0;
        return stb_vorbis_open_memory(bytes.data() + parts[index].offset, static_cast<int>(parts[index].size), &error,
                                      nullptr);
    }

    // Makes parts[index] the one decoding, from its beginning.
    bool switchTo(std::size_t index) {
        if (decoder != nullptr) stb_vorbis_close(decoder);
        part = index;
        decoder = openPart(index);
        return decoder != nullptr;
    }
};

VorbisFile* openVorbisFile(std::FILE* file, long size, std::string* error) {
    auto vorbis = std::make_unique<VorbisFile>();
    bool read = false;
    if (static_cast<unsigned long>(size) <= static_cast<unsigned long>(INT_MAX)) {
        vorbis->bytes.resize(static_cast<std::size_t>(size));
        read = std::fread(vorbis->bytes.data(), 1, vorbis->bytes.size(), file) == vorbis->bytes.size();
    }
    std::fclose(file);
    if (!read) {
        *error = size > INT_MAX ? "the file is too large to be read whole" : "the file cannot be read";
        return nullptr;
    }
    if (!beginsWithVorbis(vorbis->bytes)) {
        *error = "it is an Ogg file without Vorbis sound";
        return nullptr;
    }
    const std::vector<std::size_t> starts = partStarts(vorbis->bytes);
    std::size_t widest = 1;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        VorbisFile::Part part;
        part.offset = starts[i];
        part.size = (i + 1 < starts.size() ? starts[i + 1] : vorbis->bytes.size()) - starts[i];
        part.first = vorbis->frames;
        vorbis->parts.push_back(part);
        stb_vorbis* decoder = vorbis->openPart(i);
        if (decoder == nullptr) {
            *error = "its Vorbis headers are damaged";
            return nullptr;
        }
        const stb_vorbis_info info = stb_vorbis_get_info(decoder);
        vorbis->parts.back().rate = static_cast<long>(info.sample_rate);
        vorbis->parts.back().channels = info.channels > 0 ? info.channels : 1;
        vorbis->parts.back().frames = stb_vorbis_stream_length_in_samples(decoder);
        vorbis->frames += vorbis->parts.back().frames;
        widest = std::max(widest, static_cast<std::size_t>(vorbis->parts.back().channels));
        stb_vorbis_close(decoder);
    }
    // Made once here: decoding allocates nothing.
    vorbis->samples.resize(widest * largestDecode);
    for (std::size_t c = 0; c < widest; ++c) vorbis->channels.push_back(vorbis->samples.data() + c * largestDecode);
    if (!vorbis->switchTo(0)) {
        *error = "its Vorbis headers are damaged";
        return nullptr;
    }
    return vorbis.release();
}

void closeVorbisFile(VorbisFile* vorbis) { delete vorbis; }

int vorbisParts(VorbisFile& vorbis) { return static_cast<int>(vorbis.parts.size()); }

long vorbisPartRate(VorbisFile& vorbis, int part) {
    return part >= 0 && static_cast<std::size_t>(part) < vorbis.parts.size() ? vorbis.parts[static_cast<std::size_t>(part)].rate : 0;
}

std::int64_t vorbisFrames(VorbisFile& vorbis) { return static_cast<std::int64_t>(vorbis.frames); }

bool seekVorbisFile(VorbisFile& vorbis, std::uint64_t frame) {
    std::size_t index = 0;
    while (index + 1 < vorbis.parts.size() && frame >= vorbis.parts[index + 1].first) ++index;
    if ((index != vorbis.part || vorbis.decoder == nullptr) && !vorbis.switchTo(index)) return false;
    const VorbisFile::Part& part = vorbis.parts[index];
    if (frame - part.first > UINT_MAX || stb_vorbis_seek(vorbis.decoder, static_cast<unsigned>(frame - part.first)) == 0)
        return false;
    vorbis.position = frame;
    return true;
}

std::int64_t vorbisPosition(VorbisFile& vorbis) { return static_cast<std::int64_t>(vorbis.position); }

long decodeVorbisFile(VorbisFile& vorbis, std::size_t room, float*** channels, int* channelCount) {
    if (vorbis.position >= vorbis.frames || vorbis.decoder == nullptr) return 0;
    // The end of a part: the next one goes on from its beginning.
    while (vorbis.position >= vorbis.parts[vorbis.part].first + vorbis.parts[vorbis.part].frames) {
        if (vorbis.part + 1 >= vorbis.parts.size() || !vorbis.switchTo(vorbis.part + 1)) return 0;
    }
    const VorbisFile::Part& part = vorbis.parts[vorbis.part];
    const std::uint64_t left = part.first + part.frames - vorbis.position;
    const int wanted = static_cast<int>(std::min<std::uint64_t>({room, largestDecode, left}));
    const int got = stb_vorbis_get_samples_float(vorbis.decoder, part.channels, vorbis.channels.data(), wanted);
    if (got <= 0) return 0;
    vorbis.position += static_cast<std::uint64_t>(got);
    *channels = vorbis.channels.data();
    *channelCount = part.channels;
    return got;
}

// ---- WAV, our own reader -----------------------------------------------------------------------

namespace {

// One sample as a float in [-1, 1): unsigned 8-bit, signed 16-, 24- and 32-bit, or a float.
float waveSample(const unsigned char* sample, int bits, bool isFloat) {
    if (isFloat) {
        const std::uint32_t word = readLittle32(sample);
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof value);
        return value;
    }
    if (bits == 8) return static_cast<float>(sample[0] - 128) / 128.0f;
    if (bits == 16) return static_cast<float>(static_cast<std::int16_t>(readLittle16(sample))) / 32768.0f;
    if (bits == 24) {
        const std::uint32_t word = static_cast<std::uint32_t>(sample[0]) << 8 | static_cast<std::uint32_t>(sample[1]) << 16 |
                                   static_cast<std::uint32_t>(sample[2]) << 24;
        return static_cast<float>(static_cast<std::int32_t>(word)) / 2147483648.0f;
    }
    return static_cast<float>(static_cast<std::int32_t>(readLittle32(sample))) / 2147483648.0f;
}

} // namespace

bool decodeWave(const std::vector<unsigned char>& bytes, std::vector<std::int16_t>* mono, int* rate, std::string* error) {
    const auto refuse = [error](const std::string& why) {
        *error = "the WAV file cannot be read (" + why + ")";
        return false;
    };
    // The chunks after "RIFF", its size and "WAVE"; each is padded to an even length.
    const unsigned char* format = nullptr;
    std::size_t formatSize = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t at = 12; at <= bytes.size() && bytes.size() - at >= 8;) {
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
        if (size > bytes.size() - body) break;
        at = body + size + (size & 1);
    }
    if (format == nullptr || formatSize < 16) return refuse("it has no format chunk");
    if (data == nullptr) return refuse("it has no data chunk");
    unsigned tag = readLittle16(format);
    if (tag == 0xfffe && formatSize >= 26) tag = readLittle16(format + 24);   // WAVE_FORMAT_EXTENSIBLE: its sub-format
    const int channelCount = readLittle16(format + 2);
    const std::uint32_t sampleRate = readLittle32(format + 4);
    const int bits = readLittle16(format + 14);
    const bool integers = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = tag == 3 && bits == 32;
    if (tag != 1 && tag != 3) return refuse("its samples are neither PCM nor floating point but of format " + std::to_string(tag));
    if (!integers && !floats) return refuse("its samples have " + std::to_string(bits) + " bits");
    if (channelCount < 1 || channelCount > 8) return refuse("it has " + std::to_string(channelCount) + " channels");
    if (sampleRate == 0 || sampleRate > 768000) return refuse("its sample rate is not usable");

    const std::size_t sampleBytes = static_cast<std::size_t>(bits / 8);
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(channelCount);
    const std::size_t frames = dataSize / frameBytes;
    const float scale = 1.0f / static_cast<float>(channelCount);
    mono->resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const unsigned char* frame = data + i * frameBytes;
        float sum = 0.0f;
        for (int c = 0; c < channelCount; ++c) sum += waveSample(frame + static_cast<std::size_t>(c) * sampleBytes, bits, floats);
        (*mono)[i] = toPcm16(sum * scale);
    }
    *rate = static_cast<int>(sampleRate);
    return true;
}

} // namespace quillox
