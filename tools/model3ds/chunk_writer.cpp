/*
 * Builds a chunk tree in memory, with numbers in little-endian order, and can save it to disk. A
 * chunk is a two-byte id, a four-byte length and then its contents. begin() puts the chunk's start
 * on a stack, and the matching end() takes it off and fills in the length, which is known only
 * once the contents are written. The free functions go through this interface, so the order of
 * their calls is the order of the bytes in the file.
 */
#include "tools/model3ds/chunk_writer.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace quillox {

void ChunkWriter::begin(std::uint16_t id) {
    // An offset is kept rather than a pointer, because bytes_ may move in memory as it grows.
    open_.push_back(bytes_.size());
    u16(id);
    u32(0);   // patched by end()
}

void ChunkWriter::end() {
    assert(!open_.empty() && "end() without begin()");
    const std::size_t start = open_.back();
    // The length counts the six header bytes too: a chunk holding a single u16 gets 8.
    endWithLength(static_cast<std::uint32_t>(bytes_.size() - start));
}

// Closes the innermost chunk whatever length is given. Enclosing chunks still measure the bytes
// really written, so a wrong value here stays in this one header.
void ChunkWriter::endWithLength(std::uint32_t length) {
    assert(!open_.empty() && "endWithLength() without begin()");
    const std::size_t start = open_.back();
    open_.pop_back();
    // The length field follows the two-byte id.
    patchU32(start + 2, length);
}

void ChunkWriter::u8(std::uint8_t value) { bytes_.push_back(value); }

void ChunkWriter::u16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ChunkWriter::u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// Stores the bit pattern, not a converted number: 1.0f becomes the bytes 00 00 80 3F.
void ChunkWriter::f32(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
}

void ChunkWriter::str(const std::string& text) {
    raw(text.data(), text.size());
    u8(0);
}

void ChunkWriter::raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void ChunkWriter::leaf(std::uint16_t id, const std::vector<std::uint8_t>& payload) {
    begin(id);
    raw(payload.data(), payload.size());
    end();
}

// Changes existing bytes and never grows the buffer; at() throws std::out_of_range for an offset
// past the end.
void ChunkWriter::patchU32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

void ChunkWriter::patchU16(std::size_t offset, std::uint16_t value) {
    bytes_.at(offset) = static_cast<std::uint8_t>(value & 0xFF);
    bytes_.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

bool ChunkWriter::save(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts as well. It comes
    // first in the condition so that the file is closed even after a short write.
    return std::fclose(file) == 0 && written;
}

// ---- common pieces ----------------------------------------------------------------------------

void writeColourBytes(ChunkWriter& w, std::uint16_t id, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    w.begin(id);
    w.u8(r);
    w.u8(g);
    w.u8(b);
    w.end();
}

void writeColourFloats(ChunkWriter& w, std::uint16_t id, float r, float g, float b) {
    w.begin(id);
    w.f32(r);
    w.f32(g);
    w.f32(b);
    w.end();
}

// The value sits in a chunk of its own inside the id chunk, hence the two begin/end pairs.
static void writePercent(ChunkWriter& w, std::uint16_t id, std::uint16_t percent) {
    w.begin(id);
    w.begin(chunk::percentShort);
    w.u16(percent);
    w.end();
    w.end();
}

void writeMaterial(ChunkWriter& w, const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    w.begin(chunk::material);
    w.begin(chunk::materialName);
    w.str(name);
    w.end();
    w.begin(chunk::ambient);   // ambient
    // Ambient is a quarter of the diffuse colour, rounded down: 255 gives 63.
    writeColourBytes(w, chunk::colourBytes, static_cast<std::uint8_t>(r / 4), static_cast<std::uint8_t>(g / 4),
                     static_cast<std::uint8_t>(b / 4));
    w.end();
    w.begin(chunk::diffuse);   // diffuse
    writeColourBytes(w, chunk::colourBytes, r, g, b);
    w.end();
    w.begin(chunk::specular);   // specular
    writeColourBytes(w, chunk::colourBytes, 229, 229, 229);
    w.end();
    writePercent(w, chunk::shininess, 30);   // shininess
    writePercent(w, chunk::shininessStrength, 10);   // shininess strength
    w.begin(chunk::shading);               // shading: Phong
    w.u16(3);
    w.end();
    w.end();
}

void writeVertices(ChunkWriter& w, const std::vector<FileVertex>& vertices) {
    w.begin(chunk::vertices);
    // The count field has 16 bits, so a mesh must keep to 65535 vertices for the count to match
    // the records that follow.
    w.u16(static_cast<std::uint16_t>(vertices.size()));
    for (const FileVertex& v : vertices) {
        w.f32(v.x);
        w.f32(v.y);
        w.f32(v.z);
    }
    w.end();
}

void writeMapping(ChunkWriter& w, const std::vector<std::pair<float, float>>& coordinates) {
    w.begin(chunk::mapping);
    w.u16(static_cast<std::uint16_t>(coordinates.size()));
    for (const auto& uv : coordinates) {
        w.f32(uv.first);
        w.f32(uv.second);
    }
    w.end();
}

void writeFaces(ChunkWriter& w, const std::vector<FileFace>& faces, const std::vector<FileGroup>& groups,
                const std::vector<std::uint32_t>& smoothing) {
    w.begin(chunk::faces);
    w.u16(static_cast<std::uint16_t>(faces.size()));
    for (const FileFace& f : faces) {
        w.u16(f.a);
        w.u16(f.b);
        w.u16(f.c);
        w.u16(f.flags);
    }
    // Groups and smoothing are children of the faces chunk, so it stays open until they are
    // written and its length covers them.
    for (const FileGroup& group : groups) {
        w.begin(chunk::faceGroup);
        w.str(group.material);
        w.u16(static_cast<std::uint16_t>(group.faces.size()));
        // These are indices into the faces list above, not vertex indices.
        for (std::uint16_t f : group.faces) w.u16(f);
        w.end();
    }
    if (!smoothing.empty()) {
        w.begin(chunk::smoothingGroups);
        // No count is written here; the entries match the faces by position, so there must be one
        // for each face.
        for (std::uint32_t bits : smoothing) w.u32(bits);
        w.end();
    }
    w.end();
}

void writeLocalAxes(ChunkWriter& w, float ox, float oy, float oz) {
    w.begin(chunk::localAxes);
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float value : axes) w.f32(value);
    w.f32(ox);
    w.f32(oy);
    w.f32(oz);
    w.end();
}

void writeMeshObject(ChunkWriter& w, const FileMesh& mesh) {
    w.begin(chunk::object);
    // The name belongs to the object chunk itself and has to come before its mesh child.
    w.str(mesh.name);
    w.begin(chunk::mesh);
    writeVertices(w, mesh.vertices);
    if (!mesh.mapping.empty()) writeMapping(w, mesh.mapping);
    writeLocalAxes(w, 0, 0, 0);
    writeFaces(w, mesh.faces, mesh.groups, mesh.smoothing);
    w.end();
    w.end();
}

// Leaves two chunks open, modelData inside mainFile, so whatever the caller writes next lands in
// modelData.
void beginModelFile(ChunkWriter& w) {
    w.begin(chunk::mainFile);
    w.begin(chunk::fileVersion);   // file version
    w.u32(3);
    w.end();
    w.begin(chunk::modelData);
    w.begin(chunk::meshVersion);   // mesh version
    w.u32(3);
    w.end();
}

std::vector<std::uint8_t> writeSimpleModel(const std::vector<FileMaterial>& materials,
                                           const std::vector<FileMesh>& meshes) {
    ChunkWriter w;
    beginModelFile(w);
    for (const FileMaterial& m : materials) writeMaterial(w, m.name, m.r, m.g, m.b);
    w.begin(chunk::masterScale);   // master scale
    w.f32(1.0f);
    w.end();
    for (const FileMesh& mesh : meshes) writeMeshObject(w, mesh);
    // Closes modelData, then mainFile, both opened by beginModelFile().
    w.end();
    w.end();
    return w.bytes();
}

} // namespace quillox
