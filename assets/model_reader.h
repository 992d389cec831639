// model_reader.h - reads a 3D Studio binary mesh file (.3ds) into material and object tables.
//
// What it reads: materials (name, diffuse colour, whether a texture map is named), objects with
// their triangle meshes (positions, mapping coordinates, faces) and the per-material face groups.
// Everything else in the file (lights, cameras, smoothing groups, keyframes, other material
// properties) is skipped by chunk length. Positions are turned into the renderer's axes
// (x, z, -y), every vertex gets an area-weighted unit normal, and objects without mapping
// coordinates get (x, y) of their positions as coordinates while keeping hasMapping unset.
//
// How to use: ModelTables tables; ReadReport r = readModelFile("datas/duck.3ds", tables);
// then printReadWarning(...) at the edge if you want the user told. MeshModel (mesh_model.h)
// does both for the show; quillox-3dsinfo and the fuzzer use the same code.
//
// Damaged files: nothing in the file is trusted. Lengths are clamped to their parent and to the
// file, counts to what their chunk can hold, and indices are checked before use, so a damaged
// file never makes the reader (or the draw) read or write outside an array, allocate more than
// the file's bytes justify, or loop. What is sound is kept, the rest dropped, and the report
// names the first problem (chunk id and byte offset) and how many there were.
//
// Threads: any thread, one call per ModelTables; no global state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "assets/vec3.h"

namespace quillox {

// Names in the file are at most 80 bytes, terminator included.
constexpr std::size_t modelNameSize = 80;

struct Material {
    char name[modelNameSize] = {};
    // NOTE: a material without a colour chunk shows the current colour, like an untextured
    // face, rather than black, which would vanish under the show's additive blending.
    std::uint8_t colour[3] = {255, 255, 255};
    bool namesMap = false;   // a texture map file is named; no texture is made for it
};

struct FaceGroup {
    // Index into the material table; the table's size when the named material does not exist.
    std::uint32_t material = 0;
    // Three vertex indices per face, copied from the object's face list in the group's order.
    std::vector<std::uint16_t> indices;
};

struct MapCoord {
    float u = 0, v = 0;
};

struct MeshObject {
    char name[modelNameSize] = {};
    std::vector<Vec3> positions;       // renderer's axes
    std::vector<Vec3> normals;         // one per position, unit length or (0, 0, 0)
    bool hasMapping = false;           // the file gave mapping coordinates (draw uses them)
    std::vector<MapCoord> mapping;     // at least one per position once read
    std::vector<std::uint16_t> faces;  // a, b, c per face, as in the file
    std::vector<FaceGroup> groups;

    std::size_t vertexCount() const { return positions.size(); }
    std::size_t faceCount() const { return faces.size() / 3; }
};

struct ModelTables {
    std::vector<Material> materials;
    std::vector<MeshObject> objects;
};

enum class ReadStatus {
    Read,        // the whole file was sound
    Damaged,     // read, but parts were dropped; see the report
    CannotOpen,  // no such file, or not readable; the tables are empty
    NotModel,    // not a chunk file, or no model data chunk in it; the tables hold what was found
};

struct ReadReport {
    ReadStatus status = ReadStatus::Read;
    int problemCount = 0;
    std::uint16_t chunkId = 0;   // the first problem's chunk
    std::uint64_t offset = 0;    // byte offset of that chunk's header in the file
    char problem[192] = {};      // the first problem in words, or why the file could not be opened
};

// Applies the file-name rule (a name holding double quotes is replaced by its first unquoted
// run), opens the file and reads it. The tables are replaced, never merged.
ReadReport readModelFile(const char* fileName, ModelTables& tables);

// Reads from an open, seekable stream positioned anywhere; does not close it.
ReadReport readModelStream(std::FILE* stream, ModelTables& tables);

// The file-name rule alone: writes the name to use into out (always terminated).
void unquoteModelFileName(const char* fileName, char* out, std::size_t outSize);

// Writes the one-line warning for a report that is not ReadStatus::Read (empty otherwise).
void formatReadWarning(const char* fileName, const ReadReport& report, char* out, std::size_t outSize);

// Prints that line on standard error; prints nothing for a sound file.
void printReadWarning(const char* fileName, const ReadReport& report);

} // namespace quillox
