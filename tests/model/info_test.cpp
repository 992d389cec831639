// quillox-3dsinfo as a user runs it: JSON on standard output, one warning line, exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/model/model_fixtures.h"
#include "tests/model/peer_tools.h"
#include "tools/model3ds/chunk_writer.h"

namespace quillox {
namespace {

struct InfoRun {
    int status = -1;
    std::string out, err;
};

InfoRun info(const std::string& path) {
    const std::string errFile = test::tempPath("3dsinfo_err.txt");
    InfoRun run;
    run.out = test::runCommand("(./quillox-3dsinfo '" + path + "' 2>'" + errFile + "')", &run.status);
    std::FILE* f = std::fopen(errFile.c_str(), "r");
    if (f != nullptr) {
        char buffer[4096];
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
        run.err.assign(buffer, got);
        std::fclose(f);
    }
    std::remove(errFile.c_str());
    return run;
}

std::string save(const std::vector<std::uint8_t>& bytes, const char* name) {
    const std::string path = test::tempPath(name);
    ChunkWriter w;
    w.raw(bytes.data(), bytes.size());
    EXPECT_TRUE(w.save(path));
    return path;
}

TEST(Info, PrintsTheDuck) {
    const InfoRun run = info("datas/duck.3ds");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_NE(run.out.find("{\"name\": \"Yellow\", \"colour\": [255, 214, 0], \"namesMap\": false}"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"name\": \"Sun\", \"vertices\": 0, \"faces\": 0, \"hasMapping\": false, \"groups\": []}"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"bounds\": {\"min\": ["), std::string::npos);
}

TEST(Info, EscapesNamesAndWarnsOnceAboutADamagedFile) {
    const std::string path = save(test::modelFile([](ChunkWriter& w) {
        test::materialChunk(w, "Say \"quack\"\xE9", 1, 2, 3);
        w.begin(chunk::object);
        w.str("Duck");
        w.begin(chunk::mesh);
        w.begin(chunk::vertices);
        w.u16(65535);
        w.f32(1);
        w.f32(2);
        w.f32(3);
        w.end();
        w.end();
        w.end();
    }), "quillox_info_damaged.3ds");
    const InfoRun run = info(path);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\"Say \\\"quack\\\"\\u00e9\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"vertices\": 1,"), std::string::npos) << run.out;
    // 12 bytes of headers, the 40-byte material, the object's header and name (11), the mesh header.
    EXPECT_NE(run.err.find("chunk 0x4110 at byte 69"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    std::remove(path.c_str());
}

TEST(Info, UnreadableFilesExitWithOne) {
    const std::string notModel = save({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "quillox_info_text.3ds");
    for (const std::string& path : {std::string("no/such/file.3ds"), std::string("datas"), notModel}) {
        const InfoRun run = info(path);
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    }
    std::remove(notModel.c_str());
}

} // namespace
} // namespace quillox
