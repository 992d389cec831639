// audio_codec.h - the codecs under audio_decode.cpp: Ogg Vorbis through libvorbisfile on Linux
// (linux/audio_codec_linux.cpp) and stb_vorbis on Windows (win32/audio_codec_win32.cpp); WAV
// through one reader of our own on both (desktop/wave_codec.cpp). Internal to platform/: only
// audio_decode.cpp includes it.
//
// audio_decode.cpp does, the same way on every system, everything the viewer hears or reads: the
// checks that refuse a file and their words, the mix of the channels to mono (toPcm16), the
// conversion to the output rate and the cut of long sounds. A codec only turns a file's bytes
// into float channels at the file's own rate, full scale 1.0.
//
// Threads: a VorbisFile is used by one thread at a time; the WAV functions are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quillox {

// ---- Ogg Vorbis --------------------------------------------------------------------------------

struct VorbisFile;   // an open Ogg Vorbis stream; each codec defines it

// Opens the Ogg Vorbis stream held in `file` (`size` bytes, read from its start), which the codec
// owns from now on and closes, on failure too. Null with *error in the viewer's words when it is
// no Vorbis stream or its headers cannot be read. The caller has checked the rest of the file.
VorbisFile* openVorbisFile(std::FILE* file, long size, std::string* error);
void closeVorbisFile(VorbisFile* vorbis);
struct VorbisFileCloser {
    void operator()(VorbisFile* vorbis) const { closeVorbisFile(vorbis); }
};
using VorbisFilePointer = std::unique_ptr<VorbisFile, VorbisFileCloser>;

// The parts of a chained file (1 for a plain one) and each one's sample rate in Hz, 0 if unknown.
int vorbisParts(VorbisFile& vorbis);
long vorbisPartRate(VorbisFile& vorbis, int part);
// Stream frames in all parts; 0 or less when there are none or they cannot be told.
std::int64_t vorbisFrames(VorbisFile& vorbis);

// Moves to stream frame `frame` (below vorbisFrames()); false when it cannot.
bool seekVorbisFile(VorbisFile& vorbis, std::uint64_t frame);
// The stream frame the next decode starts with. Ahead of the frames decoded so far when a damaged
// page left a hole: the caller fills it with silence, so later frames keep their true place.
std::int64_t vorbisPosition(VorbisFile& vorbis);

constexpr long vorbisHole = -3;   // decodeVorbisFile(): a hole, ask again
// Decodes the next frames, at most `room` (4096 or fewer): returns how many, with
// channels[c][i] the float sample of channel c (of *channelCount) at frame i, valid until the
// next call. vorbisHole when a damaged page broke the stream (vorbisPosition() then says where it
// goes on); 0 or less at the end, or when nothing more can be decoded.
long decodeVorbisFile(VorbisFile& vorbis, std::size_t room, float*** channels, int* channelCount);

// ---- WAV ---------------------------------------------------------------------------------------

// A WAV file's samples, as openWave found them in the file's bytes (which must outlive it).
struct WaveSound {
    const unsigned char* data = nullptr;   // the data chunk: frames of `channels` samples
    int bits = 16;
    bool isFloat = false;
    int channels = 1;
    int rate = 0;             // Hz
    std::size_t frames = 0;   // whole frames in the data chunk
};

// Reads the header and chunks of a whole WAV file held in `bytes`. False with *error in the
// viewer's words ("the WAV file cannot be read (...)") when it is no WAV file or one whose
// samples are not PCM of 8, 16, 24 or 32 bits or 32-bit floats, in 1 to 8 channels.
bool openWave(const std::vector<unsigned char>& bytes, WaveSound* wave, std::string* error);
// Frames [first, first + room) of the sound, fewer at its end: channels[c][i] is the float
// sample of channel c at frame first + i. Returns how many were written.
std::size_t decodeWave(const WaveSound& wave, std::size_t first, std::size_t room, float* const* channels);

} // namespace quillox
