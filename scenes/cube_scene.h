// cube_scene.h - the cube lattice scene's drawing pieces, for the scene itself and its tests.
//
// The scene's entry points (cubeSceneInit/Draw/Release) are in scenes.h. Main thread only, with
// the rendering context current and the multitexture entry points loaded.
#pragma once

#include "scenes/scene_state.h"

namespace quillox {

// 6 x 6 x 6 cubes of half-size `size`, `size + spacing` apart, centred on the offset and sheared
// by `phase`; both texture units take coordinates, unit 1 scrolled by elapsedTime / 4.
void drawCubeLattice(float size, float spacing, float offsetX, float offsetY, float offsetZ, float phase);

// One cube centred at (x, y, z): one GL_QUADS batch of six faces, wound counter-clockwise from
// outside; unit 1's coordinates are unit 0's moved by (+shift, -shift).
void drawLatticeCube(float halfSize, float x, float y, float z, float shift);

// Where the scene asks whether this frame is on a beat: spectrumPeak in the show. Tests put a
// fixed answer here to see both sides of the warp.
extern BeatQuery cubeSceneBeatQuery;

} // namespace quillox
