// The fixed-function state machine over WebGL 2. See gl_subset.h for the contract.
//
// The state the scenes set lives in plain structs here. The WebGL context gets it only when a draw
// needs it, and only what differs from what the context already holds: a shadow of the context
// (program, vertex array object, buffer and texture bindings, enables, blending, depth, culling,
// clear colour, pixel store, constant attributes) and of every uniform is compared first.
//
// Drawing, the way the lean fixed-function layers do it: glVertex writes each vertex once into the
// array that is uploaded; a flush appends it to a streaming buffer (a ring) with one upload and
// draws quads through a static index buffer holding both diagonals, triangles as they are. A batch
// of one colour takes it as a constant attribute; several colours go after the vertices, as bytes
// when they came as bytes. glDrawElements draws the client arrays with their own indices from
// buffers that keep them while their bytes do not change, so a model is uploaded once. Quads alone
// wait for the next state change before they are drawn, because that is what decides how the
// desktop splits them (see "quads" below).
#include "platform/webgl/gl_subset.h"

#include <GLES3/gl3.h>

#include <algorithm>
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

// ---- what is drawn, and where it goes ------------------------------------------------------------

// One vertex as the stream buffer holds it. NOTE: no colour here: a batch of one colour (every
// batch the show draws) gives it as a constant attribute; a batch of several colours appends them
// after its vertices in the same upload, as bytes when they all came as bytes (drawStreamChunk).
struct StreamVertex {
    float position[3];
    float texCoords[unitCount][2];
};

struct Colour {
    float rgba[4];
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

// The last value sent to one uniform, compared bit for bit before the next.
struct UniformShadow {
    bool sent = false;
    std::uint32_t bits[16];
};

struct SentUniforms {
    UniformShadow modelview, modelviewProjection, unitModes, rgbFunctions, alphaFunctions;
    UniformShadow fogMode, fogParameters, fogColor;
    UniformShadow unitSizes[unitCount], rgbSources[unitCount], rgbOperands[unitCount];
    UniformShadow alphaSources[unitCount], alphaOperands[unitCount];
};

// What the WebGL context holds, as this module last set it. NOTE: startGlSubset() forgets it all
// (forgetContext): a new or restored context holds nothing we set, and a shadow that still
// believed otherwise would skip calls the picture needs.
struct ContextShadow {
    GLuint program;
    GLuint vertexArray;
    GLuint arrayBuffer;
    int activeUnit;
    GLuint textures[unitCount];
    signed char blend, depthTest, cullFace, depthMask;  // -1: not known
    GLenum blendSource, blendDestination, depthFunction, cullFaceMode;
    float clearColor[4];
    int packAlignment, unpackAlignment;
    float attributes[4][4];  // the constant value of each vertex attribute
};

// Where one client array of glDrawElements lies in the vertex array object that draws them. The
// pointer outlives a disable: enabling again needs no new pointer when it is the same.
struct AttributePointer {
    bool enabled;
    bool pointed;
    GLint size;
    GLsizei stride;
    std::size_t offset;
};

// A client array (or index list) of glDrawElements as last uploaded. It stays on the GPU while its
// bytes do not change, so a model that never changes is sent once; the bytes are compared with
// the client's before every draw, so one that does change is sent again, whatever the caller says.
struct KeptArray {
    const void* source = nullptr;
    std::size_t offset = 0;             // in the store's buffer
    std::vector<std::uint8_t> bytes;    // what the buffer holds there
    std::uint64_t lastUse = 0;
};

constexpr int keptArrayCount = 32;

struct ArrayStore {
    GLenum target = GL_ARRAY_BUFFER;  // or GL_ELEMENT_ARRAY_BUFFER
    GLuint buffer = 0;
    std::size_t capacity = 0;   // bytes of the buffer
    std::size_t used = 0;       // bytes handed out, from the start
    KeptArray kept[keptArrayCount];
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

// Vertices are written once, by glVertex, into `staged`, which is what is uploaded. It holds the
// quads waiting to be drawn (see "quads"), then the batch between glBegin and glEnd.
bool insideBegin = false;
GLenum beginMode = 0;
std::vector<StreamVertex> staged;
std::vector<Colour> stagedColours;       // one per staged vertex
std::size_t pendingQuadVertices = 0;     // staged vertices of finished glBegin(GL_QUADS) batches
std::size_t batchStart = 0;              // the current glBegin batch's first vertex in `staged`
std::vector<std::uint8_t> colouredScratch;  // vertices and their colours, for a batch of many colours
std::vector<std::uint8_t> readScratch;
std::vector<std::uint8_t> uploadScratch;
MipmapScratch mipmapScratch;

// The stream: glBegin/glEnd vertices, appended flush after flush and started over from the front
// when full (a ring). Its size is what 16-bit indices reach, so that one static index buffer splits
// every quad in it: quad q of the stream is drawn from entries 6q..6q+5 of one half or the other.
constexpr std::size_t streamVertexCapacity = 65536;
constexpr std::size_t streamBytes = streamVertexCapacity * sizeof(StreamVertex);
constexpr std::size_t quadsPerIndexHalf = streamVertexCapacity / 4;
constexpr std::size_t quadIndexHalfBytes = quadsPerIndexHalf * 6 * sizeof(std::uint16_t);
// The most vertices one upload carries (whole quads and whole triangles): with colours as floats
// it still fits the stream many times over.
constexpr std::size_t chunkVertices = 12288;

GLuint program = 0;
GLuint streamBuffer = 0;
GLuint quadIndexBuffer = 0;
GLuint streamVertexArrayObject = 0;          // the stream, one colour for the whole draw
GLuint colouredStreamVertexArrayObject = 0;  // the stream, a colour per vertex
GLuint indexedVertexArrayObject = 0;         // glDrawElements' client arrays, from vertexStore
std::size_t streamCursor = 0;
ArrayStore vertexStore;
ArrayStore indexStore;
std::uint64_t useClock = 0;
AttributePointer indexedPointers[2];         // position, unit 0's coordinates
Uniforms uniforms;
SentUniforms sent;
ContextShadow held;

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
void uploadIfDeferred(GLuint texture);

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

// ---- the context's state, sent only when it changes ----------------------------------------------

void forgetContext() {
    held.program = ~0u;
    held.vertexArray = ~0u;
    held.arrayBuffer = ~0u;
    held.activeUnit = -1;
    for (GLuint& texture : held.textures) texture = ~0u;
    held.blend = held.depthTest = held.cullFace = held.depthMask = -1;
    held.blendSource = held.blendDestination = held.depthFunction = held.cullFaceMode = ~0u;
    for (float& channel : held.clearColor) channel = std::nanf("");
    held.packAlignment = held.unpackAlignment = 0;
    for (auto& attribute : held.attributes)
        for (float& component : attribute) component = std::nanf("");
    for (AttributePointer& pointer : indexedPointers) pointer = {false, false, 0, 0, 0};
    sent = SentUniforms{};
}

void useProgram() {
    if (held.program == program) return;
    held.program = program;
    glUseProgram(program);
}

void bindVertexArray(GLuint vertexArrayObject) {
    if (held.vertexArray == vertexArrayObject) return;
    held.vertexArray = vertexArrayObject;
    glBindVertexArray(vertexArrayObject);
}

void bindArrayBuffer(GLuint buffer) {
    if (held.arrayBuffer == buffer) return;
    held.arrayBuffer = buffer;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void selectUnit(int unit) {
    if (held.activeUnit == unit) return;
    held.activeUnit = unit;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void bindUnitTexture(int unit, GLuint texture) {
    if (held.textures[unit] == texture) return;
    selectUnit(unit);
    held.textures[unit] = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
}

// For work on the active unit's texture object (parameters, pictures): bound on whichever unit
// the context has active, which saves switching units for it.
void bindTextureForWork() {
    if (held.activeUnit < 0) selectUnit(0);
    bindUnitTexture(held.activeUnit, activeUnit().texture);
}

void setCapability(signed char* heldFlag, GLenum capability, bool on) {
    if (*heldFlag == (on ? 1 : 0)) return;
    *heldFlag = on ? 1 : 0;
    if (on) glEnable(capability);
    else glDisable(capability);
}

void setDepthMask(bool on) {
    if (held.depthMask == (on ? 1 : 0)) return;
    held.depthMask = on ? 1 : 0;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void setPackAlignment(int alignment) {
    if (held.packAlignment == alignment) return;
    held.packAlignment = alignment;
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

void setUnpackAlignment(int alignment) {
    if (held.unpackAlignment == alignment) return;
    held.unpackAlignment = alignment;
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void setConstantAttribute(GLuint attribute, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    if (std::memcmp(held.attributes[attribute], value, sizeof value) == 0) return;
    std::memcpy(held.attributes[attribute], value, sizeof value);
    glVertexAttrib4fv(attribute, value);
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

// Brings what the context holds in line with what the next draw relies on. NOTE: lazily, at the
// draw: the scenes set and reset state around every piece, and what no draw saw costs nothing.
// Settings that only matter while their test is on (the blend function, the depth function and
// writes, the culled face) wait until it is on; a unit that is off keeps whatever is bound to it.
void syncDrawState() {
    setCapability(&held.blend, GL_BLEND, state.blend);
    if (state.blend && (held.blendSource != state.blendSource || held.blendDestination != state.blendDestination)) {
        held.blendSource = state.blendSource;
        held.blendDestination = state.blendDestination;
        glBlendFunc(state.blendSource, state.blendDestination);
    }
    setCapability(&held.depthTest, GL_DEPTH_TEST, state.depthTest);
    if (state.depthTest) {
        if (held.depthFunction != state.depthFunction) {
            held.depthFunction = state.depthFunction;
            glDepthFunc(state.depthFunction);
        }
        setDepthMask(state.depthMask);
    }
    setCapability(&held.cullFace, GL_CULL_FACE, state.cullFace);
    if (state.cullFace && held.cullFaceMode != state.cullFaceMode) {
        held.cullFaceMode = state.cullFaceMode;
        glCullFace(state.cullFaceMode);
    }
    // Pictures still waiting for their upload go up first: an upload binds on the active unit.
    for (int unit = 0; unit < unitCount; ++unit)
        if (unitModeCode(state.units[unit]) != UnitOff) uploadIfDeferred(state.units[unit].texture);
    for (int unit = 0; unit < unitCount; ++unit)
        if (unitModeCode(state.units[unit]) != UnitOff) bindUnitTexture(unit, state.units[unit].texture);
    useProgram();
}

// ---- uniforms ------------------------------------------------------------------------------------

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

// True when `value` differs from what the uniform holds; it is then recorded as held.
template <typename T, std::size_t N>
bool uniformChanges(UniformShadow* shadow, const T (&value)[N]) {
    static_assert(sizeof value <= sizeof shadow->bits, "a uniform larger than its shadow");
    if (shadow->sent && std::memcmp(shadow->bits, value, sizeof value) == 0) return false;
    std::memcpy(shadow->bits, value, sizeof value);
    shadow->sent = true;
    return true;
}

// Sends the uniforms the next draw reads and that differ from what the program holds. What the
// shader does not read in this draw (the modelview without fog, a combiner a unit does not use,
// the fog without fog) is left as it is.
void sendUniforms() {
    // NOTE: the product is made here in float, as Mesa makes it, rather than in the shader: the
    // vertices then land where the desktop puts them, which decides the pixels on every edge.
    const Matrix& modelview = modelviewStack.entries[modelviewStack.top];
    const Matrix modelviewProjection = multiply(projectionStack.entries[projectionStack.top], modelview);
    if (uniformChanges(&sent.modelviewProjection, modelviewProjection.m))
        glUniformMatrix4fv(uniforms.modelviewProjection, 1, GL_FALSE, modelviewProjection.m);
    if (state.fog && uniformChanges(&sent.modelview, modelview.m))
        glUniformMatrix4fv(uniforms.modelview, 1, GL_FALSE, modelview.m);
    GLint modes[unitCount];
    GLint rgbFunctions[unitCount] = {};
    GLint alphaFunctions[unitCount] = {};
    if (sent.rgbFunctions.sent) std::memcpy(rgbFunctions, sent.rgbFunctions.bits, sizeof rgbFunctions);
    if (sent.alphaFunctions.sent) std::memcpy(alphaFunctions, sent.alphaFunctions.bits, sizeof alphaFunctions);
    bool combines = false;
    for (int unit = 0; unit < unitCount; ++unit) {
        const TextureUnit& u = state.units[unit];
        modes[unit] = unitModeCode(u);
        if (modes[unit] == UnitOff) continue;
        const TextureSize& size = textureSizes[u.texture];
        const float sizes[2] = {static_cast<float>(size.width), static_cast<float>(size.height)};
        if (uniformChanges(&sent.unitSizes[unit], sizes)) glUniform2fv(uniforms.unitSizes[unit], 1, sizes);
        if (modes[unit] != UnitCombine) continue;
        combines = true;
        rgbFunctions[unit] = functionCode(u.rgb.function);
        alphaFunctions[unit] = functionCode(u.alpha.function);
        GLint rgbSources[3], rgbOperands[3], alphaSources[3], alphaOperands[3];
        for (int i = 0; i < 3; ++i) {
            rgbSources[i] = sourceCode(u.rgb.sources[i]);
            rgbOperands[i] = operandCode(u.rgb.operands[i]);
            alphaSources[i] = sourceCode(u.alpha.sources[i]);
            alphaOperands[i] = operandCode(u.alpha.operands[i]);
        }
        if (uniformChanges(&sent.rgbSources[unit], rgbSources)) glUniform3iv(uniforms.rgbSources[unit], 1, rgbSources);
        if (uniformChanges(&sent.rgbOperands[unit], rgbOperands)) glUniform3iv(uniforms.rgbOperands[unit], 1, rgbOperands);
        if (uniformChanges(&sent.alphaSources[unit], alphaSources))
            glUniform3iv(uniforms.alphaSources[unit], 1, alphaSources);
        if (uniformChanges(&sent.alphaOperands[unit], alphaOperands))
            glUniform3iv(uniforms.alphaOperands[unit], 1, alphaOperands);
    }
    if (uniformChanges(&sent.unitModes, modes)) glUniform2iv(uniforms.unitModes, 1, modes);
    if (combines) {
        if (uniformChanges(&sent.rgbFunctions, rgbFunctions)) glUniform2iv(uniforms.rgbFunctions, 1, rgbFunctions);
        if (uniformChanges(&sent.alphaFunctions, alphaFunctions)) glUniform2iv(uniforms.alphaFunctions, 1, alphaFunctions);
    }
    GLint fogMode[1] = {0};
    if (state.fog) fogMode[0] = state.fogMode == GL_LINEAR ? 1 : state.fogMode == glExp ? 2 : 3;
    if (uniformChanges(&sent.fogMode, fogMode)) glUniform1i(uniforms.fogMode, fogMode[0]);
    if (!state.fog) return;
    const float fogParameters[3] = {state.fogStart, state.fogEnd, state.fogDensity};
    if (uniformChanges(&sent.fogParameters, fogParameters)) glUniform3fv(uniforms.fogParameters, 1, fogParameters);
    const float fogColor[3] = {state.fogColor[0], state.fogColor[1], state.fogColor[2]};
    if (uniformChanges(&sent.fogColor, fogColor)) glUniform3fv(uniforms.fogColor, 1, fogColor);
}

// ---- the buffers and vertex array objects --------------------------------------------------------

void pointStreamAttributes() {
    const GLsizei stride = sizeof(StreamVertex);
    glEnableVertexAttribArray(PositionAttribute);
    glVertexAttribPointer(PositionAttribute, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(StreamVertex, position)));
    glEnableVertexAttribArray(TexCoord0Attribute);
    glVertexAttribPointer(TexCoord0Attribute, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(StreamVertex, texCoords[0])));
    glEnableVertexAttribArray(TexCoord1Attribute);
    glVertexAttribPointer(TexCoord1Attribute, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(StreamVertex, texCoords[1])));
}

// Every buffer and vertex array object the subset draws with; the shadow must be forgotten first.
void makeBuffersAndArrays() {
    glGenBuffers(1, &streamBuffer);
    bindArrayBuffer(streamBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamBytes), nullptr, GL_STREAM_DRAW);
    streamCursor = 0;

    // The quad index buffer: the first half splits quad 0-1-2-3 into 0-1-2 and 0-2-3, the
    // second into 0-1-3 and 1-2-3 (see "quads" for which the desktop takes when).
    std::vector<std::uint16_t> quadIndices(2 * quadsPerIndexHalf * 6);
    static const int splits[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 1, 3, 1, 2, 3}};
    for (std::size_t half = 0; half < 2; ++half)
        for (std::size_t quad = 0; quad < quadsPerIndexHalf; ++quad)
            for (std::size_t corner = 0; corner < 6; ++corner)
                quadIndices[(half * quadsPerIndexHalf + quad) * 6 + corner] =
                    static_cast<std::uint16_t>(quad * 4 + static_cast<std::size_t>(splits[half][corner]));
    glGenBuffers(1, &quadIndexBuffer);
    glGenVertexArrays(1, &streamVertexArrayObject);
    glGenVertexArrays(1, &colouredStreamVertexArrayObject);
    bindVertexArray(streamVertexArrayObject);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadIndices.size() * sizeof(std::uint16_t)),
                 quadIndices.data(), GL_STATIC_DRAW);
    pointStreamAttributes();
    bindVertexArray(colouredStreamVertexArrayObject);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    pointStreamAttributes();
    glEnableVertexAttribArray(ColorAttribute);  // pointed per draw, at the colours after the vertices

    vertexStore.target = GL_ARRAY_BUFFER;
    indexStore.target = GL_ELEMENT_ARRAY_BUFFER;
    glGenBuffers(1, &vertexStore.buffer);
    glGenBuffers(1, &indexStore.buffer);
    glGenVertexArrays(1, &indexedVertexArrayObject);
    bindVertexArray(indexedVertexArrayObject);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexStore.buffer);
    for (ArrayStore* store : {&vertexStore, &indexStore}) {
        store->capacity = 0;
        store->used = 0;
        for (KeptArray& kept : store->kept) {
            kept.source = nullptr;
            kept.bytes.clear();
            kept.lastUse = 0;
        }
    }
}

void deleteBuffersAndArrays() {
    const GLuint buffers[] = {streamBuffer, quadIndexBuffer, vertexStore.buffer, indexStore.buffer};
    const GLuint arrays[] = {streamVertexArrayObject, colouredStreamVertexArrayObject, indexedVertexArrayObject};
    glDeleteBuffers(4, buffers);
    glDeleteVertexArrays(3, arrays);
    streamBuffer = quadIndexBuffer = vertexStore.buffer = indexStore.buffer = 0;
    streamVertexArrayObject = colouredStreamVertexArrayObject = indexedVertexArrayObject = 0;
    for (ArrayStore* store : {&vertexStore, &indexStore}) {
        store->capacity = 0;
        store->used = 0;
        for (KeptArray& kept : store->kept) {
            kept.source = nullptr;
            kept.bytes.clear();
        }
    }
}

// ---- drawing the stream --------------------------------------------------------------------------

// Room for `bytes` in the stream, at a multiple of four vertices (so the quad index buffer fits
// the draw); from the front again when the rest is too short.
std::size_t reserveStream(std::size_t bytes) {
    constexpr std::size_t alignment = 4 * sizeof(StreamVertex);
    std::size_t offset = (streamCursor + alignment - 1) / alignment * alignment;
    if (offset + bytes > streamBytes) offset = 0;
    streamCursor = offset + bytes;
    return offset;
}

bool isByteValue(float value) {
    const float scaled = std::nearbyint(value * 255.0f);
    return scaled >= 0.0f && scaled <= 255.0f && scaled / 255.0f == value;
}

// Uploads staged vertices [first, first + count) with one call and draws them: as quads through
// the quad index buffer (`clipped` picks the split), or as triangles.
void drawStreamChunk(std::size_t first, std::size_t count, bool quads, bool clipped) {
    const Colour& firstColour = stagedColours[first];
    bool oneColour = true;
    for (std::size_t i = first + 1; i < first + count && oneColour; ++i)
        oneColour = std::memcmp(&stagedColours[i], &firstColour, sizeof firstColour) == 0;
    const std::size_t vertexBytes = count * sizeof(StreamVertex);
    const void* data = staged.data() + first;
    std::size_t uploadBytes = vertexBytes;
    bool byteColours = false;
    if (!oneColour) {
        byteColours = true;
        for (std::size_t i = first; i < first + count && byteColours; ++i)
            for (float channel : stagedColours[i].rgba) byteColours = byteColours && isByteValue(channel);
        const std::size_t colourBytes = byteColours ? 4 : sizeof(Colour);
        uploadBytes = vertexBytes + count * colourBytes;
        colouredScratch.resize(uploadBytes);
        std::memcpy(colouredScratch.data(), data, vertexBytes);
        std::uint8_t* out = colouredScratch.data() + vertexBytes;
        for (std::size_t i = first; i < first + count; ++i, out += colourBytes) {
            if (!byteColours) {
                std::memcpy(out, stagedColours[i].rgba, sizeof(Colour));
                continue;
            }
            for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>(std::nearbyint(stagedColours[i].rgba[c] * 255.0f));
        }
        data = colouredScratch.data();
    }
    const std::size_t offset = reserveStream(uploadBytes);
    const std::size_t base = offset / sizeof(StreamVertex);
    bindArrayBuffer(streamBuffer);
    if (oneColour) {
        bindVertexArray(streamVertexArrayObject);
        setConstantAttribute(ColorAttribute, firstColour.rgba[0], firstColour.rgba[1], firstColour.rgba[2],
                             firstColour.rgba[3]);
    } else {
        // The colours follow the vertices: vertex `base` finds its own at the block's start.
        bindVertexArray(colouredStreamVertexArrayObject);
        const std::size_t colourStride = byteColours ? 4 : sizeof(Colour);
        glVertexAttribPointer(ColorAttribute, 4, byteColours ? GL_UNSIGNED_BYTE : GL_FLOAT, byteColours ? GL_TRUE : GL_FALSE,
                              static_cast<GLsizei>(colourStride),
                              reinterpret_cast<const void*>(offset + vertexBytes - base * colourStride));
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(uploadBytes), data);
    if (quads) {
        const std::size_t indexOffset = (clipped ? quadIndexHalfBytes : 0) + base / 4 * 6 * sizeof(std::uint16_t);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count / 4 * 6), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(indexOffset));
    } else {
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(base), static_cast<GLsizei>(count));
    }
}

bool polygonsAreFilled() {
    if (state.polygonFront == glFill && state.polygonBack == glFill) return true;
    // Outlines would need lines of the desktop's width and smoothing, which WebGL lacks.
    complainOnce("drawing filled polygons in polygon mode", state.polygonFront);
    return false;
}

bool anyOutsideViewVolume(std::size_t count);

// Draws staged vertices [0, count): whole quads, or whole triangles.
void drawStaged(std::size_t count, bool quads) {
    if (count == 0 || !polygonsAreFilled()) return;
    const bool clipped = quads && anyOutsideViewVolume(count);
    syncDrawState();
    sendUniforms();
    for (std::size_t first = 0; first < count; first += chunkVertices)
        drawStreamChunk(first, std::min(chunkVertices, count - first), quads, clipped);
}

StreamVertex currentVertex(float x, float y, float z) {
    StreamVertex vertex;
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = z;
    std::memcpy(vertex.texCoords, state.texCoords, sizeof vertex.texCoords);
    return vertex;
}

// ---- quads -------------------------------------------------------------------------------------
//
// NOTE: which diagonal splits a quad decides the picture whenever its corners differ in colour or
// it is not flat (the tunnel's bent walls). The desktop's Mesa collects consecutive glBegin(GL_QUADS)
// batches until the state changes, and draws them as one: if no corner of any of them lies outside
// the view volume, each quad 0-1-2-3 becomes 0-1-2 and 0-2-3; if any does, all of them go through
// its clipper and become 0-1-3 and 1-2-3. So we collect quads the same way (the staged vertices),
// every state change that Mesa would flush on draws them first (flushQuads), and the split follows
// the same test. Colours, normals and texture coordinates are not state: they do not flush.

bool outsideViewVolume(const Matrix& clip, const float* p) {
    float c[4];
    for (int row = 0; row < 4; ++row)
        c[row] = clip.m[row] * p[0] + clip.m[4 + row] * p[1] + clip.m[8 + row] * p[2] + clip.m[12 + row];
    return c[0] > c[3] || -c[0] > c[3] || c[1] > c[3] || -c[1] > c[3] || c[2] > c[3] || -c[2] > c[3];
}

bool anyOutsideViewVolume(std::size_t count) {
    const Matrix clip =
        multiply(projectionStack.entries[projectionStack.top], modelviewStack.entries[modelviewStack.top]);
    for (std::size_t i = 0; i < count; ++i)
        if (outsideViewVolume(clip, staged[i].position)) return true;
    return false;
}

void flushQuads() {
    const std::size_t count = pendingQuadVertices;
    if (count == 0) return;
    pendingQuadVertices = 0;
    drawStaged(count, true);
    // A batch still being given (a state call between glBegin and glEnd) moves to the front.
    staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(count));
    stagedColours.erase(stagedColours.begin(), stagedColours.begin() + static_cast<std::ptrdiff_t>(count));
    batchStart = batchStart >= count ? batchStart - count : 0;
}

// For a setter: true (after drawing what the old state applies to) when `value` changes `field`.
template <typename T>
bool changes(const T& field, const T& value) {
    if (field == value) return false;
    flushQuads();
    return true;
}

// ---- client arrays kept on the GPU ---------------------------------------------------------------

void bindStore(const ArrayStore& store) {
    // The index buffer is part of the vertex array object that draws from it.
    if (store.target == GL_ELEMENT_ARRAY_BUFFER) bindVertexArray(indexedVertexArrayObject);
    else bindArrayBuffer(store.buffer);
}

std::size_t roundUpToFour(std::size_t bytes) { return (bytes + 3) / 4 * 4; }

// Makes the store's buffer large enough for every array it keeps, and puts them all in again.
void regrowStore(ArrayStore* store) {
    std::size_t needed = 0;
    for (const KeptArray& kept : store->kept)
        if (kept.source != nullptr) needed += roundUpToFour(kept.bytes.size());
    store->capacity = std::max<std::size_t>({std::size_t{65536}, needed * 2, store->capacity});
    bindStore(*store);
    glBufferData(store->target, static_cast<GLsizeiptr>(store->capacity), nullptr, GL_STATIC_DRAW);
    store->used = 0;
    for (KeptArray& kept : store->kept) {
        if (kept.source == nullptr) continue;
        kept.offset = store->used;
        store->used += roundUpToFour(kept.bytes.size());
        glBufferSubData(store->target, static_cast<GLintptr>(kept.offset), static_cast<GLsizeiptr>(kept.bytes.size()),
                        kept.bytes.data());
    }
}

// Makes sure the store's buffer holds the client's `size` bytes at `source`; returns the slot that
// says where. Unchanged bytes cost a comparison, changed ones one upload.
int keepArray(ArrayStore* store, const void* source, std::size_t size) {
    ++useClock;
    int slot = -1;
    for (int i = 0; i < keptArrayCount; ++i)
        if (store->kept[i].source == source) slot = i;
    if (slot >= 0 && store->kept[slot].bytes.size() >= size) {
        KeptArray& kept = store->kept[slot];
        kept.lastUse = useClock;
        if (std::memcmp(kept.bytes.data(), source, size) != 0) {
            std::memcpy(kept.bytes.data(), source, size);
            bindStore(*store);
            glBufferSubData(store->target, static_cast<GLintptr>(kept.offset), static_cast<GLsizeiptr>(size), source);
        }
        return slot;
    }
    if (slot < 0) {
        // A new array takes a free slot, or the one unused longest (its bytes stay in the buffer,
        // unused, until the store next grows).
        slot = 0;
        for (int i = 1; i < keptArrayCount; ++i)
            if (store->kept[i].lastUse < store->kept[slot].lastUse) slot = i;
    }
    KeptArray& kept = store->kept[slot];
    kept.source = source;
    kept.lastUse = useClock;
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    kept.bytes.assign(bytes, bytes + size);
    if (store->used + roundUpToFour(size) > store->capacity) {
        regrowStore(store);
        return slot;
    }
    kept.offset = store->used;
    store->used += roundUpToFour(size);
    bindStore(*store);
    glBufferSubData(store->target, static_cast<GLintptr>(kept.offset), static_cast<GLsizeiptr>(size), source);
    return slot;
}

// The bytes of a client array that indices up to `highest` read.
std::size_t arrayBytes(const ClientArray& array, std::size_t highest) {
    return (highest * static_cast<std::size_t>(array.stride) + static_cast<std::size_t>(array.size)) * sizeof(float);
}

// Points one attribute of the indexed vertex array object at a kept array (which must be bound).
void pointIndexedAttribute(int which, GLuint attribute, const ClientArray& array, std::size_t offset) {
    AttributePointer& pointer = indexedPointers[which];
    const GLint size = std::min(array.size, which == 0 ? 3 : 2);
    const auto stride = static_cast<GLsizei>(static_cast<std::size_t>(array.stride) * sizeof(float));
    if (!pointer.enabled) glEnableVertexAttribArray(attribute);
    if (!pointer.pointed || pointer.size != size || pointer.stride != stride || pointer.offset != offset)
        glVertexAttribPointer(attribute, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    pointer = {true, true, size, stride, offset};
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
    setUnpackAlignment(1);
    glTexImage2D(GL_TEXTURE_2D, level, target.keepAlpha ? GL_RGBA8 : GL_RGB8, width, height, 0,
                 target.keepAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, uploadScratch.data());
}

bool internalFormatHasAlpha(int internalFormat) {
    return internalFormat == 4 || internalFormat == GL_RGBA || internalFormat == GL_RGBA8;
}

// ---- deferred uploads --------------------------------------------------------------------------
// A live show in a page asks for all its pictures at the start, and uploading every level of all of
// them there would hold the page up after NINJA!. A picture whose levels were kept while the page
// loaded is only noted then, and uploaded by uploadDeferredTextures() a few at a time after the
// frames, or at the latest just before a draw samples it. Sampling happens only in a draw, so
// what is drawn is the same. The kept levels are the chain's own copy: the caller's pixels may go.

struct DeferredUpload {
    GLuint texture;
    const KeptMipmapChain* chain;
    UploadTarget target;
};

bool deferringUploads = false;
std::vector<DeferredUpload> deferredUploads;   // in the order the show asked for them

void uploadDeferred(std::size_t index) {
    DeferredUpload upload = deferredUploads[index];
    deferredUploads.erase(deferredUploads.begin() + static_cast<std::ptrdiff_t>(index));
    if (held.activeUnit < 0) selectUnit(0);
    bindUnitTexture(held.activeUnit, upload.texture);
    sendKeptMipmapChain(*upload.chain, uploadLevel, &upload.target);
}

// Where the texture's pending upload stands, or deferredUploads.size() when none waits.
std::size_t deferredIndex(GLuint texture) {
    std::size_t i = 0;
    while (i < deferredUploads.size() && deferredUploads[i].texture != texture) ++i;
    return i;
}

void uploadIfDeferred(GLuint texture) {
    const std::size_t i = deferredIndex(texture);
    if (i < deferredUploads.size()) uploadDeferred(i);
}

// A later upload to the same name replaces the pending one, as it would replace the image.
void forgetDeferred(GLuint texture) {
    const std::size_t i = deferredIndex(texture);
    if (i < deferredUploads.size()) deferredUploads.erase(deferredUploads.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace

// ---- the calls -----------------------------------------------------------------------------------

// The flag glEnable/glDisable sets (the context gets it at the next draw, see syncDrawState).
static bool* capabilityFlag(unsigned int capability) {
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
    bool* flag = capabilityFlag(capability);
    if (flag == nullptr) {
        complainOnce(call, capability);
        return;
    }
    if (!changes(*flag, on)) return;
    *flag = on;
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
    if (changes(state.cullFaceMode, static_cast<GLenum>(face))) state.cullFaceMode = face;
}

void depthFunc(unsigned int function) {
    if (changes(state.depthFunction, static_cast<GLenum>(function))) state.depthFunction = function;
}

void depthMask(unsigned char flag) {
    if (changes(state.depthMask, flag != 0)) state.depthMask = flag != 0;
}

void blendFunc(unsigned int sourceFactor, unsigned int destinationFactor) {
    if (!(changes(state.blendSource, static_cast<GLenum>(sourceFactor)) ||
          changes(state.blendDestination, static_cast<GLenum>(destinationFactor))))
        return;
    state.blendSource = sourceFactor;
    state.blendDestination = destinationFactor;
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
    if (insideBegin) {
        recordError(GL_INVALID_OPERATION);
        return;
    }
    // Anything but quads ends the run of quads waiting; nothing may change the state before glEnd.
    if (mode != glQuads) flushQuads();
    insideBegin = true;
    beginMode = mode;
    batchStart = staged.size();
}

void end() {
    if (!insideBegin) {
        recordError(GL_INVALID_OPERATION);
        return;
    }
    insideBegin = false;
    const std::size_t given = staged.size() - batchStart;
    const std::size_t whole = beginMode == glQuads ? given / 4 * 4 : given / 3 * 3;
    staged.resize(batchStart + whole);
    stagedColours.resize(batchStart + whole);
    if (beginMode == glQuads) {
        pendingQuadVertices = staged.size();
        return;
    }
    drawStaged(staged.size(), false);
    staged.clear();
    stagedColours.clear();
}

void vertex3f(float x, float y, float z) {
    if (!insideBegin || (beginMode != glQuads && beginMode != GL_TRIANGLES)) return;
    staged.push_back(currentVertex(x, y, z));
    Colour colour;
    std::memcpy(colour.rgba, state.color, sizeof colour.rgba);
    stagedColours.push_back(colour);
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
    const int indexCount = count / 3 * 3;
    if (indexCount == 0 || !polygonsAreFilled()) return;
    const auto* index = static_cast<const std::uint16_t*>(indices);
    std::size_t highest = 0;
    for (int i = 0; i < indexCount; ++i) highest = std::max<std::size_t>(highest, index[i]);
    const bool useTexCoords = texCoordArray.enabled && texCoordArray.data != nullptr;
    // The arrays and the indices as they are now, on the GPU; the offsets are read only after the
    // last of them is kept, since keeping one may move the others.
    const int positionSlot = keepArray(&vertexStore, vertexArray.data, arrayBytes(vertexArray, highest));
    const int texCoordSlot =
        useTexCoords ? keepArray(&vertexStore, texCoordArray.data, arrayBytes(texCoordArray, highest)) : -1;
    const int indexSlot = keepArray(&indexStore, indices, static_cast<std::size_t>(indexCount) * sizeof(std::uint16_t));
    syncDrawState();
    sendUniforms();
    bindVertexArray(indexedVertexArrayObject);
    bindArrayBuffer(vertexStore.buffer);
    pointIndexedAttribute(0, PositionAttribute, vertexArray, vertexStore.kept[positionSlot].offset);
    if (useTexCoords) {
        pointIndexedAttribute(1, TexCoord0Attribute, texCoordArray, vertexStore.kept[texCoordSlot].offset);
    } else {
        if (indexedPointers[1].enabled) glDisableVertexAttribArray(TexCoord0Attribute);
        indexedPointers[1].enabled = false;
        setConstantAttribute(TexCoord0Attribute, state.texCoords[0][0], state.texCoords[0][1], 0.0f, 1.0f);
    }
    setConstantAttribute(ColorAttribute, state.color[0], state.color[1], state.color[2], state.color[3]);
    setConstantAttribute(TexCoord1Attribute, state.texCoords[1][0], state.texCoords[1][1], 0.0f, 1.0f);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(indexStore.kept[indexSlot].offset));
}

void activeTexture(unsigned int unit) {
    const unsigned index = unit - GL_TEXTURE0;
    if (index >= unitCount) {
        complainOnce("texture unit", unit);
        return;
    }
    if (changes(state.activeUnit, static_cast<int>(index))) state.activeUnit = static_cast<int>(index);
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
    if (changes(activeUnit().texture, static_cast<GLuint>(name))) activeUnit().texture = name;
}

void texParameteri(unsigned int target, unsigned int name, int value) {
    if (target != glTexture2D) {
        complainOnce("texture target", target);
        return;
    }
    flushQuads();
    bindTextureForWork();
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
    const GLuint texture = activeUnit().texture;
    forgetDeferred(texture);
    const KeptMipmapChain* kept = deferringUploads && texture != 0 ? findKeptMipmapChain(source) : nullptr;
    if (kept != nullptr) {
        deferredUploads.push_back({texture, kept, upload});
    } else {
        bindTextureForWork();
        // The show's pictures were made into levels once, while the page loaded (mipmap_chain.h).
        if (!buildKeptMipmapChain(source, &mipmapScratch, uploadLevel, &upload))
            return static_cast<int>(GL_INVALID_VALUE);
    }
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
}

void clear(unsigned int mask) {
    flushQuads();
    if ((mask & GL_COLOR_BUFFER_BIT) != 0 && std::memcmp(held.clearColor, state.clearColor, sizeof state.clearColor) != 0) {
        std::memcpy(held.clearColor, state.clearColor, sizeof state.clearColor);
        glClearColor(state.clearColor[0], state.clearColor[1], state.clearColor[2], state.clearColor[3]);
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0) setDepthMask(state.depthMask);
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
    setPackAlignment(4);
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

// NOTE: makes every object anew and forgets what the context held: it serves a fresh context and
// one restored after a loss alike, neither of which holds anything of ours.
bool startGlSubset(std::string* error) {
    if (!webgl::linkProgram(error)) return false;
    webgl::findUniforms();
    webgl::forgetContext();
    webgl::makeBuffersAndArrays();
    webgl::useProgram();
    // Read-back and pictures use these; set here, they cost no frame a call.
    webgl::setPackAlignment(4);
    webgl::setUnpackAlignment(1);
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
    webgl::staged.clear();
    webgl::stagedColours.clear();
    webgl::pendingQuadVertices = 0;
    webgl::batchStart = 0;
    return true;
}

void flushGlSubset() { webgl::flushQuads(); }

void stopGlSubset() {
    if (webgl::program != 0) glDeleteProgram(webgl::program);
    webgl::program = 0;
    webgl::deleteBuffersAndArrays();
    webgl::textureSizes.clear();
    // Also after a lost context: WebGL ignores the deletes, and the names are free again.
    if (!webgl::showTextures.empty())
        glDeleteTextures(static_cast<GLsizei>(webgl::showTextures.size()), webgl::showTextures.data());
    webgl::showTextures.clear();
    webgl::deferredUploads.clear();
}

void deferKeptPictureUploads(bool defer) { webgl::deferringUploads = defer; }

std::size_t uploadDeferredTextures(std::size_t byteBudget) {
    std::size_t sent = 0;
    while (!webgl::deferredUploads.empty()) {
        const std::size_t bytes = webgl::keptMipmapChainBytes(*webgl::deferredUploads.front().chain);
        if (sent > 0 && sent + bytes > byteBudget) break;
        sent += bytes;
        webgl::uploadDeferred(0);
    }
    return webgl::deferredUploads.size();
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
