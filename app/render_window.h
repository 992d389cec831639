// render_window.h - the show's window and OpenGL context, with the viewer told of failures.
//
// Pacing: a window on screen waits for the display's refresh (adaptive sync where the driver has
// it, else plain sync), so the show is in step with the display and does not tear or draw frames
// nobody sees. --no-vsync opens it with syncToDisplay false, for viewers who want every frame the
// machine can draw. Offscreen windows (screenshot, capture, benchmark) never wait: they measure or
// render as fast as they can. The music is the show's clock, so pacing never changes what a frame
// at a given music time shows.
#pragma once

#include <cstdint>

namespace quillox {

// The show's window title, on screen and for the window manager.
constexpr char renderWindowTitle[] = "TNL";

// Full screen without a mode change, at the desktop's own resolution, the picture scaled into the
// largest centred area of its shape, black around it (--fullscreen-desktop). Set before
// createRenderWindow; the setup dialog leaves it false, so its full screen is a mode change.
extern bool keepDesktopMode;

// Opens the window (full screen when asked and possible) with a current context; a window on
// screen waits for the display's refresh when syncToDisplay says so, an offscreen one never does.
// On failure the viewer has been shown why, everything is released, and the result is false.
bool createRenderWindow(const char* title, std::int32_t width, std::int32_t height, std::int32_t colorBits,
                        std::int32_t fullscreen, bool syncToDisplay, bool offscreen);
// Restores the display mode and cursor and releases the context; safe without one.
void releaseRenderWindow();

} // namespace quillox
