/*
 * Sets matrices, depth, blending and texture combining directly in the current OpenGL context and
 * restores nothing itself. One view setup puts the perspective in the modelview matrix, the other
 * in the projection matrix; both leave modelview current. The timeline's attribute bracket undoes
 * everything but the matrices.
 */
#include "scenes/scene_state.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include "scenes/scenes.h"

namespace quillox {

void multiplyScenePerspective(double fieldOfView) { gluPerspective(fieldOfView, sceneAspect, 1.0, 5000.0); }

void beginPerspectiveInModelview() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    multiplyScenePerspective(sceneFieldOfView);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    useNicestHintsAndSmoothLines();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

float queryBeat(BeatQuery query) { return query(musicStream, 3.0f, 0.225f); }

void riseCameraStep(float* coordinate, double frameSeconds) {
    // A height of 339.5 and a 0.1 s frame give 341, and later calls leave it there.
    if (*coordinate < 340.0f) *coordinate = static_cast<float>(*coordinate + 15.0 * frameSeconds);
}

void useNicestHintsAndSmoothLines() {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
}

void useOrderFreeBoxState(GLenum sourceFactor) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    multiplyScenePerspective(sceneFieldOfView);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // This also stops glClear from resetting the depth buffer, so a scene must clear before
    // calling here.
    glDepthMask(GL_FALSE);
    useNicestHintsAndSmoothLines();
    glShadeModel(GL_SMOOTH);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColor4ub(255, 255, 255, 255);
    glEnable(GL_BLEND);
    // With GL_ZERO the frame becomes frame * (1 - source): 0.8 under a source of 0.5 gives 0.4,
    // and such factors commute.
    glBlendFunc(sourceFactor, GL_ONE_MINUS_SRC_COLOR);
}

void combineWithPreviousUnit(GLenum function) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, static_cast<GLint>(function));
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
}

} // namespace quillox
