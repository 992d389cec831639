// pillarbox.h - the show's picture kept in its shape on a window of any size.
//
// The scenes draw a picture of the size the viewer chose (800x600, 1024x768) and never set a
// viewport. When the window's real drawable has another size (a desktop-sized full-screen window
// where the display cannot change mode, a window resized or maximised by the window system), the
// frame is drawn into an offscreen picture of exactly the chosen size and copied, scaled with
// linear filtering, into the largest centred area of the chosen shape, black around it.
//
// NOTE: a scaled copy rather than drawing at the drawable's own resolution: the scenes then see
// exactly the surface they see in a window of the chosen size (viewport, pixel-sized outlines,
// the texel-to-pixel ratio that picks mipmap levels), so the picture is the chosen one, only
// scaled as a monitor scales a mode; a window of exactly the chosen size draws straight into the
// window as before, with not one call added. Drivers without framebuffer objects (plain OpenGL
// 1.x) get the fallback: the viewport and scissor box set to the centred area, black around it.
//
// Used by the desktop backends only (platform_sdl.cpp, platform_win32.cpp), with the context
// current. Main thread only.
#pragma once

namespace quillox {

struct PictureArea {
    int x = 0;   // from the drawable's left edge
    int y = 0;   // from the drawable's bottom edge, as OpenGL counts
    int width = 0;
    int height = 0;
};

// The largest area of the picture's shape (pictureWidth:pictureHeight) that fits in the drawable,
// centred; whole pixels, the spare pixel of an odd margin on the right or the top.
PictureArea fitPicture(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight);

// After the context is made current: the picture's size for this window. Draws nothing.
void startPillarbox(int pictureWidth, int pictureHeight);
// Before a frame is drawn: where it goes for a drawable of this size (the window itself when the
// sizes match). Calls OpenGL only when the choice changes.
void aimNextFrame(int drawableWidth, int drawableHeight);
// Before the swap: a frame drawn offscreen is copied into the drawable's centred area.
void finishFrame(int drawableWidth, int drawableHeight);
// Before the context goes: deletes the offscreen picture. Safe when none was made.
void stopPillarbox();

// For tests and traces: how the last frame was put on the window.
enum class PictureRoute {
    Direct,        // the drawable has the picture's size: drawn straight into the window
    ScaledCopy,    // drawn offscreen at the picture's size, copied scaled into the centred area
    CentredViewport,  // no framebuffer objects: drawn at the centred area's size in place
};
PictureRoute pictureRoute();

} // namespace quillox
