// quillox-3dsinfo as a user runs it: JSON on standard output, one warning line, exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/model/model_fixtures.h"
#include "tests/model/peer_tools.h"
#include "tools/model3ds/chunk_writer.h"

namespace quillox {
namespace {

// The status starts at -1, so a run that never reports one cannot be mistaken for success.
struct InfoRun {
    int status = -1;
    std::string out, err;
};

// Standard output comes back from runCommand, while standard error takes a detour through a
// temporary file so that the two can be checked apart. The path goes into the shell command
// between single quotes, so it must not contain one itself.
InfoRun info(const std::string& path) {
    const std::string errFile = test::tempPath("3dsinfo_err.txt");
    InfoRun run;
    run.out = test::runCommand("(./quillox-3dsinfo '" + path + "' 2>'" + errFile + "')", &run.status);
    std::FILE* f = std::fopen(errFile.c_str(), "r");
    if (f != nullptr) {
        // Keeps at most the first 4096 bytes of the error text, ample for the single warning line
        // expected.
        char buffer[4096];
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
        run.err.assign(buffer, got);
        std::fclose(f);
    }
    std::remove(errFile.c_str());
    return run;
}

// The caller removes the file. A failed write is recorded as a test failure, but the path is still
// returned.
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
    // The match is on exact text, so spacing and key order in the JSON count as part of the output
    // that must stay stable.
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
        // Claims 65535 vertices but supplies 12 bytes, enough for one; the tool must report that
        // one and still exit with 0.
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
    // The first newline is also the last character, so the warning is a single, finished line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    std::remove(path.c_str());
}

TEST(Info, UnreadableFilesExitWithOne) {
    const std::string notModel = save({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "quillox_info_text.3ds");
    // A FIFO would block an open for reading until a writer came: it must be refused at once.
    const std::string fifo = test::tempPath("quillox_info_fifo.3ds");
    // mkfifo fails if the name exists, so a leftover from an interrupted run has to go first.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Covers a missing file, a directory, plain text and a FIFO; each must give status 1, no
    // output and a message naming the path.
    for (const std::string& path : {std::string("no/such/file.3ds"), std::string("datas"), notModel, fifo}) {
        const InfoRun run = info(path);
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    }
    EXPECT_NE(info("datas").err.find("it is a directory, not a file"), std::string::npos);
    EXPECT_NE(info(fifo).err.find("it is not a regular file"), std::string::npos);
    std::remove(notModel.c_str());
    std::remove(fifo.c_str());
}

TEST(Info, OptionsAndAnOutputThatCannotBeWritten) {
    struct Case {
        const char* command;
        int status;
        const char* said;   // on standard output for --help, else on standard error
    };
    // Redirection order matters in the last two: 2>&1 first sends errors to the captured output,
    // and only then does standard output move to /dev/full, where writes fail for lack of space.
    // The other way round, the message would be lost too.
    const Case cases[] = {
        {"./quillox-3dsinfo --help", 0, "usage: quillox-3dsinfo FILE.3ds"},
        {"./quillox-3dsinfo --bogus 2>&1", 2, "usage: quillox-3dsinfo FILE.3ds"},
        {"./quillox-3dsinfo --help 2>&1 >/dev/full", 1, "cannot write to standard output: No space left on device"},
        {"./quillox-3dsinfo datas/duck.3ds 2>&1 >/dev/full", 1, "cannot write to standard output"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = test::runCommand(std::string("(") + c.command + ")", &status);
        EXPECT_EQ(status, c.status) << c.command;
        EXPECT_NE(out.find(c.said), std::string::npos) << c.command << ": " << out;
    }
}

} // namespace
} // namespace quillox
