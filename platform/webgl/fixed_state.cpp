// fixed_state.cpp - the fixed-function state the scenes set: enables, blending, depth, culling,
// fog, hints, the scissor box, the attribute stack, texture environments, pixel store and the
// clear colour. Each setter only stores the value (after drawing what the old one applies to):
// the context gets it at the next draw that relies on it (context_cache.cpp).
#include <cstring>

#include "platform/webgl/gl_subset_calls.h"
#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

// The current colour, normal and texture coordinates in here change without a flush, because
// vertex3f copies colour and coordinates into each staged vertex. The other fields are read when a
// batch is drawn, so waiting quads must be drawn before one of them changes.
AttribState state;
int unpackAlignment = 4;
// readPixels pads its output rows with this value itself. A GL_RGB row 5 pixels wide has 15 bytes,
// which alignment 4 rounds up to 16.
int packAlignment = 4;

namespace {

// A push copies the whole state whatever the mask; the mask is kept beside it and decides at the
// pop which fields come back.
struct SavedAttribs {
    GLbitfield mask;
    AttribState state;
};

// Entries below savedAttribCount are live. The fixed size means a push allocates nothing, but a
// push beyond it is refused.
SavedAttribs savedAttribs[attribStackDepth];
int savedAttribCount = 0;

// The flag glEnable/glDisable sets (the context gets it at the next draw, see syncDrawState).
bool* capabilityFlag(unsigned int capability) {
    switch (capability) {
    case GL_BLEND: return &state.blend;
    case GL_DEPTH_TEST: return &state.depthTest;
    case GL_CULL_FACE: return &state.cullFace;
    case glFog: return &state.fog;
    case glLineSmooth: return &state.lineSmooth;
    case GL_SCISSOR_TEST: return &state.scissorTest;
    // This flag belongs to the active unit, so the same glEnable reaches a different flag after
    // activeTexture.
    case glTexture2D: return &activeUnit().enabled;
    default: return nullptr;
    }
}

void setCapabilityFlag(unsigned int capability, bool on, const char* call) {
    bool* flag = capabilityFlag(capability);
    // An unknown capability is logged and leaves no GL error, so getError does not report it from
    // here.
    if (flag == nullptr) {
        complainOnce(call, capability);
        return;
    }
    // The flush has to come before the write: it draws the waiting quads from `state`, which must
    // still hold the old flag.
    if (!flushIfChanging(*flag, on)) return;
    *flag = on;
}

} // namespace

// Overwrites everything without a flush, so it belongs to start-up: startGlSubset reads the
// scissor box from the context after this call and empties the staged vertices in startImmediate.
void startFixedState() {
    state = AttribState{};
    savedAttribCount = 0;
    unpackAlignment = 4;
    packAlignment = 4;
}

void enable(unsigned int capability) { setCapabilityFlag(capability, true, "glEnable of"); }

void disable(unsigned int capability) { setCapabilityFlag(capability, false, "glDisable of"); }

void hint(unsigned int target, unsigned int mode) {
    GLenum* hinted = target == glPerspectiveCorrectionHint ? &state.perspectiveHint
                     : target == glLineSmoothHint          ? &state.lineSmoothHint
                                                           : nullptr;
    if (hinted == nullptr) complainOnce("hint", target);
    else if (flushIfChanging(*hinted, static_cast<GLenum>(mode))) *hinted = mode;
}

void shadeModel(unsigned int mode) {
    // The mode is stored even if the next line complains about it, so pushAttrib and popAttrib
    // still carry it.
    if (flushIfChanging(state.shadeModel, static_cast<GLenum>(mode))) state.shadeModel = mode;
    if (mode != glSmooth) complainOnce("shade model", mode);
}

void polygonMode(unsigned int face, unsigned int mode) {
    if (mode != glFill && mode != glLine && mode != glPoint) {
        complainOnce("polygon mode", mode);
        return;
    }
    // A face that is not named keeps its mode. With both at glFill, GL_FRONT with glLine gives
    // front glLine and back glFill, and polygonsAreFilled then refuses to draw.
    const GLenum front = face == GL_FRONT || face == GL_FRONT_AND_BACK ? mode : state.polygonFront;
    const GLenum back = face == GL_BACK || face == GL_FRONT_AND_BACK ? mode : state.polygonBack;
    // One flush draws all the waiting quads, so the second test may be skipped once the first
    // finds a change; both fields are then written together.
    if (flushIfChanging(state.polygonFront, front) || flushIfChanging(state.polygonBack, back)) {
        state.polygonFront = front;
        state.polygonBack = back;
    }
}

void lineWidth(float width) {
    if (flushIfChanging(state.lineWidth, width)) state.lineWidth = width;
}

void cullFace(unsigned int face) {
    if (flushIfChanging(state.cullFaceMode, static_cast<GLenum>(face))) state.cullFaceMode = face;
}

void depthFunc(unsigned int function) {
    if (flushIfChanging(state.depthFunction, static_cast<GLenum>(function))) state.depthFunction = function;
}

void depthMask(unsigned char flag) {
    // Any nonzero flag means true. It is reduced to a bool before the comparison, so 1 followed by
    // 255 is no change.
    if (flushIfChanging(state.depthMask, flag != 0)) state.depthMask = flag != 0;
}

void blendFunc(unsigned int sourceFactor, unsigned int destinationFactor) {
    // If the source factor differs, the destination is not tested, as the quads are already drawn.
    // The early return needs both factors unchanged.
    if (!(flushIfChanging(state.blendSource, static_cast<GLenum>(sourceFactor)) ||
          flushIfChanging(state.blendDestination, static_cast<GLenum>(destinationFactor))))
        return;
    state.blendSource = sourceFactor;
    state.blendDestination = destinationFactor;
}

void fogf(unsigned int name, float value) {
    switch (name) {
    // fogf hands on the mode alone and fogi hands on everything but the mode, so the two cannot
    // call each other endlessly.
    case glFogMode: fogi(name, static_cast<int>(value)); break;
    case glFogDensity: if (flushIfChanging(state.fogDensity, value)) state.fogDensity = value; break;
    case glFogStart: if (flushIfChanging(state.fogStart, value)) state.fogStart = value; break;
    case glFogEnd: if (flushIfChanging(state.fogEnd, value)) state.fogEnd = value; break;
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
    else if (flushIfChanging(state.fogMode, mode)) state.fogMode = mode;
}

void fogfv(unsigned int name, const float* values) {
    if (name != glFogColor) {
        fogf(name, values[0]);
        return;
    }
    // Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs no more than an
    // extra flush.
    if (std::memcmp(state.fogColor, values, sizeof state.fogColor) == 0) return;
    flushQuads();
    std::memcpy(state.fogColor, values, sizeof state.fogColor);
}

void pushAttrib(unsigned int mask) {
    // Saving changes no value, yet it ends the run of waiting quads. That matters because quads
    // drawn together share one choice of diagonal.
    flushQuads();
    // A refused push stores nothing, so the pop meant to match it takes the entry of an earlier
    // push.
    if (savedAttribCount == attribStackDepth) {
        recordError(glStackOverflow);
        return;
    }
    savedAttribs[savedAttribCount++] = {mask, state};
}

void popAttrib() {
    // Done once, before any field is restored, since the waiting quads were given under the state
    // about to be replaced.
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
    // Each enable flag comes back with enableBit or with its own group. After a push of enableBit
    // alone, the pop restores blend but leaves the blend factors as they are now.
    if (mask & (enableBit | colorBufferBit)) state.blend = old.blend;
    if (mask & (enableBit | depthBufferBit)) state.depthTest = old.depthTest;
    if (mask & (enableBit | polygonBit)) state.cullFace = old.cullFace;
    if (mask & (enableBit | fogBit)) state.fog = old.fog;
    if (mask & (enableBit | lineBit)) state.lineSmooth = old.lineSmooth;
    if (mask & (enableBit | scissorBit)) state.scissorTest = old.scissorTest;
    // Covers each unit, not just the active one.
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
    if (mask & scissorBit) std::memcpy(state.scissorBox, old.scissorBox, sizeof state.scissorBox);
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
    // Restores which matrix stack is selected; the matrices themselves are not touched here.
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

// The box glClear and every draw keep to while GL_SCISSOR_TEST is on.
void scissor(int x, int y, int width, int height) {
    // Zero width or height is accepted, and x and y may be negative. A refused box leaves the old
    // one in place.
    if (width < 0 || height < 0) {
        recordError(GL_INVALID_VALUE);
        return;
    }
    const GLint box[4] = {x, y, width, height};
    if (std::memcmp(state.scissorBox, box, sizeof box) == 0) return;
    flushQuads();
    std::memcpy(state.scissorBox, box, sizeof box);
}

void activeTexture(unsigned int unit) {
    // The subtraction is unsigned, so a value below GL_TEXTURE0 wraps to a huge index and the one
    // test below catches both ends: GL_TEXTURE1 gives 1, GL_TEXTURE0 - 1 gives 4294967295.
    const unsigned index = unit - GL_TEXTURE0;
    if (index >= unitCount) {
        complainOnce("texture unit", unit);
        return;
    }
    if (flushIfChanging(state.activeUnit, static_cast<int>(index))) state.activeUnit = static_cast<int>(index);
}

void texEnvi(unsigned int target, unsigned int name, int value) {
    if (target != glTextureEnv) {
        complainOnce("texture environment target", target);
        return;
    }
    TextureUnit& unit = activeUnit();
    GLenum* field = nullptr;
    // The three sources and three operands have consecutive names, so the distance from the first
    // is the array index: glSource0Rgb + 2 selects rgb.sources[2]. A name outside these ranges
    // leaves `field` null.
    if (name == glTextureEnvMode) field = &unit.mode;
    else if (name == glCombineRgb) field = &unit.rgb.function;
    else if (name == glCombineAlpha) field = &unit.alpha.function;
    else if (name >= glSource0Rgb && name < glSource0Rgb + 3) field = &unit.rgb.sources[name - glSource0Rgb];
    else if (name >= glSource0Alpha && name < glSource0Alpha + 3) field = &unit.alpha.sources[name - glSource0Alpha];
    else if (name >= glOperand0Rgb && name < glOperand0Rgb + 3) field = &unit.rgb.operands[name - glOperand0Rgb];
    else if (name >= glOperand0Alpha && name < glOperand0Alpha + 3) field = &unit.alpha.operands[name - glOperand0Alpha];
    // The value itself is not checked here; it is stored as given.
    if (field == nullptr) complainOnce("texture environment parameter", name);
    else if (flushIfChanging(*field, static_cast<GLenum>(value))) *field = static_cast<GLenum>(value);
}

void pixelStorei(unsigned int name, int value) {
    // The value is tested before the name, so 3 records GL_INVALID_VALUE even with a name that is
    // not known below.
    if (value != 1 && value != 2 && value != 4 && value != 8) {
        recordError(GL_INVALID_VALUE);
        return;
    }
    if (name == GL_UNPACK_ALIGNMENT) {
        if (flushIfChanging(unpackAlignment, value)) unpackAlignment = value;
    } else if (name == GL_PACK_ALIGNMENT) {
        if (flushIfChanging(packAlignment, value)) packAlignment = value;
    }
    else complainOnce("pixel store parameter", name);
}

void clearColor(float red, float green, float blue, float alpha) {
    const float colour[4] = {red, green, blue, alpha};
    if (std::memcmp(state.clearColor, colour, sizeof colour) == 0) return;
    // Quads do not use the clear colour, but a change to it still ends their run, as with the
    // other setters.
    flushQuads();
    state.clearColor[0] = red;
    state.clearColor[1] = green;
    state.clearColor[2] = blue;
    state.clearColor[3] = alpha;
}

} // namespace quillox::webgl
