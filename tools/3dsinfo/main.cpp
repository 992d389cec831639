// quillox-3dsinfo FILE - prints what the show's reader makes of a 3DS file, as JSON.
//
// Standard output: materials (name, colour bytes, whether a map is named), objects (name, vertex
// and face counts, whether mapping coordinates were given, face groups with material index and
// index count) and the bounding box in the renderer's axes. Problems go to standard error, one
// line. Exit status 0 for a readable file (damaged or not), 1 for an unreadable one, 2 for a
// wrong command line.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "assets/model_reader.h"

namespace {

using quillox::ModelTables;

// JSON string: control bytes and bytes above 0x7F are escaped (names are not promised to be
// UTF-8; the escape keeps the output valid and shows the byte's value).
void printString(const char* text) {
    std::putchar('"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p == '"' || *p == '\\') std::printf("\\%c", *p);
        else if (*p < 0x20 || *p >= 0x7F) std::printf("\\u%04x", *p);
        else std::putchar(*p);
    }
    std::putchar('"');
}

void printNumber(float value) {
    if (std::isfinite(value)) std::printf("%.9g", static_cast<double>(value));
    else std::printf("null");
}

void printBounds(const ModelTables& tables) {
    float low[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};
    float high[3] = {-low[0], -low[1], -low[2]};
    bool any = false;
    for (const quillox::MeshObject& object : tables.objects) {
        for (const quillox::Vec3& p : object.positions) {
            const float v[3] = {p.x, p.y, p.z};
            for (int i = 0; i < 3; ++i) {
                if (!std::isfinite(v[i])) continue;
                low[i] = std::fmin(low[i], v[i]);
                high[i] = std::fmax(high[i], v[i]);
                any = true;
            }
        }
    }
    std::printf("  \"bounds\": ");
    if (!any) {
        std::printf("null\n");
        return;
    }
    std::printf("{\"min\": [");
    for (int i = 0; i < 3; ++i) {
        printNumber(low[i]);
        std::printf(i < 2 ? ", " : "], \"max\": [");
    }
    for (int i = 0; i < 3; ++i) {
        printNumber(high[i]);
        std::printf(i < 2 ? ", " : "]}\n");
    }
}

void printModel(const char* fileName, const ModelTables& tables) {
    std::printf("{\n  \"file\": ");
    printString(fileName);
    std::printf(",\n  \"materials\": [");
    for (std::size_t i = 0; i < tables.materials.size(); ++i) {
        const quillox::Material& m = tables.materials[i];
        std::printf("%s\n    {\"name\": ", i == 0 ? "" : ",");
        printString(m.name);
        std::printf(", \"colour\": [%u, %u, %u], \"namesMap\": %s}", m.colour[0], m.colour[1], m.colour[2],
                    m.namesMap ? "true" : "false");
    }
    std::printf("%s],\n  \"objects\": [", tables.materials.empty() ? "" : "\n  ");
    for (std::size_t i = 0; i < tables.objects.size(); ++i) {
        const quillox::MeshObject& o = tables.objects[i];
        std::printf("%s\n    {\"name\": ", i == 0 ? "" : ",");
        printString(o.name);
        std::printf(", \"vertices\": %zu, \"faces\": %zu, \"hasMapping\": %s, \"groups\": [", o.vertexCount(),
                    o.faceCount(), o.hasMapping ? "true" : "false");
        for (std::size_t g = 0; g < o.groups.size(); ++g)
            std::printf("%s{\"material\": %u, \"indices\": %zu}", g == 0 ? "" : ", ",
                        static_cast<unsigned>(o.groups[g].material), o.groups[g].indices.size());
        std::printf("]}");
    }
    std::printf("%s],\n", tables.objects.empty() ? "" : "\n  ");
    printBounds(tables);
    std::printf("}\n");
}

// What was printed must have arrived: a full disk or a closed pipe is a failure, not success.
int finishStandardOutput(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    std::fprintf(stderr, "quillox-3dsinfo: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: quillox-3dsinfo FILE.3ds\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return finishStandardOutput(0);
    }
    // Any other option is a mistake; a file whose name starts with "-" can be given as ./-name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    ModelTables tables;
    const quillox::ReadReport report = quillox::readModelFile(argv[1], tables);
    if (report.status != quillox::ReadStatus::Read) {
        char line[512];
        quillox::formatReadWarning(argv[1], report, line, sizeof line);
        std::fprintf(stderr, "quillox-3dsinfo: %s\n", line);
    }
    if (report.status == quillox::ReadStatus::CannotOpen || report.status == quillox::ReadStatus::NotModel)
        return 1;
    printModel(argv[1], tables);
    return finishStandardOutput(0);
}
