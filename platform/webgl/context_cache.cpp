// context_cache.cpp - what the WebGL context holds, as this module last set it, and the calls
// that change it only where it differs: the program, vertex array object, buffer and texture
// bindings, enables, blending, depth, culling, scissor, clear colour, pixel store and constant
// attributes. syncDrawState() brings it in line with what the next draw relies on.
#include <cmath>
#include <cstring>

#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

namespace {

// What the WebGL context holds, as this module last set it. NOTE: startGlSubset() forgets it all
// (forgetContext): a new or restored context holds nothing we set, and a shadow that still
// believed otherwise would skip calls the picture needs.
struct ContextShadow {
    GLuint program;
    GLuint vertexArray;
    GLuint arrayBuffer;
    int activeUnit;
    GLuint textures[unitCount];
    signed char blend, depthTest, cullFace, depthMask, scissorTest;  // -1: not known
    GLenum blendSource, blendDestination, depthFunction, cullFaceMode;
    GLint scissorBox[4];  // width -1: not known
    float clearColor[4];
    int packAlignment, unpackAlignment;
    float attributes[4][4];  // the constant value of each vertex attribute
};

ContextShadow held;

void setCapability(signed char* heldFlag, GLenum capability, bool on) {
    if (*heldFlag == (on ? 1 : 0)) return;
    *heldFlag = on ? 1 : 0;
    if (on) glEnable(capability);
    else glDisable(capability);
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

} // namespace

void forgetContext() {
    held.program = ~0u;
    held.vertexArray = ~0u;
    held.arrayBuffer = ~0u;
    held.activeUnit = -1;
    for (GLuint& texture : held.textures) texture = ~0u;
    held.blend = held.depthTest = held.cullFace = held.depthMask = held.scissorTest = -1;
    held.blendSource = held.blendDestination = held.depthFunction = held.cullFaceMode = ~0u;
    held.scissorBox[2] = -1;
    for (float& channel : held.clearColor) channel = std::nanf("");
    held.packAlignment = held.unpackAlignment = 0;
    for (auto& attribute : held.attributes)
        for (float& component : attribute) component = std::nanf("");
    forgetIndexedPointers();
    forgetSentUniforms();
}

// NOTE: OpenGL's start value of the scissor box is the drawing buffer's size when the context was
// made, which only the context knows: read once here, and then known to be held.
void readScissorBoxFromContext() {
    glGetIntegerv(GL_SCISSOR_BOX, state.scissorBox);
    std::memcpy(held.scissorBox, state.scissorBox, sizeof held.scissorBox);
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

// For work on a texture object (parameters, pictures): bound on whichever unit the context has
// active, which saves switching units for it.
void bindTextureForEdit(GLuint texture) {
    if (held.activeUnit < 0) selectUnit(0);
    bindUnitTexture(held.activeUnit, texture);
}

void bindActiveUnitTextureForEdit() { bindTextureForEdit(activeUnit().texture); }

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

// NOTE: WebGL's implementations (ANGLE) keep a texture's uploaded levels aside until the first draw
// that samples it, and make the GPU's image then: for the show's large pictures, tens of
// milliseconds in that draw, which at a scene's first frame freezes the picture at the cut. One
// draw of a single point with the texture on unit 0 and every write off does that work now, between
// frames, and leaves nothing on screen. The default vertex array has no attribute enabled (the
// subset draws from arrays of its own), so the point reads only constant attributes.
void primeTexture(GLuint texture) {
    useProgram();
    bindUnitTexture(0, texture);
    bindVertexArray(0);
    setDepthMask(false);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawArrays(GL_POINTS, 0, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The scissor test, and its box while it is on (glClear obeys both, as draws do).
void syncScissor() {
    setCapability(&held.scissorTest, GL_SCISSOR_TEST, state.scissorTest);
    if (!state.scissorTest || std::memcmp(held.scissorBox, state.scissorBox, sizeof held.scissorBox) == 0) return;
    std::memcpy(held.scissorBox, state.scissorBox, sizeof held.scissorBox);
    glScissor(state.scissorBox[0], state.scissorBox[1], state.scissorBox[2], state.scissorBox[3]);
}

void syncClearColor() {
    if (std::memcmp(held.clearColor, state.clearColor, sizeof state.clearColor) == 0) return;
    std::memcpy(held.clearColor, state.clearColor, sizeof state.clearColor);
    glClearColor(state.clearColor[0], state.clearColor[1], state.clearColor[2], state.clearColor[3]);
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
    syncScissor();
    // Pictures still waiting for their upload go up first: an upload binds on the active unit.
    for (int unit = 0; unit < unitCount; ++unit)
        if (unitModeCode(state.units[unit]) != UnitOff) uploadIfDeferred(state.units[unit].texture);
    for (int unit = 0; unit < unitCount; ++unit)
        if (unitModeCode(state.units[unit]) != UnitOff) bindUnitTexture(unit, state.units[unit].texture);
    useProgram();
}

} // namespace quillox::webgl
