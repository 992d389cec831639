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
    {
        const ChunkScope file(w, chunk::mainFile);
        const ChunkScope model(w, chunk::modelData);
        body(w);
    }
    return w.bytes();
}

inline void materialChunk(ChunkWriter& w, const char* name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const ChunkScope material(w, chunk::material);
    {
        const ChunkScope nameChunk(w, chunk::materialName);
        w.str(name);
    }
    const ChunkScope diffuse(w, chunk::diffuse);
    writeColourBytes(w, chunk::colourBytes, r, g, b);
}

// A material that names a map file inside `holder` (chunk::textureMap, or chunk::specular) and
// gives no colour;
// name may be null for a material with no name chunk.
inline void mappedMaterialChunk(ChunkWriter& w, const char* name, std::uint16_t holder, const char* mapFile) {
    const ChunkScope material(w, chunk::material);
    if (name != nullptr) {
        const ChunkScope nameChunk(w, chunk::materialName);
        w.str(name);
    }
    const ChunkScope map(w, holder);
    const ChunkScope fileName(w, chunk::mapFileName);
    w.str(mapFile);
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
