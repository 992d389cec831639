// program.cpp - the one shader program that stands in for the fixed-function pipeline, and its
// uniforms: each is compared with what the program last got and sent only when it differs.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

// Builds the shader program and feeds it the OpenGL 1.1 state before a draw. makeProgram()
// compiles, links and looks up the uniform locations; pointSamplersAtUnits() then ties the two
// samplers to their texture units. sendUniforms() reads the shared state and matrix stacks, turns
// GL enums into the small integers the shaders branch on, and passes each value through
// uniformChanges(), which compares it with the record in `sent`. The glUniform calls act on the
// program in use, so this program must be in use by then, and `sent` must be forgotten whenever
// the program no longer holds what it records.
GLuint program = 0;

namespace {

// Locations found by findUniforms() after a successful link. The start value -1 is also what GL
// returns for a name it does not find, and glUniform calls ignore that location.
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
    // While this is false `bits` is uninitialised, so it must be tested before the bits are read.
    bool sent = false;
    // Sixteen words hold the largest uniform here, a 4x4 float matrix of 64 bytes; smaller values
    // use only the first words.
    std::uint32_t bits[16];
};

// One shadow for each uniform that sendUniforms() sends, and for arrays one per element, so a
// change in one unit does not resend the other's. The samplers have none, since
// pointSamplersAtUnits() sets them without comparing.
struct SentUniforms {
    UniformShadow modelview, modelviewProjection, unitModes, rgbFunctions, alphaFunctions;
    UniformShadow fogMode, fogParameters, fogColor;
    UniformShadow unitSizes[unitCount], rgbSources[unitCount], rgbOperands[unitCount];
    UniformShadow alphaSources[unitCount], alphaOperands[unitCount];
};

Uniforms uniforms;
SentUniforms sent;

// Combiner functions, sources and operands travel as small integers (unit modes too, UnitMode).
enum CombineFunction { FnReplace = 0, FnModulate, FnAdd, FnAddSigned, FnInterpolate, FnSubtract };
// These numbers are written out again as literals in the fragment shader's source(), so both must
// change together. SrcConstant has no branch of its own there and reads as zero in all four
// channels.
enum CombineSource { SrcTexture = 0, SrcPrevious, SrcPrimary, SrcConstant };
// rgbOperand() in the fragment shader tells all four apart, while alphaOperand() tests only for 3
// and takes the plain alpha for the rest.
enum CombineOperand { OpColor = 0, OpOneMinusColor, OpAlpha, OpOneMinusAlpha };

// The #version line must come first in a GLSL ES 3.00 source, so the text starts right after the
// opening parenthesis. Only the fog reads eyeDistance, which is why `modelview` may hold an old
// matrix while fog is off.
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

// Returns a shader the caller must delete, or 0 with the reason in `error`; a shader that fails to
// compile is deleted here.
GLuint compileShader(GLenum kind, const char* text, std::string* error) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    // Zeroed so that the log is a terminated string even if GL writes nothing; a longer log is cut
    // to fit.
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(shader);
    return 0;
}

// On success the global `program` holds the linked program; on failure it is 0 if linking failed
// and untouched if a shader did not compile. No shader is left for the caller to delete either
// way.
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
    // Attribute locations take effect only at the next link, so these four calls must come before
    // glLinkProgram().
    glBindAttribLocation(program, PositionAttribute, "position");
    glBindAttribLocation(program, ColorAttribute, "color");
    glBindAttribLocation(program, TexCoord0Attribute, "texCoord0");
    glBindAttribLocation(program, TexCoord1Attribute, "texCoord1");
    glLinkProgram(program);
    // An attached shader is only marked for deletion, so the program keeps what it needs and GL
    // frees the shaders along with it.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return true;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    *error = std::string("shader program: ") + log;
    glDeleteProgram(program);
    // Cleared so that a later deleteProgram() does not delete a name GL may have given out again.
    program = 0;
    return false;
}

// Needs a linked program, since locations are settled by the link and may differ after another
// one.
void findUniforms() {
    uniforms.modelview = glGetUniformLocation(program, "modelview");
    uniforms.modelviewProjection = glGetUniformLocation(program, "modelviewProjection");
    uniforms.samplers[0] = glGetUniformLocation(program, "unit0");
    uniforms.samplers[1] = glGetUniformLocation(program, "unit1");
    uniforms.unitModes = glGetUniformLocation(program, "unitModes");
    uniforms.rgbFunctions = glGetUniformLocation(program, "rgbFunctions");
    uniforms.alphaFunctions = glGetUniformLocation(program, "alphaFunctions");
    // Array elements are looked up one by one, as "unitSizes[0]" and "unitSizes[1]", so each can
    // be sent alone. unitModes and the two function uniforms are ivec2 instead: one location
    // carries both units.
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

int functionCode(GLenum function) {
    switch (function) {
    case glReplace: return FnReplace;
    case glModulate: return FnModulate;
    case glAdd: return FnAdd;
    case glAddSigned: return FnAddSigned;
    case glInterpolate: return FnInterpolate;
    case glSubtract: return FnSubtract;
    // An unknown function counts as modulate, which is also what a new CombineState starts with.
    default: return FnModulate;
    }
}

int sourceCode(GLenum source) {
    switch (source) {
    case glTexture: return SrcTexture;
    case glPrevious: return SrcPrevious;
    case glPrimaryColor: return SrcPrimary;
    // glConstant and any unlisted value end here, and the shader then reads zero.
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
    // Comparing bits rather than numbers means 0.0 and -0.0 count as different, which costs one
    // extra send, while a NaN with the same bits counts as equal.
    if (shadow->sent && std::memcmp(shadow->bits, value, sizeof value) == 0) return false;
    // The value is recorded before it is sent, so a caller that gets true must send it; otherwise
    // the shadow claims something the program never received and later sends are skipped.
    std::memcpy(shadow->bits, value, sizeof value);
    shadow->sent = true;
    return true;
}

} // namespace

// NOTE: the program outlives the show that made it: the page's canvas keeps one WebGL context for
// every run, and the browser's GPU process keys the code it makes for each combination of draw
// state by program. A program kept from the page's warm-up (or an earlier show) therefore finds that
// code made; a new one would make it again at the show's first draw of each, a frozen picture at
// every cut. A context that was lost, or a new canvas's, holds no program of ours: made anew there.
bool makeProgram(std::string* error) {
    if (program != 0 && glIsProgram(program) == GL_TRUE) {
        findUniforms();
        return true;
    }
    // One of a context lost, or of the canvas before this one. NOTE: deleted all the same, which
    // WebGL ignores there but which drops the stale JavaScript object behind the name; the
    // error a context that never had it gives for that is taken at once, being nobody's.
    if (program != 0) {
        glDeleteProgram(program);
        glGetError();
    }
    program = 0;
    if (!linkProgram(error)) return false;
    findUniforms();
    return true;
}

// The values are texture unit numbers, not texture names, so binding another texture needs no new
// call; a newly linked program does.
void pointSamplersAtUnits() {
    glUniform1i(uniforms.samplers[0], 0);
    glUniform1i(uniforms.samplers[1], 1);
}

// Afterwards every uniform the next sendUniforms() reaches counts as changed and is sent.
void forgetSentUniforms() { sent = SentUniforms{}; }

// A unit that is enabled but has no picture counts as off, so the shader passes the colour through
// it unchanged.
UnitMode unitModeCode(const TextureUnit& unit) {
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

// Sends the uniforms the next draw reads and that differ from what the program holds. What the
// shader does not read in this draw (the modelview without fog, a combiner a unit does not use,
// the fog without fog) is left as it is.
void sendUniforms() {
    // NOTE: the product is made here in float, as Mesa makes it, rather than in the shader: the
    // vertices then land where the desktop puts them, which decides the pixels on every edge.
    const Matrix& modelview = topModelview();
    // Projection stands on the left, so a vertex goes through the modelview first.
    const Matrix modelviewProjection = multiply(topProjection(), modelview);
    if (uniformChanges(&sent.modelviewProjection, modelviewProjection.m))
        glUniformMatrix4fv(uniforms.modelviewProjection, 1, GL_FALSE, modelviewProjection.m);
    // The fog test must stay first: uniformChanges() records the matrix as held, so calling it
    // with fog off would mark a matrix as sent that never was.
    if (state.fog && uniformChanges(&sent.modelview, modelview.m))
        glUniformMatrix4fv(uniforms.modelview, 1, GL_FALSE, modelview.m);
    GLint modes[unitCount];
    GLint rgbFunctions[unitCount] = {};
    GLint alphaFunctions[unitCount] = {};
    // Both units share one uniform, so a unit that does not combine keeps its last sent function.
    // If {2, 1} was sent and only unit 0 combines now, still with 2, the pair stays {2, 1} and
    // nothing is sent.
    if (sent.rgbFunctions.sent) std::memcpy(rgbFunctions, sent.rgbFunctions.bits, sizeof rgbFunctions);
    if (sent.alphaFunctions.sent) std::memcpy(alphaFunctions, sent.alphaFunctions.bits, sizeof alphaFunctions);
    bool combines = false;
    for (int unit = 0; unit < unitCount; ++unit) {
        const TextureUnit& u = state.units[unit];
        modes[unit] = unitModeCode(u);
        // The mode is already stored, so the shader still learns that the unit is off; its size
        // and combiner are not needed.
        if (modes[unit] == UnitOff) continue;
        float sizes[2];
        textureSize(u.texture, sizes);
        if (uniformChanges(&sent.unitSizes[unit], sizes)) glUniform2fv(uniforms.unitSizes[unit], 1, sizes);
        if (modes[unit] != UnitCombine) continue;
        combines = true;
        rgbFunctions[unit] = functionCode(u.rgb.function);
        alphaFunctions[unit] = functionCode(u.alpha.function);
        GLint rgbSources[3], rgbOperands[3], alphaSources[3], alphaOperands[3];
        // All three arguments are translated even for a function that uses fewer, because the
        // shader evaluates all three before combining.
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
    // Sent after the loop because one uniform holds the modes of both units.
    if (uniformChanges(&sent.unitModes, modes)) glUniform2iv(uniforms.unitModes, 1, modes);
    if (combines) {
        if (uniformChanges(&sent.rgbFunctions, rgbFunctions)) glUniform2iv(uniforms.rgbFunctions, 1, rgbFunctions);
        if (uniformChanges(&sent.alphaFunctions, alphaFunctions)) glUniform2iv(uniforms.alphaFunctions, 1, alphaFunctions);
    }
    // Sent with fog off too, as 0 is what makes the shader skip its fog branch. An array of one
    // because uniformChanges() takes arrays.
    GLint fogMode[1] = {0};
    if (state.fog) fogMode[0] = state.fogMode == GL_LINEAR ? 1 : state.fogMode == glExp ? 2 : 3;
    if (uniformChanges(&sent.fogMode, fogMode)) glUniform1i(uniforms.fogMode, fogMode[0]);
    if (!state.fog) return;
    // The order is the shader's x, y, z. With linear fog from 10 to 20, a distance of 15 gives (20
    // - 15) / (20 - 10) = 0.5, half fragment colour and half fog.
    const float fogParameters[3] = {state.fogStart, state.fogEnd, state.fogDensity};
    if (uniformChanges(&sent.fogParameters, fogParameters)) glUniform3fv(uniforms.fogParameters, 1, fogParameters);
    // The fourth component is left out: fog changes only the red, green and blue of a fragment,
    // and its alpha stays.
    const float fogColor[3] = {state.fogColor[0], state.fogColor[1], state.fogColor[2]};
    if (uniformChanges(&sent.fogColor, fogColor)) glUniform3fv(uniforms.fogColor, 1, fogColor);
}

} // namespace quillox::webgl
