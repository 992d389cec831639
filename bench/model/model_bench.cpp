// quillox-bench-model - loads one large 3DS file with our reader, with assimp and with lib3ds,
// and prints load times and peak heap. A benchmark, not a test: it passes or fails nothing, it
// states the goals beside the figures (2x faster than assimp, no slower than lib3ds, peak heap at
// most 1.5x the tables).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include "assets/model_reader.h"
#include "bench/model/heap_counter.h"
#include "tools/model3ds/chunk_writer.h"

namespace {

using namespace quillox;

constexpr int objectCount = 6;
// Vertex and face numbers are stored in 16 bits, so neither count may pass 65536; the highest
// numbers here are 10999 and 21581.
constexpr int gridColumns = 110, gridRows = 100;   // per object: 11000 vertices, 21582 faces

// A wavy sheet per object, three materials in two groups each, mapping on every other object.
std::vector<std::uint8_t> largeModel() {
    std::vector<FileMesh> meshes;
    for (int k = 0; k < objectCount; ++k) {
        FileMesh mesh;
        mesh.name = "Sheet" + std::to_string(k);
        for (int r = 0; r < gridRows; ++r) {
            for (int c = 0; c < gridColumns; ++c) {
                const float x = static_cast<float>(c) * 10.0f;
                const float y = static_cast<float>(r) * 10.0f;
                mesh.vertices.push_back({x, y, 40.0f * std::sin(0.1f * x + static_cast<float>(k)) * std::cos(0.07f * y)});
                if (k % 2 == 0)
                    mesh.mapping.emplace_back(static_cast<float>(c) / gridColumns, static_cast<float>(r) / gridRows);
            }
        }
        // Objects 0 and 3 begin with Red and the other four with Green; the second group is Blue
        // throughout.
        FileGroup first{k % 3 == 0 ? "Red" : "Green", {}}, second{"Blue", {}};
        for (int r = 0; r + 1 < gridRows; ++r) {
            for (int c = 0; c + 1 < gridColumns; ++c) {
                const auto v = static_cast<std::uint16_t>(r * gridColumns + c);
                // Cell rows 0 to 49 fill the first group and rows 50 to 98 the second, which makes
                // 10900 and 10682 faces.
                FileGroup& group = r < gridRows / 2 ? first : second;
                // Taken before the push, the size of the face list is the number of the face about
                // to be added.
                group.faces.push_back(static_cast<std::uint16_t>(mesh.faces.size()));
                // Each grid cell becomes two triangles that share the diagonal from v to v + 111:
                // cell 0 gives 0, 1, 111 and 0, 111, 110.
                mesh.faces.push_back({v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + gridColumns + 1), 7});
                group.faces.push_back(static_cast<std::uint16_t>(mesh.faces.size()));
                mesh.faces.push_back({v, static_cast<std::uint16_t>(v + gridColumns + 1), static_cast<std::uint16_t>(v + gridColumns), 7});
                // One entry for each of the two faces keeps this list in step with mesh.faces.
                mesh.smoothing.push_back(1);
                mesh.smoothing.push_back(1);
            }
        }
        mesh.groups = {first, second};
        meshes.push_back(std::move(mesh));
    }
    return writeSimpleModel({{"Red", 255, 0, 0}, {"Green", 0, 255, 0}, {"Blue", 0, 0, 255}}, meshes);
}

// Counts the elements held, not the vectors' capacity, so spare room and allocator overhead are
// left out. The result is the divisor of the peak heap ratio printed at the end.
std::size_t tableBytes(const ModelTables& t) {
    std::size_t bytes = t.materials.size() * sizeof(Material) + t.objects.size() * sizeof(MeshObject);
    for (const MeshObject& o : t.objects) {
        bytes += o.positions.size() * sizeof(Vec3) + o.normals.size() * sizeof(Vec3);
        bytes += o.mapping.size() * sizeof(MapCoord) + o.faces.size() * sizeof(std::uint16_t);
        bytes += o.groups.size() * sizeof(FaceGroup);
        for (const FaceGroup& g : o.groups) bytes += g.indices.size() * sizeof(std::uint16_t);
    }
    return bytes;
}

// One reader's figures: a time for each round, the highest peak heap of any round and the face
// count of the last one.
struct Result {
    const char* name;
    std::vector<double> milliseconds;
    std::size_t peakHeap = 0;
    std::size_t faces = 0;
};

// Runs one load and records its time and heap growth. The load callable must also release what it
// read: that puts the release inside the timed span and lets the next measurement start from a
// heap without the old model.
template <class Load>
void timeOnce(Result& result, Load&& load) {
    const std::size_t before = bench::heapInUse();
    bench::resetHeapPeak();
    const auto start = std::chrono::steady_clock::now();
    result.faces = load();
    const auto stop = std::chrono::steady_clock::now();
    // The peak is read before the new time is stored, so growth of the milliseconds vector stays
    // out of this round's figure.
    result.peakHeap = std::max(result.peakHeap, bench::heapPeak() - before);
    result.milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
}

// Needs at least one recorded time, as does median().
double best(const Result& r) { return *std::min_element(r.milliseconds.begin(), r.milliseconds.end()); }

// Takes the result by value, so sorting leaves the caller's times in round order. With 15 rounds
// it picks index 7, the middle one; with an even number, the upper of the two middle ones.
double median(Result r) {
    std::sort(r.milliseconds.begin(), r.milliseconds.end());
    return r.milliseconds[r.milliseconds.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const std::string path = "bench-large-model.3ds";
    ChunkWriter w;
    const std::vector<std::uint8_t> bytes = largeModel();
    w.raw(bytes.data(), bytes.size());
    if (!w.save(path)) {
        std::perror(path.c_str());
        return 1;
    }

    Result ours{"quillox", {}, 0, 0}, assimp{"assimp", {}, 0, 0}, lib3ds{"lib3ds", {}, 0, 0};
    std::size_t tables = 0, vertices = 0;
    Assimp::Importer importer;   // made once: its set-up is not the reading
    // The readers take turns within each round, so a slow spell of the machine is less likely to
    // fall on just one of them.
    for (int round = 0; round < rounds; ++round) {
        timeOnce(ours, [&] {
            // The tables live inside the callable, so their destruction is timed too, like the
            // explicit release in the other two readers.
            ModelTables t;
            readModelFile(path.c_str(), t);
            tables = tableBytes(t);
            std::size_t faces = 0;
            vertices = 0;
            for (const MeshObject& o : t.objects) {
                faces += o.faceCount();
                vertices += o.vertexCount();
            }
            return faces;
        });
        timeOnce(assimp, [&] {
            const aiScene* scene = importer.ReadFile(path, 0);
            std::size_t faces = 0;
            // A null scene skips the loop and gives 0 faces, so a failed read shows up in the
            // faces column.
            for (unsigned i = 0; scene != nullptr && i < scene->mNumMeshes; ++i) faces += scene->mMeshes[i]->mNumFaces;
            // The importer outlives the round and would otherwise keep the scene on the heap,
            // raising the starting figure of later measurements.
            importer.FreeScene();
            return faces;
        });
        timeOnce(lib3ds, [&] {
            Lib3dsFile* file = lib3ds_file_load(path.c_str());
            std::size_t faces = 0;
            // Meshes form a linked list here; a file that did not load starts it at null and also
            // counts 0 faces.
            for (Lib3dsMesh* m = file != nullptr ? file->meshes : nullptr; m != nullptr; m = m->next) faces += m->faces;
            if (file != nullptr) lib3ds_file_free(file);
            return faces;
        });
    }
    std::remove(path.c_str());

    std::printf("model: %d objects, %zu vertices, %zu faces, file %.2f MB, tables %.2f MB; %d rounds\n", objectCount,
                vertices, ours.faces, static_cast<double>(bytes.size()) / 1e6, static_cast<double>(tables) / 1e6,
                rounds);
    std::printf("%-8s %10s %10s %14s %8s\n", "reader", "best ms", "median ms", "peak heap MB", "faces");
    for (const Result* r : {&ours, &assimp, &lib3ds})
        std::printf("%-8s %10.2f %10.2f %14.2f %8zu\n", r->name, best(*r), median(*r),
                    static_cast<double>(r->peakHeap) / 1e6, r->faces);
    // Each factor is the other reader's median over ours: 30 ms against 10 ms prints 3.0x, and a
    // figure below 1 means ours was slower.
    std::printf("quillox is %.1fx faster than assimp (goal: at least 2x) and %.1fx faster than lib3ds (goal: at "
                "least 1x), by median\n",
                median(assimp) / median(ours), median(lib3ds) / median(ours));
    // The peak includes the tables themselves, so the part above 1 is working memory and overhead:
    // a 12 MB peak for 10 MB of tables prints 1.20x.
    std::printf("quillox peak heap is %.2fx its tables (goal: at most 1.5x)\n",
                static_cast<double>(ours.peakHeap) / static_cast<double>(tables));
    return 0;
}
