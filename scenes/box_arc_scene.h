// box_arc_scene.h - the box arc scene's drawing pieces, for the scene itself and its tests.
//
// The scene's entry points (boxArcSceneInit/Draw/Release) are in scenes.h. Main thread only,
// with the rendering context current and the multitexture entry points loaded.
#pragma once

namespace quillox {

// 33 boxes of half-size `size`, `size + spacing` apart in x, bending in x and running away in z
// by `depthStep` per box, raised by a sine of `phase`; unit 1 scrolled by elapsedTime * 14.
void drawBoxArc(float size, float spacing, float offsetX, float offsetY, float depthStep, float phase);

// The front and back faces of one box centred at (x, y, z): one GL_QUADS batch, each face
// counter-clockwise from outside; unit 1's coordinates are unit 0's moved by (+shift, -shift).
void drawArcBox(float halfSize, float x, float y, float z, float shift);

} // namespace quillox
