// win32_internal.h - what the Windows files of the platform layer share among themselves.
// Nothing outside platform/win32/ includes this.
#pragma once

#include <windows.h>

#include <string>

namespace quillox {

// The system's sentence for a GetLastError() code, without its trailing full stop.
std::string systemMessage(unsigned long code);

// Processor seconds used by the child processes that have ended (child_process_win32.cpp).
double childProcessorSeconds();

} // namespace quillox

namespace quillox {

// ---- offscreen_win32.cpp: where headless runs draw -------------------------------------------

enum class OffscreenKind { None, Framebuffer, Pbuffer, HiddenWindow };

// With the hidden window's context current on windowDC: a framebuffer object bound for drawing
// and reading, or a pbuffer of width x height whose own context is made current, else nothing
// (HiddenWindow, said on standard error). The caller draws into the window in that last case.
OffscreenKind openOffscreenTarget(HDC windowDC, int width, int height, int colorBits);
OffscreenKind offscreenTarget();
HDC offscreenPbufferDC();   // the pbuffer's DC while it is the target, else null
// The colour buffer to read the frame just drawn from (GL_BACK but for a framebuffer object),
// with that frame turned upright first where the framebuffer object is drawn upside down.
unsigned readyOffscreenFrame();
// Deletes the framebuffer object (with the window's context still current) or the pbuffer and
// its context. Safe when none is open.
void closeOffscreenTarget();

} // namespace quillox
