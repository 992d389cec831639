// scene_state_checks.h - what the two multitextured scenes (lattice and arc) leave inside their
// attribute bracket once drawn: the overlay's matrix mode and depth writes, front faces culled
// (culling itself off), the depth test, unit 0 active; everything else they enabled switched off.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/gl_extensions.h"

namespace quillox::test {

inline void expectMultitextureSceneLeftItsState() {
    GLint mode = 0, cull = 0, unit = 0;
    GLboolean depthWrites = GL_FALSE;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_EQ(cull, GL_FRONT);
    EXPECT_EQ(unit, GL_TEXTURE0_ARB);
    EXPECT_TRUE(depthWrites);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    for (GLenum off : {GL_BLEND, GL_CULL_FACE, GL_FOG, GL_LINE_SMOOTH, GL_TEXTURE_2D})
        EXPECT_FALSE(glIsEnabled(off)) << off;
    glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit 1";
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

} // namespace quillox::test
