// audio_file.cpp - libvorbisenc / libvorbisfile and a plain WAV writer.
#include "tools/synth/audio_file.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quillox::synth {

namespace {

constexpr int oggSerial = 0x51584d31;   // fixed: a random serial would change the bytes every build

// The page's pointers lead into libogg's own buffers, which later calls on the stream may reuse,
// so both parts are copied out at once.
void appendPage(Bytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Writes the lowest byte first whatever the host's byte order: 44100 (0xAC44) in four bytes
// becomes 44 AC 00 00.
void appendLittle(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xffu));
}

} // namespace

// Samples go through analysis into blocks, blocks into packets and packets into Ogg pages, which
// are collected in memory. The stream is always stereo, whatever audio.channels says, and right
// must hold at least as many samples as left, whose size sets the length.
Bytes encodeVorbis(const RenderedAudio& audio, float quality, const std::string& title) {
    Bytes out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Fails when the encoder has no mode for this rate and quality. Only info exists at this
    // point, so it is all there is to clear.
    if (vorbis_encode_init_vbr(&info, 2, audio.rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;   // the caller reports an empty result
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", title.c_str());
    vorbis_comment_add_tag(&comment, "ARTIST", "Tarnel");

    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, oggSerial);
    ogg_page page;
    ogg_packet packet;

    {
        // Vorbis requires these three packets first and in this order, since a decoder cannot read
        // audio without the codebooks.
        ogg_packet identification, comments, codebooks;
        vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
        ogg_stream_packetin(&stream, &identification);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &codebooks);
        // The headers get pages of their own so audio starts on a fresh page, as players expect.
        while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
    }

    constexpr std::size_t encodeBlock = 1024;
    const std::size_t total = audio.left.size();
    std::size_t done = 0;
    bool finished = false;
    // Feeds up to 1024 frames a pass, then makes one pass with a count of 0 to close the stream:
    // 2500 frames go in as 1024, 1024, 452 and 0.
    while (!finished) {
        const std::size_t count = std::min(encodeBlock, total - done);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);   // end of stream
        } else {
            // The encoder lends one float array per channel. The pointers must be fetched anew for
            // each chunk, and vorbis_analysis_wrote then says how much was filled.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            std::memcpy(buffer[0], audio.left.data() + done, count * sizeof(float));
            std::memcpy(buffer[1], audio.right.data() + done, count * sizeof(float));
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        // The encoder holds samples back to choose block sizes, so one chunk may yield no block or
        // several; drain them all before feeding more.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            // Because vorbis_analysis got no packet to fill, the finished packets come out of the
            // bitrate manager, even in VBR mode.
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // Hands out a page only once enough data has gathered or the last packet is in;
                // the rest waits in the stream for later packets.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(out, page);
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
        // Guarantees the loop ends after the closing pass even if no page carried the end mark,
        // and saves whatever the stream still holds.
        if (count == 0 && !finished) {
            while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);
            finished = true;
        }
    }

    // The block and the dsp state refer to info, so info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// A 44-byte header followed by interleaved samples. For 1000 stereo frames dataBytes is 4000, the
// RIFF size field 4036 and the whole result 4044 bytes.
Bytes encodeWav(const RenderedAudio& audio) {
    const std::uint32_t channels = audio.channels == 1 ? 1u : 2u;
    const std::uint32_t frames = static_cast<std::uint32_t>(audio.left.size());
    const std::uint32_t dataBytes = frames * channels * 2u;
    Bytes out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the tag and the size field itself, hence 36 rather than 44.
    appendLittle(out, 36u + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLittle(out, 16, 4);
    appendLittle(out, 1, 2);   // PCM
    appendLittle(out, channels, 2);
    appendLittle(out, static_cast<std::uint32_t>(audio.rate), 4);
    appendLittle(out, static_cast<std::uint32_t>(audio.rate) * channels * 2u, 4);
    appendLittle(out, channels * 2u, 2);
    appendLittle(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    appendLittle(out, dataBytes, 4);
    // Clamping first makes loud samples saturate instead of wrapping round. -0.5 scales to
    // -16383.5, rounds away from zero to -16384 and is stored as 0xC000.
    const auto toPcm = [](float value) {
        const long scaled = std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled)));
    };
    for (std::uint32_t n = 0; n < frames; ++n) {
        if (channels == 1) {
            appendLittle(out, toPcm(0.5f * (audio.left[n] + audio.right[n])), 2);
        } else {
            appendLittle(out, toPcm(audio.left[n]), 2);
            appendLittle(out, toPcm(audio.right[n]), 2);
        }
    }
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes, std::string* error) {
    // Write beside the target and rename, so a failed build never leaves half a file that a
    // later build would take as up to date.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *error = path + ": cannot create (" + std::strerror(errno) + ")";
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    // The file is closed even after a short write, and the rename is tried only when both steps
    // succeeded.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot write (" + std::strerror(errno) + ")";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The old samples are dropped once the file opens; if damage is found later, audio keeps what was
// decoded up to there.
bool decodeVorbisFile(const std::string& path, RenderedAudio* audio, std::string* error) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
        *error = path + ": not a readable Ogg Vorbis file";
        return false;
    }
    const vorbis_info* info = ov_info(&file, -1);
    audio->rate = static_cast<int>(info->rate);
    audio->channels = info->channels;
    audio->left.clear();
    audio->right.clear();
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        // Returns frames per channel, 0 at the end and a negative code on trouble. pcm points at
        // the decoder's memory, valid only until the next call, so the samples are copied right
        // away.
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames == 0) break;
        if (frames < 0) {
            if (frames == OV_HOLE) continue;   // a gap in the stream: keep what follows
            *error = path + ": the stream is damaged";
            ov_clear(&file);
            return false;
        }
        audio->left.insert(audio->left.end(), pcm[0], pcm[0] + frames);
        const float* second = audio->channels > 1 ? pcm[1] : pcm[0];
        audio->right.insert(audio->right.end(), second, second + frames);
    }
    ov_clear(&file);
    return true;
}

// Loads the whole file, then walks its chunks until a usable data chunk is found. On failure
// audio->rate may already have changed.
bool decodeWavFile(const std::string& path, RenderedAudio* audio, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": cannot open (" + std::strerror(errno) + ")";
        return false;
    }
    Bytes bytes;
    unsigned char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    // The reverse of appendLittle. It does no bounds check, so callers must know the bytes exist.
    const auto little = [&](std::size_t at, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
        return value;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = path + ": not a WAV file";
        return false;
    }
    std::uint32_t channels = 0, bits = 0;
    // The condition guarantees a whole chunk header, so body never passes the end and the
    // subtraction below cannot wrap.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = little(at + 4, 4);
        const std::size_t body = at + 8;
        // A chunk claiming more bytes than remain ends the walk, and the file is rejected.
        if (size > bytes.size() - body) break;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (little(body, 2) != 1) break;   // not PCM
            channels = little(body + 2, 2);
            audio->rate = static_cast<int>(little(body + 4, 4));
            bits = little(body + 14, 2);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0 && bits == 16 && (channels == 1 || channels == 2)) {
            // The format chunk must come first: until then bits is 0 and a data chunk is skipped.
            // The division drops an incomplete last frame.
            const std::size_t frames = size / (2u * channels);
            audio->channels = static_cast<int>(channels);
            audio->left.resize(frames);
            audio->right.resize(frames);
            for (std::size_t n = 0; n < frames; ++n) {
                const std::size_t first = body + n * 2u * channels;
                // The int16 cast restores the sign: 0xC000 becomes -16384 and then -0.5.
                audio->left[n] = static_cast<float>(static_cast<std::int16_t>(little(first, 2))) / 32768.0f;
                const std::size_t second = channels == 2 ? first + 2 : first;
                audio->right[n] = static_cast<float>(static_cast<std::int16_t>(little(second, 2))) / 32768.0f;
            }
            return true;
        }
        // Chunks are padded to an even length, so a 5-byte body takes up 6 bytes.
        at = body + size + (size & 1u);
    }
    *error = path + ": not a 16-bit PCM WAV file with one or two channels";
    return false;
}

} // namespace quillox::synth
