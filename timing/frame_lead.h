// frame_lead.h - how long after it is begun a live frame is seen.
//
// A frame drawn now reaches the screen when its buffer is shown: under the display's sync, at the
// refresh after its swap, which is when the frame loop, held by that swap, begins the next frame;
// without it, when the swap is done, which again is about when the next frame begins. So the wait
// from a frame's start to its being seen is, frame after frame, about the frame's own period: the
// median of the last periods, which a single long frame (a cut, a busy moment) does not move.
//
// noteFramePeriod() once per live frame with the seconds since the frame before (frameDelta());
// frameSeenAfter() the expected wait for the frame now begun, 0 until a few periods are known,
// never more than a tenth of a second. Main thread only.
#pragma once

namespace quillox {

void noteFramePeriod(double seconds);
double frameSeenAfter();
void resetFrameLead();

} // namespace quillox
