#include "tests/webgl/probes.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <vector>

namespace quillox::probes {

namespace {

ActiveTextureFunction activeTexture = nullptr;
MultiTexCoordFunction multiTexCoord = nullptr;

GLuint stripesTexture = 0;    // 64x64 RGB, colour stripes: magnification and MODULATE
GLuint greyTexture = 0;       // 2x2 mid grey with a light corner, for ADD_SIGNED
GLuint detailTexture = 0;     // 300x200 BGR fine checks: the rescale and mipmap chain
GLuint emptyTexture = 0;      // a name with no picture, like the box scene's unit 1

// ---- pictures ----------------------------------------------------------------------------------

GLuint makeTexture(int internalFormat, int width, int height, GLenum format, int alignment,
                   const std::vector<std::uint8_t>& pixels, GLenum minFilter) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, width, height, format, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

std::vector<std::uint8_t> stripes() {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            pixels.push_back(static_cast<std::uint8_t>((x / 8) % 2 ? 240 : 30));
            pixels.push_back(static_cast<std::uint8_t>(y * 4));
            pixels.push_back(static_cast<std::uint8_t>((x + y) % 16 < 8 ? 200 : 60));
        }
    return pixels;
}

std::vector<std::uint8_t> grey() { return {128, 128, 128, 100, 100, 100, 150, 150, 150, 220, 180, 140}; }

// BGR rows padded to four bytes, as a Windows bitmap holds them.
std::vector<std::uint8_t> detail(int width, int height) {
    const int rowBytes = (width * 3 + 3) & ~3;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rowBytes * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y * rowBytes + x * 3)];
            const bool light = ((x / 3) + (y / 3)) % 2 == 0;
            p[0] = static_cast<std::uint8_t>(light ? 250 : 20);             // blue
            p[1] = static_cast<std::uint8_t>(x * 255 / width);              // green
            p[2] = static_cast<std::uint8_t>(light ? 40 : 255 - y);         // red
        }
    return pixels;
}

// ---- drawing helpers ---------------------------------------------------------------------------

void lookFromFront(double fieldOfView) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, 1.0, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void resetMatrices() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void clearTo(float red, float green, float blue) {
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void texturedSquare(float half, float z, float repeat) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-half, -half, z);
    glTexCoord2f(repeat, 0.0f);
    glVertex3f(half, -half, z);
    glTexCoord2f(repeat, repeat);
    glVertex3f(half, half, z);
    glTexCoord2f(0.0f, repeat);
    glVertex3f(-half, half, z);
    glEnd();
}

// ---- the probes --------------------------------------------------------------------------------

// A perspective multiplied onto a non-identity projection, a look-at, and the matrix stack.
void matricesAndPerspective() {
    clearTo(0.1f, 0.1f, 0.2f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(0.8f, 1.0f, 1.0f);
    gluPerspective(50.0, 1.2, 0.5, 50.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(1.5, 2.0, 6.0, 0.3, 0.0, 0.0, 0.2, 1.0, 0.0);
    for (int i = 0; i < 5; ++i) {
        glPushMatrix();
        glRotatef(static_cast<float>(i) * 72.0f + 10.0f, 0.0f, 0.0f, 1.0f);
        glTranslatef(1.6f, 0.0f, 0.0f);
        glRotatef(static_cast<float>(i) * 25.0f, 0.3f, 1.0f, 0.2f);
        glScalef(0.6f, 0.9f, 1.0f);
        glColor4ub(static_cast<GLubyte>(60 + i * 45), static_cast<GLubyte>(220 - i * 40), 90, 255);
        glBegin(GL_TRIANGLES);
        glVertex3f(-1.0f, -1.0f, 0.0f);
        glVertex3f(1.0f, -1.0f, 0.0f);
        glVertex3f(0.0f, 1.0f, 0.0f);
        glEnd();
        glPopMatrix();
    }
    resetMatrices();
}

// Four corner colours show which diagonal a quad is split along; glColor4f and glColor4ub mix.
void quadsWithColour() {
    clearTo(0.0f, 0.0f, 0.0f);
    lookFromFront(45.0);
    glBegin(GL_QUADS);
    glColor4ub(255, 0, 0, 255);
    glVertex3f(-1.8f, -1.8f, 0.0f);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    glVertex3f(1.8f, -1.5f, 0.0f);
    glColor4ub(0, 0, 255, 255);
    glVertex3f(1.6f, 1.8f, 0.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glVertex3f(-1.4f, 1.2f, 0.0f);
    glColor4ub(250, 200, 0, 255);
    glVertex3f(-0.5f, -0.5f, 0.5f);
    glVertex3f(0.5f, -0.5f, 0.5f);
    glColor4ub(0, 90, 90, 255);
    glVertex3f(0.5f, 0.5f, 0.5f);
    glVertex3f(-0.5f, 0.5f, 0.5f);
    glEnd();
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

// Colours given as floats that no byte holds, a different one at every corner: triangles, then
// quads in one batch, shaded across.
void floatColours() {
    clearTo(0.0f, 0.0f, 0.0f);
    lookFromFront(45.0);
    glBegin(GL_TRIANGLES);
    glColor4f(0.9013f, 0.1207f, 0.3333f, 1.0f);
    glVertex3f(-1.9f, -1.9f, 0.0f);
    glColor4f(0.2011f, 0.7777f, 0.0123f, 1.0f);
    glVertex3f(0.0f, -1.9f, 0.0f);
    glColor4f(0.0517f, 0.3071f, 0.9391f, 1.0f);
    glVertex3f(-1.0f, 0.0f, 0.0f);
    glEnd();
    glBegin(GL_QUADS);
    for (int i = 0; i < 3; ++i) {
        const float x = -1.0f + static_cast<float>(i) * 1.0f;
        const float shade = 0.1001f + static_cast<float>(i) * 0.3003f;
        glColor4f(shade, 0.5005f, 1.0f - shade, 1.0f);
        glVertex3f(x, 0.2f, 0.0f);
        glColor4f(1.0f - shade, shade, 0.2502f, 1.0f);
        glVertex3f(x + 0.9f, 0.2f, 0.0f);
        glColor4f(0.7007f, 1.0f - shade, shade, 1.0f);
        glVertex3f(x + 0.9f, 1.9f, 0.0f);
        glColor4f(0.3303f, 0.0999f, 0.6006f, 1.0f);
        glVertex3f(x, 1.9f, 0.0f);
    }
    glEnd();
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

void fourColourQuad(float x, float y, float half) {
    glColor4ub(255, 0, 0, 255);
    glVertex3f(x - half, y - half, 0.0f);
    glColor4ub(0, 255, 0, 255);
    glVertex3f(x + half, y - half * 0.8f, 0.0f);
    glColor4ub(0, 0, 255, 255);
    glVertex3f(x + half * 0.9f, y + half, 0.0f);
    glColor4ub(255, 255, 255, 255);
    glVertex3f(x - half * 0.7f, y + half * 0.8f, 0.0f);
}

// The diagonal a quad is split along depends on the whole run of quad batches it is drawn with:
// the left one alone lies inside the view; the right one is followed, with no state change in
// between, by a batch reaching out of the view at the top.
void quadDiagonals() {
    clearTo(0.0f, 0.0f, 0.0f);
    lookFromFront(45.0);
    glBegin(GL_QUADS);
    fourColourQuad(-1.0f, -0.6f, 0.9f);
    glEnd();
    glDepthFunc(GL_LEQUAL);  // a real state change: the left quad is drawn on its own
    glBegin(GL_QUADS);
    fourColourQuad(1.0f, -0.6f, 0.9f);
    glEnd();
    glColor4ub(90, 90, 200, 255);  // not a state change
    glBegin(GL_QUADS);
    fourColourQuad(0.0f, 1.6f, 0.9f);
    glEnd();
    glDepthFunc(GL_LESS);
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

// Unit 0, MODULATE with a colour, a magnified texture repeated twice, in perspective.
void texturedModulate() {
    clearTo(0.2f, 0.0f, 0.0f);
    lookFromFront(45.0);
    glRotatef(50.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(20.0f, 0.0f, 0.0f, 1.0f);
    activeTexture(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stripesTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4ub(255, 200, 120, 255);
    texturedSquare(1.8f, 0.0f, 2.0f);
    glDisable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

// The title scene's second unit: ADD_SIGNED of the previous unit's colour and this unit's texel.
void combineAddSigned() {
    clearTo(0.0f, 0.0f, 0.0f);
    lookFromFront(45.0);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    activeTexture(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stripesTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    activeTexture(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, greyTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_ADD_SIGNED_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    glColor4ub(220, 220, 255, 255);
    glBegin(GL_QUADS);
    const float corners[4][2] = {{-1.7f, -1.7f}, {1.7f, -1.7f}, {1.7f, 1.7f}, {-1.7f, 1.7f}};
    for (const auto& c : corners) {
        multiTexCoord(GL_TEXTURE0_ARB, c[0] > 0 ? 1.0f : 0.0f, c[1] > 0 ? 1.0f : 0.0f);
        multiTexCoord(GL_TEXTURE1_ARB, c[0] > 0 ? 1.3f : 0.3f, c[1] > 0 ? 0.7f : -0.3f);
        glVertex3f(c[0], c[1], 0.0f);
    }
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    activeTexture(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

// Unit 1 enabled with no picture behind it (bound to a fresh name, then to none): it must be
// skipped, leaving unit 0's result.
void unitWithoutImage() {
    clearTo(0.0f, 0.1f, 0.0f);
    lookFromFront(45.0);
    activeTexture(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stripesTexture);
    activeTexture(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, emptyTexture);
    glTranslatef(-0.9f, 0.0f, 0.0f);
    texturedSquare(0.8f, 0.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTranslatef(1.8f, 0.0f, 0.0f);
    texturedSquare(0.8f, 0.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    activeTexture(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    resetMatrices();
}

// Linear fog over a floor of coloured quads running into the distance, as in the tunnel.
void linearFog() {
    clearTo(0.0f, 0.0f, 0.0f);
    lookFromFront(60.0);
    glTranslatef(0.0f, -1.0f, 0.0f);
    const float fogColour[4] = {0.3f, 0.2f, 0.5f, 1.0f};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 6.0f);
    glFogf(GL_FOG_END, 20.0f);
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_DENSITY, 10.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stripesTexture);
    glBegin(GL_QUADS);
    for (int row = 0; row < 12; ++row) {
        const float near = 4.0f - static_cast<float>(row) * 2.0f;
        glColor4ub(static_cast<GLubyte>(255 - row * 15), 255, static_cast<GLubyte>(100 + row * 10), 255);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-3.0f, 0.0f, near);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(3.0f, 0.0f, near);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(3.0f, 0.0f, near - 2.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-3.0f, 0.0f, near - 2.0f);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

void colouredSquare(float x, float y, float half, GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha) {
    glColor4ub(red, green, blue, alpha);
    glBegin(GL_QUADS);
    glVertex3f(x - half, y - half, 0.0f);
    glVertex3f(x + half, y - half, 0.0f);
    glVertex3f(x + half, y + half, 0.0f);
    glVertex3f(x - half, y + half, 0.0f);
    glEnd();
}

// The show's blend functions: additive, and the order-free boxes' (ONE or SRC_COLOR,
// ONE_MINUS_SRC_COLOR), each over a drawn background.
void blending() {
    clearTo(0.25f, 0.25f, 0.25f);
    lookFromFront(45.0);
    colouredSquare(0.0f, 0.0f, 1.0f, 40, 90, 160, 255);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    colouredSquare(-0.9f, 0.9f, 0.8f, 200, 60, 30, 128);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    colouredSquare(0.9f, 0.9f, 0.8f, 180, 180, 20, 255);
    glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
    colouredSquare(-0.9f, -0.9f, 0.8f, 100, 220, 140, 255);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stripesTexture);
    glColor4ub(255, 255, 255, 0);
    glTranslatef(0.9f, -0.9f, 0.0f);
    texturedSquare(0.8f, 0.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

// A cube with depth testing: back faces culled on the left, front faces culled on the right.
void cube() {
    const float v[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glColor4ub(static_cast<GLubyte>(f * 40 + 40), static_cast<GLubyte>(250 - f * 30),
                   static_cast<GLubyte>((f % 2) * 200 + 30), 255);
        for (int corner : faces[f]) glVertex3fv(v[corner]);
    }
    glEnd();
}

void culling() {
    clearTo(0.0f, 0.0f, 0.1f);
    lookFromFront(50.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPushMatrix();
    glTranslatef(-1.3f, 0.3f, 0.0f);
    glRotatef(35.0f, 1.0f, 1.0f, 0.0f);
    glScalef(0.7f, 0.7f, 0.7f);
    cube();
    glPopMatrix();
    glCullFace(GL_FRONT);
    glTranslatef(1.3f, -0.3f, 0.0f);
    glRotatef(-25.0f, 1.0f, 0.3f, 0.0f);
    glScalef(0.7f, 0.7f, 0.7f);
    cube();
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

// Everything changed inside a glPushAttrib(GL_ALL_ATTRIB_BITS) comes back; inside
// glPushAttrib(GL_TEXTURE_BIT) the units' bindings, enables and environments come back.
void attributeStack() {
    clearTo(0.1f, 0.1f, 0.1f);
    lookFromFront(45.0);
    glColor4ub(90, 200, 250, 255);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glColor4ub(255, 0, 0, 255);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glPopAttrib();
    colouredSquare(-0.9f, 0.9f, 0.8f, 90, 200, 250, 255);
    glBegin(GL_TRIANGLES);  // the restored current colour
    glVertex3f(0.2f, 0.2f, 0.0f);
    glVertex3f(1.8f, 0.2f, 0.0f);
    glVertex3f(1.0f, 1.7f, 0.0f);
    glEnd();

    activeTexture(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stripesTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, greyTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    activeTexture(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, detailTexture);
    glPopAttrib();
    glColor4ub(255, 255, 255, 255);
    glTranslatef(0.0f, -1.0f, 0.0f);
    texturedSquare(0.8f, 0.0f, 1.0f);  // stripes only, through unit 0
    activeTexture(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    resetMatrices();
}

// The scissor test as the timeline uses it: inside a glPushAttrib(GL_ALL_ATTRIB_BITS), an empty
// box stops every clear and draw, and the pop brings back the box and the test. A box that clips a
// clear and a square; a square drawn after the last pop crosses the old box's edge unclipped.
void scissorBox() {
    clearTo(0.1f, 0.1f, 0.3f);
    lookFromFront(45.0);
    glPushAttrib(GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(16, 24, 64, 48);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glScissor(0, 0, 0, 0);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    colouredSquare(0.0f, 0.0f, 2.0f, 255, 255, 255, 255);
    glPopAttrib();
    glClearColor(0.8f, 0.7f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    colouredSquare(0.3f, 0.3f, 0.8f, 200, 40, 90, 255);
    glPopAttrib();
    colouredSquare(-0.9f, -0.9f, 0.5f, 40, 220, 90, 255);
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

// The model's path: client arrays of positions, normals and texture coordinates, 16-bit indices,
// depth-tested triangles overlapping each other.
void drawElementsFromArrays() {
    clearTo(0.05f, 0.05f, 0.05f);
    lookFromFront(45.0);
    glRotatef(-35.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(20.0f, 0.0f, 1.0f, 0.0f);
    constexpr int side = 9;
    float positions[side * side * 3];
    float normals[side * side * 3];
    float mapping[side * side * 2];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int i = y * side + x;
            const float fx = static_cast<float>(x) / (side - 1);
            const float fy = static_cast<float>(y) / (side - 1);
            positions[i * 3] = fx * 3.6f - 1.8f;
            positions[i * 3 + 1] = fy * 3.6f - 1.8f;
            positions[i * 3 + 2] = ((x + y) % 3 == 0) ? 0.6f : -0.3f * fx;
            normals[i * 3] = 0.0f;
            normals[i * 3 + 1] = 0.0f;
            normals[i * 3 + 2] = 1.0f;
            mapping[i * 2] = fx * 1.5f;
            mapping[i * 2 + 1] = fy;
        }
    std::uint16_t indices[(side - 1) * (side - 1) * 6];
    int n = 0;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const auto at = [](int cx, int cy) { return static_cast<std::uint16_t>(cy * side + cx); };
            indices[n++] = at(x, y);
            indices[n++] = at(x + 1, y);
            indices[n++] = at(x + 1, y + 1);
            indices[n++] = at(x, y);
            indices[n++] = at(x + 1, y + 1);
            indices[n++] = at(x, y + 1);
        }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stripesTexture);
    glColor4ub(255, 230, 200, 255);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glNormalPointer(GL_FLOAT, 0, normals);
    glTexCoordPointer(2, GL_FLOAT, 0, mapping);
    glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, indices);
    // The same mesh again, shifted, without mapping: the current texture coordinate holds.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoord2f(0.3f, 0.6f);
    glTranslatef(0.4f, 0.4f, -0.5f);
    glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, indices);
    // The same arrays changed in place: what is drawn is what they hold now, not what they held.
    for (int i = 0; i < side * side; ++i) positions[i * 3 + 1] -= 1.2f;
    glColor4ub(120, 255, 120, 255);
    glTranslatef(-0.8f, 0.0f, 0.3f);
    glDrawElements(GL_TRIANGLES, n / 2, GL_UNSIGNED_SHORT, indices);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glColor4ub(255, 255, 255, 255);
    resetMatrices();
}

// A 300x200 picture (rescaled to 256x256 before its levels are made) drawn small and receding,
// trilinear: every level of the chain shows.
void mipmappedMinification() {
    clearTo(0.0f, 0.0f, 0.0f);
    lookFromFront(45.0);
    glRotatef(-70.0f, 1.0f, 0.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, detailTexture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-2.0f, -1.0f, 0.0f);
    glTexCoord2f(4.0f, 0.0f);
    glVertex3f(2.0f, -1.0f, 0.0f);
    glTexCoord2f(4.0f, 8.0f);
    glVertex3f(2.0f, 40.0f, 0.0f);
    glTexCoord2f(0.0f, 8.0f);
    glVertex3f(-2.0f, 40.0f, 0.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    resetMatrices();
}

struct Probe {
    const char* name;
    void (*draw)();
};

const Probe probes[] = {
    {"matrices", matricesAndPerspective},
    {"coloured-quads", quadsWithColour},
    {"float-colours", floatColours},
    {"quad-diagonals", quadDiagonals},
    {"textured-modulate", texturedModulate},
    {"combine-add-signed", combineAddSigned},
    {"unit-without-image", unitWithoutImage},
    {"linear-fog", linearFog},
    {"blending", blending},
    {"culling", culling},
    {"attribute-stack", attributeStack},
    {"scissor", scissorBox},
    {"draw-elements", drawElementsFromArrays},
    {"mipmap-minification", mipmappedMinification},
};

} // namespace

void setUpProbes(ActiveTextureFunction activeTextureFunction, MultiTexCoordFunction multiTexCoordFunction) {
    activeTexture = activeTextureFunction;
    multiTexCoord = multiTexCoordFunction;
    stripesTexture = makeTexture(3, 64, 64, GL_RGB, 1, stripes(), GL_LINEAR_MIPMAP_NEAREST);
    greyTexture = makeTexture(3, 2, 2, GL_RGB, 1, grey(), GL_LINEAR_MIPMAP_NEAREST);
    detailTexture = makeTexture(GL_RGBA8, 300, 200, GL_BGR, 4, detail(300, 200), GL_LINEAR_MIPMAP_LINEAR);
    glGenTextures(1, &emptyTexture);
}

int probeCount() { return static_cast<int>(sizeof probes / sizeof probes[0]); }

const char* probeName(int index) { return probes[index].name; }

void drawProbe(int index) { probes[index].draw(); }

} // namespace quillox::probes
