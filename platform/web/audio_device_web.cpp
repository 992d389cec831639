// audio_device_web.cpp - audio_device.h in the browser: the music and the sample played by Web
// Audio, the music clock read from the audio context.
//
// The music and the sample are played as the desktop plays them: mono, 16-bit, 44100 Hz, the very
// frames audio_decode_web.cpp holds (the page's render, or the browser's decoding of the files),
// handed to Web Audio as one buffer each; music the page is still rendering goes over as it is so
// far, and each further piece at the next frame, scheduled where it follows on. The clock is what the listener hears: the context's output timestamp (the context time at
// the loudspeaker, and when that was) carried forward on the page's clock to the moment the frame
// being drawn will be seen (web_audio.js, told by the page's stage), less a sound chain's own
// delay (?av-offset=), or, where a browser has
// no timestamps, the context's time less its output latency; never past what the context has
// rendered, never backwards, never past the end. The spectrum reads the decoded music at that
// position, so the beat trigger sees the desktop's numbers.
//
// The Web Audio side is web_audio.js: one audio context for the page, made while the page loads
// and resumed inside the viewer's click (browsers keep sound off until a gesture), made at the
// start otherwise; without Web Audio at all the output is silent and paced by the page's clock.
//
// Main thread only: the browser runs Web Audio's own thread, and nothing of ours runs there.
#include "platform/audio_device.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/audio_decode.h"
#include "platform/web/decoded_sounds.h"
#include "platform/web/web_stage.h"

namespace quillox {

namespace {

// ---- Web Audio (web_audio.js) -------------------------------------------------------------------

EM_JS(int, webAudioOpen, (), { return quilloxWebAudio.open() ? 1 : 0; });

// which: 0 the music, 1 the sample. NOTE: the float copy of the frames is made once per page,
// while the page loads (audio_decode_web.cpp), not at every start: for the music it is 6 million
// samples, which would hold the page up for a noticeable moment after NINJA!.
EM_JS(void, webAudioSetBuffer, (int which, const std::int16_t* frames, int count), {
    quilloxWebAudio.setBuffer(which, frames + ":" + count, HEAP16.subarray(frames >> 1, (frames >> 1) + count));
});

// More of a music still being rendered: the frames from `from` on.
EM_JS(void, webAudioAddMusic, (const std::int16_t* frames, int count, int from), {
    quilloxWebAudio.addMusic(HEAP16.subarray(frames >> 1, (frames >> 1) + count), from);
});

EM_JS(void, webAudioStartMusic, (), { quilloxWebAudio.startMusic(); });

// Seconds of music the listener has heard (negative before it starts), and seconds rendered.
EM_JS(double, webAudioHeardSeconds, (), { return quilloxWebAudio.heardSeconds(); });
EM_JS(double, webAudioRenderedSeconds, (), { return quilloxWebAudio.renderedSeconds(); });

EM_JS(void, webAudioRestartSample, (), { quilloxWebAudio.restartSample(); });

EM_JS(void, webAudioClose, (), { quilloxWebAudio.close(); });

// The context suspended (hold) or running again; a held context is not resumed by the page.
EM_JS(void, webAudioHold, (int hold), { quilloxWebAudio.hold(hold !== 0); });

// ---- our side --------------------------------------------------------------------------------

enum class Output { Closed, WebAudio, Silent };

Output output = Output::Closed;
const std::vector<std::int16_t>* music = nullptr;
std::string musicPath;   // as the page registered it
std::size_t musicHandedToWebAudio = 0;   // frames
StreamedMusicInfo musicInfo;
bool sampleLoaded = false;
bool playRequested = false;
bool playing = false;
double silentStartSeconds = 0.0;   // the page's clock when a silent output started the music
bool musicHeld = false;            // holdMusicClock()
double heldAtSeconds = 0.0;        // the page's clock when it was held
std::uint64_t lastHeard = 0;
double clockLead = 0.0;            // setMusicClockLead()

std::uint64_t markerFrame = 0;
void (*markerCall)(void*) = nullptr;
void* markerContext = nullptr;

double pageSeconds() { return emscripten_get_now() / 1000.0; }

// A silent output's clock stands still while held.
double silentSeconds() { return (musicHeld ? heldAtSeconds : pageSeconds()) - silentStartSeconds; }

double heardSeconds() {
    if (!playing) return 0.0;
    if (output == Output::Silent) return silentSeconds();
    return webAudioHeardSeconds();
}

double renderedSeconds() {
    if (!playing) return 0.0;
    if (output == Output::Silent) return silentSeconds();
    return webAudioRenderedSeconds();
}

std::uint64_t framesAt(double seconds) {
    if (!(seconds > 0.0)) return 0;
    return std::min(static_cast<std::uint64_t>(std::floor(seconds * audioOutputRate)), musicInfo.outputFrames);
}

// What the page rendered since the last frame; nothing once the music is whole.
void handOverNewMusic() {
    if (output != Output::WebAudio || music == nullptr || music->size() <= musicHandedToWebAudio) return;
    const std::size_t from = musicHandedToWebAudio;
    webAudioAddMusic(music->data() + from, static_cast<int>(music->size() - from), static_cast<int>(from));
    musicHandedToWebAudio = music->size();
}

void startMusic() {
    handOverNewMusic();
    playing = true;
    lastHeard = 0;
    if (output == Output::WebAudio) webAudioStartMusic();
    else silentStartSeconds = pageSeconds();
}

} // namespace

// ---- the output ------------------------------------------------------------------------------

bool openSoundOutput(bool* silent, std::string* note) {
    closeSoundOutput();
    *silent = false;
    if (webAudioOpen() != 0) {
        output = Output::WebAudio;
        return true;
    }
    *note = "this browser has no Web Audio";
    *silent = true;
    output = Output::Silent;
    return true;
}

bool startSoundOutput(bool* silent, std::string* note) {
    *silent = output == Output::Silent;
    if (output == Output::Closed) {
        *note = "the sound output was not opened";
        return false;
    }
    if (playRequested && !playing) startMusic();
    return true;
}

void closeSoundOutput() {
    if (output == Output::WebAudio) webAudioClose();
    output = Output::Closed;
    music = nullptr;
    musicPath.clear();
    musicHandedToWebAudio = 0;
    musicInfo = StreamedMusicInfo{};
    sampleLoaded = false;
    playRequested = playing = false;
    musicHeld = false;
    lastHeard = 0;
    markerCall = nullptr;
}

int soundOutputBufferFrames() { return 128; }   // one Web Audio render quantum

const char* soundOutputDriver() {
    switch (output) {
    case Output::WebAudio: return "web audio";
    case Output::Silent: return "silent";
    case Output::Closed: break;
    }
    return "";
}

// ---- the music -------------------------------------------------------------------------------

bool openStreamedMusic(const char* path, std::string* reason) {
    music = decodedSoundFrames(path, reason);
    if (music == nullptr) return false;
    musicPath = path;
    musicInfo.rate = audioOutputRate;
    musicInfo.streamFrames = finalSoundFrames(path);
    musicInfo.outputFrames = musicInfo.streamFrames;
    musicHandedToWebAudio = music->size();
    if (output == Output::WebAudio) webAudioSetBuffer(0, music->data(), static_cast<int>(music->size()));
    return true;
}

StreamedMusicInfo streamedMusicInfo() { return musicInfo; }

void markStreamedMusic(std::uint64_t streamFrame, void (*call)(void* context), void* context) {
    markerFrame = streamFrame;
    markerCall = call;
    markerContext = context;
}

void playStreamedMusic() { playRequested = true; }

// NOTE: the marker fires here, on the main thread, the first time the clock is read at or past
// its frame: the browser gives us no call on its audio thread. The show reads the clock every
// frame, so the call comes within the frame in which the music passes the frame, as on the desktop.
void setMusicClockLead(double seconds) { clockLead = std::isfinite(seconds) ? seconds : 0.0; }

std::string soundOutputSummary() { return ""; }

std::uint64_t heardMusicFrame() {
    if (music == nullptr || !playing) return 0;
    handOverNewMusic();
    const double seconds = heardSeconds();
    // Ahead by the lead, but never past the music made so far (nor, without a lead, moved at all).
    const double shown = clockLead == 0.0 ? seconds : std::max(0.0, std::min(seconds + clockLead, std::max(seconds, renderedSeconds())));
    lastHeard = std::max(lastHeard, framesAt(shown));
    if (markerCall != nullptr && seconds >= static_cast<double>(markerFrame) / audioOutputRate) {
        void (*call)(void*) = markerCall;
        markerCall = nullptr;
        call(markerContext);
    }
    return lastHeard;
}

std::uint64_t musicFramesHandedOver() { return framesAt(renderedSeconds()); }

std::uint64_t copyHeardMusic(std::int16_t* window, std::size_t frames) {
    const std::uint64_t heard = heardMusicFrame();
    for (std::size_t i = 0; i < frames; ++i) {
        const auto frame = static_cast<std::int64_t>(heard) - static_cast<std::int64_t>(frames) + static_cast<std::int64_t>(i);
        window[i] = music != nullptr && frame >= 0 && frame < static_cast<std::int64_t>(music->size())
                        ? (*music)[static_cast<std::size_t>(frame)]
                        : std::int16_t{0};
    }
    return heard;
}

// ---- giving up on Web Audio ----------------------------------------------------------------------

// NOTE: the clock goes on from what was heard, not from the context's time: a suspended context
// has played nothing, so the silent show starts the music where the listener would have.
bool playSilently() {
    if (music == nullptr) return false;
    if (output != Output::WebAudio) return output == Output::Silent;
    const double heard = playing ? static_cast<double>(lastHeard) / audioOutputRate : 0.0;
    webAudioClose();
    output = Output::Silent;
    sampleLoaded = false;
    if (playing) silentStartSeconds = pageSeconds() - heard;
    heldAtSeconds = pageSeconds();
    return true;
}

// ---- holding the clock ---------------------------------------------------------------------------

// NOTE: a music the page stopped adding to before its end (its render failed mid-show) is not
// waited for: the clock runs on past what was made, in silence, as the page promised.
bool musicRunsShort(double aheadSeconds) {
    if (music == nullptr || !playing || music->size() >= musicInfo.streamFrames) return false;
    if (!soundStillGrowing(musicPath.c_str())) return false;
    return heardSeconds() + aheadSeconds > static_cast<double>(music->size()) / audioOutputRate;
}

// NOTE: Web Audio's context is suspended, not the music stopped: what was scheduled waits in the
// context and the music goes on seamlessly, on the same sample clock, when it runs again.
void holdMusicClock(bool hold) {
    if (hold == musicHeld) return;
    if (output == Output::WebAudio) webAudioHold(hold ? 1 : 0);
    if (hold) heldAtSeconds = pageSeconds();
    else silentStartSeconds += pageSeconds() - heldAtSeconds;
    musicHeld = hold;
}

// ---- the short sound -------------------------------------------------------------------------

bool loadShortSound(const char* path, std::string* error, std::string* warning) {
    const std::vector<std::int16_t>* whole = decodedSoundFrames(path, error);
    if (whole == nullptr) return false;
    const std::size_t frames = keptSoundFrames(whole->size(), warning);
    if (output == Output::WebAudio) webAudioSetBuffer(1, whole->data(), static_cast<int>(frames));
    sampleLoaded = true;
    return true;
}

void restartShortSound() {
    if (sampleLoaded && output == Output::WebAudio) webAudioRestartSample();
}

} // namespace quillox
