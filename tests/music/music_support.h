// music_support.h - what the music tests share: the production's songs and the rendered files.
#pragma once

#include "tools/synth/render.h"
#include "tools/synth/song.h"

#include <string>
#include <vector>

namespace quillox::test {

constexpr const char* musicFile = "datas/vm2005-4.ogg";   // tests run from the build directory
constexpr const char* sampleFile = "datas/s.pak";

std::string songPath(const std::string& name);           // in the synthesizer's song folder
const synth::Song& productionSong();                       // vm2005-4.song, parsed once
const synth::RenderedAudio& decodedMusic();                // musicFile decoded once per process
// productionSong() rendered once per process, with the limiter's gain on every sample.
struct RenderedSong {
    synth::RenderedAudio audio;
    synth::RenderReport report;
};
const RenderedSong& renderedProductionSong();
const std::vector<float>& decodedMusicMono();              // (left + right) / 2

// Power, in dB, of the spectrum bins [firstBin, lastBin] together, averaged over consecutive
// 1024-sample frames of mono[from .. to) seconds.
double bandPowerDb(const std::vector<float>& mono, int rate, double from, double to, int firstBin, int lastBin);
double rmsDb(const std::vector<float>& samples, int rate, double from, double to);

} // namespace quillox::test
