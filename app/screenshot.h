// screenshot.h - one frame of the show as a PNG, drawn on a fixed step with no window on screen.
#pragma once

#include "app/command_line.h"

namespace quillox {

// The --screenshot mode: runs the show from music time 0 to the frame nearest to the asked time
// and writes that frame. Returns the process exit status (0 written, 1 failed, 130 interrupted).
// The output is checked before rendering and replaced only by a whole picture.
int takeScreenshot(const CommandLine& line);

} // namespace quillox
