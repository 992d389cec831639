// probes.h - small OpenGL 1.1 pictures, each leaning on one feature of the fixed-function
// pipeline the show uses. The same source is compiled twice: against the desktop's Mesa and
// against the web build's subset over WebGL 2, and the two pictures are compared.
//
// No GL types here, so each side's main file can include its own GL headers beside this one.
#pragma once

namespace quillox::probes {

constexpr int probeSide = 128;  // every probe draws a probeSide x probeSide viewport

// The two multitexture functions, as each side finds them.
using ActiveTextureFunction = void (*)(unsigned int unit);
using MultiTexCoordFunction = void (*)(unsigned int unit, float s, float t);

// Makes the probes' textures; call once with the context current.
void setUpProbes(ActiveTextureFunction activeTexture, MultiTexCoordFunction multiTexCoord);

int probeCount();
const char* probeName(int index);
// Draws one probe from a cleared default state (each probe leaves the state as it found it).
void drawProbe(int index);

} // namespace quillox::probes
