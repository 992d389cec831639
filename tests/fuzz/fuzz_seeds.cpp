/*
 * Builds the seeds in memory and returns each as a file name with its bytes. The first two come
 * whole from buildDuckFile and writeSimpleModel; the rest are written chunk by chunk and passed
 * through wrap, which adds the two outer chunks. quad supplies the mesh for the well-formed
 * layouts, while triangleWithGroup supplies counts and face numbers that can disagree with the
 * data present. Every begin needs its end, inner chunk first, before bytes() is read.
 */
#include "tests/fuzz/fuzz_seeds.h"

#include "tools/model3ds/chunk_writer.h"
#include "tools/model3ds/duck.h"

namespace quillox {

namespace {

std::vector<std::uint8_t> wrap(const std::vector<std::uint8_t>& modelBody) {
    // The inner block ends both scopes, model before file, ahead of bytes(); otherwise the result
    // would be taken with the chunks still open.
    ChunkWriter w;
    {
        const ChunkScope file(w, chunk::mainFile);
        const ChunkScope model(w, chunk::modelData);
        w.raw(modelBody.data(), modelBody.size());
    }
    return w.bytes();
}

FileMesh quad() {
    FileMesh mesh;
    mesh.name = "Quad";
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.mapping = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The two triangles share the diagonal from 0 to 2, and each has its own group, so one mesh
    // needs two materials.
    mesh.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
    mesh.groups = {{"Red", {0}}, {"Blue", {1}}};
    mesh.smoothing = {1, 1};
    return mesh;
}

// Object "T" with vertices and a face list whose only group is written by `group`.
std::vector<std::uint8_t> triangleWithGroup(std::uint16_t vertexCount, int verticesPresent,
                                            std::uint16_t groupCount, std::uint16_t faceNumber) {
    // The arguments are written as given, unchecked: vertexCount is the claim, verticesPresent the
    // number of triples that follow. The vertices scope closes in its own block, so faces is its
    // sibling, while group opens inside faces.
    ChunkWriter w;
    {
        const ChunkScope object(w, chunk::object);
        w.str("T");
        const ChunkScope mesh(w, chunk::mesh);
        {
            const ChunkScope vertices(w, chunk::vertices);
            w.u16(vertexCount);
            for (int i = 0; i < verticesPresent; ++i) {
                w.f32(static_cast<float>(i));
                w.f32(static_cast<float>(i * i));
                w.f32(1.0f);
            }
        }
        const ChunkScope faces(w, chunk::faces);
        w.u16(1);
        w.u16(0);
        w.u16(1);
        w.u16(2);
        w.u16(7);
        const ChunkScope group(w, chunk::faceGroup);
        w.str("Red");
        w.u16(groupCount);
        w.u16(faceNumber);
    }
    return w.bytes();
}

} // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> fuzzSeeds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("duck.3ds", buildDuckFile());
    seeds.emplace_back("quad.3ds", writeSimpleModel({{"Red", 255, 0, 0}, {"Blue", 0, 0, 255}}, {quad()}));

    // The layout osgconv writes: local axes before faces, colour pairs, a map in 0xA200.
    {
        ChunkWriter w;
        w.begin(chunk::material);
        w.begin(chunk::materialName);
        w.str("Red");
        w.end();
        w.begin(chunk::diffuse);
        writeColourBytes(w, chunk::colourBytes, 255, 0, 0);
        writeColourBytes(w, chunk::colourBytesLinear, 250, 0, 0);
        w.end();
        w.begin(chunk::textureMap);
        w.begin(chunk::percentShort);
        w.u16(100);
        w.end();
        w.begin(chunk::mapFileName);
        w.str("RED.PNG");
        w.end();
        w.end();
        w.end();
        // Only Red is defined above, so the quad's Blue group names a material this file lacks.
        const FileMesh mesh = quad();
        w.begin(chunk::object);
        w.str(mesh.name);
        w.begin(chunk::mesh);
        writeVertices(w, mesh.vertices);
        writeMapping(w, mesh.mapping);
        writeLocalAxes(w, 0, 0, 0);
        writeFaces(w, mesh.faces, mesh.groups, mesh.smoothing);
        w.end();
        w.end();
        seeds.emplace_back("osg-layout.3ds", wrap(w.bytes()));
    }
    // Float colours, faces before vertices, materials after objects.
    {
        ChunkWriter w;
        const FileMesh mesh = quad();
        w.begin(chunk::object);
        w.str(mesh.name);
        w.begin(chunk::mesh);
        writeFaces(w, mesh.faces, mesh.groups);
        writeVertices(w, mesh.vertices);
        w.end();
        w.end();
        w.begin(chunk::material);
        w.begin(chunk::materialName);
        w.str("Blue");
        w.end();
        w.begin(chunk::diffuse);
        writeColourFloats(w, chunk::colourFloat, 0.0f, 0.25f, 1.0f);
        writeColourFloats(w, chunk::colourFloatLinear, 0.0f, 0.5f, 1.0f);
        w.end();
        w.end();
        seeds.emplace_back("reordered.3ds", wrap(w.bytes()));
    }
    // Known breakers of other readers.
    {
        ChunkWriter w;
        w.begin(0x1234);   // zero-length unknown chunk inside the model data (hangs lib3ds)
        // A length of 0 does not even cover the chunk's own header, so a reader that steps by it
        // stays in place.
        w.endWithLength(0);
        seeds.emplace_back("zero-length-chunk.3ds", wrap(w.bytes()));
    }
    // The single face has number 0, so 60000 lies far past the list; the next seed claims 65535
    // face numbers and holds one.
    seeds.emplace_back("face-number-out-of-range.3ds", wrap(triangleWithGroup(3, 3, 1, 60000)));
    seeds.emplace_back("huge-group-count.3ds", wrap(triangleWithGroup(3, 3, 65535, 0)));
    // One vertex follows the claim of 65535, yet the face still names 0, 1 and 2.
    seeds.emplace_back("vertex-count-65535.3ds", wrap(triangleWithGroup(65535, 1, 1, 0)));
    return seeds;
}

} // namespace quillox
