// render_window.h - the show's window and OpenGL context, with the viewer told of failures.
#pragma once

#include <cstdint>

namespace quillox {

// The show's window title, on screen and for the window manager.
constexpr char renderWindowTitle[] = "TNL";

// Opens the window (full screen when asked and possible) with a current context. On failure the
// viewer has been shown why, everything is released, and the result is false.
bool createRenderWindow(const char* title, std::int32_t width, std::int32_t height,
                        std::int32_t colorBits, std::int32_t fullscreen, bool offscreen = false);
// Restores the display mode and cursor and releases the context; safe without one.
void releaseRenderWindow();

} // namespace quillox
