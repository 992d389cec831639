// The fixed-function state machine over WebGL 2. See gl_subset.h for the contract.
//
// The state the scenes set lives in plain structs here; the WebGL context only ever holds what it
// can hold itself (blending, depth, culling, clear colour, texture objects and bindings). Each
// draw (glEnd, glDrawElements) turns the current vertices into triangles in one growing client
// buffer, uploads them into one growing WebGL buffer and draws them with a single shader whose
// uniforms carry the matrices, the two texture environments and the fog. Quads alone wait for the
// next state change before they are drawn, because that is what decides how the desktop splits
// them (see "quads" below).
#include "platform/webgl/gl_subset.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/webgl/gl_subset_calls.h"
#include "platform/webgl/mipmap_chain.h"

namespace quillox::webgl {

namespace {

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
constexpr GLenum glTextureMatrix = 0x1702;  // also the combiner's "this unit's texture" source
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

constexpr int unitCount = 2;
constexpr int matrixStackDepth = 32;
constexpr int attribStackDepth = 16;

// ---- saying once what we do not do -------------------------------------------------------------

// NOTE: a fixed table, so that a scene repeating an unknown value every frame neither allocates
// nor floods the console.
struct Complaint {
    const char* what;
    unsigned value;
};
Complaint complaints[64];
int complaintCount = 0;

void complainOnce(const char* what, unsigned value) {
    for (int i = 0; i < complaintCount; ++i)
        if (complaints[i].value == value && std::strcmp(complaints[i].what, what) == 0) return;
    if (complaintCount < static_cast<int>(sizeof complaints / sizeof complaints[0]))
        complaints[complaintCount++] = {what, value};
    std::fprintf(stderr, "quillox web GL: %s 0x%04X is not supported; ignored\n", what, value);
}

// ---- the state -----------------------------------------------------------------------------------

struct Matrix {
    float m[16];  // column-major, as OpenGL keeps it
};

constexpr Matrix identityMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Single-precision products, as the desktop's Mesa multiplies its matrices.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix product;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            product.m[column * 4 + row] = sum;
        }
    return product;
}

struct MatrixStack {
    Matrix entries[matrixStackDepth];
    int top = 0;
};

struct CombineState {
    GLenum function = glModulate;
    GLenum sources[3] = {glTextureMatrix, glPrevious, glConstant};
    GLenum operands[3];
};

struct TextureUnit {
    bool enabled = false;
    GLuint texture = 0;
    GLenum mode = glModulate;
    CombineState rgb{glModulate, {glTextureMatrix, glPrevious, glConstant}, {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA}};
    CombineState alpha{glModulate, {glTextureMatrix, glPrevious, glConstant}, {GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA}};
};

// Everything glPushAttrib can save, with OpenGL's start values.
struct AttribState {
    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoords[unitCount][2] = {};
    bool blend = false;
    bool depthTest = false;
    bool cullFace = false;
    bool fog = false;
    bool lineSmooth = false;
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
    int activeUnit = 0;
    TextureUnit units[unitCount];
};

struct SavedAttribs {
    GLbitfield mask;
    AttribState state;
};

struct ClientArray {
    bool enabled = false;
    const float* data = nullptr;
    int size = 0;
    int stride = 0;  // in floats
};

struct Vertex {
    float position[3];
    float color[4];
    float texCoords[unitCount][2];
};

struct Uniforms {
    GLint modelview = -1;
    GLint modelviewProjection = -1;
    GLint samplers[unitCount] = {-1, -1};
    GLint unitModes = -1;
    GLint unitSizes[unitCount] = {-1, -1};
    GLint rgbFunctions = -1;
    GLint alphaFunctions = -1;
    GLint rgbSources[unitCount] = {-1, -1};
    GLint rgbOperands[unitCount] = {-1, -1};
    GLint alphaSources[unitCount] = {-1, -1};
    GLint alphaOperands[unitCount] = {-1, -1};
    GLint fogMode = -1;
    GLint fogParameters = -1;
    GLint fogColor = -1;
};

AttribState state;
SavedAttribs savedAttribs[attribStackDepth];
int savedAttribCount = 0;
MatrixStack modelviewStack;
MatrixStack projectionStack;
ClientArray vertexArray;
ClientArray normalArray;
ClientArray texCoordArray;
GLenum pendingError = GL_NO_ERROR;
int unpackAlignment = 4;
int packAlignment = 4;

// The level-0 size of each texture name's picture; zero for a name without one. A unit whose
// texture has none is skipped, as OpenGL 1.1 skips a unit with an incomplete texture.
struct TextureSize {
    int width = 0;
    int height = 0;
};
std::vector<TextureSize> textureSizes;

bool insideBegin = false;
GLenum beginMode = 0;
std::vector<Vertex> batch;         // vertices as given between glBegin and glEnd
std::vector<Vertex> pendingQuads;  // quads of glBegin(GL_QUADS) not yet drawn, see flushQuads()
std::vector<Vertex> triangles;     // what is drawn
std::vector<std::uint8_t> readScratch;
std::vector<std::uint8_t> uploadScratch;
MipmapScratch mipmapScratch;

GLuint program = 0;
GLuint vertexArrayObject = 0;
GLuint vertexBuffer = 0;
std::size_t vertexBufferBytes = 0;
Uniforms uniforms;

void recordError(GLenum error) {
    if (pendingError == GL_NO_ERROR) pendingError = error;
}

MatrixStack* currentStack() {
    if (state.matrixMode == glProjection) return &projectionStack;
    return &modelviewStack;
}

Matrix& currentMatrix() {
    MatrixStack* stack = currentStack();
    return stack->entries[stack->top];
}

void flushQuads();

void multiplyCurrent(const Matrix& by) {
    flushQuads();
    currentMatrix() = multiply(currentMatrix(), by);
}

TextureUnit& activeUnit() { return state.units[state.activeUnit]; }

bool hasImage(GLuint texture) { return texture < textureSizes.size() && textureSizes[texture].width > 0; }

// ---- the shader --------------------------------------------------------------------------------

// Unit modes, combiner functions, sources and operands travel as small integers.
enum UnitMode { UnitOff = 0, UnitModulate, UnitReplace, UnitDecal, UnitAdd, UnitCombine };
enum CombineFunction { FnReplace = 0, FnModulate, FnAdd, FnAddSigned, FnInterpolate, FnSubtract };
enum CombineSource { SrcTexture = 0, SrcPrevious, SrcPrimary, SrcConstant };
enum CombineOperand { OpColor = 0, OpOneMinusColor, OpAlpha, OpOneMinusAlpha };

const char* const vertexShaderSource = R"(#version 300 es
in vec3 position;
in vec4 color;
in vec2 texCoord0;
in vec2 texCoord1;
uniform mat4 modelview;
uniform mat4 modelviewProjection;
out vec4 vertexColor;
out vec2 unitCoord0;
out vec2 unitCoord1;
out float eyeDistance;
void main() {
    gl_Position = modelviewProjection * vec4(position, 1.0);
    vertexColor = color;
    unitCoord0 = texCoord0;
    unitCoord1 = texCoord1;
    eyeDistance = abs((modelview * vec4(position, 1.0)).z);
}
)";

const char* const fragmentShaderSource = R"(#version 300 es
precision highp float;
in vec4 vertexColor;
in vec2 unitCoord0;
in vec2 unitCoord1;
in float eyeDistance;
uniform sampler2D unit0;
uniform sampler2D unit1;
uniform ivec2 unitModes;
uniform vec2 unitSizes[2];
uniform ivec2 rgbFunctions;
uniform ivec2 alphaFunctions;
uniform ivec3 rgbSources[2];
uniform ivec3 rgbOperands[2];
uniform ivec3 alphaSources[2];
uniform ivec3 alphaOperands[2];
uniform int fogMode;          // 0 off, 1 linear, 2 exp, 3 exp2
uniform vec3 fogParameters;   // start, end, density
uniform vec3 fogColor;
out vec4 fragmentColor;

// The level of detail as the desktop's Mesa takes it: from the larger of the two screen-axis
// footprints in texels squared, with its quick logarithm (exponent plus mantissa minus one,
// exact at powers of two and up to 0.09 low between them), halved.
float quickLog2(float x) {
    int bits = floatBitsToInt(x);
    float exponent = float(((bits >> 23) & 255) - 127);
    float mantissa = intBitsToFloat((bits & 0x007FFFFF) | 0x3F800000);
    return exponent + mantissa - 1.0;
}

vec4 sampleUnit(sampler2D image, vec2 coord, vec2 size) {
    vec2 acrossX = dFdx(coord) * size;
    vec2 acrossY = dFdy(coord) * size;
    float lod = 0.5 * quickLog2(max(dot(acrossX, acrossX), dot(acrossY, acrossY)));
    return textureLod(image, coord, lod);
}

vec4 source(int which, vec4 texel, vec4 previous) {
    if (which == 0) return texel;
    if (which == 1) return previous;
    if (which == 2) return vertexColor;
    return vec4(0.0);
}

vec3 rgbOperand(int operand, vec4 value) {
    if (operand == 0) return value.rgb;
    if (operand == 1) return 1.0 - value.rgb;
    if (operand == 2) return vec3(value.a);
    return vec3(1.0 - value.a);
}

float alphaOperand(int operand, vec4 value) {
    return operand == 3 ? 1.0 - value.a : value.a;
}

vec3 combineRgb(int function, vec3 a, vec3 b, vec3 c) {
    if (function == 0) return a;
    if (function == 1) return a * b;
    if (function == 2) return a + b;
    if (function == 3) return a + b - 0.5;
    if (function == 4) return a * c + b * (1.0 - c);
    return a - b;
}

float combineAlpha(int function, float a, float b, float c) {
    if (function == 0) return a;
    if (function == 1) return a * b;
    if (function == 2) return a + b;
    if (function == 3) return a + b - 0.5;
    if (function == 4) return a * c + b * (1.0 - c);
    return a - b;
}

vec4 applyUnit(int unit, vec4 texel, vec4 previous) {
    int mode = unitModes[unit];
    if (mode == 1) return previous * texel;
    if (mode == 2) return texel;
    if (mode == 3) return vec4(mix(previous.rgb, texel.rgb, texel.a), previous.a);
    if (mode == 4) return vec4(previous.rgb + texel.rgb, previous.a * texel.a);
    ivec3 rs = rgbSources[unit];
    ivec3 ro = rgbOperands[unit];
    ivec3 as = alphaSources[unit];
    ivec3 ao = alphaOperands[unit];
    vec3 rgb = combineRgb(rgbFunctions[unit], rgbOperand(ro.x, source(rs.x, texel, previous)),
                          rgbOperand(ro.y, source(rs.y, texel, previous)),
                          rgbOperand(ro.z, source(rs.z, texel, previous)));
    float alpha = combineAlpha(alphaFunctions[unit], alphaOperand(ao.x, source(as.x, texel, previous)),
                               alphaOperand(ao.y, source(as.y, texel, previous)),
                               alphaOperand(ao.z, source(as.z, texel, previous)));
    return vec4(rgb, alpha);
}

void main() {
    vec4 color = vertexColor;
    if (unitModes.x != 0) color = clamp(applyUnit(0, sampleUnit(unit0, unitCoord0, unitSizes[0]), color), 0.0, 1.0);
    if (unitModes.y != 0) color = clamp(applyUnit(1, sampleUnit(unit1, unitCoord1, unitSizes[1]), color), 0.0, 1.0);
    if (fogMode != 0) {
        float f;
        if (fogMode == 1) f = (fogParameters.y - eyeDistance) / (fogParameters.y - fogParameters.x);
        else if (fogMode == 2) f = exp(-fogParameters.z * eyeDistance);
        else f = exp(-(fogParameters.z * eyeDistance) * (fogParameters.z * eyeDistance));
        color.rgb = mix(fogColor, color.rgb, clamp(f, 0.0, 1.0));
    }
    fragmentColor = color;
}
)";

enum Attribute : GLuint { PositionAttribute = 0, ColorAttribute, TexCoord0Attribute, TexCoord1Attribute };

GLuint compileShader(GLenum kind, const char* text, std::string* error) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(shader);
    return 0;
}

bool linkProgram(std::string* error) {
    const GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexShaderSource, error);
    if (vertexShader == 0) return false;
    const GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource, error);
    if (fragmentShader == 0) {
        glDeleteShader(vertexShader);
        return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glBindAttribLocation(program, PositionAttribute, "position");
    glBindAttribLocation(program, ColorAttribute, "color");
    glBindAttribLocation(program, TexCoord0Attribute, "texCoord0");
    glBindAttribLocation(program, TexCoord1Attribute, "texCoord1");
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return true;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    *error = std::string("shader program: ") + log;
    glDeleteProgram(program);
    program = 0;
    return false;
}

void findUniforms() {
    uniforms.modelview = glGetUniformLocation(program, "modelview");
    uniforms.modelviewProjection = glGetUniformLocation(program, "modelviewProjection");
    uniforms.samplers[0] = glGetUniformLocation(program, "unit0");
    uniforms.samplers[1] = glGetUniformLocation(program, "unit1");
    uniforms.unitModes = glGetUniformLocation(program, "unitModes");
    uniforms.rgbFunctions = glGetUniformLocation(program, "rgbFunctions");
    uniforms.alphaFunctions = glGetUniformLocation(program, "alphaFunctions");
    for (int unit = 0; unit < unitCount; ++unit) {
        const std::string index = "[" + std::to_string(unit) + "]";
        uniforms.unitSizes[unit] = glGetUniformLocation(program, ("unitSizes" + index).c_str());
        uniforms.rgbSources[unit] = glGetUniformLocation(program, ("rgbSources" + index).c_str());
        uniforms.rgbOperands[unit] = glGetUniformLocation(program, ("rgbOperands" + index).c_str());
        uniforms.alphaSources[unit] = glGetUniformLocation(program, ("alphaSources" + index).c_str());
        uniforms.alphaOperands[unit] = glGetUniformLocation(program, ("alphaOperands" + index).c_str());
    }
    uniforms.fogMode = glGetUniformLocation(program, "fogMode");
    uniforms.fogParameters = glGetUniformLocation(program, "fogParameters");
    uniforms.fogColor = glGetUniformLocation(program, "fogColor");
}

void makeVertexArray() {
    glGenVertexArrays(1, &vertexArrayObject);
    glBindVertexArray(vertexArrayObject);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(PositionAttribute);
    glVertexAttribPointer(PositionAttribute, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(ColorAttribute);
    glVertexAttribPointer(ColorAttribute, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glEnableVertexAttribArray(TexCoord0Attribute);
    glVertexAttribPointer(TexCoord0Attribute, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, texCoords[0])));
    glEnableVertexAttribArray(TexCoord1Attribute);
    glVertexAttribPointer(TexCoord1Attribute, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, texCoords[1])));
}

// ---- handing our state to the context ----------------------------------------------------------

void setCapability(GLenum capability, bool on) {
    if (on) glEnable(capability);
    else glDisable(capability);
}

// Puts every piece of state the WebGL context holds back in line with ours (at start and after
// glPopAttrib).
void applyContextState() {
    setCapability(GL_BLEND, state.blend);
    setCapability(GL_DEPTH_TEST, state.depthTest);
    setCapability(GL_CULL_FACE, state.cullFace);
    glBlendFunc(state.blendSource, state.blendDestination);
    glDepthFunc(state.depthFunction);
    glDepthMask(state.depthMask ? GL_TRUE : GL_FALSE);
    glCullFace(state.cullFaceMode);
    glClearColor(state.clearColor[0], state.clearColor[1], state.clearColor[2], state.clearColor[3]);
    for (int unit = 0; unit < unitCount; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, state.units[unit].texture);
    }
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(state.activeUnit));
}

int unitModeCode(const TextureUnit& unit) {
    if (!unit.enabled || !hasImage(unit.texture)) return UnitOff;
    switch (unit.mode) {
    case glModulate: return UnitModulate;
    case glReplace: return UnitReplace;
    case glDecal: return UnitDecal;
    case glAdd: return UnitAdd;
    case glCombine: return UnitCombine;
    default: return UnitModulate;
    }
}

int functionCode(GLenum function) {
    switch (function) {
    case glReplace: return FnReplace;
    case glModulate: return FnModulate;
    case glAdd: return FnAdd;
    case glAddSigned: return FnAddSigned;
    case glInterpolate: return FnInterpolate;
    case glSubtract: return FnSubtract;
    default: return FnModulate;
    }
}

int sourceCode(GLenum source) {
    switch (source) {
    case glTextureMatrix: return SrcTexture;
    case glPrevious: return SrcPrevious;
    case glPrimaryColor: return SrcPrimary;
    default: return SrcConstant;
    }
}

int operandCode(GLenum operand) {
    switch (operand) {
    case GL_SRC_COLOR: return OpColor;
    case GL_ONE_MINUS_SRC_COLOR: return OpOneMinusColor;
    case GL_SRC_ALPHA: return OpAlpha;
    default: return OpOneMinusAlpha;
    }
}

void sendUniforms() {
    // NOTE: the product is made here in float, as Mesa makes it, rather than in the shader: the
    // vertices then land where the desktop puts them, which decides the pixels on every edge.
    const Matrix& modelview = modelviewStack.entries[modelviewStack.top];
    const Matrix modelviewProjection = multiply(projectionStack.entries[projectionStack.top], modelview);
    glUniformMatrix4fv(uniforms.modelview, 1, GL_FALSE, modelview.m);
    glUniformMatrix4fv(uniforms.modelviewProjection, 1, GL_FALSE, modelviewProjection.m);
    GLint modes[unitCount], rgbFunctions[unitCount], alphaFunctions[unitCount];
    for (int unit = 0; unit < unitCount; ++unit) {
        const TextureUnit& u = state.units[unit];
        modes[unit] = unitModeCode(u);
        rgbFunctions[unit] = functionCode(u.rgb.function);
        alphaFunctions[unit] = functionCode(u.alpha.function);
        GLint rgbSources[3], rgbOperands[3], alphaSources[3], alphaOperands[3];
        for (int i = 0; i < 3; ++i) {
            rgbSources[i] = sourceCode(u.rgb.sources[i]);
            rgbOperands[i] = operandCode(u.rgb.operands[i]);
            alphaSources[i] = sourceCode(u.alpha.sources[i]);
            alphaOperands[i] = operandCode(u.alpha.operands[i]);
        }
        if (modes[unit] != UnitOff) {
            const TextureSize& size = textureSizes[u.texture];
            glUniform2f(uniforms.unitSizes[unit], static_cast<float>(size.width), static_cast<float>(size.height));
        }
        glUniform3iv(uniforms.rgbSources[unit], 1, rgbSources);
        glUniform3iv(uniforms.rgbOperands[unit], 1, rgbOperands);
        glUniform3iv(uniforms.alphaSources[unit], 1, alphaSources);
        glUniform3iv(uniforms.alphaOperands[unit], 1, alphaOperands);
    }
    glUniform2iv(uniforms.unitModes, 1, modes);
    glUniform2iv(uniforms.rgbFunctions, 1, rgbFunctions);
    glUniform2iv(uniforms.alphaFunctions, 1, alphaFunctions);
    int fogMode = 0;
    if (state.fog) fogMode = state.fogMode == GL_LINEAR ? 1 : state.fogMode == glExp ? 2 : 3;
    glUniform1i(uniforms.fogMode, fogMode);
    glUniform3f(uniforms.fogParameters, state.fogStart, state.fogEnd, state.fogDensity);
    glUniform3f(uniforms.fogColor, state.fogColor[0], state.fogColor[1], state.fogColor[2]);
}

// ---- drawing -----------------------------------------------------------------------------------

void drawTriangles() {
    if (triangles.empty()) return;
    if (state.polygonFront != glFill || state.polygonBack != glFill) {
        // Outlines would need lines of the desktop's width and smoothing, which WebGL lacks.
        complainOnce("drawing filled polygons in polygon mode", state.polygonFront);
        return;
    }
    glUseProgram(program);
    glBindVertexArray(vertexArrayObject);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    sendUniforms();
    const std::size_t bytes = triangles.size() * sizeof(Vertex);
    if (bytes > vertexBufferBytes) {
        vertexBufferBytes = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBufferBytes), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), triangles.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
}

Vertex currentVertex(float x, float y, float z) {
    Vertex vertex;
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = z;
    std::memcpy(vertex.color, state.color, sizeof vertex.color);
    std::memcpy(vertex.texCoords, state.texCoords, sizeof vertex.texCoords);
    return vertex;
}

// ---- quads -------------------------------------------------------------------------------------
//
// NOTE: which diagonal splits a quad decides the picture whenever its corners differ in colour or
// it is not flat (the tunnel's bent walls). The desktop's Mesa collects consecutive glBegin(GL_QUADS)
// batches until the state changes, and draws them as one: if no corner of any of them lies outside
// the view volume, each quad 0-1-2-3 becomes 0-1-2 and 0-2-3; if any does, all of them go through
// its clipper and become 0-1-3 and 1-2-3. So we collect quads the same way (pendingQuads), every
// state change that Mesa would flush on draws them first (flushQuads), and the split follows the
// same test. Colours, normals and texture coordinates are not state: they do not flush.

bool outsideViewVolume(const Matrix& clip, const Vertex& vertex) {
    const float* p = vertex.position;
    float c[4];
    for (int row = 0; row < 4; ++row)
        c[row] = clip.m[row] * p[0] + clip.m[4 + row] * p[1] + clip.m[8 + row] * p[2] + clip.m[12 + row];
    return c[0] > c[3] || -c[0] > c[3] || c[1] > c[3] || -c[1] > c[3] || c[2] > c[3] || -c[2] > c[3];
}

bool anyOutsideViewVolume(const std::vector<Vertex>& vertices) {
    const Matrix clip =
        multiply(projectionStack.entries[projectionStack.top], modelviewStack.entries[modelviewStack.top]);
    for (const Vertex& vertex : vertices)
        if (outsideViewVolume(clip, vertex)) return true;
    return false;
}

void flushQuads() {
    if (pendingQuads.empty()) return;
    static const int unclippedSplit[6] = {0, 1, 2, 0, 2, 3};
    static const int clippedSplit[6] = {0, 1, 3, 1, 2, 3};
    const int* split = anyOutsideViewVolume(pendingQuads) ? clippedSplit : unclippedSplit;
    triangles.clear();
    for (std::size_t quad = 0; quad + 4 <= pendingQuads.size(); quad += 4)
        for (int corner = 0; corner < 6; ++corner) triangles.push_back(pendingQuads[quad + static_cast<std::size_t>(split[corner])]);
    pendingQuads.clear();
    drawTriangles();
}

// For a setter: true (after drawing what the old state applies to) when `value` changes `field`.
template <typename T>
bool changes(const T& field, const T& value) {
    if (field == value) return false;
    flushQuads();
    return true;
}

// ---- matrices built from parameters ------------------------------------------------------------

Matrix rotation(float angle, float x, float y, float z) {
    const double radians = static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    const float s = static_cast<float>(std::sin(radians));
    const float c = static_cast<float>(std::cos(radians));
    Matrix r = identityMatrix;
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) return r;
    x /= length;
    y /= length;
    z /= length;
    const float one = 1.0f - c;
    r.m[0] = x * x * one + c;
    r.m[1] = y * x * one + z * s;
    r.m[2] = x * z * one - y * s;
    r.m[4] = x * y * one - z * s;
    r.m[5] = y * y * one + c;
    r.m[6] = y * z * one + x * s;
    r.m[8] = x * z * one + y * s;
    r.m[9] = y * z * one - x * s;
    r.m[10] = z * z * one + c;
    return r;
}

// ---- texture uploads ---------------------------------------------------------------------------

struct UploadTarget {
    int sourceComponents;
    bool swapRedBlue;
    bool keepAlpha;
};

void uploadLevel(void* context, int level, int width, int height, const std::uint8_t* pixels) {
    const UploadTarget& target = *static_cast<const UploadTarget*>(context);
    const int outComponents = target.keepAlpha ? 4 : 3;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    uploadScratch.resize(count * static_cast<std::size_t>(outComponents));
    std::uint8_t* out = uploadScratch.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* in = pixels + i * static_cast<std::size_t>(target.sourceComponents);
        out[0] = target.swapRedBlue ? in[2] : in[0];
        out[1] = in[1];
        out[2] = target.swapRedBlue ? in[0] : in[2];
        if (target.keepAlpha) out[3] = in[3];
        out += outComponents;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level, target.keepAlpha ? GL_RGBA8 : GL_RGB8, width, height, 0,
                 target.keepAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, uploadScratch.data());
}

bool internalFormatHasAlpha(int internalFormat) {
    return internalFormat == 4 || internalFormat == GL_RGBA || internalFormat == GL_RGBA8;
}

} // namespace

// ---- the calls -----------------------------------------------------------------------------------

// The flag glEnable/glDisable sets, and whether the WebGL context holds it too.
static bool* capabilityFlag(unsigned int capability, bool* inContext) {
    *inContext = capability == GL_BLEND || capability == GL_DEPTH_TEST || capability == GL_CULL_FACE;
    switch (capability) {
    case GL_BLEND: return &state.blend;
    case GL_DEPTH_TEST: return &state.depthTest;
    case GL_CULL_FACE: return &state.cullFace;
    case glFog: return &state.fog;
    case glLineSmooth: return &state.lineSmooth;
    case glTexture2D: return &activeUnit().enabled;
    default: return nullptr;
    }
}

static void setCapabilityFlag(unsigned int capability, bool on, const char* call) {
    bool inContext = false;
    bool* flag = capabilityFlag(capability, &inContext);
    if (flag == nullptr) {
        complainOnce(call, capability);
        return;
    }
    if (!changes(*flag, on)) return;
    *flag = on;
    if (inContext) setCapability(capability, on);
}

void enable(unsigned int capability) { setCapabilityFlag(capability, true, "glEnable of"); }

void disable(unsigned int capability) { setCapabilityFlag(capability, false, "glDisable of"); }

static ClientArray* clientArray(unsigned int array) {
    switch (array) {
    case glVertexArray: return &vertexArray;
    case glNormalArray: return &normalArray;
    case glTextureCoordArray: return &texCoordArray;
    default: complainOnce("client array", array); return nullptr;
    }
}

void enableClientState(unsigned int array) {
    if (ClientArray* found = clientArray(array)) found->enabled = true;
}

void disableClientState(unsigned int array) {
    if (ClientArray* found = clientArray(array)) found->enabled = false;
}

void hint(unsigned int target, unsigned int mode) {
    GLenum* hinted = target == glPerspectiveCorrectionHint ? &state.perspectiveHint
                     : target == glLineSmoothHint          ? &state.lineSmoothHint
                                                           : nullptr;
    if (hinted == nullptr) complainOnce("hint", target);
    else if (changes(*hinted, static_cast<GLenum>(mode))) *hinted = mode;
}

void shadeModel(unsigned int mode) {
    if (changes(state.shadeModel, static_cast<GLenum>(mode))) state.shadeModel = mode;
    if (mode != glSmooth) complainOnce("shade model", mode);
}

void polygonMode(unsigned int face, unsigned int mode) {
    if (mode != glFill && mode != glLine && mode != glPoint) {
        complainOnce("polygon mode", mode);
        return;
    }
    const GLenum front = face == GL_FRONT || face == GL_FRONT_AND_BACK ? mode : state.polygonFront;
    const GLenum back = face == GL_BACK || face == GL_FRONT_AND_BACK ? mode : state.polygonBack;
    if (changes(state.polygonFront, front) || changes(state.polygonBack, back)) {
        state.polygonFront = front;
        state.polygonBack = back;
    }
}

void lineWidth(float width) {
    if (changes(state.lineWidth, width)) state.lineWidth = width;
}

void cullFace(unsigned int face) {
    if (!changes(state.cullFaceMode, static_cast<GLenum>(face))) return;
    state.cullFaceMode = face;
    glCullFace(face);
}

void depthFunc(unsigned int function) {
    if (!changes(state.depthFunction, static_cast<GLenum>(function))) return;
    state.depthFunction = function;
    glDepthFunc(function);
}

void depthMask(unsigned char flag) {
    if (!changes(state.depthMask, flag != 0)) return;
    state.depthMask = flag != 0;
    glDepthMask(flag != 0 ? GL_TRUE : GL_FALSE);
}

void blendFunc(unsigned int sourceFactor, unsigned int destinationFactor) {
    if (!(changes(state.blendSource, static_cast<GLenum>(sourceFactor)) ||
          changes(state.blendDestination, static_cast<GLenum>(destinationFactor))))
        return;
    state.blendSource = sourceFactor;
    state.blendDestination = destinationFactor;
    glBlendFunc(sourceFactor, destinationFactor);
}

void fogf(unsigned int name, float value) {
    switch (name) {
    case glFogMode: fogi(name, static_cast<int>(value)); break;
    case glFogDensity: if (changes(state.fogDensity, value)) state.fogDensity = value; break;
    case glFogStart: if (changes(state.fogStart, value)) state.fogStart = value; break;
    case glFogEnd: if (changes(state.fogEnd, value)) state.fogEnd = value; break;
    default: complainOnce("fog parameter", name);
    }
}

void fogi(unsigned int name, int value) {
    if (name != glFogMode) {
        fogf(name, static_cast<float>(value));
        return;
    }
    const auto mode = static_cast<GLenum>(value);
    if (mode != GL_LINEAR && mode != glExp && mode != glExp2) complainOnce("fog mode", mode);
    else if (changes(state.fogMode, mode)) state.fogMode = mode;
}

void fogfv(unsigned int name, const float* values) {
    if (name != glFogColor) {
        fogf(name, values[0]);
        return;
    }
    if (std::memcmp(state.fogColor, values, sizeof state.fogColor) == 0) return;
    flushQuads();
    std::memcpy(state.fogColor, values, sizeof state.fogColor);
}

void pushAttrib(unsigned int mask) {
    flushQuads();
    if (savedAttribCount == attribStackDepth) {
        recordError(glStackOverflow);
        return;
    }
    savedAttribs[savedAttribCount++] = {mask, state};
}

void popAttrib() {
    flushQuads();
    if (savedAttribCount == 0) {
        recordError(glStackUnderflow);
        return;
    }
    const SavedAttribs& saved = savedAttribs[--savedAttribCount];
    const AttribState& old = saved.state;
    const GLbitfield mask = saved.mask;
    if (mask & currentBit) {
        std::memcpy(state.color, old.color, sizeof state.color);
        std::memcpy(state.normal, old.normal, sizeof state.normal);
        std::memcpy(state.texCoords, old.texCoords, sizeof state.texCoords);
    }
    if (mask & (enableBit | colorBufferBit)) state.blend = old.blend;
    if (mask & (enableBit | depthBufferBit)) state.depthTest = old.depthTest;
    if (mask & (enableBit | polygonBit)) state.cullFace = old.cullFace;
    if (mask & (enableBit | fogBit)) state.fog = old.fog;
    if (mask & (enableBit | lineBit)) state.lineSmooth = old.lineSmooth;
    if (mask & (enableBit | textureBit))
        for (int unit = 0; unit < unitCount; ++unit) state.units[unit].enabled = old.units[unit].enabled;
    if (mask & colorBufferBit) {
        state.blendSource = old.blendSource;
        state.blendDestination = old.blendDestination;
        std::memcpy(state.clearColor, old.clearColor, sizeof state.clearColor);
    }
    if (mask & depthBufferBit) {
        state.depthFunction = old.depthFunction;
        state.depthMask = old.depthMask;
    }
    if (mask & polygonBit) {
        state.cullFaceMode = old.cullFaceMode;
        state.polygonFront = old.polygonFront;
        state.polygonBack = old.polygonBack;
    }
    if (mask & lineBit) state.lineWidth = old.lineWidth;
    if (mask & fogBit) {
        state.fogMode = old.fogMode;
        state.fogDensity = old.fogDensity;
        state.fogStart = old.fogStart;
        state.fogEnd = old.fogEnd;
        std::memcpy(state.fogColor, old.fogColor, sizeof state.fogColor);
    }
    if (mask & hintBit) {
        state.perspectiveHint = old.perspectiveHint;
        state.lineSmoothHint = old.lineSmoothHint;
    }
    if (mask & lightingBit) state.shadeModel = old.shadeModel;
    if (mask & transformBit) state.matrixMode = old.matrixMode;
    if (mask & textureBit) {
        state.activeUnit = old.activeUnit;
        for (int unit = 0; unit < unitCount; ++unit) {
            const bool enabled = state.units[unit].enabled;
            state.units[unit] = old.units[unit];
            state.units[unit].enabled = enabled;  // restored above, by the enable or texture bit
        }
    }
    applyContextState();
}

void matrixMode(unsigned int mode) {
    if (mode != glModelview && mode != glProjection) complainOnce("matrix mode", mode);
    else if (changes(state.matrixMode, static_cast<GLenum>(mode))) state.matrixMode = mode;
}

// Every matrix call below draws the quads collected so far first, as Mesa's do.
void loadIdentity() {
    flushQuads();
    currentMatrix() = identityMatrix;
}

void pushMatrix() {
    flushQuads();
    MatrixStack* stack = currentStack();
    if (stack->top + 1 == matrixStackDepth) {
        recordError(glStackOverflow);
        return;
    }
    stack->entries[stack->top + 1] = stack->entries[stack->top];
    ++stack->top;
}

void popMatrix() {
    flushQuads();
    MatrixStack* stack = currentStack();
    if (stack->top == 0) {
        recordError(glStackUnderflow);
        return;
    }
    --stack->top;
}

void translatef(float x, float y, float z) {
    Matrix t = identityMatrix;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    multiplyCurrent(t);
}

void rotatef(float angle, float x, float y, float z) { multiplyCurrent(rotation(angle, x, y, z)); }

void scalef(float x, float y, float z) {
    Matrix s = identityMatrix;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    multiplyCurrent(s);
}

// Multiplies, as GLU does (the matrix is made in double and rounded once to float).
void perspective(double fieldOfViewY, double aspect, double zNear, double zFar) {
    const double halfAngle = fieldOfViewY / 2.0 * 3.14159265358979323846 / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(halfAngle);
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
    const double cotangent = std::cos(halfAngle) / sine;
    Matrix p{};
    p.m[0] = static_cast<float>(cotangent / aspect);
    p.m[5] = static_cast<float>(cotangent);
    p.m[10] = static_cast<float>(-(zFar + zNear) / depth);
    p.m[11] = -1.0f;
    p.m[14] = static_cast<float>(-2.0 * zNear * zFar / depth);
    multiplyCurrent(p);
}

void lookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
            double upY, double upZ) {
    // In float, as GLU computes its view axes.
    float forward[3] = {static_cast<float>(centreX - eyeX), static_cast<float>(centreY - eyeY),
                        static_cast<float>(centreZ - eyeZ)};
    const float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
    auto normalise = [](float* v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length == 0.0f) return;
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    };
    auto cross = [](const float* a, const float* b, float* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalise(forward);
    float side[3];
    cross(forward, up, side);
    normalise(side);
    float trueUp[3];
    cross(side, forward, trueUp);
    Matrix view = identityMatrix;
    for (int i = 0; i < 3; ++i) {
        view.m[i * 4 + 0] = side[i];
        view.m[i * 4 + 1] = trueUp[i];
        view.m[i * 4 + 2] = -forward[i];
    }
    multiplyCurrent(view);
    translatef(static_cast<float>(-eyeX), static_cast<float>(-eyeY), static_cast<float>(-eyeZ));
}

void begin(unsigned int mode) {
    if (mode != GL_TRIANGLES && mode != glQuads) complainOnce("glBegin of", mode);
    insideBegin = true;
    beginMode = mode;
    batch.clear();
}

void end() {
    if (!insideBegin) {
        recordError(GL_INVALID_OPERATION);
        return;
    }
    insideBegin = false;
    if (beginMode == glQuads) {
        pendingQuads.insert(pendingQuads.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 4 * 4));
        return;
    }
    flushQuads();
    if (beginMode != GL_TRIANGLES) return;
    triangles.assign(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 3 * 3));
    drawTriangles();
}

void vertex3f(float x, float y, float z) {
    if (insideBegin) batch.push_back(currentVertex(x, y, z));
}

void vertex3fv(const float* xyz) { vertex3f(xyz[0], xyz[1], xyz[2]); }

void color4f(float red, float green, float blue, float alpha) {
    state.color[0] = red;
    state.color[1] = green;
    state.color[2] = blue;
    state.color[3] = alpha;
}

void color4ub(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha) {
    color4f(red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f);
}

// Normals are kept for the attribute stack only: the show draws without lighting.
void normal3f(float x, float y, float z) {
    state.normal[0] = x;
    state.normal[1] = y;
    state.normal[2] = z;
}

void normal3fv(const float* xyz) { normal3f(xyz[0], xyz[1], xyz[2]); }

void texCoord2f(float s, float t) {
    state.texCoords[0][0] = s;
    state.texCoords[0][1] = t;
}

void texCoord2fv(const float* st) { texCoord2f(st[0], st[1]); }

void multiTexCoord2f(unsigned int unit, float s, float t) {
    const unsigned index = unit - GL_TEXTURE0;
    if (index >= unitCount) {
        complainOnce("texture unit", unit);
        return;
    }
    state.texCoords[index][0] = s;
    state.texCoords[index][1] = t;
}

static void setClientArray(ClientArray* array, int size, unsigned int type, int stride, const void* pointer) {
    if (type != GL_FLOAT) {
        complainOnce("array type", type);
        return;
    }
    array->data = static_cast<const float*>(pointer);
    array->size = size;
    array->stride = stride == 0 ? size : stride / static_cast<int>(sizeof(float));
}

void vertexPointer(int size, unsigned int type, int stride, const void* pointer) {
    setClientArray(&vertexArray, size, type, stride, pointer);
}

void normalPointer(unsigned int type, int stride, const void* pointer) {
    setClientArray(&normalArray, 3, type, stride, pointer);
}

void texCoordPointer(int size, unsigned int type, int stride, const void* pointer) {
    setClientArray(&texCoordArray, size, type, stride, pointer);
}

void drawElements(unsigned int mode, int count, unsigned int type, const void* indices) {
    if (mode != GL_TRIANGLES) {
        complainOnce("glDrawElements of", mode);
        return;
    }
    if (type != GL_UNSIGNED_SHORT) {
        complainOnce("glDrawElements index type", type);
        return;
    }
    if (count < 0) {
        recordError(GL_INVALID_VALUE);
        return;
    }
    flushQuads();
    if (!vertexArray.enabled || vertexArray.data == nullptr) return;
    const auto* index = static_cast<const std::uint16_t*>(indices);
    const bool useTexCoords = texCoordArray.enabled && texCoordArray.data != nullptr;
    triangles.clear();
    for (int i = 0; i < count / 3 * 3; ++i) {
        const std::size_t at = index[i];
        const float* p = vertexArray.data + at * static_cast<std::size_t>(vertexArray.stride);
        Vertex vertex = currentVertex(p[0], p[1], vertexArray.size > 2 ? p[2] : 0.0f);
        if (useTexCoords) {
            const float* t = texCoordArray.data + at * static_cast<std::size_t>(texCoordArray.stride);
            vertex.texCoords[0][0] = t[0];
            vertex.texCoords[0][1] = texCoordArray.size > 1 ? t[1] : 0.0f;
        }
        triangles.push_back(vertex);
    }
    drawTriangles();
}

void activeTexture(unsigned int unit) {
    const unsigned index = unit - GL_TEXTURE0;
    if (index >= unitCount) {
        complainOnce("texture unit", unit);
        return;
    }
    if (!changes(state.activeUnit, static_cast<int>(index))) return;
    state.activeUnit = static_cast<int>(index);
    glActiveTexture(unit);
}

// ---- the show's objects: released with it ------------------------------------------------------
// NOTE: the show never deletes a texture (on the desktop they go with the process); a page lives
// on after the show, so every name made here is kept and stopGlSubset() deletes them all.
static std::vector<GLuint> showTextures;

void genTextures(int count, unsigned int* names) {
    glGenTextures(count, names);
    for (int i = 0; i < count; ++i)
        if (names[i] != 0) showTextures.push_back(names[i]);
}
// ---- end of the show's objects -----------------------------------------------------------------

void bindTexture(unsigned int target, unsigned int name) {
    if (target != glTexture2D) {
        complainOnce("texture target", target);
        return;
    }
    if (!changes(activeUnit().texture, static_cast<GLuint>(name))) return;
    activeUnit().texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
}

void texParameteri(unsigned int target, unsigned int name, int value) {
    if (target != glTexture2D) {
        complainOnce("texture target", target);
        return;
    }
    flushQuads();
    switch (name) {
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER: glTexParameteri(GL_TEXTURE_2D, name, value); break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
        if (static_cast<GLenum>(value) == glClampToBorderless) value = GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, name, value);
        break;
    default: complainOnce("texture parameter", name);
    }
}

void texEnvi(unsigned int target, unsigned int name, int value) {
    if (target != glTextureEnv) {
        complainOnce("texture environment target", target);
        return;
    }
    TextureUnit& unit = activeUnit();
    GLenum* field = nullptr;
    if (name == glTextureEnvMode) field = &unit.mode;
    else if (name == glCombineRgb) field = &unit.rgb.function;
    else if (name == glCombineAlpha) field = &unit.alpha.function;
    else if (name >= glSource0Rgb && name < glSource0Rgb + 3) field = &unit.rgb.sources[name - glSource0Rgb];
    else if (name >= glSource0Alpha && name < glSource0Alpha + 3) field = &unit.alpha.sources[name - glSource0Alpha];
    else if (name >= glOperand0Rgb && name < glOperand0Rgb + 3) field = &unit.rgb.operands[name - glOperand0Rgb];
    else if (name >= glOperand0Alpha && name < glOperand0Alpha + 3) field = &unit.alpha.operands[name - glOperand0Alpha];
    if (field == nullptr) complainOnce("texture environment parameter", name);
    else if (changes(*field, static_cast<GLenum>(value))) *field = static_cast<GLenum>(value);
}

void pixelStorei(unsigned int name, int value) {
    if (value != 1 && value != 2 && value != 4 && value != 8) {
        recordError(GL_INVALID_VALUE);
        return;
    }
    if (name == GL_UNPACK_ALIGNMENT) {
        if (changes(unpackAlignment, value)) unpackAlignment = value;
    } else if (name == GL_PACK_ALIGNMENT) {
        if (changes(packAlignment, value)) packAlignment = value;
    }
    else complainOnce("pixel store parameter", name);
}

int build2DMipmaps(unsigned int target, int internalFormat, int width, int height, unsigned int format,
                   unsigned int type, const void* pixels) {
    if (target != glTexture2D || type != GL_UNSIGNED_BYTE) {
        complainOnce("mipmap target or type", target != glTexture2D ? target : type);
        return static_cast<int>(GL_INVALID_ENUM);
    }
    flushQuads();
    UploadTarget upload{};
    switch (format) {
    case GL_RGB: upload = {3, false, false}; break;
    case glBgr: upload = {3, true, false}; break;
    case GL_RGBA: upload = {4, false, internalFormatHasAlpha(internalFormat)}; break;
    case glBgra: upload = {4, true, internalFormatHasAlpha(internalFormat)}; break;
    default: complainOnce("mipmap pixel format", format); return static_cast<int>(GL_INVALID_ENUM);
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(upload.sourceComponents) +
                                  static_cast<std::size_t>(unpackAlignment - 1)) /
                                 static_cast<std::size_t>(unpackAlignment) * static_cast<std::size_t>(unpackAlignment);
    const MipmapSource source{static_cast<const std::uint8_t*>(pixels), width, height, upload.sourceComponents,
                              rowBytes};
    // The show's pictures were made into levels once, while the page loaded (mipmap_chain.h).
    if (!buildKeptMipmapChain(source, &mipmapScratch, uploadLevel, &upload)) return static_cast<int>(GL_INVALID_VALUE);
    const GLuint texture = activeUnit().texture;
    if (texture >= textureSizes.size()) textureSizes.resize(texture + 1);
    textureSizes[texture] = {mipmapBaseSide(width), mipmapBaseSide(height)};
    return 0;
}

void clearColor(float red, float green, float blue, float alpha) {
    const float colour[4] = {red, green, blue, alpha};
    if (std::memcmp(state.clearColor, colour, sizeof colour) == 0) return;
    flushQuads();
    state.clearColor[0] = red;
    state.clearColor[1] = green;
    state.clearColor[2] = blue;
    state.clearColor[3] = alpha;
    glClearColor(red, green, blue, alpha);
}

void clear(unsigned int mask) {
    flushQuads();
    glClear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

// The default framebuffer is read as WebGL shows it; there is no front buffer to choose.
void readBuffer(unsigned int) {}

void readPixels(int x, int y, int width, int height, unsigned int format, unsigned int type, void* pixels) {
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA) || width < 0 || height < 0) {
        complainOnce("read-back format", format);
        return;
    }
    flushQuads();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    readScratch.resize(count * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readScratch.data());
    const std::size_t components = format == GL_RGB ? 3 : 4;
    const auto alignment = static_cast<std::size_t>(packAlignment);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * components + alignment - 1) / alignment * alignment;
    auto* out = static_cast<std::uint8_t*>(pixels);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* in = readScratch.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4;
        std::uint8_t* line = out + static_cast<std::size_t>(row) * rowBytes;
        for (int column = 0; column < width; ++column)
            std::memcpy(line + static_cast<std::size_t>(column) * components, in + static_cast<std::size_t>(column) * 4, components);
    }
}

void finish() {
    flushQuads();
    glFinish();
}

unsigned int getError() {
    const GLenum ours = pendingError;
    pendingError = GL_NO_ERROR;
    if (ours != GL_NO_ERROR) return ours;
    return glGetError();
}

const unsigned char* getString(unsigned int name) { return glGetString(name); }

} // namespace quillox::webgl

namespace quillox {

bool startGlSubset(std::string* error) {
    if (!webgl::linkProgram(error)) return false;
    webgl::findUniforms();
    webgl::makeVertexArray();
    glUseProgram(webgl::program);
    glUniform1i(webgl::uniforms.samplers[0], 0);
    glUniform1i(webgl::uniforms.samplers[1], 1);
    webgl::state = webgl::AttribState{};
    webgl::savedAttribCount = 0;
    webgl::modelviewStack.top = 0;
    webgl::modelviewStack.entries[0] = webgl::identityMatrix;
    webgl::projectionStack.top = 0;
    webgl::projectionStack.entries[0] = webgl::identityMatrix;
    webgl::vertexArray = {};
    webgl::normalArray = {};
    webgl::texCoordArray = {};
    webgl::pendingError = GL_NO_ERROR;
    webgl::unpackAlignment = 4;
    webgl::packAlignment = 4;
    webgl::insideBegin = false;
    webgl::pendingQuads.clear();
    webgl::applyContextState();
    return true;
}

void flushGlSubset() { webgl::flushQuads(); }

void stopGlSubset() {
    if (webgl::program != 0) glDeleteProgram(webgl::program);
    if (webgl::vertexBuffer != 0) glDeleteBuffers(1, &webgl::vertexBuffer);
    if (webgl::vertexArrayObject != 0) glDeleteVertexArrays(1, &webgl::vertexArrayObject);
    webgl::program = 0;
    webgl::vertexBuffer = 0;
    webgl::vertexArrayObject = 0;
    webgl::vertexBufferBytes = 0;
    webgl::textureSizes.clear();
    // Also after a lost context: WebGL ignores the deletes, and the names are free again.
    if (!webgl::showTextures.empty())
        glDeleteTextures(static_cast<GLsizei>(webgl::showTextures.size()), webgl::showTextures.data());
    webgl::showTextures.clear();
}

GlSubsetProc findGlSubsetProc(const char* name) {
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "glActiveTextureARB") == 0)
        return reinterpret_cast<GlSubsetProc>(&webgl::activeTexture);
    if (std::strcmp(name, "glMultiTexCoord2fARB") == 0)
        return reinterpret_cast<GlSubsetProc>(&webgl::multiTexCoord2f);
    return nullptr;
}

} // namespace quillox
