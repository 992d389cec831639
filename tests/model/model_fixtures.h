// model_fixtures.h - small 3DS files built with our writer, read straight from memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "assets/model_reader.h"
#include "tools/model3ds/chunk_writer.h"

namespace quillox::test {

// A scratch file name of this process: tests run in parallel processes, and builds side by side.
inline std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "quillox_" + std::to_string(getpid()) + "_" + name;
}

// Reads bytes through the same stream reader the file path uses.
inline ReadReport readBytes(const std::vector<std::uint8_t>& bytes, ModelTables& tables) {
    std::vector<std::uint8_t> copy = bytes;
    if (copy.empty()) copy.push_back(0);   // fmemopen refuses size 0; one byte is as unreadable
    std::FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
    const ReadReport report = readModelStream(stream, tables);
    std::fclose(stream);
    return report;
}

// main chunk { model data { body } }
inline std::vector<std::uint8_t> modelFile(const std::function<void(ChunkWriter&)>& body) {
    ChunkWriter w;
    w.begin(chunk::mainFile);
    w.begin(chunk::modelData);
    body(w);
    w.end();
    w.end();
    return w.bytes();
}

inline void materialChunk(ChunkWriter& w, const char* name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    w.begin(chunk::material);
    w.begin(chunk::materialName);
    w.str(name);
    w.end();
    w.begin(chunk::diffuse);
    writeColourBytes(w, chunk::colourBytes, r, g, b);
    w.end();
    w.end();
}

// A material that names a map file inside `holder` (0xA200, or 0xA030) and gives no colour;
// name may be null for a material with no name chunk.
inline void mappedMaterialChunk(ChunkWriter& w, const char* name, std::uint16_t holder, const char* mapFile) {
    w.begin(chunk::material);
    if (name != nullptr) {
        w.begin(chunk::materialName);
        w.str(name);
        w.end();
    }
    w.begin(holder);
    w.begin(chunk::mapFileName);
    w.str(mapFile);
    w.end();
    w.end();
    w.end();
}

// An object with the single triangle (0,0,0), (1,0,0), (0,1,0) drawn with `material`.
inline void triangleObject(ChunkWriter& w, const char* name, const char* material) {
    FileMesh mesh;
    mesh.name = name;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faces = {{0, 1, 2, 7}};
    mesh.groups = {{material, {0}}};
    writeMeshObject(w, mesh);
}

} // namespace quillox::test
