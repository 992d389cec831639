// peer_tools.h - runs the independent 3DS programs (assimp's info, lib3ds's 3dsdump, osgconv)
// and reads what they print, so tests can hold our reader against them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillox::test {

// Runs a shell command; returns its standard output and error together, and its exit status.
std::string runCommand(const std::string& command, int* status);

struct AssimpInfo {
    bool ok = false;
    std::string output;
    std::size_t meshes = 0, faces = 0, materials = 0, vertices = 0;
};
// `assimp info FILE`. Note that assimp splits every object per material and each vertex per face.
AssimpInfo assimpInfo(const std::string& path);

struct DumpedFace {
    std::uint16_t a = 0, b = 0, c = 0;
    std::string material;   // empty when the face is in no group
};

struct DumpedMesh {
    std::string name;
    std::vector<std::array<float, 3>> points;   // as in the file (z up)
    std::vector<DumpedFace> faces;
};

struct Lib3dsDump {
    bool ok = false;
    std::string output;
    std::vector<std::string> materials;
    std::vector<DumpedMesh> meshes;   // lib3ds lists them sorted by name
};
// `3dsdump -m -t FILE`.
Lib3dsDump lib3dsDump(const std::string& path);

} // namespace quillox::test
