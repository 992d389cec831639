// main.cpp - the synthesizer's command line.
//
//   synth render SONG OUT      renders SONG; OUT ending in .ogg is Ogg Vorbis, .f32 the samples
//                              themselves (the left channel's floats, then the right's, little-endian:
//                              what the web page's render is compared with), anything else WAV
//   synth sections SONG        prints each section's start time (to line sections up with cuts)
//   synth beats SONG MUSIC.ogg decodes MUSIC and prints how well its low band follows the kicks
//   synth figures SONG FILE    prints the mastering figures of SONG as rendered into FILE (.ogg),
//                              or the shape of a one-shot sound effect (a WAV file)
//
// Errors go to stderr once, and the exit code is 1.
#include "tools/synth/audio_file.h"
#include "tools/synth/beat_probe.h"
#include "tools/synth/mix_figures.h"
#include "tools/synth/render.h"
#include "tools/synth/song.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace quillox::synth;

// Read by the .ogg branch of render alone; the WAV and .f32 outputs don't depend on it.
constexpr float vorbisQuality = 0.6f;

// The size test has to come first: the sizes are unsigned, so a text shorter than the tail would
// wrap the start position. For "a.ogg" and ".ogg" the comparison starts at 5 - 4 = 1. Case counts,
// so "A.OGG" doesn't match ".ogg".
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The layout is planar: the whole left channel and then the whole right one, four bytes a sample,
// with no header. A reader finds the start of the right channel from half the file's size.
Bytes rawFloats(const RenderedAudio& audio) {
    Bytes bytes;
    bytes.reserve((audio.left.size() + audio.right.size()) * 4);
    for (const std::vector<float>* channel : {&audio.left, &audio.right}) {
        for (float sample : *channel) {
            std::uint32_t bits = 0;
            // Copying the bits into an integer and shifting out the low byte first gives the same
            // file on a host of either byte order. 1.0f has the bits 3F800000 and is written as 00
            // 00 80 3F.
            std::memcpy(&bits, &sample, 4);
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(bits >> shift));
        }
    }
    return bytes;
}

// Returns the exit code so that a caller can report and leave in one statement, which keeps it to
// one message per failure.
int fail(const std::string& message) {
    std::fprintf(stderr, "synth: %s\n", message.c_str());
    return 1;
}

// Loads, renders, encodes and then writes. The output path is first touched in the last step, so a
// song that fails to load or an encoder that fails leaves an earlier output file as it was.
int render(const std::string& songPath, const std::string& outPath) {
    Song song;
    std::string error;
    if (!loadSongFile(songPath, &song, &error)) return fail(error);
    // Wall-clock time here only reports the speed; it never reaches the samples.
    const auto begin = std::chrono::steady_clock::now();
    const RenderedAudio audio = renderSong(song);
    const auto rendered = std::chrono::steady_clock::now();
    const Bytes bytes = endsWith(outPath, ".ogg")   ? encodeVorbis(audio, vorbisQuality, "Velmora 2005 invitation")
                        : endsWith(outPath, ".f32") ? rawFloats(audio)
                                                    : encodeWav(audio);
    // An empty buffer is the sign of failure here, since the encoders are given no error string to
    // fill.
    if (bytes.empty()) return fail(outPath + ": the encoder refused the settings");
    // Taken before writeFile, so that a slow disk doesn't count as encoding time.
    const auto encoded = std::chrono::steady_clock::now();
    if (!writeFile(outPath, bytes, &error)) return fail(error);
    // The speed factor printed below is sound length over this time: 150 s of sound rendered in 3
    // s is 50x real time.
    const double renderSeconds = std::chrono::duration<double>(rendered - begin).count();
    const double encodeSeconds = std::chrono::duration<double>(encoded - rendered).count();
    std::printf("synth: %s: %.2f s of sound, rendered in %.2f s (%.0fx real time), encoded in %.2f s, %zu bytes\n",
                outPath.c_str(), audio.seconds(), renderSeconds, audio.seconds() / renderSeconds, encodeSeconds,
                bytes.size());
    return 0;
}

// Works from the song's beat positions without rendering anything. Bars are counted as four beats,
// so a section of 6 beats prints as 1.5 bars.
int sections(const std::string& songPath) {
    Song song;
    std::string error;
    if (!loadSongFile(songPath, &song, &error)) return fail(error);
    for (const Section& section : song.sections)
        std::printf("%8.3f s  beat %6.1f  %-12s %5.1f bars\n", section.startBeat * song.secondsPerBeat(),
                    section.startBeat, section.name.c_str(), section.beats / 4.0);
    std::printf("%8.3f s  end\n", song.totalSeconds());
    return 0;
}

// Takes the kick times from the song and the levels from the decoded file, so the music has to be
// a render of that same song with the same start; a shift between the two would show up as missed
// kicks.
int beats(const std::string& songPath, const std::string& musicPath) {
    Song song;
    std::string error;
    if (!loadSongFile(songPath, &song, &error)) return fail(error);
    RenderedAudio decoded;
    if (!decodeVorbisFile(musicPath, &decoded, &error)) return fail(error);
    std::vector<float> mono(decoded.left.size());
    // The average keeps a centred sound at its own level, while parts in opposite phase on the two
    // sides cancel.
    for (std::size_t n = 0; n < mono.size(); ++n) mono[n] = 0.5f * (decoded.left[n] + decoded.right[n]);
    // Turns a time into the nearest sample at the decoded file's own rate, then reads the low
    // band's magnitude there.
    const auto band = [&](double t) {
        return spectrumMagnitude(mono, static_cast<std::int64_t>(std::llround(t * decoded.rate)), 1);
    };
    const std::vector<double> kicks = noteOnsetSeconds(song, "kick");
    // The lambda returns 0 for a magnitude at or under beatThreshold, which is what lets the quiet
    // frames be counted as being "at 0". The raw value is passed on above it.
    const BeatFigures figures = measureBeatTrigger(
        kicks, [&](double t) { const float m = band(t); return m > beatThreshold ? m : 0.0f; }, 0.0, 45.0, 60.0);
    std::printf("kicks caught within 150 ms: %d of %d (%.1f %%)\n", figures.kicksCaught, figures.kicks,
                100.0 * figures.caughtRatio());
    std::printf("quiet frames from 200 ms after a kick: %d of %d at 0 (%.1f %%)\n", figures.quietZero,
                figures.quietFrames, 100.0 * figures.quietRatio());
    // The band's course after one kick, in 10 ms steps, to see the margin on both sides.
    for (double kick : kicks) {
        // Skips the song's beginning and then leaves the loop after one kick. If no kick comes at
        // 20 s or later, nothing is printed.
        if (kick < 20.0) continue;
        std::printf("band after the kick at %.3f s:", kick);
        // Prints 31 values, from 0 to 300 ms inclusive. They come from band itself, without the
        // threshold, so the levels below it can be seen too.
        for (int ms = 0; ms <= 300; ms += 10) std::printf(" %.3f", band(kick + ms / 1000.0));
        std::printf("\n");
        break;
    }
    return 0;
}

// ---- Figures -------------------------------------------------------------------------------

constexpr double showCuts[] = {13.73, 27.45, 41.16, 65.02, 123.45};

// The first section with exactly this name wins when several share it. The result is in seconds,
// and -1 means there is no such section.
double sectionStart(const Song& song, const std::string& name) {
    for (const Section& section : song.sections)
        if (section.name == name) return section.startBeat * song.secondsPerBeat();
    return -1.0;
}

// Searches in the same order as sectionStart, so the two give the ends of one and the same
// section. A section of 32 beats starting at beat 64 ends at 48 s when a beat lasts 0.5 s.
double sectionEnd(const Song& song, const std::string& name) {
    for (const Section& section : song.sections)
        if (section.name == name) return (section.startBeat + section.beats) * song.secondsPerBeat();
    return -1.0;
}

// Renders the song again with one instrument, so each call costs a render. The limiter stays off
// because its gain follows the level of what it is fed: a stem alone would be turned down
// differently from the same stem within the mix.
RenderedAudio renderSolo(const Song& song, const std::string& instrument) {
    RenderOptions options;
    options.soloInstrument = song.findInstrument(instrument);
    options.limiter = false;
    return renderSong(song, options, nullptr);
}

// Measures the mix and each stem over the same span and prints the difference: a stem at -20 LUFS
// in a mix at -14 LUFS is -6.0 LU. The mix has to be rendered without the limiter, as the stems
// are.
void printStemLevels(const Song& song, const RenderedAudio& unlimited, double from, double to) {
    const double mix = spanLoudness({&unlimited.left, &unlimited.right}, unlimited.rate, from, to);
    for (const char* name : {"kick", "hat", "openhat", "shaker", "clap", "bass", "pad", "lead"}) {
        // A song need not have all of these instruments. Going on with a negative index would ask
        // for a solo of an instrument that isn't there.
        if (song.findInstrument(name) < 0) continue;
        const RenderedAudio stem = renderSolo(song, name);
        std::printf("  %-8s %+6.1f LU against the mix\n", name,
                    spanLoudness({&stem.left, &stem.right}, stem.rate, from, to) - mix);
    }
}

// A one-shot sound (the Space key's quack): one attack, short, loud, and silent at its end, or
// it clicks when the file stops.
int soundEffectFigures(const std::string& path) {
    RenderedAudio sound;
    std::string error;
    if (!decodeWavFile(path, &sound, &error)) return fail(error);
    std::vector<float> mono(sound.left.size());
    for (std::size_t n = 0; n < mono.size(); ++n) mono[n] = 0.5f * (sound.left[n] + sound.right[n]);
    const SoundShape shape = measureSoundShape(mono, sound.rate);
    // Equal ends (0, 0) select the whole sound. The mono mix goes in as a single channel, and
    // channel powers add up, so a sound that is the same on both sides reads 3 dB lower here than
    // it would as a stereo pair.
    const std::vector<double> momentary = momentaryLoudness({&mono}, sound.rate, 0.0, 0.0);
    // A sound shorter than one 400 ms block has no momentary value, and max_element must not be
    // dereferenced on an empty list; -99 is printed instead.
    const double loudest = momentary.empty() ? -99.0 : *std::max_element(momentary.begin(), momentary.end());
    std::printf("%s: %.0f ms\n", path.c_str(), 1000.0 * sound.seconds());
    std::printf("loud span (first to last 5 ms window within 20 dB of the loudest) %.0f ms; onsets %d; "
                "last 20 ms %.1f dBFS\n", 1000.0 * shape.loudSpan, shape.onsets, shape.tailDb);
    // truePeakDb wants two channels, so the mono mix is passed as both.
    std::printf("loudest momentary loudness %.1f LUFS; true peak %.2f dBTP\n", loudest, truePeakDb(mono, mono));
    return 0;
}

// Figures of the finished sound come from the decoded file, while what a file can't tell (the
// limiter's gain, the peaks of single instruments) comes from rendering the song again. That makes
// this the slowest command, with several renders in one run.
int figures(const std::string& songPath, const std::string& musicPath) {
    Song song;
    std::string error;
    if (!loadSongFile(songPath, &song, &error)) return fail(error);
    // The song has been loaded by now, so it must be valid even for a sound effect, whose figures
    // don't use it.
    if (!endsWith(musicPath, ".ogg")) return soundEffectFigures(musicPath);

    RenderedAudio music;
    if (!decodeVorbisFile(musicPath, &music, &error)) return fail(error);
    const int rate = music.rate;
    std::vector<float> mono(music.left.size());
    for (std::size_t n = 0; n < mono.size(); ++n) mono[n] = 0.5f * (music.left[n] + music.right[n]);
    // Holds pointers into music, which therefore has to stay alive and keep its size while stereo
    // is in use.
    const Channels stereo = {&music.left, &music.right};

    std::printf("%s\n", musicPath.c_str());
    const LoudnessRange range = loudnessRange(stereo, rate);
    std::printf("true peak %.2f dBTP, integrated loudness %.1f LUFS, loudness range %.1f LU (%.1f to %.1f LUFS)\n",
                truePeakDb(music.left, music.right), integratedLoudness(stereo, rate), range.range, range.low, range.high);

    // The report of this render feeds the limiter columns below and suddenDrops, which reads the
    // peaks of the separate instruments.
    RenderOptions metered;
    metered.meterInstruments = true;
    RenderReport report;
    const RenderedAudio rendered = renderSong(song, metered, &report);
    std::printf("%-8s %8s %8s %8s %9s %9s %8s %8s\n", "section", "start s", "LUFS", "crest dB", "GR max dB",
                "GR>1dB %", "4k dB", "8k dB");
    for (const Section& section : song.sections) {
        const double from = section.startBeat * song.secondsPerBeat();
        const double to = from + section.beats * song.secondsPerBeat();
        // A gain of 1 means no reduction, so a section the limiter leaves alone reports 0 dB.
        float lowest = 1.0f;
        std::size_t above = 0, total = 0;
        // Indexes the render's gains with the file's rate, which requires both to have the same
        // rate. The second bound stops at the end of the gains when the last section reaches
        // beyond them.
        for (auto n = static_cast<std::size_t>(from * rate); n < static_cast<std::size_t>(to * rate) &&
             n < report.limiterGain.size(); ++n, ++total) {
            lowest = std::min(lowest, report.limiterGain[n]);
            if (report.limiterGain[n] < 0.8912509f) ++above;   // more than 1 dB
        }
        // The reduction is printed as a positive number: a lowest gain of 0.5 gives 6.0 dB. The
        // two band columns are octaves around 4 and 8 kHz, from the centre divided by the square
        // root of 2 to the centre times it (4000 gives 2828 to 5657).
        std::printf("%-8s %8.2f %8.1f %8.1f %9.1f %9.1f %8.1f %8.1f%s\n", section.name.c_str(), from,
                    integratedLoudness(stereo, rate, from, to), crestDb(music.left, music.right, rate, from, to),
                    -20.0 * std::log10(lowest), 100.0 * static_cast<double>(above) / static_cast<double>(total),
                    bandShareDb(mono, rate, from, to, 2828.0, 5657.0), bandShareDb(mono, rate, from, to, 5657.0, 11314.0),
                    isBeatSection(section) ? "  (beat)" : "");
    }

    for (double cut : showCuts) {
        // Far from any cut, so the first section always replaces it. On equal distances the
        // earlier section stays, because the test below is strict.
        double nearest = 1e9;
        std::string name;
        for (const Section& section : song.sections) {
            const double start = section.startBeat * song.secondsPerBeat();
            if (std::fabs(start - cut) < std::fabs(nearest - cut)) nearest = start, name = section.name;
        }
        // Positive numbers are later than the cut: a section starting at 27.43 s is -20 ms from a
        // cut at 27.45 s. The second number is heard rather than planned, found in the samples
        // within 150 ms of the cut.
        std::printf("cut %6.2f s: section '%s' starts %+4.0f ms from it, the sound changes %+4.0f ms from it\n", cut,
                    name.c_str(), 1000.0 * (nearest - cut), 1000.0 * (onsetNear(mono, rate, cut, 0.15) - cut));
    }

    const std::vector<double> kicks = noteOnsetSeconds(song, "kick");
    // Scans in steps of 5 ms and gives both margins relative to the threshold. The trigger
    // separates kicks from the rest when the weakest kick is above 0 dB and the strongest moment
    // between kicks is below it.
    const BeatMargins margins = beatMargins(
        kicks, [&](double t) { return spectrumMagnitude(mono, std::llround(t * rate), 1); }, beatThreshold, 0.0,
        45.0, 0.005);
    std::printf("beat trigger, %d kicks in 0-45 s: weakest kick %+.1f dB (at %.2f s), strongest between kicks %+.1f dB "
                "(at %.2f s)\n", margins.kicks, margins.weakestKickDb, margins.weakestKickAt,
                margins.strongestBetweenDb, margins.strongestBetweenAt);
    // The web page plays the render itself (the samples before Vorbis), and its trigger reads those.
    std::vector<float> renderedMono(rendered.left.size());
    for (std::size_t n = 0; n < renderedMono.size(); ++n) renderedMono[n] = 0.5f * (rendered.left[n] + rendered.right[n]);
    // The same kicks, span and step as for the decoded file, so a difference between the two lines
    // is due to the samples alone.
    const BeatMargins renderedMargins = beatMargins(
        kicks, [&](double t) { return spectrumMagnitude(renderedMono, std::llround(t * rate), 1); }, beatThreshold,
        0.0, 45.0, 0.005);
    std::printf("beat trigger on the render itself (the page's samples): weakest kick %+.1f dB (at %.2f s), strongest "
                "between kicks %+.1f dB (at %.2f s)\n", renderedMargins.weakestKickDb, renderedMargins.weakestKickAt,
                renderedMargins.strongestBetweenDb, renderedMargins.strongestBetweenAt);

    int bars = 0;
    // Fills bars as well, which the next line needs for the share.
    const int repeats = repeatedBars(song, &bars);
    std::printf("bars repeating an earlier bar exactly: %d of %d (%.0f %%)\n", repeats, bars, 100.0 * repeats / bars);
    std::vector<std::string> where;
    const int drops = suddenDrops(song, report, rate, &where);
    std::printf("level drops over 12 dB within 5 ms: %d\n", drops);
    for (const std::string& place : where) std::printf("  %s\n", place.c_str());

    // One instrument at a time, against the mix before the limiter, in the first drop.
    const double dropFrom = sectionStart(song, "drop"), dropTo = sectionEnd(song, "drop");
    // Another render of the full mix: the metered one went through the limiter, and comparing
    // unlimited stems with it would make them look too loud wherever the gain was down.
    RenderOptions unlimitedOptions;
    unlimitedOptions.limiter = false;
    const RenderedAudio unlimited = renderSong(song, unlimitedOptions, nullptr);
    std::printf("in the drop (%.2f-%.2f s):\n", dropFrom, dropTo);
    printStemLevels(song, unlimited, dropFrom, dropTo);
    const RenderedAudio kick = renderSolo(song, "kick");
    std::vector<float> kickMono(kick.left.size());
    for (std::size_t n = 0; n < kickMono.size(); ++n) kickMono[n] = 0.5f * (kick.left[n] + kick.right[n]);
    // The upper end is half of 44100, the top of the spectrum at that rate. A result of -20 dB
    // means that a hundredth of the kick's power lies above 2 kHz.
    std::printf("kick power above 2 kHz: %.1f dB of its total\n", bandShareDb(kickMono, rate, dropFrom, dropTo, 2000.0, 22050.0));
    return 0;
}

} // namespace

// The argument count must match exactly, the program's name included, so render with its two paths
// needs 4. A wrong count falls through to the usage text like an unknown command does, with exit
// code 2 to tell it from the 1 of a failed run.
int main(int argc, char** argv) {
    // Without arguments the command is empty, which matches none of the names below.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "render" && argc == 4) return render(argv[2], argv[3]);
    if (command == "sections" && argc == 3) return sections(argv[2]);
    if (command == "beats" && argc == 4) return beats(argv[2], argv[3]);
    if (command == "figures" && argc == 4) return figures(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: synth render SONG OUT.ogg|OUT.wav\n"
                 "       synth sections SONG\n"
                 "       synth beats SONG MUSIC.ogg\n"
                 "       synth figures SONG MUSIC.ogg|SAMPLE.wav\n");
    return 2;
}
