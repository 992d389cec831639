// disk_audio_check RAW PRESS1 TRACE1 PRESS2 TRACE2 - reads what SDL's disk audio driver wrote for
// the end-to-end test (mono 16-bit 44100 Hz) and checks it against the fixture: the music, a 220 Hz
// tone at 0.3, plays without a gap from the start; the Space sample, a 1760 Hz tone falling from 0.5
// to silence over three seconds, starts twice, and the second time from its beginning, cutting the
// first (a second voice on top of the first would read 0.75 or more). PRESSn and TRACEn are the
// bytes written when Space was pressed the n-th time and when the program had traced the restart:
// each start must lie between them, however slowly a busy machine delivered the key. Prints what
// it measured; exit code 0 when all holds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int block = 2205;   // 50 ms: whole cycles of both tones, so they do not leak

double amplitude(const std::vector<std::int16_t>& pcm, std::size_t first, double frequency) {
    const double pi = std::acos(-1.0);
    double re = 0.0, im = 0.0;
    for (int n = 0; n < block; ++n) {
        const double x = pcm[first + static_cast<std::size_t>(n)] / 32768.0;
        re += x * std::cos(2.0 * pi * frequency * n / rate);
        im -= x * std::sin(2.0 * pi * frequency * n / rate);
    }
    return 2.0 * std::sqrt(re * re + im * im) / block;
}

int failures = 0;
void expect(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: disk_audio_check RAW PRESS1 TRACE1 PRESS2 TRACE2\n");
        return 2;
    }
    // Sound written, in 50 ms blocks, when each press was sent and when its restart was traced.
    double pressed[2], traced[2];
    for (int i = 0; i < 2; ++i) {
        pressed[i] = std::strtod(argv[2 + 2 * i], nullptr) / (2.0 * block);
        traced[i] = std::strtod(argv[3 + 2 * i], nullptr) / (2.0 * block);
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    const std::size_t blocks = pcm.size() / block;
    std::printf("%.2f s written\n", static_cast<double>(pcm.size()) / rate);
    if (blocks < 40) {
        expect(false, "at least 2 s of sound was written");
        return 1;
    }
    std::vector<double> music(blocks), sample(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        music[b] = amplitude(pcm, b * block, 220.0);
        sample[b] = amplitude(pcm, b * block, 1760.0);
    }

    std::size_t musicStart = 0;
    while (musicStart < blocks && music[musicStart] < 0.15) ++musicStart;
    std::printf("music from %.2f s\n", static_cast<double>(musicStart) * 0.05);
    // NOTE: within a generous 0.5 s, as a busy machine may hold the main thread between opening the
    // output and starting the music; a start that waited for decoding or loading comes later still.
    expect(musicStart <= 10, "the music starts within 0.5 s of the output opening");
    bool steady = true;
    for (std::size_t b = musicStart + 1; b + 1 < blocks; ++b)
        if (std::abs(music[b] - 0.3) > 0.03) {
            std::printf("  music reads %.3f at %.2f s\n", music[b], static_cast<double>(b) * 0.05);
            steady = false;
        }
    expect(steady, "the music plays on at its level to the end, undisturbed by the sample");

    std::vector<std::size_t> onsets;
    for (std::size_t b = 1; b < blocks; ++b)
        if (sample[b] - sample[b - 1] > 0.04 && (onsets.empty() || b > onsets.back() + 1)) onsets.push_back(b);
    for (const std::size_t b : onsets) std::printf("sample starts at %.2f s\n", static_cast<double>(b) * 0.05);
    expect(onsets.size() == 2, "the sample starts twice (two presses of Space)");
    if (onsets.size() != 2) return 1;
    bool quietBefore = true;
    for (std::size_t b = 0; b + 1 < onsets[0]; ++b) quietBefore = quietBefore && sample[b] < 0.02;
    expect(quietBefore, "no sample before the first Space");
    for (const std::size_t onset : onsets) {
        double peak = 0.0;
        for (std::size_t b = onset; b < std::min(onset + 3, blocks); ++b) peak = std::max(peak, sample[b]);
        std::printf("sample peak after %.2f s: %.3f\n", static_cast<double>(onset) * 0.05, peak);
        expect(peak > 0.42 && peak < 0.56, "each start plays the sample from its beginning, alone");
    }
    // The restart reaches the sound at the audio thread's next buffer after the trace: allow two
    // blocks past the bytes counted at the trace, and one before the press for the block's edge.
    for (int i = 0; i < 2; ++i) {
        const double onset = static_cast<double>(onsets[i]);
        std::printf("press %d at %.2f s, traced by %.2f s\n", i + 1, pressed[i] * 0.05, traced[i] * 0.05);
        expect(onset >= pressed[i] - 1.0 && onset <= traced[i] + 2.0, "each start comes when Space is pressed");
    }
    std::size_t end = onsets[1];
    while (end < blocks && sample[end] > 0.02) ++end;
    std::printf("second playback lasts %.2f s\n", static_cast<double>(end - onsets[1]) * 0.05);
    expect(end < blocks && end - onsets[1] >= 55 && end - onsets[1] <= 62, "the second playback runs its full three seconds");
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
