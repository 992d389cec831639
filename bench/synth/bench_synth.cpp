// bench_synth - how fast the synthesizer renders the production's song.
//
// Prints wall-clock and processor time for parsing, rendering and Vorbis encoding, best of
// three runs, as multiples of real time. Processor time is the fair figure on a shared machine.
#include "tools/synth/audio_file.h"
#include "tools/synth/render.h"
#include "tools/synth/song.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    using namespace quillox::synth;
    const std::string path = argc > 1 ? argv[1] : QUILLOX_SONG_DIR "/vm2005-4.song";
    Song song;
    std::string error;
    if (!loadSongFile(path, &song, &error)) {
        std::fprintf(stderr, "bench_synth: %s\n", error.c_str());
        return 1;
    }
    double bestWall = 1e30, bestCpu = 1e30, encodeCpu = 0.0, seconds = 0.0;
    for (int run = 0; run < 3; ++run) {
        const auto wallStart = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        const RenderedAudio audio = renderSong(song);
        const std::clock_t cpuRendered = std::clock();
        const auto wallRendered = std::chrono::steady_clock::now();
        seconds = audio.seconds();
        bestWall = std::min(bestWall, std::chrono::duration<double>(wallRendered - wallStart).count());
        bestCpu = std::min(bestCpu, static_cast<double>(cpuRendered - cpuStart) / CLOCKS_PER_SEC);
        if (run == 0) {
            const std::clock_t encodeStart = std::clock();
            const Bytes bytes = encodeVorbis(audio, 0.6f, "bench");
            encodeCpu = static_cast<double>(std::clock() - encodeStart) / CLOCKS_PER_SEC;
            std::printf("encoded %zu bytes\n", bytes.size());
        }
    }
    std::printf("song: %.2f s of sound\n", seconds);
    std::printf("render, processor time: %.2f s = %.0fx real time\n", bestCpu, seconds / bestCpu);
    std::printf("render, wall clock:     %.2f s = %.0fx real time\n", bestWall, seconds / bestWall);
    std::printf("vorbis encode, processor time: %.2f s = %.0fx real time\n", encodeCpu, seconds / encodeCpu);
    return 0;
}
