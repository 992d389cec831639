// audio_codec_win32.cpp - the Ogg Vorbis codec of audio_codec.h on Windows, through stb_vorbis
// (WAV is desktop/wave_codec.cpp's, as on Linux).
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
#include "platform/audio_codec.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace quillox {

namespace {

constexpr std::size_t largestDecode = 4096;   // frames per decodeVorbisFile, as audio_decode.cpp asks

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

} // namespace quillox
