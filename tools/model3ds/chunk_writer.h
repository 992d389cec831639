// chunk_writer.h - writes 3D Studio (.3ds) chunk trees: our own model files and test fixtures.
//
// How to use: ChunkWriter w; w.begin(chunk::mainFile); ... w.begin(chunk::modelData); ... w.end(); w.end();
// then w.save(path) or use w.bytes(). begin/end nest; end() patches the chunk's length.
// endWithLength() writes a chosen (possibly wrong) length instead, for damaged-file fixtures.
// The helpers below write the common pieces in the layout 3D Studio itself uses.
//
// Threads: any; one writer per thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/chunk_ids.h"

namespace quillox {

class ChunkWriter {
public:
    void begin(std::uint16_t id);
    void end();
    void endWithLength(std::uint32_t length);

    void u8(std::uint8_t value);
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void f32(float value);
    void str(const std::string& text);   // with its terminator
    void raw(const void* data, std::size_t size);

    // A whole chunk with a payload of raw bytes (and no children).
    void leaf(std::uint16_t id, const std::vector<std::uint8_t>& payload);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    // Overwrites 4 bytes at offset (to damage a finished file).
    void patchU32(std::size_t offset, std::uint32_t value);
    void patchU16(std::size_t offset, std::uint16_t value);
    void truncate(std::size_t size) { bytes_.resize(size); }

    bool save(const std::string& path) const;

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};

// One chunk open for the life of the object: begin(id) on construction, end() at the closing
// brace, so a nested tree is written as nested blocks. Fixtures of damaged files that leave a
// chunk open or end it with a chosen length call begin() and end() themselves.
class ChunkScope {
public:
    ChunkScope(ChunkWriter& writer, std::uint16_t id) : writer_(writer) { writer_.begin(id); }
    ~ChunkScope() { writer_.end(); }
    ChunkScope(const ChunkScope&) = delete;
    ChunkScope& operator=(const ChunkScope&) = delete;

private:
    ChunkWriter& writer_;
};

// ---- common pieces (positions are in the file's axes: z up) ----------------------------------

struct FileVertex {
    float x = 0, y = 0, z = 0;
};

struct FileFace {
    std::uint16_t a = 0, b = 0, c = 0;
    std::uint16_t flags = 7;   // all three edges visible, as modellers write it
};

struct FileGroup {
    std::string material;
    std::vector<std::uint16_t> faces;
};

// 0xAFFF with name, ambient, diffuse (24-bit) and specular colours and a shininess percentage.
void writeMaterial(ChunkWriter& w, const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b);
void writeColourBytes(ChunkWriter& w, std::uint16_t id, std::uint8_t r, std::uint8_t g, std::uint8_t b);
void writeColourFloats(ChunkWriter& w, std::uint16_t id, float r, float g, float b);

void writeVertices(ChunkWriter& w, const std::vector<FileVertex>& vertices);                 // 0x4110
void writeMapping(ChunkWriter& w, const std::vector<std::pair<float, float>>& coordinates);  // 0x4140
// 0x4120 with its groups and, when given (one per face), smoothing groups 0x4150.
void writeFaces(ChunkWriter& w, const std::vector<FileFace>& faces, const std::vector<FileGroup>& groups,
                const std::vector<std::uint32_t>& smoothing = {});
// 0x4160: identity axes at origin.
void writeLocalAxes(ChunkWriter& w, float ox, float oy, float oz);

struct FileMesh {
    std::string name;
    std::vector<FileVertex> vertices;
    std::vector<std::pair<float, float>> mapping;   // empty: no 0x4140
    std::vector<FileFace> faces;
    std::vector<FileGroup> groups;
    std::vector<std::uint32_t> smoothing;           // empty: no 0x4150
};

// One 0x4000 object holding one 0x4100 mesh, in 3D Studio's order (vertices, local axes, faces).
void writeMeshObject(ChunkWriter& w, const FileMesh& mesh);

struct FileMaterial {
    std::string name;
    std::uint8_t r = 255, g = 255, b = 255;
};

// Opens 0x4D4D with its version and 0x3D3D with its mesh version (both 3); the caller ends both.
void beginModelFile(ChunkWriter& w);

// A complete file: 0x4D4D { version, 0x3D3D { mesh version, materials, master scale, objects } }.
std::vector<std::uint8_t> writeSimpleModel(const std::vector<FileMaterial>& materials,
                                           const std::vector<FileMesh>& meshes);

} // namespace quillox
