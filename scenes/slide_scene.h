// slide_scene.h - what tests reach inside the picture slide show (scenes/slide_scene.cpp).
//
// The show itself only calls slideSceneInit/Draw/Release (scenes.h). Main thread only.
#pragma once

namespace quillox {

// The camera height of the view the model is drawn in: 20 at the start, rising from 66.87 s of
// music at 15 units per second of frame time, until it first reaches 340 or more.
float slideCameraHeight();

// Puts the slide offsets, the last slide's brightness and the camera height back to their start
// values. The show never does this (each slide plays once per run); tests do, so that every
// test starts from the state the show starts from.
void restartSlideShow();

} // namespace quillox
