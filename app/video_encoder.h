// video_encoder.h - the encoder's command line for a video capture, and the sound track it muxes.
//
// A video capture pipes raw RGB frames (bottom row first, as OpenGL reads them) into ffmpeg and
// gives it the music's exact slice as a WAV file to mux: H.264 with AAC (.mp4) or FLAC (.mkv), or
// VP9 with Opus (.webm).
#pragma once

#include <string>
#include <vector>

#include "app/capture_output.h"
#include "app/command_line.h"
#include "audio/music.h"

namespace quillox {

// The rate of the capture's sound track: the music as the listener hears it.
constexpr int soundTrackRate = musicSliceRate;

// Writes the music under frames [range.firstFrame, range.firstFrame + range.frameCount) as a mono
// 16-bit WAV; the show must be loaded offline. False with error when it cannot.
bool writeSoundTrack(const std::string& path, FrameRate fps, const CaptureRange& range, std::string* error);

// The ffmpeg command (program name first) that encodes line's frames and soundTrack into output,
// in the container line's capture path names (output itself may be a temporary name).
std::vector<std::string> encoderArguments(const CommandLine& line, const std::string& soundTrack,
                                          const std::string& output);

} // namespace quillox
