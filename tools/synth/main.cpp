// main.cpp - the synthesizer's command line.
//
//   synth render SONG OUT      renders SONG; OUT ending in .ogg is Ogg Vorbis, anything else WAV
//   synth sections SONG        prints each section's start time (to line sections up with cuts)
//   synth beats SONG MUSIC.ogg decodes MUSIC and prints how well its low band follows the kicks
//
// Errors go to stderr once, and the exit code is 1.
#include "tools/synth/audio_file.h"
#include "tools/synth/beat_probe.h"
#include "tools/synth/render.h"
#include "tools/synth/song.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace quillox::synth;

constexpr float kVorbisQuality = 0.6f;

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "synth: %s\n", message.c_str());
    return 1;
}

int render(const std::string& songPath, const std::string& outPath) {
    const ParseResult parsed = loadSongFile(songPath);
    if (!parsed.ok) return fail(parsed.error);
    // Wall-clock time here only reports the speed; it never reaches the samples.
    const auto begin = std::chrono::steady_clock::now();
    const RenderedAudio audio = renderSong(parsed.song);
    const auto rendered = std::chrono::steady_clock::now();
    const Bytes bytes = endsWith(outPath, ".ogg") ? encodeVorbis(audio, kVorbisQuality, "Velmora 2005 invitation")
                                                   : encodeWav(audio);
    if (bytes.empty()) return fail(outPath + ": the encoder refused the settings");
    const auto encoded = std::chrono::steady_clock::now();
    std::string error;
    if (!writeFile(outPath, bytes, error)) return fail(error);
    const double renderSeconds = std::chrono::duration<double>(rendered - begin).count();
    const double encodeSeconds = std::chrono::duration<double>(encoded - rendered).count();
    std::printf("synth: %s: %.2f s of sound, rendered in %.2f s (%.0fx real time), encoded in %.2f s, %zu bytes\n",
                outPath.c_str(), audio.seconds(), renderSeconds, audio.seconds() / renderSeconds, encodeSeconds,
                bytes.size());
    return 0;
}

int sections(const std::string& songPath) {
    const ParseResult parsed = loadSongFile(songPath);
    if (!parsed.ok) return fail(parsed.error);
    const Song& song = parsed.song;
    for (const Section& section : song.sections)
        std::printf("%8.3f s  beat %6.1f  %-12s %5.1f bars\n", section.startBeat * song.secondsPerBeat(),
                    section.startBeat, section.name.c_str(), section.beats / 4.0);
    std::printf("%8.3f s  end\n", song.totalSeconds());
    return 0;
}

int beats(const std::string& songPath, const std::string& musicPath) {
    const ParseResult parsed = loadSongFile(songPath);
    if (!parsed.ok) return fail(parsed.error);
    RenderedAudio decoded;
    std::string error;
    if (!decodeVorbisFile(musicPath, decoded, error)) return fail(error);
    std::vector<float> mono(decoded.left.size());
    for (std::size_t n = 0; n < mono.size(); ++n) mono[n] = 0.5f * (decoded.left[n] + decoded.right[n]);
    const auto band = [&](double t) {
        return spectrumMagnitude(mono, static_cast<std::int64_t>(std::llround(t * decoded.rate)), 1);
    };
    const std::vector<double> kicks = noteOnsetSeconds(parsed.song, "kick");
    const BeatFigures figures = measureBeatTrigger(
        kicks, [&](double t) { const float m = band(t); return m > kBeatThreshold ? m : 0.0f; }, 0.0, 45.0, 60.0);
    std::printf("kicks caught within 150 ms: %d of %d (%.1f %%)\n", figures.kicksCaught, figures.kicks,
                100.0 * figures.caughtRatio());
    std::printf("quiet frames from 200 ms after a kick: %d of %d at 0 (%.1f %%)\n", figures.quietZero,
                figures.quietFrames, 100.0 * figures.quietRatio());
    // The band's course after one kick, in 10 ms steps, to see the margin on both sides.
    for (double kick : kicks) {
        if (kick < 20.0) continue;
        std::printf("band after the kick at %.3f s:", kick);
        for (int ms = 0; ms <= 300; ms += 10) std::printf(" %.3f", band(kick + ms / 1000.0));
        std::printf("\n");
        break;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "render" && argc == 4) return render(argv[2], argv[3]);
    if (command == "sections" && argc == 3) return sections(argv[2]);
    if (command == "beats" && argc == 4) return beats(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: synth render SONG OUT.ogg|OUT.wav\n"
                 "       synth sections SONG\n"
                 "       synth beats SONG MUSIC.ogg\n");
    return 2;
}
