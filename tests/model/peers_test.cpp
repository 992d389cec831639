// Files written by other programs (assimp, OpenSceneGraph's osgconv) from small OBJ files, made
// at test time: our reader must find what lib3ds's 3dsdump finds in them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/model_reader.h"
#include "tests/model/peer_tools.h"

namespace quillox {
namespace {

const std::string fixtureDir = QUILLOX_MODEL_FIXTURES;

// The directory is made on the first call and its name is kept for the rest of the process, so the
// conversions and the final removal agree on one place.
std::string workDirectory() {
    static const std::string dir = [] {
        const std::string d = ::testing::TempDir() + "quillox_peers_" + std::to_string(getpid()) + "/";
        int status = 0;
        test::runCommand("mkdir -p '" + d + "'", &status);
        return d;
    }();
    return dir;
}

// Every test process (CTest starts one per test) removes the files it converted, whichever suite.
class RemoveWorkDirectory : public ::testing::Environment {
public:
    void TearDown() override {
        // The error code overload does not throw, so a failed removal cannot turn a passing run
        // into a crash.
        std::error_code ignored;
        std::filesystem::remove_all(workDirectory(), ignored);
    }
};
::testing::Environment* const removeWorkDirectory = ::testing::AddGlobalTestEnvironment(new RemoveWorkDirectory);

// A flat grid of columns x rows vertices: more than 65535 makes both writers split the mesh.
std::string writeGridObj(int columns, int rows) {
    const std::string path = workDirectory() + "grid.obj";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "o Grid\n");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            std::fprintf(f, "v %d %d %.3f\n", c, r, 0.001 * ((c * 7 + r * 3) % 11));
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            // OBJ counts vertices from 1. With 260 columns the first cell has v = 1 and gives the
            // triangles 1 2 262 and 1 262 261.
            const int v = r * columns + c + 1;
            std::fprintf(f, "f %d %d %d\nf %d %d %d\n", v, v + 1, v + columns + 1, v, v + columns + 1, v + columns);
        }
    }
    std::fclose(f);
    return path;
}

// Makes the output name from the input's base name without its four-character ".obj": "boxes.obj"
// with osgconv becomes "boxes_osgconv.3ds". A failed conversion is recorded with the tool's
// output, and the path is still returned.
std::string convert(const std::string& obj, const std::string& tool) {
    const std::string base = obj.substr(obj.find_last_of('/') + 1);
    const std::string out = workDirectory() + base.substr(0, base.size() - 4) + "_" + tool + ".3ds";
    const std::string command =
        tool == "assimp" ? "assimp export '" + obj + "' '" + out + "'" : "osgconv '" + obj + "' '" + out + "'";
    int status = 0;
    const std::string output = test::runCommand(command, &status);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return out;
}

bool close(float ours, float theirs) {
    // 3dsdump prints six decimals.
    return std::fabs(ours - theirs) <= 2e-6f + 1e-6f * std::fabs(theirs);
}

// Everything 3dsdump lists must be in our tables, the same way.
void expectSameAsLib3ds(const std::string& path, std::size_t* meshCount = nullptr) {
    SCOPED_TRACE(path);
    ModelTables t;
    const ReadReport r = readModelFile(path.c_str(), t);
    EXPECT_EQ(r.status, ReadStatus::Read) << r.problem;
    const test::Lib3dsDump dump = test::lib3dsDump(path);
    ASSERT_TRUE(dump.ok) << dump.output.substr(0, 2000);

    std::vector<std::string> ourMaterials;
    for (const Material& m : t.materials) ourMaterials.push_back(m.name);
    std::vector<std::string> theirMaterials = dump.materials;
    // Sorting takes file order out of the comparison but keeps duplicates, so a name read twice
    // still shows.
    std::sort(ourMaterials.begin(), ourMaterials.end());
    std::sort(theirMaterials.begin(), theirMaterials.end());
    EXPECT_EQ(ourMaterials, theirMaterials);

    // lib3ds lists meshes only, so objects with neither vertices nor faces, such as lights, are
    // left out. The map holds pointers into t.objects, which must not change from here on, and
    // needs names that are unique within the file.
    std::map<std::string, const MeshObject*> ours;
    for (const MeshObject& o : t.objects)
        if (o.vertexCount() > 0 || o.faceCount() > 0) ours[o.name] = &o;
    ASSERT_EQ(ours.size(), dump.meshes.size());
    if (meshCount != nullptr) *meshCount = ours.size();

    for (const test::DumpedMesh& theirs : dump.meshes) {
        SCOPED_TRACE(theirs.name);
        ASSERT_EQ(ours.count(theirs.name), 1u);
        const MeshObject& o = *ours[theirs.name];
        ASSERT_EQ(o.vertexCount(), theirs.points.size());
        ASSERT_EQ(o.faceCount(), theirs.faces.size());
        // Mismatches are counted and reported once per mesh; a wrong axis would otherwise print a
        // failure for thousands of vertices.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < theirs.points.size(); ++i) {
            const auto& p = theirs.points[i];
            const Vec3& q = o.positions[i];
            if (!close(q.x, p[0]) || !close(q.y, p[2]) || !close(q.z, -p[1])) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "positions that differ beyond the axis turn (x, z, -y)";

        std::map<std::string, std::size_t> ourFacesPerMaterial, theirFacesPerMaterial;
        std::size_t grouped = 0;
        for (const FaceGroup& g : o.groups) {
            // A group whose material was not found has an index equal to the table's size; it is
            // filed under "", the name DumpedFace gives to a face without material.
            const std::string name = g.material < t.materials.size() ? t.materials[g.material].name : "";
            ourFacesPerMaterial[name] += g.indices.size() / 3;
            grouped += g.indices.size() / 3;
        }
        // The condition matters beyond saving work: adding zero would still create a "" entry, and
        // the two maps would then differ.
        if (grouped < o.faceCount()) ourFacesPerMaterial[""] += o.faceCount() - grouped;
        std::size_t differentFaces = 0;
        for (std::size_t f = 0; f < theirs.faces.size(); ++f) {
            const test::DumpedFace& face = theirs.faces[f];
            ++theirFacesPerMaterial[face.material];
            if (o.faces[3 * f] != face.a || o.faces[3 * f + 1] != face.b || o.faces[3 * f + 2] != face.c)
                ++differentFaces;
        }
        EXPECT_EQ(differentFaces, 0u);
        EXPECT_EQ(ourFacesPerMaterial, theirFacesPerMaterial);
    }
}

class ForeignFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(ForeignFiles, BoxesReadAsLib3dsReadsThem) {
    expectSameAsLib3ds(convert(fixtureDir + "/boxes.obj", GetParam()));
}

// The comparison with lib3ds does not cover mapping coordinates, so the file is read again here to
// check them.
TEST_P(ForeignFiles, MappedPanelReadsAsLib3dsReadsIt) {
    const std::string path = convert(fixtureDir + "/panel.obj", GetParam());
    expectSameAsLib3ds(path);
    ModelTables t;
    readModelFile(path.c_str(), t);
    for (const MeshObject& o : t.objects) {
        if (o.vertexCount() == 0) continue;
        EXPECT_TRUE(o.hasMapping) << o.name;
        EXPECT_EQ(o.mapping.size(), o.vertexCount());
    }
}

TEST_P(ForeignFiles, MeshesSplitAt65535VerticesReadAsLib3dsReadsThem) {
    constexpr int gridColumns = 260, gridRows = 256;   // 66560 vertices, 131070 faces
    std::size_t meshes = 0;
    const std::string path = convert(writeGridObj(gridColumns, gridRows), GetParam());
    expectSameAsLib3ds(path, &meshes);
    // A 3DS vertex count has 16 bits, so 66560 vertices cannot fit in one mesh.
    EXPECT_GE(meshes, 2u);
    ModelTables t;
    readModelFile(path.c_str(), t);
    std::size_t faces = 0;
    for (const MeshObject& o : t.objects) faces += o.faceCount();
    // Split meshes may repeat vertices along the cut, but faces must be neither lost nor doubled:
    // 259 x 255 cells of two triangles make 132090.
    EXPECT_EQ(faces, static_cast<std::size_t>(2 * (gridColumns - 1) * (gridRows - 1)));
}

// Each test above runs once per writer; the string is both the choice of command in convert and
// part of the output name.
INSTANTIATE_TEST_SUITE_P(Writers, ForeignFiles, ::testing::Values("assimp", "osgconv"));

} // namespace
} // namespace quillox
