// libFuzzer entry for the 3DS reader: any bytes, read through the same stream code as a file.
// Besides the sanitizers' checks it aborts when the tables break a promise the draw relies on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/model_reader.h"

namespace {

void require(bool promise, const char* what) {
    if (promise) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

void checkTables(const quillox::ModelTables& tables, const quillox::ReadReport& report) {
    for (const quillox::MeshObject& o : tables.objects) {
        require(o.normals.size() == o.vertexCount(), "one normal per vertex");
        require(o.vertexCount() <= 65535, "16-bit vertex count");
        require(o.vertexCount() == 0 || o.mapping.size() >= o.vertexCount(), "mapping covers the vertices");
        require(o.faces.size() % 3 == 0, "whole faces");
        for (const quillox::FaceGroup& g : o.groups) {
            require(g.material <= tables.materials.size(), "material index at most one past the table");
            require(g.indices.size() % 3 == 0, "whole faces in groups");
            for (std::uint16_t i : g.indices) require(i < o.vertexCount(), "group index names a vertex");
        }
    }
    for (const quillox::Material& m : tables.materials) {
        bool terminated = false;
        for (char c : m.name) terminated = terminated || c == '\0';
        require(terminated, "material name terminated");
    }
    require((report.status == quillox::ReadStatus::Read) == (report.problemCount == 0), "status matches problems");
    char line[512];
    quillox::formatReadWarning("fuzz.3ds", report, line, sizeof line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;   // fmemopen refuses an empty buffer; the reader's empty case is tested
    std::vector<std::uint8_t> copy(data, data + size);
    std::FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
    if (stream == nullptr) return 0;
    quillox::ModelTables tables;
    const quillox::ReadReport report = quillox::readModelStream(stream, tables);
    std::fclose(stream);
    checkTables(tables, report);
    return 0;
}
