// The probes on the desktop: draws each one through Mesa (headless), compares it with the
// browser's picture of the same probe, and writes both and their difference as PNG files.
// Usage: webgl_probe_compare WEB_DIR OUT_DIR   (WEB_DIR holds <name>.rgb from capture_probes.mjs)
//
// Tolerance: rasterisers may place an edge pixel on either side and round a colour one step
// either way, and the two samplers quantise bilinear weights differently (at a repeating
// texture's seam, where a colour jumps by 252 levels, that alone moves a pixel by 9). Pictures,
// filtering, fog and blending must otherwise agree. So a pixel counts as differing when any
// channel differs by more than 12 of 255 (under 5%), a probe may have at most 1% of its pixels
// differing (its polygons' edges), and its mean channel difference must stay under 1.0.
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_writers/png_file.h"
#include "platform/platform.h"
#include "tests/support/headless_gl.h"
#include "tests/webgl/probes.h"

namespace {

constexpr int channelTolerance = 12;
constexpr double differingShareAllowed = 0.01;
constexpr double meanDifferenceAllowed = 1.0;

bool readFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void writePng(const std::string& path, const std::vector<std::uint8_t>& rgb) {
    std::string error;
    if (!quillox::writePngBottomUp(path, quillox::probes::probeSide, quillox::probes::probeSide, rgb.data(), &error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

} // namespace

int main(int argc, char** argv) {
    using namespace quillox;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WEB_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string webDir = argv[1];
    const std::string outDir = argv[2];
    int width = probes::probeSide;
    int height = probes::probeSide;
    if (!test::ensureHeadlessGl(&width, &height) || width < probes::probeSide || height < probes::probeSide) {
        std::fprintf(stderr, "no headless OpenGL context of %dx%d\n", probes::probeSide, probes::probeSide);
        return 1;
    }
    glViewport(0, 0, probes::probeSide, probes::probeSide);
    const auto activeTexture = reinterpret_cast<probes::ActiveTextureFunction>(findGlProc("glActiveTextureARB"));
    const auto multiTexCoord = reinterpret_cast<probes::MultiTexCoordFunction>(findGlProc("glMultiTexCoord2fARB"));
    if (activeTexture == nullptr || multiTexCoord == nullptr) {
        std::fprintf(stderr, "the desktop context has no multitexturing\n");
        return 1;
    }
    probes::setUpProbes(activeTexture, multiTexCoord);

    const std::size_t pixels = static_cast<std::size_t>(probes::probeSide * probes::probeSide);
    std::vector<std::uint8_t> desktop(pixels * 3);
    std::vector<std::uint8_t> web;
    std::vector<std::uint8_t> difference(pixels * 3);
    int failures = 0;
    std::printf("%-22s %10s %10s %8s\n", "probe", "differing", "mean diff", "max");
    for (int i = 0; i < probes::probeCount(); ++i) {
        const std::string name = probes::probeName(i);
        probes::drawProbe(i);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, probes::probeSide, probes::probeSide, GL_RGB, GL_UNSIGNED_BYTE, desktop.data());
        writePng(outDir + "/" + name + "-desktop.png", desktop);
        if (!readFile(webDir + "/" + name + ".rgb", &web) || web.size() != desktop.size()) {
            std::printf("%-22s no picture from the browser (%s/%s.rgb)\n", name.c_str(), webDir.c_str(), name.c_str());
            ++failures;
            continue;
        }
        writePng(outDir + "/" + name + "-web.png", web);
        std::size_t differing = 0;
        long long total = 0;
        int largest = 0;
        for (std::size_t p = 0; p < pixels; ++p) {
            int worst = 0;
            for (std::size_t c = 0; c < 3; ++c) {
                const int d = std::abs(desktop[p * 3 + c] - web[p * 3 + c]);
                total += d;
                worst = std::max(worst, d);
            }
            largest = std::max(largest, worst);
            if (worst > channelTolerance) ++differing;
            // The difference picture: grey where equal, brighter the further apart.
            const auto shade = static_cast<std::uint8_t>(std::min(255, 40 + worst * 8));
            difference[p * 3] = shade;
            difference[p * 3 + 1] = worst > channelTolerance ? 0 : shade;
            difference[p * 3 + 2] = worst > channelTolerance ? 0 : shade;
        }
        writePng(outDir + "/" + name + "-difference.png", difference);
        const double share = static_cast<double>(differing) / static_cast<double>(pixels);
        const double mean = static_cast<double>(total) / static_cast<double>(pixels * 3);
        const bool pass = share <= differingShareAllowed && mean < meanDifferenceAllowed;
        std::printf("%-22s %9.2f%% %10.3f %8d  %s\n", name.c_str(), share * 100.0, mean, largest, pass ? "ok" : "FAILED");
        if (!pass) ++failures;
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        std::printf("desktop GL error 0x%04X after the probes\n", error);
        ++failures;
    }
    std::printf("tolerance: a pixel differs when a channel is more than %d apart; at most %.0f%% may, mean under %.1f\n",
                channelTolerance, differingShareAllowed * 100.0, meanDifferenceAllowed);
    return failures == 0 ? 0 : 1;
}
