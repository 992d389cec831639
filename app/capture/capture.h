// capture.h - the show to video or to numbered PNG frames, frame-exact, with no window on screen.
//
// Frame k of a capture from S shows music time S + k / fps with every scene's state as a straight
// run from music time 0 gives it: the frames before S are drawn on the same fixed step but not
// kept. S is taken to the nearest frame of that step. Video goes to an ffmpeg child process as raw
// frames, with the music's exact slice muxed in; a frame pattern gets lossless PNGs and a WAV of
// the same slice beside them.
//
// The pieces: capture_output.h (names and ranges), frame_pipeline.h (frames from OpenGL to the
// writer), video_encoder.h (the encoder's command and the sound track).
#pragma once

#include "app/command_line.h"

namespace quillox {

// The --capture mode: returns the process exit status (0 done, 1 failed, 130 interrupted).
int runCapture(const CommandLine& line);

} // namespace quillox
