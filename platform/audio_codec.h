// audio_codec.h - the codecs under audio_decode.cpp, one set per system: libvorbisfile and SDL's
// WAV loader on Linux (audio_codec_linux.cpp), stb_vorbis and a WAV reader of our own on Windows
// (win32/audio_codec_win32.cpp). Internal to platform/: only audio_decode.cpp includes it.
//
// audio_decode.cpp does, the same way on every system, everything the viewer hears or reads: the
// checks that refuse a file and their words, the mix of the channels to mono (toPcm16), the
// conversion to the output rate and the cut of long sounds. A codec only turns a file's bytes
// into float channels (Ogg Vorbis) or 16-bit mono frames at the file's own rate (WAV).
//
// Threads: a VorbisFile is used by one thread at a time; decodeWave is thread-safe.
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

// A whole WAV file (its bytes, "RIFF....WAVE" checked) as mono 16-bit frames at its own rate,
// *rate. False with *error in the viewer's words ("the WAV file cannot be read (...)") otherwise.
bool decodeWave(const std::vector<unsigned char>& bytes, std::vector<std::int16_t>* mono, int* rate, std::string* error);

} // namespace quillox
