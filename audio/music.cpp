// music.cpp - the music, its clock, the Space sample and the beat trigger, live or offline.
//
// Live, everything goes through the sound output of platform/audio_device.h. Offline, a
// MusicReader of our own answers for whatever time the frame loop sets, with the same decoder
// and the same conversion as the live stream, so a frame shows the same spectrum either way.
// Main thread only; musicStartSync alone runs on the audio thread.
#include "audio/music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "audio/fft_magnitudes.h"
#include "platform/audio_decode.h"
#include "platform/audio_device.h"
#include "platform/data_files.h"
#include "platform/platform.h"
#include "timing/frame_timer.h"

namespace quillox {

MusicChannel musicStream = 0;
std::uint64_t musicPosition = 0;
float musicTime = 0.0f;

namespace {

const char* const musicFile = "datas/vm2005-4.ogg";
const char* const sampleFile = "datas/s.pak";

bool offline = false;
double offlineSeconds = 0.0;
MusicReader offlineMusic;
StreamedMusicInfo openMusic;    // what startAudio opened, live or offline
MusicChannel lastChannel = 0;   // a handle is never reused, so a stale one reads as no stream

// Audio thread (live) or main thread (offline, at the start): the music passes its first byte.
void musicStartSync(void*) { elapsedTime.store(0.0f); }

// The message names the file that was tried: "datas/..." unless an installed copy was found.
void refuseMusic(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "quillox: cannot play the music \"%s\": %s\n", path.c_str(), reason.c_str());
    postQuitRequest();
}

std::uint64_t offlineOutputFrame() {
    const double frame = std::nearbyint(offlineSeconds * audioOutputRate);
    if (!(frame > 0.0)) return 0;   // before the start, or NaN
    return static_cast<std::uint64_t>(std::min(frame, static_cast<double>(openMusic.outputFrames)));
}

std::uint64_t heardOutputFrame() { return offline ? offlineOutputFrame() : heardMusicFrame(); }

void startOffline() {
    std::string reason;
    const std::string path = findDataFile(musicFile);
    if (!offlineMusic.open(path.c_str(), &reason)) {
        refuseMusic(path, reason);
        return;
    }
    openMusic.rate = offlineMusic.streamRate();
    openMusic.streamFrames = offlineMusic.streamFrames();
    openMusic.outputFrames = offlineMusic.outputFrames();
    offlineSeconds = 0.0;
    musicStream = ++lastChannel;
    // With no device, playback "passes" the first byte at once: deterministic for capture.
    musicStartSync(nullptr);
}

void warnSilent(const std::string& note) {
    std::fprintf(stderr, "quillox: warning: no audio device (%s); the show goes on without sound\n", note.c_str());
}

// What openAudioAhead() opened, for startLive() to play; written by the thread that opens, read
// by the main thread once that thread is done.
struct OpenedAhead {
    bool done = false;
    std::string path;                 // the music
    bool outputOpened = false, silent = false;
    std::string note;                 // why silent, or why no output at all
    bool musicOpened = false;
    std::string reason;               // why the music cannot be played
    std::string samplePath;
    bool sampleLoaded = false;
    std::string sampleReason, sampleWarning;
};
OpenedAhead ahead;

void startLive() {
    if (!ahead.done) openAudioAhead();
    const OpenedAhead opened = ahead;
    ahead = OpenedAhead{};
    const std::string& path = opened.path;
    if (!opened.outputOpened) {
        refuseMusic(path, "no sound output can be opened (" + opened.note + ")");
        return;
    }
    if (!opened.musicOpened) {
        closeSoundOutput();
        refuseMusic(path, opened.reason);
        return;
    }
    openMusic = streamedMusicInfo();
    const bool silent = opened.silent;
    const std::string& note = opened.note;
    if (!opened.sampleLoaded)
        std::fprintf(stderr, "quillox: warning: Space will be silent: cannot use \"%s\": %s\n", opened.samplePath.c_str(),
                     opened.sampleReason.c_str());
    else if (!opened.sampleWarning.empty())
        std::fprintf(stderr, "quillox: warning: \"%s\": %s\n", opened.samplePath.c_str(), opened.sampleWarning.c_str());
    markStreamedMusic(0, musicStartSync, nullptr);
    // NOTE: playing before starting the output, so that the device's very first callback already
    // carries the music: started the other way round, that callback could slip in between and
    // the music would begin a buffer later.
    playStreamedMusic();
    bool deviceSilent = false;
    std::string deviceNote;
    if (!startSoundOutput(&deviceSilent, &deviceNote)) {
        closeSoundOutput();
        openMusic = StreamedMusicInfo{};
        refuseMusic(path, "no sound output can be opened (" + deviceNote + ")");
        return;
    }
    if (silent) warnSilent(note);
    if (deviceSilent) warnSilent(deviceNote);
    musicStream = ++lastChannel;
}

// The window of music the spectrum reads; false when the channel reads as silence.
bool heardWindow(MusicChannel channel, std::int16_t* window) {
    if (channel == 0 || channel != musicStream) return false;
    std::uint64_t heard = 0;
    if (offline) {
        heard = offlineOutputFrame();
        if (heard < openMusic.outputFrames)
            offlineMusic.read(static_cast<std::int64_t>(heard) - spectrumWindowFrames, spectrumWindowFrames, window);
    } else {
        heard = copyHeardMusic(window, spectrumWindowFrames);
    }
    // Not begun yet, or over: a channel that is not playing has no spectrum.
    return heard > 0 && heard < openMusic.outputFrames;
}

} // namespace

// ---- start, clock, Space, stop -------------------------------------------------------------

void openAudioAhead() {
    OpenedAhead opened;
    opened.path = findDataFile(musicFile);
    opened.outputOpened = openSoundOutput(&opened.silent, &opened.note);
    if (opened.outputOpened) opened.musicOpened = openStreamedMusic(opened.path.c_str(), &opened.reason);
    if (opened.musicOpened) {
        opened.samplePath = findDataFile(sampleFile);
        opened.sampleLoaded = loadShortSound(opened.samplePath.c_str(), &opened.sampleReason, &opened.sampleWarning);
    }
    opened.done = true;
    ahead = opened;
}

void startAudio() {
    musicStream = 0;
    musicPosition = 0;
    musicTime = 0.0f;
    openMusic = StreamedMusicInfo{};
    if (offline) startOffline();
    else startLive();
}

void readMusicClock() {
    if (musicStream == 0) {
        musicPosition = 0;
        musicTime = 0.0f;
        return;
    }
    const std::uint64_t streamFrame = std::min(
        heardOutputFrame() * static_cast<std::uint64_t>(openMusic.rate) / audioOutputRate, openMusic.streamFrames);
    musicPosition = streamFrame * 2;
    musicTime = static_cast<float>(musicBytesToSeconds(musicPosition));
}

void replaySpaceSample() {
    if (!offline && musicStream != 0) restartShortSound();
}

void stopAudio() {
    ahead = OpenedAhead{};
    closeSoundOutput();
    offlineMusic.close();
    musicStream = 0;
    openMusic = StreamedMusicInfo{};
}

void selectOfflineMusicClock() { offline = true; }
void selectLiveMusicClock() { offline = false; }
void setOfflineMusicTime(double seconds) { offlineSeconds = seconds; }

// ---- the beat trigger ----------------------------------------------------------------------

float spectrumPeak(MusicChannel channel, float frequency, float threshold) {
    const int bin = spectrumBinFor(frequency);
    std::int16_t window[spectrumWindowFrames];
    if (bin < 0 || !heardWindow(channel, window)) return 0.0f;
    float magnitudes[spectrumBins];
    computeSpectrum(window, magnitudes);
    return magnitudes[bin] > threshold ? magnitudes[bin] : 0.0f;
}

// ---- for tests, tools and capture ----------------------------------------------------------

double musicBytesToSeconds(std::uint64_t bytes) {
    if (openMusic.rate == 0) return 0.0;
    return static_cast<double>(bytes / 2) / openMusic.rate;
}

double musicLengthSeconds() {
    if (openMusic.rate == 0) return 0.0;
    return static_cast<double>(openMusic.streamFrames) / openMusic.rate;
}

bool readMusicSlice(double fromSeconds, std::size_t frames, std::int16_t* mono) {
    if (!offline || musicStream == 0 || !offlineMusic.isOpen()) return false;
    const double first = std::nearbyint(fromSeconds * audioOutputRate);
    if (!(std::fabs(first) < 1e15)) return false;
    offlineMusic.read(static_cast<std::int64_t>(first), frames, mono);
    return true;
}

} // namespace quillox
