// gl_subset.h - the fixed-function OpenGL 1.1 the show needs, drawn with WebGL 2.
//
// Browsers offer only WebGL, a shader API; the show is written against OpenGL 1.1 with two
// texture units. This module keeps the fixed-function state itself (matrix stacks, the current
// colour and texture coordinates, texture environments, fog, the attribute stack) and turns each
// glEnd and glDrawElements into one shader draw. The scenes call it through the web build's own
// GL/gl.h, GL/glu.h and GL/glext.h (include/GL), which map the standard names onto it.
//
// Use: make a WebGL 2 context current, call startGlSubset() once, then draw as with OpenGL 1.1;
// stopGlSubset() before the context goes. The show fetches glActiveTextureARB and
// glMultiTexCoord2fARB by name at run time: the platform layer's findGlProc forwards those names
// to findGlSubsetProc().
//
// Main thread only (the thread of the WebGL context). Values the layer does not know are logged
// once each to standard error and otherwise ignored, never fatal.
#pragma once

#include <cstddef>
#include <string>

namespace quillox {

// Compiles the shaders, makes the buffers and sets the OpenGL 1.1 start state. On failure returns
// false and says why in *error (the shader compiler's own words).
bool startGlSubset(std::string* error);
// Deletes every WebGL object the subset made (program, buffers, and every texture the show asked
// for), so the page's context is as it was before; safe on a lost context. After a context
// restore, stopGlSubset() then startGlSubset() make everything anew, and the show makes its
// textures again.
void stopGlSubset();

// For a live show in a page: while on, a picture whose mipmap levels were kept while the page
// loaded (mipmap_chain.h) is not uploaded when gluBuild2DMipmaps asks, but later: by
// uploadDeferredTextures(), or at the latest by the first draw that samples it. Off (the start
// value) uploads at once, as OpenGL does. A picture still awaited (mipmap_chain.h) waits in either
// case until its levels are there. stopGlSubset() drops what still waits.
void deferKeptPictureUploads(bool defer);
// Uploads waiting pictures that have arrived, in the order they were asked for, while their levels
// fit in `byteBudget` bytes (always at least one); returns how many still wait.
std::size_t uploadDeferredTextures(std::size_t byteBudget);
// Draws so far that sampled a picture still awaited, and so drew without it.
std::size_t drawsWithoutTheirPicture();

// Draws what is still collected (quads wait for the next state change, as on the desktop). Call
// before the frame is shown or read back from outside this module.
void flushGlSubset();

using GlSubsetProc = void (*)();
// Our glActiveTextureARB and glMultiTexCoord2fARB by name; null for any other name.
GlSubsetProc findGlSubsetProc(const char* name);

} // namespace quillox
