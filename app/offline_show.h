// offline_show.h - the show started with no window on screen, for the headless modes.
//
// Screenshot, capture and benchmark all start the same way: the offline music clock, the frame
// timer on a fixed step, an offscreen window at the run's size, then loading. startOfflineShow()
// does exactly that and then takes the messages loading left, so a quit request from loading (no
// music, no multitexturing) is seen before anything is drawn or written.
//
// Main thread only.
#pragma once

#include <string>

#include "app/frame_rate.h"

namespace quillox {

// Starts the show offscreen at width x height on a fixed step of fps. False with error (one line,
// in the viewer's words) when there is no show to run; everything is then released again.
// After success, the caller runs frames with runFrameLoop() and ends with shutDownDemo().
bool startOfflineShow(int width, int height, FrameRate fps, std::string* error);

} // namespace quillox
