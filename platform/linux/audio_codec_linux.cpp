// audio_codec_linux.cpp - the Ogg Vorbis codec of audio_codec.h on Linux, through libvorbisfile
// (WAV is desktop/wave_codec.cpp's, as on Windows).
//
// libvorbisfile's sample seek decodes bit-exactly what a straight read gives, which is what lets
// the offline clock jump anywhere and still produce the very samples the live stream played.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include "platform/audio_codec.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

namespace quillox {

// ---- Ogg Vorbis through libvorbisfile over a stdio file ----------------------------------------

namespace {

std::size_t readFile(void* buffer, std::size_t size, std::size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}
int seekFile(void* file, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence);
}
int closeFile(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }
long tellFile(void* file) { return static_cast<long>(ftello(static_cast<std::FILE*>(file))); }

const ov_callbacks stdioCallbacks = {readFile, seekFile, closeFile, tellFile};

} // namespace

struct VorbisFile {
    OggVorbis_File file{};
    ~VorbisFile() { ov_clear(&file); }
};

VorbisFile* openVorbisFile(std::FILE* file, long, std::string* error) {
    auto vorbis = std::make_unique<VorbisFile>();
    const int opened = ov_open_callbacks(file, &vorbis->file, nullptr, 0, stdioCallbacks);
    if (opened != 0) {
        // libvorbisfile did not take the file; ov_clear on a failed open is harmless.
        std::fclose(file);
        *error = opened == OV_ENOTVORBIS ? "it is an Ogg file without Vorbis sound" : "its Vorbis headers are damaged";
        return nullptr;
    }
    return vorbis.release();   // owns the file from here on: ov_clear closes it
}

void closeVorbisFile(VorbisFile* vorbis) { delete vorbis; }

int vorbisParts(VorbisFile& vorbis) { return static_cast<int>(ov_streams(&vorbis.file)); }

long vorbisPartRate(VorbisFile& vorbis, int part) {
    const vorbis_info* info = ov_info(&vorbis.file, part);
    return info != nullptr ? info->rate : 0;
}

std::int64_t vorbisFrames(VorbisFile& vorbis) { return ov_pcm_total(&vorbis.file, -1); }

bool seekVorbisFile(VorbisFile& vorbis, std::uint64_t frame) {
    return ov_pcm_seek(&vorbis.file, static_cast<ogg_int64_t>(frame)) == 0;
}

std::int64_t vorbisPosition(VorbisFile& vorbis) { return ov_pcm_tell(&vorbis.file); }

static_assert(vorbisHole == OV_HOLE, "a hole reads as libvorbisfile's own");

long decodeVorbisFile(VorbisFile& vorbis, std::size_t room, float*** channels, int* channelCount) {
    int link = 0;
    const long got = ov_read_float(&vorbis.file, channels, static_cast<int>(room), &link);
    if (got > 0) {
        const vorbis_info* info = ov_info(&vorbis.file, link);
        *channelCount = info != nullptr && info->channels > 0 ? info->channels : 1;
    }
    return got;
}

} // namespace quillox
