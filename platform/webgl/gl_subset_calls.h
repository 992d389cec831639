// gl_subset_calls.h - the OpenGL 1.1 and GLU calls of the show, under our own names.
//
// The web build's GL/gl.h and GL/glu.h map each standard name onto one of these, so the scenes
// compile unchanged while this module itself is free to call the real WebGL 2 functions of the
// same standard names. Only plain C types appear here, so the implementation can include the
// WebGL 2 header beside this one without two definitions of one constant.
//
// Every call must come from the thread that owns the WebGL 2 context (the browser's main thread),
// after startGlSubset() (gl_subset.h).
#pragma once

namespace quillox::webgl {

// ---- state -------------------------------------------------------------------------------------

void enable(unsigned int capability);
void disable(unsigned int capability);
void enableClientState(unsigned int array);
void disableClientState(unsigned int array);
void hint(unsigned int target, unsigned int mode);
void shadeModel(unsigned int mode);
void polygonMode(unsigned int face, unsigned int mode);
void lineWidth(float width);
void cullFace(unsigned int face);
void depthFunc(unsigned int function);
void depthMask(unsigned char flag);
void blendFunc(unsigned int sourceFactor, unsigned int destinationFactor);
void fogi(unsigned int name, int value);
void fogf(unsigned int name, float value);
void fogfv(unsigned int name, const float* values);
void pushAttrib(unsigned int mask);
void popAttrib();
void scissor(int x, int y, int width, int height);

// ---- matrices ----------------------------------------------------------------------------------

void matrixMode(unsigned int mode);
void loadIdentity();
void pushMatrix();
void popMatrix();
void translatef(float x, float y, float z);
void rotatef(float angle, float x, float y, float z);
void scalef(float x, float y, float z);
void perspective(double fieldOfViewY, double aspect, double zNear, double zFar);
void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
            double upY, double upZ);

// ---- immediate mode and arrays -----------------------------------------------------------------

void begin(unsigned int mode);
void end();
void vertex3f(float x, float y, float z);
void vertex3fv(const float* xyz);
void color4f(float red, float green, float blue, float alpha);
void color4ub(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
void normal3f(float x, float y, float z);
void normal3fv(const float* xyz);
void texCoord2f(float s, float t);
void texCoord2fv(const float* st);
void multiTexCoord2f(unsigned int unit, float s, float t);
void vertexPointer(int size, unsigned int type, int stride, const void* pointer);
void normalPointer(unsigned int type, int stride, const void* pointer);
void texCoordPointer(int size, unsigned int type, int stride, const void* pointer);
void drawElements(unsigned int mode, int count, unsigned int type, const void* indices);

// ---- textures ----------------------------------------------------------------------------------

void activeTexture(unsigned int unit);
void genTextures(int count, unsigned int* names);
void bindTexture(unsigned int target, unsigned int name);
void texParameteri(unsigned int target, unsigned int name, int value);
void texEnvi(unsigned int target, unsigned int name, int value);
void pixelStorei(unsigned int name, int value);
int build2DMipmaps(unsigned int target, int internalFormat, int width, int height, unsigned int format,
                   unsigned int type, const void* pixels);

// ---- frame buffer ------------------------------------------------------------------------------

void clearColor(float red, float green, float blue, float alpha);
void clear(unsigned int mask);
void readBuffer(unsigned int source);
void readPixels(int x, int y, int width, int height, unsigned int format, unsigned int type, void* pixels);
void finish();
unsigned int getError();
const unsigned char* getString(unsigned int name);

} // namespace quillox::webgl
