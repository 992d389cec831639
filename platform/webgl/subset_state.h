// subset_state.h - inside the GL subset: the OpenGL 1.1 state the scenes set, shared by the files
// that keep it (gl_subset.h says what the subset does; gl_subset_calls.h lists its calls).
//
// The subset is one module in several files, one per job:
//   matrices.cpp       the two matrix stacks, and the matrices built from parameters
//   fixed_state.cpp    enables, blending, depth, culling, fog, hints, scissor, the attribute stack,
//                      texture environments, pixel store, the clear colour
//   program.cpp        the one shader program and its uniforms, each sent only when it changes
//   context_cache.cpp  what the WebGL context holds, and the calls that change only what differs
//   immediate.cpp      glBegin/glEnd: the stream ring, and quads collected and split as Mesa does
//   client_arrays.cpp  glDrawElements from client arrays kept on the GPU
//   textures.cpp       names, bindings, parameters, level uploads, and the deferred uploads
//   framebuffer.cpp    clear, read-back, finish, errors, strings
//   gl_subset.cpp      start and stop
// Everything here is for those files only. Main thread only, as the whole subset.
#pragma once

#include <GLES3/gl3.h>

#include <string>

namespace quillox::webgl {

// ---- values of OpenGL 1.1 that WebGL 2 does not know ------------------------------------------

constexpr GLenum glQuads = 0x0007;
constexpr GLenum glLineSmooth = 0x0B20;
constexpr GLenum glFog = 0x0B60;
constexpr GLenum glFogDensity = 0x0B62;
constexpr GLenum glFogStart = 0x0B63;
constexpr GLenum glFogEnd = 0x0B64;
constexpr GLenum glFogMode = 0x0B65;
constexpr GLenum glFogColor = 0x0B66;
constexpr GLenum glExp = 0x0800;
constexpr GLenum glExp2 = 0x0801;
constexpr GLenum glTexture2D = 0x0DE1;
constexpr GLenum glPerspectiveCorrectionHint = 0x0C50;
constexpr GLenum glLineSmoothHint = 0x0C52;
constexpr GLenum glModelview = 0x1700;
constexpr GLenum glProjection = 0x1701;
constexpr GLenum glTexture = 0x1702;  // the combiner's "this unit's texture" (also the texture matrix mode)
constexpr GLenum glLine = 0x1B01;
constexpr GLenum glFill = 0x1B02;
constexpr GLenum glPoint = 0x1B00;
constexpr GLenum glSmooth = 0x1D01;
constexpr GLenum glBgr = 0x80E0;
constexpr GLenum glBgra = 0x80E1;
constexpr GLenum glClampToBorderless = 0x2900;  // GL_CLAMP
constexpr GLenum glVertexArray = 0x8074;
constexpr GLenum glNormalArray = 0x8075;
constexpr GLenum glTextureCoordArray = 0x8078;
constexpr GLenum glTextureEnv = 0x2300;
constexpr GLenum glTextureEnvMode = 0x2200;
constexpr GLenum glModulate = 0x2100;
constexpr GLenum glDecal = 0x2101;
constexpr GLenum glAdd = 0x0104;
constexpr GLenum glReplace = 0x1E01;
constexpr GLenum glCombine = 0x8570;
constexpr GLenum glCombineRgb = 0x8571;
constexpr GLenum glCombineAlpha = 0x8572;
constexpr GLenum glAddSigned = 0x8574;
constexpr GLenum glInterpolate = 0x8575;
constexpr GLenum glSubtract = 0x84E7;
constexpr GLenum glConstant = 0x8576;
constexpr GLenum glPrimaryColor = 0x8577;
constexpr GLenum glPrevious = 0x8578;
constexpr GLenum glSource0Rgb = 0x8580;
constexpr GLenum glSource0Alpha = 0x8588;
constexpr GLenum glOperand0Rgb = 0x8590;
constexpr GLenum glOperand0Alpha = 0x8598;
constexpr GLenum glStackOverflow = 0x0503;
constexpr GLenum glStackUnderflow = 0x0504;

constexpr GLbitfield currentBit = 0x00000001;
constexpr GLbitfield lineBit = 0x00000004;
constexpr GLbitfield polygonBit = 0x00000008;
constexpr GLbitfield lightingBit = 0x00000040;
constexpr GLbitfield fogBit = 0x00000080;
constexpr GLbitfield depthBufferBit = 0x00000100;
constexpr GLbitfield transformBit = 0x00001000;
constexpr GLbitfield enableBit = 0x00002000;
constexpr GLbitfield colorBufferBit = 0x00004000;
constexpr GLbitfield hintBit = 0x00008000;
constexpr GLbitfield textureBit = 0x00040000;
constexpr GLbitfield scissorBit = 0x00080000;

constexpr int unitCount = 2;
constexpr int matrixStackDepth = 32;
constexpr int attribStackDepth = 16;

// The shader's inputs, bound to these locations when the program is linked.
enum Attribute : GLuint { PositionAttribute = 0, ColorAttribute, TexCoord0Attribute, TexCoord1Attribute };

// ---- the state -----------------------------------------------------------------------------------

struct Matrix {
    float m[16];  // column-major, as OpenGL keeps it
};

constexpr Matrix identityMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Single-precision products, as the desktop's Mesa multiplies its matrices (matrices.cpp).
Matrix multiply(const Matrix& a, const Matrix& b);

struct MatrixStack {
    Matrix entries[matrixStackDepth];
    int top = 0;
};

struct CombineState {
    GLenum function = glModulate;
    GLenum sources[3] = {glTexture, glPrevious, glConstant};
    GLenum operands[3];
};

struct TextureUnit {
    bool enabled = false;
    GLuint texture = 0;
    GLenum mode = glModulate;
    CombineState rgb{glModulate, {glTexture, glPrevious, glConstant}, {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA}};
    CombineState alpha{glModulate, {glTexture, glPrevious, glConstant}, {GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA}};
};

// Everything glPushAttrib can save, with OpenGL's start values. NOTE: but one: the scissor box
// starts as the drawing buffer's size, which only the context knows; startGlSubset() reads it.
struct AttribState {
    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoords[unitCount][2] = {};
    bool blend = false;
    bool depthTest = false;
    bool cullFace = false;
    bool fog = false;
    bool lineSmooth = false;
    bool scissorTest = false;
    GLenum blendSource = GL_ONE;
    GLenum blendDestination = GL_ZERO;
    float clearColor[4] = {0, 0, 0, 0};
    GLenum depthFunction = GL_LESS;
    bool depthMask = true;
    GLenum cullFaceMode = GL_BACK;
    GLenum polygonFront = glFill;
    GLenum polygonBack = glFill;
    float lineWidth = 1.0f;
    GLenum fogMode = glExp;
    float fogDensity = 1.0f;
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    float fogColor[4] = {0, 0, 0, 0};
    GLenum perspectiveHint = GL_DONT_CARE;
    GLenum lineSmoothHint = GL_DONT_CARE;
    GLenum shadeModel = glSmooth;
    GLenum matrixMode = glModelview;
    GLint scissorBox[4] = {};  // x, y, width, height
    int activeUnit = 0;
    TextureUnit units[unitCount];
};

// The one state of the scenes' OpenGL 1.1 context (kept by fixed_state.cpp).
extern AttribState state;
// Client pixel-store state: not part of the attribute stack.
extern int unpackAlignment;
extern int packAlignment;

extern MatrixStack modelviewStack;
extern MatrixStack projectionStack;

inline const Matrix& topModelview() { return modelviewStack.entries[modelviewStack.top]; }
inline const Matrix& topProjection() { return projectionStack.entries[projectionStack.top]; }

inline TextureUnit& activeUnit() { return state.units[state.activeUnit]; }

// ---- errors (gl_subset.cpp) ----------------------------------------------------------------------

// Keeps the first error for glGetError, as OpenGL keeps its error flag.
void recordError(GLenum error);
// The kept error, now forgotten; GL_NO_ERROR when there is none.
GLenum takeRecordedError();
// Says on standard error, once per call and value, that the subset ignores `value`.
void complainOnce(const char* what, unsigned value);

// ---- the gate every setter goes through ---------------------------------------------------------

// Draws the quads collected so far (immediate.cpp). Every state change Mesa would flush on calls it
// first, since the state decides how those quads are drawn and split.
void flushQuads();

// For a setter: when `value` differs from `field`, draws what the old state applies to (flushQuads)
// and returns true; the setter then stores the new value. NOTE: the flush is why every setter must
// use this rather than compare by itself.
template <typename T>
bool flushIfChanging(const T& field, const T& value) {
    if (field == value) return false;
    flushQuads();
    return true;
}

// ---- between the files -----------------------------------------------------------------------------

// Each file's own start values, set by startGlSubset() once the program and buffers are made.
void startMatrices();
void startFixedState();
void startImmediate();
void startClientArrays();

// Textures (textures.cpp).
bool hasImage(GLuint texture);  // a picture was uploaded (or is waiting) for the name
void textureSize(GLuint texture, float size[2]);
void uploadIfDeferred(GLuint texture);
void stopTextures();

// The program (program.cpp).
extern GLuint program;
bool makeProgram(std::string* error);
void pointSamplersAtUnits();  // with the program in use
void forgetSentUniforms();
void sendUniforms();
enum UnitMode { UnitOff = 0, UnitModulate, UnitReplace, UnitDecal, UnitAdd, UnitCombine };
UnitMode unitModeCode(const TextureUnit& unit);

// What the context holds (context_cache.cpp). forgetContext() forgets all of it, the indexed
// attribute pointers and the uniforms sent with it.
void forgetContext();
// One draw that samples the texture and writes nothing, between frames only (it leaves the depth
// writes off, which the next draw's syncDrawState() sets again).
void primeTexture(GLuint texture);
void readScissorBoxFromContext();
void useProgram();
void bindVertexArray(GLuint vertexArrayObject);
void bindArrayBuffer(GLuint buffer);
void bindTextureForEdit(GLuint texture);
void bindActiveUnitTextureForEdit();
void setDepthMask(bool on);
void setPackAlignment(int alignment);
void setUnpackAlignment(int alignment);
void setConstantAttribute(GLuint attribute, float x, float y, float z, float w);
void syncScissor();
void syncClearColor();
void syncDrawState();

// Drawing (immediate.cpp, client_arrays.cpp).
bool polygonsAreFilled();
void makeStream();
void deleteStream();
void makeArrayStores();
void deleteArrayStores();
void forgetIndexedPointers();

} // namespace quillox::webgl
