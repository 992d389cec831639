// tunnel_scene.cpp - scene 5: the fog tunnel under the closing card, to the end of the show.
//
// From 123.45 s of music the timeline calls tunnelSceneDraw() every frame. The viewer looks from
// just outside the mouth into a textured tube that narrows, bends and sways with elapsedTime and
// fades into black fog within a few rows; the texture streams towards the viewer (the gentle show
// draws its walls at half brightness: scenes/gentle_show.h). The closing card is added over
// everything. No state carries from frame to frame: the grid is rebuilt from elapsedTime each
// time. Main thread only, with the rendering context current.
#include "scenes/tunnel_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "assets/bitmap_texture.h"
#include "resources/bitmap_ids.h"
#include "scenes/gentle_show.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "timing/frame_timer.h"

namespace quillox {

namespace {

GLuint tunnelTexture = 0;
GLuint closingCard = 0;

// Rebuilt at the start of every draw; a file-level table so a frame allocates nothing.
float grid[tunnelColumns][tunnelRows][3];

// The ring and its waves. The rounding points are part of the shape: the products radius x
// cos/sin and the bracketed sums are floats, the rest is double.
// NOTE: the mouth's reference values are doubles. They were floats, rounded from the double
// sines, but GCC 12's vectorizer on x86_64 (-O2) dropped those four roundings, so the show as
// every x86_64 build drew it used the doubles, while the i686 build (no vectorized doubles)
// rounded them and drew another tunnel. Written as doubles, every compiler draws the one shape.
void buildGrid(float w) {
    const double sx = std::sin(w / 27.0);
    const double cx = std::cos(w / 13.0);
    const double cy = std::cos(w / 25.0);
    const double sy = std::sin(w / 17.0);
    for (int i = 0; i < tunnelColumns; ++i) {
        // 0.2617994 is pi/12 in single precision: columns 30 degrees apart, 450 degrees in all.
        const float angle = static_cast<float>(i * 2) * 0.2617994f;
        const float ci = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float si = static_cast<float>(std::sin(static_cast<double>(angle)));
        for (int j = 0; j < tunnelRows; ++j) {
            const double radius = 3.0 - j / 12.0;
            const double g = 2.0 * j + w;
            const float ringX = static_cast<float>(radius * ci);
            const float ringY = static_cast<float>(radius * si);
            const float bentX = static_cast<float>(2.0 * std::sin(g / 27.0) + ringX);
            const float bentY = static_cast<float>(2.5 * std::cos(g / 25.0) + ringY);
            // Subtracting the mouth's own wave values holds row 0 in place; y's reference is
            // taken twice against an amplitude of 2.5, so the mouth still sways by 0.5.
            float* point = grid[i][j];
            point[0] = static_cast<float>(std::cos(g / 13.0) + bentX - 2.0 * sx - cx);
            point[1] = static_cast<float>(std::sin(g / 17.0) + bentY - 2.0 * cy - sy);
            point[2] = static_cast<float>(-2 * j);
        }
    }
}

} // namespace

void drawTunnel(float time) {
    glPushMatrix();
    const float w = time * 45.0f;
    buildGrid(w);

    // u advances a quarter per quad, so the pattern repeats every 4 quads and the three
    // overlapping quads carry the same texels; v scrolls towards the viewer with time.
    for (int j = 0; j < tunnelRows - 1; ++j) {
        const float vNear = static_cast<float>(j) / 32.0f + w / 40.0f + time / 16.0f;
        const float vFar = static_cast<float>(j + 1) / 32.0f + w / 40.0f + time / 16.0f;
        glBegin(GL_QUADS);
        for (int k = 0; k < tunnelColumns - 1; ++k) {
            const float uLeft = static_cast<float>(k - 1) / 4.0f;
            const float uRight = static_cast<float>(k) / 4.0f;
            // Counter-clockwise as seen from inside: back-face culling keeps the inner walls.
            glTexCoord2f(uLeft, vNear);
            glVertex3fv(grid[k][j]);
            glTexCoord2f(uRight, vNear);
            glVertex3fv(grid[k + 1][j]);
            glTexCoord2f(uRight, vFar);
            glVertex3fv(grid[k + 1][j + 1]);
            glTexCoord2f(uLeft, vFar);
            glVertex3fv(grid[k][j + 1]);
        }
        glEnd();
    }
    glPopMatrix();
}

const float* tunnelGridPoint(int column, int row) { return grid[column][row]; }

void tunnelSceneInit() {
    tunnelTexture = loadBitmapTexture(cloudPatternBitmap);
    closingCard = loadBitmapTexture(closingCardBitmap);
}

void tunnelSceneDraw() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    multiplyScenePerspective(65.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Black linear fog from 10 to 20 units: only the first rows of the tunnel are seen.
    const GLfloat fogColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 10.0f);
    glFogf(GL_FOG_END, 20.0f);
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_DENSITY, 10.0f);   // unused by linear fog
    glEnable(GL_FOG);

    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tunnelTexture);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The gentle show's walls are dimmer: their streaks sweep every part of the screen too often.
    const GLubyte wall = gentleShow ? gentleTunnelWallLevel : 255;
    glColor4ub(wall, wall, wall, 255);

    gluLookAt(0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    drawTunnel(elapsedTime.load());

    // The card is a back face (clockwise); fog and depth test stay on. At eye distance 0 fog
    // leaves it alone, and at window depth 0.5 it is nearer than the mouth (just above 0.5).
    glCullFace(GL_FRONT);
    drawOverlay(closingCard, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);

    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void tunnelSceneRelease() {
    // Nothing to free: the textures go with the rendering context.
}

} // namespace quillox
