// video_encoder.h - the encoder's command line for a video capture, and the sound track it muxes.
//
// A video capture pipes raw RGB frames, top row first, into ffmpeg and gives it the music's exact
// slice as a WAV file to mux: H.264 with AAC-LC (.mp4) or FLAC (.mkv), or VP9 with Opus (.webm).
// Every video is converted and tagged as BT.709 at limited range, as players take HD video to be;
// key frames come every half second in closed groups, and an .mp4 has its index at the front, so a
// player or a video site can start it before it has the whole file.
#pragma once

#include <string>
#include <vector>

#include "app/capture/capture_output.h"
#include "app/command_line.h"
#include "audio/music.h"

namespace quillox {

// The rate of the capture's sound track file: the music as the program makes it. The encoder
// resamples it to 48 kHz stereo for the lossy codecs.
constexpr int soundTrackRate = musicSliceRate;

// Writes the music under frames [range.firstFrame, range.firstFrame + range.frameCount) as a mono
// 16-bit WAV; the show must be loaded offline. False with error when it cannot.
bool writeSoundTrack(const std::string& path, FrameRate fps, const CaptureRange& range, std::string* error);

// How many threads x264 (or libvpx) gets when the program may run on `processors` processors.
// The renderer keeps about one busy through a capture, so the encoder takes the others, but never
// fewer than two: with one thread the encoder alone is the capture's critical path.
int encoderThreadsFor(int processors);

// The ffmpeg command (program name first) that encodes line's frames and soundTrack into output,
// in the container line's capture path names (output itself may be a temporary name), with
// `encoderThreads` threads for the video codec.
std::vector<std::string> encoderArguments(const CommandLine& line, const std::string& soundTrack,
                                          const std::string& output, int encoderThreads);

} // namespace quillox
