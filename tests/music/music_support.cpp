/*
 * Loads, renders and decodes the show's song for the music tests, and measures levels in the
 * samples. The song is parsed first and the render is made from it, while the mono mix is made
 * from the decoded file. Each result sits in a function-local static, built on first use and then
 * shared by reference, so the tests pay for the slow work once per process.
 */
#include "tests/music/music_support.h"

#include "tools/synth/audio_file.h"
#include "tools/synth/beat_probe.h"
#include "tools/synth/mix_figures.h"

#include <cmath>
#include <complex>
#include <stdexcept>

namespace quillox::test {

std::string songPath(const std::string& name) {
    return std::string(QUILLOX_SONG_DIR) + "/" + name;
}

const synth::Song& productionSong() {
    // If the initializer throws, the static stays unset: the calling test fails with the loader's
    // message and the next call tries again.
    static const synth::Song song = [] {
        synth::Song parsed;
        std::string error;
        if (!synth::loadSongFile(songPath("vm2005-4.song"), &parsed, &error)) throw std::runtime_error(error);
        return parsed;
    }();
    return song;
}

const RenderedSong& renderedProductionSong() {
    static const RenderedSong rendered = [] {
        RenderedSong song;
        song.audio = synth::renderSong(productionSong(), synth::RenderOptions{}, &song.report);
        return song;
    }();
    return rendered;
}

const synth::RenderedAudio& decodedMusic() {
    static const synth::RenderedAudio audio = [] {
        synth::RenderedAudio decoded;
        std::string error;
        if (!synth::decodeVorbisFile(musicFile, &decoded, &error)) throw std::runtime_error(error);
        return decoded;
    }();
    return audio;
}

const std::vector<float>& decodedMusicMono() {
    static const std::vector<float> mono = [] {
        const synth::RenderedAudio& audio = decodedMusic();
        std::vector<float> samples(audio.left.size());
        // Halving the sum keeps the mix within full scale when both channels peak together.
        for (std::size_t n = 0; n < samples.size(); ++n) samples[n] = 0.5f * (audio.left[n] + audio.right[n]);
        return samples;
    }();
    return mono;
}

double bandPowerDb(const std::vector<float>& mono, int rate, double from, double to, int firstBin, int lastBin) {
    const int size = synth::spectrumSize;
    std::vector<std::complex<double>> frame(static_cast<std::size_t>(size));
    double power = 0.0;
    int frames = 0;
    // Frames don't overlap, and a tail shorter than a frame is dropped: a 140 BPM bar at 44100 Hz
    // is 75600 samples, so 73 frames. The span must hold at least one.
    for (auto start = static_cast<std::int64_t>(from * rate); start + size <= static_cast<std::int64_t>(to * rate);
         start += size) {
        for (int n = 0; n < size; ++n) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * n / size);
            frame[static_cast<std::size_t>(n)] = window * mono[static_cast<std::size_t>(start + n)];
        }
        synth::fftInPlace(frame);
        for (int bin = firstBin; bin <= lastBin; ++bin) power += std::norm(frame[static_cast<std::size_t>(bin)]);
        ++frames;
    }
    const double scale = 2.0 / size;   // the show's scale: a full-scale sine on a bin reads 0.5
    // The scale is squared because std::norm gives squared magnitudes. The 1e-20 makes silence
    // read -200 dB instead of minus infinity.
    return 10.0 * std::log10(power * scale * scale / frames + 1e-20);
}

double rmsDb(const std::vector<float>& samples, int rate, double from, double to) {
    double sum = 0.0;
    const auto first = static_cast<std::size_t>(from * rate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    for (std::size_t n = first; n < last; ++n) sum += static_cast<double>(samples[n]) * samples[n];
    return 10.0 * std::log10(sum / static_cast<double>(last - first) + 1e-20);
}

} // namespace quillox::test
