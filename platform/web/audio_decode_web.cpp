// audio_decode_web.cpp - audio_decode.h in the browser: the sound files as the browser decoded them.
//
// Browsers have no libvorbis for us, but Web Audio decodes Ogg Vorbis and WAV itself. The page
// (web/page/page.js) fetches each sound file, decodes it with decodeAudioData at 44100 Hz and
// hands the channels over here in chunks; they are mixed to mono 16-bit exactly as the desktop
// mixes libvorbis's output (the channels' float sum times 1/channels, rounded to 16 bits), and
// kept whole in memory (the production's music is 13 MB as mono 16-bit). A file the page could not
// fetch or decode is registered with the reason, in the viewer's words, which open() then gives.
//
// NOTE: the browser resamples on decoding to the rate it is asked for, so the stream's own rate is
// always the output rate here. The production's files are 44100 Hz, so nothing changes for them.
//
// Main thread only.
#include "platform/audio_decode.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/web/decoded_sounds.h"

namespace quillox {

namespace {

struct DecodedSound {
    std::string path;               // as the show names it: "datas/vm2005-4.ogg"
    std::vector<std::int16_t> mono; // at the output rate
    int channels = 0;
    std::size_t finalFrames = 0;    // as the page announced it
    bool complete = false;          // every chunk arrived
    bool playableWhileAdding = false;   // the page renders it ahead of the show's clock
    std::string refusal;            // why the page could not use the file
};

// A deque: readers keep pointers to their sound while the page may still register others.
std::deque<DecodedSound> sounds;
std::vector<float> chunkBuffer;   // the page writes one chunk here: channel after channel

DecodedSound& soundNamed(const char* path) {
    for (DecodedSound& sound : sounds)
        if (sound.path == path) return sound;
    sounds.push_back(DecodedSound{});
    sounds.back().path = path;
    return sounds.back();
}

const DecodedSound* findSound(const char* path, std::string* reason) {
    for (const DecodedSound& sound : sounds) {
        if (sound.path != path) continue;
        if (!sound.refusal.empty()) {
            *reason = sound.refusal;
            return nullptr;
        }
        if (!sound.complete && !sound.playableWhileAdding) {
            *reason = "the page has not finished decoding it";
            return nullptr;
        }
        if (sound.mono.empty()) {
            *reason = "it holds no sound";
            return nullptr;
        }
        return &sound;
    }
    *reason = "the page did not load it";
    return nullptr;
}

// The frames as Web Audio plays them (floats), made here once so that no show start has to; the
// audio device finds them by the frames' address and count (web_audio.js). Forgotten when the
// page hands the file over again. NOTE: made a second at a time in later tasks (the music may end
// its render during a show), so the frames are read through the heap as it is then.
EM_JS(void, keepSoundFloats, (const std::int16_t* frames, int count), {
    quilloxWebAudio.keepFloats(frames + ":" + count, count, (from, to) => HEAP16.subarray((frames >> 1) + from, (frames >> 1) + to));
});

// Every float copy of these frames, whole or cut to a sample's kept length.
EM_JS(void, forgetSoundFloats, (const std::int16_t* frames), { quilloxWebAudio.forgetFloats(frames); });

void forgetFloats(const DecodedSound& sound) {
    if (!sound.mono.empty()) forgetSoundFloats(sound.mono.data());
}

} // namespace

// ---- MusicReader -----------------------------------------------------------------------------

struct MusicReader::Decoder {
    const DecodedSound* sound = nullptr;
};

MusicReader::MusicReader() = default;
MusicReader::~MusicReader() = default;

void MusicReader::close() { decoder_.reset(); }
bool MusicReader::isOpen() const { return decoder_ != nullptr; }
int MusicReader::streamRate() const { return decoder_ ? audioOutputRate : 0; }
std::uint64_t MusicReader::streamFrames() const { return decoder_ ? decoder_->sound->mono.size() : 0; }
std::uint64_t MusicReader::outputFrames() const { return streamFrames(); }

bool MusicReader::open(const char* path, std::string* reason) {
    close();
    const DecodedSound* sound = findSound(path, reason);
    if (sound == nullptr) return false;
    decoder_ = std::make_unique<Decoder>();
    decoder_->sound = sound;
    return true;
}

void MusicReader::read(std::int64_t first, std::size_t count, std::int16_t* out) {
    const auto total = static_cast<std::int64_t>(outputFrames());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t frame = first + static_cast<std::int64_t>(i);
        out[i] = frame >= 0 && frame < total ? decoder_->sound->mono[static_cast<std::size_t>(frame)] : 0;
    }
}

bool loadSoundFile(const char* path, std::vector<std::int16_t>* frames, std::string* error, std::string* warning) {
    const DecodedSound* sound = findSound(path, error);
    if (sound == nullptr) return false;
    warning->clear();
    const std::size_t kept = keptSoundFrames(sound->mono.size(), warning);
    frames->assign(sound->mono.begin(), sound->mono.begin() + static_cast<std::ptrdiff_t>(kept));
    return true;
}

// Only the web audio device reads the music whole (it hands it to Web Audio itself).
const std::vector<std::int16_t>* decodedSoundFrames(const char* path, std::string* reason) {
    const DecodedSound* sound = findSound(path, reason);
    return sound != nullptr ? &sound->mono : nullptr;
}

std::size_t finalSoundFrames(const char* path) {
    std::string reason;
    const DecodedSound* sound = findSound(path, &reason);
    if (sound == nullptr) return 0;
    return sound->complete ? sound->mono.size() : std::max(sound->finalFrames, sound->mono.size());
}

bool soundStillGrowing(const char* path) {
    for (const DecodedSound& sound : sounds)
        if (sound.path == path) return sound.playableWhileAdding && !sound.complete && sound.refusal.empty();
    return false;
}

} // namespace quillox

// ---- the page's entry points -----------------------------------------------------------------
// In order, per file: quilloxWebBeginSound, then for each chunk quilloxWebSoundChunkBuffer (write
// the chunk's channels one after the other there) and quilloxWebAddSoundChunk, then
// quilloxWebEndSound. Or quilloxWebRefuseSound when the file cannot be had. A sound the page makes
// faster than it plays may be played before its end: quilloxWebPlaySoundWhileAdding, any time
// after its beginning, lets a show open it as it is so far.

extern "C" {

EMSCRIPTEN_KEEPALIVE void quilloxWebBeginSound(const char* path, int channels, int frames) {
    quillox::DecodedSound& sound = quillox::soundNamed(path);
    quillox::forgetFloats(sound);
    sound.mono.clear();
    sound.mono.reserve(static_cast<std::size_t>(std::max(frames, 0)));
    sound.channels = std::max(channels, 1);
    sound.finalFrames = static_cast<std::size_t>(std::max(frames, 0));
    sound.complete = false;
    sound.playableWhileAdding = false;
    sound.refusal.clear();
}

EMSCRIPTEN_KEEPALIVE float* quilloxWebSoundChunkBuffer(int floats) {
    quillox::chunkBuffer.resize(static_cast<std::size_t>(std::max(floats, 1)));
    return quillox::chunkBuffer.data();
}

EMSCRIPTEN_KEEPALIVE void quilloxWebAddSoundChunk(const char* path, int frames) {
    using namespace quillox;
    DecodedSound& sound = soundNamed(path);
    const auto count = static_cast<std::size_t>(std::max(frames, 0));
    const auto channels = static_cast<std::size_t>(sound.channels);
    if (count * channels > chunkBuffer.size()) return;   // the page broke the contract
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) sum += chunkBuffer[c * count + i];
        sound.mono.push_back(toPcm16(sum * scale));
    }
}

EMSCRIPTEN_KEEPALIVE void quilloxWebPlaySoundWhileAdding(const char* path) {
    quillox::soundNamed(path).playableWhileAdding = true;
}

EMSCRIPTEN_KEEPALIVE void quilloxWebEndSound(const char* path) {
    quillox::DecodedSound& sound = quillox::soundNamed(path);
    sound.complete = true;
    sound.playableWhileAdding = false;
    if (!sound.mono.empty()) quillox::keepSoundFloats(sound.mono.data(), static_cast<int>(sound.mono.size()));
}

EMSCRIPTEN_KEEPALIVE void quilloxWebRefuseSound(const char* path, const char* reason) {
    quillox::DecodedSound& sound = quillox::soundNamed(path);
    quillox::forgetFloats(sound);
    sound.mono.clear();
    sound.mono.shrink_to_fit();
    sound.complete = false;
    sound.playableWhileAdding = false;
    sound.refusal = reason != nullptr && reason[0] != '\0' ? reason : "the page could not load it";
}

} // extern "C"
