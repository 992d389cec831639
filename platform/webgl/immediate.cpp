// immediate.cpp - glBegin/glEnd. glVertex writes each vertex once into the array that is
// uploaded; a flush appends it to a streaming buffer (a ring) with one upload and draws quads
// through a static index buffer holding both diagonals, triangles as they are. A batch of one
// colour takes it as a constant attribute; several colours go after the vertices, as bytes when
// they came as bytes. Quads alone wait for the next state change before they are drawn, because
// that is what decides how the desktop splits them (see "quads" below).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/webgl/gl_subset_calls.h"
#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

namespace {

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

// Vertices are written once, by glVertex, into `staged`, which is what is uploaded. It holds the
// quads waiting to be drawn (see "quads"), then the batch between glBegin and glEnd.
bool insideBegin = false;
GLenum beginMode = 0;
std::vector<StreamVertex> staged;
std::vector<Colour> stagedColours;       // one per staged vertex
std::size_t pendingQuadVertices = 0;     // staged vertices of finished glBegin(GL_QUADS) batches
std::size_t batchStart = 0;              // the current glBegin batch's first vertex in `staged`
std::vector<std::uint8_t> colouredScratch;  // vertices and their colours, for a batch of many colours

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

GLuint streamBuffer = 0;
GLuint quadIndexBuffer = 0;
GLuint streamVertexArrayObject = 0;          // the stream, one colour for the whole draw
GLuint colouredStreamVertexArrayObject = 0;  // the stream, a colour per vertex
std::size_t streamCursor = 0;

// ---- the stream ----------------------------------------------------------------------------------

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

bool anyOutsideViewVolume(std::size_t count);  // see "quads"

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
    const Matrix clip = multiply(topProjection(), topModelview());
    for (std::size_t i = 0; i < count; ++i)
        if (outsideViewVolume(clip, staged[i].position)) return true;
    return false;
}

} // namespace

bool polygonsAreFilled() {
    if (state.polygonFront == glFill && state.polygonBack == glFill) return true;
    // Outlines would need lines of the desktop's width and smoothing, which WebGL lacks.
    complainOnce("drawing filled polygons in polygon mode", state.polygonFront);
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

// ---- start and stop ------------------------------------------------------------------------------

// The stream, its quad index buffer and the two vertex array objects that draw from it; the
// context's shadow must be forgotten first.
void makeStream() {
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
}

void deleteStream() {
    const GLuint buffers[] = {streamBuffer, quadIndexBuffer};
    const GLuint arrays[] = {streamVertexArrayObject, colouredStreamVertexArrayObject};
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(2, arrays);
    streamBuffer = quadIndexBuffer = 0;
    streamVertexArrayObject = colouredStreamVertexArrayObject = 0;
}

void startImmediate() {
    insideBegin = false;
    staged.clear();
    stagedColours.clear();
    pendingQuadVertices = 0;
    batchStart = 0;
}

// ---- the calls -----------------------------------------------------------------------------------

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

} // namespace quillox::webgl
