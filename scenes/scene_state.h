// scene_state.h - pieces of OpenGL state that several scenes set the same way.
//
// Each scene still sets everything it relies on at the start of its own draw; these only keep
// identical blocks in one place. Main thread, rendering context current.
#pragma once

#include <GL/gl.h>

namespace quillox {

// Nicest perspective correction and line smoothing, with smoothed lines on.
void useNicestHintsAndSmoothLines();

// The active unit's environment becomes a combine stage: function(previous colour, this unit's
// texel), both as colours. The scenes use GL_MODULATE (tint) and GL_ADD_SIGNED_ARB (slide).
void combineWithPreviousUnit(GLenum function);

} // namespace quillox
