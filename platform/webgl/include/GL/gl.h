// GL/gl.h for the web build - the OpenGL 1.1 names the show uses, and no others.
//
// Put first on the include path of the web build only. Each function name is mapped onto our
// fixed-function layer over WebGL 2 (platform/webgl), so the scenes and assets compile from the
// same source as on the desktop. A name the show starts to use must be added here and there; the
// compiler says which one is missing.
#pragma once

#include "../../gl_subset_calls.h"

// These are plain aliases at global scope, so a call with GL types passes straight to layer
// functions declared with built-in ones, as matrixMode(unsigned int) is. The sizes matter wherever
// a pointer to pixels, vertices or indices is handed over: GLubyte is one byte, GLushort two,
// GLuint and GLfloat four.
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef signed char GLbyte;
typedef short GLshort;
typedef int GLint;
typedef unsigned char GLubyte;
typedef unsigned short GLushort;
typedef unsigned int GLuint;
typedef int GLsizei;
typedef float GLfloat;
// The name promises a range the type does not enforce: this is an ordinary float, so 1.5 passes
// through unchanged unless the callee limits it.
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;

// ---- values ------------------------------------------------------------------------------------

#define GL_FALSE 0
#define GL_TRUE 1
#define GL_NO_ERROR 0
#define GL_INVALID_ENUM 0x0500
#define GL_INVALID_VALUE 0x0501
#define GL_INVALID_OPERATION 0x0502
#define GL_STACK_OVERFLOW 0x0503
#define GL_STACK_UNDERFLOW 0x0504
#define GL_OUT_OF_MEMORY 0x0505

// WebGL 2 has triangles but no quad primitive, so quads are collected by the layer and drawn on a
// flush; see flushQuads in matrices.cpp.
#define GL_TRIANGLES 0x0004
#define GL_QUADS 0x0007

// Values are unique only within one kind of parameter: GL_ZERO equals GL_FALSE and GL_NO_ERROR,
// and GL_ONE equals GL_TRUE.
#define GL_ZERO 0
#define GL_ONE 1
#define GL_SRC_COLOR 0x0300
#define GL_ONE_MINUS_SRC_COLOR 0x0301
#define GL_SRC_ALPHA 0x0302
#define GL_ONE_MINUS_SRC_ALPHA 0x0303
#define GL_DST_COLOR 0x0306
#define GL_ONE_MINUS_DST_COLOR 0x0307

// The low three bits combine less (1), equal (2) and greater (4): GL_LEQUAL ends in 3 = 1 + 2,
// GL_NOTEQUAL in 5 = 1 + 4, and GL_ALWAYS in 7.
#define GL_NEVER 0x0200
#define GL_LESS 0x0201
#define GL_EQUAL 0x0202
#define GL_LEQUAL 0x0203
#define GL_GREATER 0x0204
#define GL_NOTEQUAL 0x0205
#define GL_GEQUAL 0x0206
#define GL_ALWAYS 0x0207

// These are not flags: GL_FRONT | GL_BACK gives 0x0405, which is GL_BACK again, so both sides need
// GL_FRONT_AND_BACK.
#define GL_FRONT 0x0404
#define GL_BACK 0x0405
#define GL_FRONT_AND_BACK 0x0408

#define GL_LINE_SMOOTH 0x0B20
#define GL_CULL_FACE 0x0B44
#define GL_FOG 0x0B60
#define GL_FOG_DENSITY 0x0B62
#define GL_FOG_START 0x0B63
#define GL_FOG_END 0x0B64
#define GL_FOG_MODE 0x0B65
#define GL_FOG_COLOR 0x0B66
#define GL_DEPTH_TEST 0x0B71
#define GL_SCISSOR_TEST 0x0C11
#define GL_BLEND 0x0BE2
#define GL_TEXTURE_2D 0x0DE1

#define GL_PERSPECTIVE_CORRECTION_HINT 0x0C50
#define GL_LINE_SMOOTH_HINT 0x0C52
#define GL_DONT_CARE 0x1100
#define GL_FASTEST 0x1101
#define GL_NICEST 0x1102

// Alignment rounds each row's start up to a multiple of the value: three GL_RGB pixels of one byte
// a component take 9 bytes, but at an alignment of 4 the next row starts at byte 12.
#define GL_UNPACK_ALIGNMENT 0x0CF5
#define GL_PACK_ALIGNMENT 0x0D05

#define GL_UNSIGNED_BYTE 0x1401
#define GL_UNSIGNED_SHORT 0x1403
#define GL_FLOAT 0x1406

#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
// As a matrix mode this one has no stack: matrixMode takes only the other two, reports anything
// else through complainOnce and keeps the mode it had.
#define GL_TEXTURE 0x1702

#define GL_RGB 0x1907
#define GL_RGBA 0x1908
#define GL_RGB8 0x8051
#define GL_RGBA8 0x8058
// WebGL 2 has no blue-first pixel formats, so such pixels cannot be handed to it under these
// values.
#define GL_BGR 0x80E0
#define GL_BGRA 0x80E1

#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_FLAT 0x1D00
#define GL_SMOOTH 0x1D01

#define GL_VENDOR 0x1F00
#define GL_RENDERER 0x1F01
#define GL_VERSION 0x1F02
#define GL_EXTENSIONS 0x1F03

#define GL_EXP 0x0800
#define GL_EXP2 0x0801
#define GL_ADD 0x0104
#define GL_REPLACE 0x1E01
#define GL_MODULATE 0x2100
#define GL_DECAL 0x2101
#define GL_TEXTURE_ENV_MODE 0x2200
#define GL_TEXTURE_ENV 0x2300
#define GL_NEAREST 0x2600
#define GL_LINEAR 0x2601
// The lowest bit selects linear filtering within a level and the next bit linear blending between
// levels: 0x2701 filters inside the nearest level, 0x2702 blends two levels, each sampled at its
// nearest texel.
#define GL_NEAREST_MIPMAP_NEAREST 0x2700
#define GL_LINEAR_MIPMAP_NEAREST 0x2701
#define GL_NEAREST_MIPMAP_LINEAR 0x2702
#define GL_LINEAR_MIPMAP_LINEAR 0x2703
#define GL_TEXTURE_MAG_FILTER 0x2800
#define GL_TEXTURE_MIN_FILTER 0x2801
#define GL_TEXTURE_WRAP_S 0x2802
#define GL_TEXTURE_WRAP_T 0x2803
// WebGL 2 does not accept this wrap mode; it offers clamping to the edge under a different value.
#define GL_CLAMP 0x2900
#define GL_REPEAT 0x2901

#define GL_VERTEX_ARRAY 0x8074
#define GL_NORMAL_ARRAY 0x8075
#define GL_COLOR_ARRAY 0x8076
#define GL_TEXTURE_COORD_ARRAY 0x8078

// Unlike the values above, these are single bits meant to be combined with |: depth and colour
// together are 0x4100.
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_TEXTURE_BIT 0x00040000
#define GL_SCISSOR_BIT 0x00080000
#define GL_ALL_ATTRIB_BITS 0xFFFFFFFF

// ---- functions ---------------------------------------------------------------------------------

#define glEnable ::quillox::webgl::enable
// The macros take no parameters, so the bare name is replaced wherever it stands, with or without
// a call. The leading :: makes the result resolve from inside any namespace, but it also means
// that a qualified use such as ::glDisable would not compile.
#define glDisable ::quillox::webgl::disable
#define glEnableClientState ::quillox::webgl::enableClientState
#define glDisableClientState ::quillox::webgl::disableClientState
#define glHint ::quillox::webgl::hint
#define glShadeModel ::quillox::webgl::shadeModel
#define glPolygonMode ::quillox::webgl::polygonMode
#define glLineWidth ::quillox::webgl::lineWidth
#define glCullFace ::quillox::webgl::cullFace
#define glDepthFunc ::quillox::webgl::depthFunc
#define glDepthMask ::quillox::webgl::depthMask
#define glBlendFunc ::quillox::webgl::blendFunc
#define glFogi ::quillox::webgl::fogi
#define glFogf ::quillox::webgl::fogf
#define glFogfv ::quillox::webgl::fogfv
#define glPushAttrib ::quillox::webgl::pushAttrib
#define glPopAttrib ::quillox::webgl::popAttrib
#define glScissor ::quillox::webgl::scissor

// glMatrixMode chooses the stack that the matrix calls below work on, and the choice holds until
// the next accepted mode.
#define glMatrixMode ::quillox::webgl::matrixMode
#define glLoadIdentity ::quillox::webgl::loadIdentity
#define glPushMatrix ::quillox::webgl::pushMatrix
#define glPopMatrix ::quillox::webgl::popMatrix
#define glTranslatef ::quillox::webgl::translatef
#define glRotatef ::quillox::webgl::rotatef
#define glScalef ::quillox::webgl::scalef

// WebGL 2 has no immediate mode, so these per-vertex calls exist only in our layer.
#define glBegin ::quillox::webgl::begin
#define glEnd ::quillox::webgl::end
#define glVertex3f ::quillox::webgl::vertex3f
#define glVertex3fv ::quillox::webgl::vertex3fv
#define glColor4f ::quillox::webgl::color4f
#define glColor4ub ::quillox::webgl::color4ub
#define glNormal3f ::quillox::webgl::normal3f
#define glNormal3fv ::quillox::webgl::normal3fv
#define glTexCoord2f ::quillox::webgl::texCoord2f
#define glTexCoord2fv ::quillox::webgl::texCoord2fv
#define glVertexPointer ::quillox::webgl::vertexPointer
#define glNormalPointer ::quillox::webgl::normalPointer
#define glTexCoordPointer ::quillox::webgl::texCoordPointer
#define glDrawElements ::quillox::webgl::drawElements

#define glGenTextures ::quillox::webgl::genTextures
#define glBindTexture ::quillox::webgl::bindTexture
#define glTexParameteri ::quillox::webgl::texParameteri
#define glTexEnvi ::quillox::webgl::texEnvi
#define glPixelStorei ::quillox::webgl::pixelStorei

#define glClearColor ::quillox::webgl::clearColor
#define glClear ::quillox::webgl::clear
#define glReadBuffer ::quillox::webgl::readBuffer
#define glReadPixels ::quillox::webgl::readPixels
#define glFinish ::quillox::webgl::finish
#define glGetError ::quillox::webgl::getError
#define glGetString ::quillox::webgl::getString
