// headless_gl.h - a real OpenGL context for tests, with no window on screen.
//
// Uses the program's own platform layer in offscreen mode (SDL's offscreen driver, Mesa through
// EGL), so tests exercise the same context the show and its screenshots use. One per process:
// create it in a test fixture's SetUpTestSuite or as a static in the test file.
#pragma once

#include <vector>

namespace quillox::test {

// Opens the context once (width x height) and keeps it for the rest of the process.
// Returns false (and prints why) when no context can be made.
bool ensureHeadlessGl(int width = 64, int height = 64);

// The same, asking for *width x *height and leaving there the size the context really has (it may
// have been opened earlier in the process at another size).
bool ensureHeadlessGl(int* width, int* height);

// The colour buffer's width x height pixels from the lower left corner: 3 bytes (RGB) a pixel,
// rows tightly packed, bottom row first, as OpenGL returns them.
std::vector<unsigned char> readFrameRgb(int width, int height);

} // namespace quillox::test
