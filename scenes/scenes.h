// scenes.h - the show: the timeline, the screen overlay and the five scenes.
//
// Loading runs initScenes() (scene 1, 4, 5, 2, 3); every frame runs drawTimeline(), which reads
// the music clock and draws each scene whose window of music time holds, each inside a push and
// pop of all OpenGL attributes; shutdown runs releaseScenes() in the same order as loading.
// Main thread only, with the rendering context current.
#pragma once

#include <cstdint>

namespace quillox {

void initScenes();
void drawTimeline();
void releaseScenes();

} // namespace quillox
