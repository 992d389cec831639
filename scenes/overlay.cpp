// The screen overlay: every picture laid over a scene goes through here.
#include "scenes/scenes.h"

#include <GL/gl.h>

namespace quillox {

void drawOverlay(unsigned texture, float intensity, float halfSize, float centreX, float centreY, float depth) {
    // Identity on both matrices puts the corners straight into normalised device coordinates,
    // whatever camera the scene uses.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // Additive: black in a picture leaves the frame as it is; intensity scales the picture.
    glDepthMask(GL_FALSE);
    glColor4f(intensity, intensity, intensity, intensity);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);

    // NOTE: clockwise on screen, so a back face; callers cull front faces or none.
    const float left = centreX - halfSize, right = centreX + halfSize;
    const float bottom = centreY - halfSize, top = centreY + halfSize;
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(left, bottom, depth);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(left, top, depth);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(right, top, depth);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(right, bottom, depth);
    glEnd();

    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);

    // NOTE: the projection matrix is left current; the model drawn after the slide show relies on it.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

} // namespace quillox
