// client_arrays.cpp - glDrawElements from the client's arrays, drawn with their own indices from
// buffers that keep them while their bytes do not change, so a model is uploaded once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/webgl/gl_subset_calls.h"
#include "platform/webgl/subset_state.h"

namespace quillox::webgl {

namespace {

struct ClientArray {
    bool enabled = false;
    const float* data = nullptr;
    int size = 0;
    int stride = 0;  // in floats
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

ClientArray vertexArray;
ClientArray normalArray;
ClientArray texCoordArray;
ArrayStore vertexStore;
ArrayStore indexStore;
std::uint64_t useClock = 0;
GLuint indexedVertexArrayObject = 0;         // draws the client arrays, from vertexStore
AttributePointer indexedPointers[2];         // position, unit 0's coordinates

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

// Every array the stores keep is forgotten: the next draw uploads what it uses.
void emptyStores() {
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

ClientArray* clientArray(unsigned int array) {
    switch (array) {
    case glVertexArray: return &vertexArray;
    case glNormalArray: return &normalArray;
    case glTextureCoordArray: return &texCoordArray;
    default: complainOnce("client array", array); return nullptr;
    }
}

void setClientArray(ClientArray* array, int size, unsigned int type, int stride, const void* pointer) {
    if (type != GL_FLOAT) {
        complainOnce("array type", type);
        return;
    }
    array->data = static_cast<const float*>(pointer);
    array->size = size;
    array->stride = stride == 0 ? size : stride / static_cast<int>(sizeof(float));
}

} // namespace

// The two stores and the vertex array object that draws from them; the context's shadow must be
// forgotten first.
void makeArrayStores() {
    vertexStore.target = GL_ARRAY_BUFFER;
    indexStore.target = GL_ELEMENT_ARRAY_BUFFER;
    glGenBuffers(1, &vertexStore.buffer);
    glGenBuffers(1, &indexStore.buffer);
    glGenVertexArrays(1, &indexedVertexArrayObject);
    bindVertexArray(indexedVertexArrayObject);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexStore.buffer);
    emptyStores();
}

void deleteArrayStores() {
    const GLuint buffers[] = {vertexStore.buffer, indexStore.buffer};
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &indexedVertexArrayObject);
    vertexStore.buffer = indexStore.buffer = 0;
    indexedVertexArrayObject = 0;
    emptyStores();
}

void forgetIndexedPointers() {
    for (AttributePointer& pointer : indexedPointers) pointer = {false, false, 0, 0, 0};
}

void startClientArrays() {
    vertexArray = {};
    normalArray = {};
    texCoordArray = {};
}

void enableClientState(unsigned int array) {
    if (ClientArray* found = clientArray(array)) found->enabled = true;
}

void disableClientState(unsigned int array) {
    if (ClientArray* found = clientArray(array)) found->enabled = false;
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

} // namespace quillox::webgl
