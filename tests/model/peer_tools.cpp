/*
 * Runs other 3DS programs through the shell and turns their printed text into structures that
 * tests can compare. Both parsers call runCommand, keep the raw text in `output` for failure
 * messages, and set `ok` from a zero exit status plus a marker in the text, because zero counts or
 * empty lists alone could also mean an empty model. Paths go between single quotes, so a path must
 * not contain one itself.
 */
#include "tests/model/peer_tools.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace quillox::test {

std::string runCommand(const std::string& command, int* status) {
    std::string output;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // pclose waits for the command and gives a raw wait status; a command ended by a signal has no
    // exit code and is reported as -1.
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// Parses the number behind the first occurrence of label, skipping blanks: "\nFaces:   12" gives
// 12. A missing label gives 0.
static std::size_t countAfter(const std::string& text, const char* label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return 0;
    return static_cast<std::size_t>(std::strtoull(text.c_str() + at + std::strlen(label), nullptr, 10));
}

AssimpInfo assimpInfo(const std::string& path) {
    AssimpInfo info;
    int status = 0;
    info.output = runCommand("assimp info '" + path + "'", &status);
    info.ok = status == 0 && info.output.find("Faces:") != std::string::npos;
    // The newline in front ties each label to the start of a line, so the same word further along
    // a line is not taken.
    info.meshes = countAfter(info.output, "\nMeshes:");
    info.faces = countAfter(info.output, "\nFaces:");
    info.materials = countAfter(info.output, "\nMaterials:");
    info.vertices = countAfter(info.output, "\nVertices:");
    return info;
}

Lib3dsDump lib3dsDump(const std::string& path) {
    Lib3dsDump dump;
    int status = 0;
    dump.output = runCommand("3dsdump -m -t '" + path + "'", &status);
    dump.ok = status == 0 && dump.output.find("Dumping meshes:") != std::string::npos;
    std::istringstream lines(dump.output);
    std::string line;
    enum { None, Materials, Meshes } section = None;
    enum { Header, Points, Faces } part = Header;
    while (std::getline(lines, line)) {
        if (line == "Dumping materials:") section = Materials;
        else if (line == "Dumping meshes:") section = Meshes;
        if (section == Materials && line.rfind("  name:", 0) == 0) {
            const std::size_t start = line.find_first_not_of(' ', 7);
            dump.materials.push_back(start == std::string::npos ? "" : line.substr(start));
        }
        if (section != Meshes) continue;
        const std::size_t counts = line.rfind(" vertices=");
        // A mesh heading is indented by less than four spaces: "  Box vertices=8" has counts at 5,
        // so the name is the 3 characters from 2.
        if (line.rfind("  ", 0) == 0 && line.rfind("    ", 0) != 0 && counts != std::string::npos) {
            dump.meshes.push_back(DumpedMesh{line.substr(2, counts - 2), {}, {}});
            part = Header;
        } else if (line == "  point list:") {
            part = Points;
        } else if (line == "  facelist:") {
            part = Faces;
        } else if (!dump.meshes.empty() && part == Points) {
            std::array<float, 3> p{};
            if (std::sscanf(line.c_str(), "%f %f %f", &p[0], &p[1], &p[2]) == 3) dump.meshes.back().points.push_back(p);
        } else if (!dump.meshes.empty() && part == Faces) {
            unsigned a, b, c, smoothing, flags;
            char material[256] = "";
            const int n = std::sscanf(line.c_str(), "%u %u %u smoothing:%x flags:%x material:\"%255[^\"]\"", &a, &b,
                                      &c, &smoothing, &flags, material);
            // Five matches are enough: with an empty material name the last conversion fails and
            // `material` stays "".
            if (n >= 5)
                dump.meshes.back().faces.push_back(DumpedFace{static_cast<std::uint16_t>(a),
                                                              static_cast<std::uint16_t>(b),
                                                              static_cast<std::uint16_t>(c), material});
        }
    }
    return dump;
}

} // namespace quillox::test
