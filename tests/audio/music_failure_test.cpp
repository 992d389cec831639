// A music file that cannot be played ends the show before its first frame, and the viewer is told
// why in one line; live and offline alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/music.h"
#include "platform/platform.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/test_files.h"

namespace quillox {
namespace {

// A relative path, so it lands in the scratch directory the fixture has entered.
constexpr const char* musicPath = "datas/vm2005-4.ogg";

// The name also picks the damage done in makeBadFile.
struct BadFile {
    const char* name;
    const char* reason;   // what the line must say
};

// The parameter is true for the offline music clock and false for the live one.
class UnplayableMusic : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Empties the message queue, so that a quit request left by an earlier test is not counted
        // as this one's.
        while (takeMessage() != Message::None) {
        }
        if (GetParam()) selectOfflineMusicClock();
        else selectLiveMusicClock();
        test::makeSound("good.ogg", 44100, 2, "synth 4 sine 440 vol 0.5");
    }
    // The clock choice outlives the test, so it is set back to live for whatever runs next.
    void TearDown() override {
        stopAudio();
        selectLiveMusicClock();
    }
    // Derives the damaged file from good.ogg, which SetUp must have made. "missing" matches no
    // branch, so no file is written.
    void makeBadFile(const std::string& name) {
        const std::vector<unsigned char> good = test::readBytes("good.ogg");
        if (name == "empty") test::writeBytes(musicPath, {});
        if (name == "garbage") {
            std::vector<unsigned char> noise(5000);
            // A fixed formula rather than random bytes, so each run sees the same garbage.
            for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(i * 7919 % 251);
            test::writeBytes(musicPath, noise);
        }
        if (name == "truncated") test::writeBytes(musicPath, {good.begin(), good.begin() + good.size() / 2});
        if (name == "last-byte-missing") test::writeBytes(musicPath, {good.begin(), good.end() - 1});
        if (name == "headers-only") test::writeBytes(musicPath, {good.begin(), good.begin() + 300});
        if (name == "last-page-damaged") {
            std::vector<unsigned char> damaged = good;
            // Flips bits in the tenth byte from the end. The length stays right, so the damage
            // shows in the page's checksum and not in the size.
            damaged[damaged.size() - 10] ^= 0x55;
            test::writeBytes(musicPath, damaged);
        }
        if (name == "not-vorbis") {
            std::vector<unsigned char> renamed = test::readBytes("good.ogg");
            const std::string flac = "fLaC";   // an Ogg stream of another codec: header magic swapped
            // An identification header starts with byte 1 and "vorbis". The bound keeps all seven
            // bytes inside the file; the first match becomes "fLaCis" and the search ends.
            for (std::size_t i = 0; i + 7 < renamed.size(); ++i)
                if (renamed[i] == 0x01 && std::string(renamed.begin() + static_cast<long>(i) + 1,
                                                      renamed.begin() + static_cast<long>(i) + 7) == "vorbis") {
                    std::copy(flac.begin(), flac.end(), renamed.begin() + static_cast<long>(i) + 1);
                    break;
                }
            test::writeBytes(musicPath, renamed);
        }
    }
    test::ScratchDirectory scratch{test::ScratchDirectory::Use::Entered};
};

// Runs the bad files one after another in a single test, so each round must remove the last file
// and stop the audio before the next begins.
TEST_P(UnplayableMusic, PostsTheQuitRequestAndSaysWhyInOneLine) {
    const BadFile cases[] = {
        {"missing", "No such file or directory"},
        {"empty", "the file is empty"},
        {"garbage", "it is not an Ogg Vorbis file"},
        {"truncated", "the file is cut short"},
        {"last-byte-missing", "the file is cut short"},
        {"last-page-damaged", "the file is cut short"},
        {"headers-only", "the file is cut short"},
        {"not-vorbis", "Vorbis"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, "missing" would find a file left by an earlier round. Failure is ignored,
        // as there may be nothing to remove.
        std::remove(musicPath);
        makeBadFile(c.name);
        testing::internal::CaptureStderr();
        startAudio();
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(musicStream, 0u);
        EXPECT_EQ(takeMessage(), Message::Quit);
        EXPECT_EQ(takeMessage(), Message::None) << "one quit request";
        const std::string prefix = "quillox: cannot play the music \"datas/vm2005-4.ogg\": ";
        EXPECT_EQ(told.rfind(prefix, 0), 0u) << told;
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        // The first line break must be the last character. For an empty text both sides are npos
        // and agree, so the prefix check above is what catches silence.
        EXPECT_EQ(told.find('\n'), told.size() - 1) << "exactly one line: " << told;
        // With no stream to follow, reading the clock must leave the time at zero.
        readMusicClock();
        EXPECT_EQ(musicTime, 0.0f);
        stopAudio();
    }
}

// The control for the test above: the undamaged source of the bad files, moved to the music's
// path, must play and post no message. Silence on stderr is asked for offline alone.
TEST_P(UnplayableMusic, TheSameFileWholePlays) {
    std::rename("good.ogg", musicPath);
    testing::internal::CaptureStderr();
    startAudio();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(musicStream, 0u);
    EXPECT_EQ(takeMessage(), Message::None);
    if (GetParam()) {
        EXPECT_EQ(told, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, UnplayableMusic, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& mode) { return mode.param ? "Offline" : "Live"; });

} // namespace
} // namespace quillox
