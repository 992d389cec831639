// cube_scene.h - where the cube lattice scene asks for the beat, so tests can answer for it.
//
// The scene's entry points (cubeSceneInit/Draw/Release) are in scenes.h. Main thread only.
#pragma once

#include "scenes/scene_state.h"

namespace quillox {

// spectrumPeak in the show. Tests put a fixed answer here to see both sides of the warp.
extern BeatQuery cubeSceneBeatQuery;

} // namespace quillox
