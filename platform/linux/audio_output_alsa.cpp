// audio_output_alsa.cpp - the "alsa" sound output (audio_outputs.h) on alsa-lib: ALSA's default
// device (a card, or whatever the machine's configuration routes it to: PulseAudio's or
// PipeWire's plug-in, dmix).
//
// Notes for readers:
// - Mono 16-bit 44100 Hz, interleaved writes, with alsa-lib converting and resampling to what the
//   device takes; about 70 ms of latency asked for (a loaded machine must not starve the device;
//   the clock reads what is heard, so only Space's sound hears it).
// - Our thread fills a buffer of outputBufferFrames under `lock`, then writes it outside the lock
//   (snd_pcm_writei blocks until the device has room). An underrun is recovered and goes on.
// - What is heard: the frames written less snd_pcm_delay(), the frames the device still holds
//   before the one heard now, all of the chain's buffering counted. `written` moves only after a
//   write returns, so a reading taken across a write is taken again.
// - No card (nothing to open): snd_pcm_open fails at once, and quietly: alsa-lib's own messages
//   are not printed.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/audio_decode.h"
#include "platform/audio_output.h"
#include "platform/linux/audio_outputs.h"

namespace quillox {

namespace {

constexpr unsigned latencyMicroseconds = 70000;

// NOTE: never destroyed, as in audio_device.cpp: exit() may run while the thread does.
std::mutex& lock = *new std::mutex;
std::thread& thread = *new std::thread;
std::atomic<bool> stopping{false};
std::atomic<std::uint64_t> written{0};
std::atomic<bool> failed{false};
snd_pcm_t* pcm = nullptr;
snd_pcm_uframes_t deviceBuffer = 0;
std::int16_t buffer[outputBufferFrames];

void run() {
    nameAudioThread("quillox-alsa");
    while (!stopping.load()) {
        {
            std::lock_guard<std::mutex> fill(lock);
            fillAudioOutput(buffer, outputBufferFrames);
        }
        snd_pcm_uframes_t done = 0;
        while (done < outputBufferFrames && !stopping.load()) {
            snd_pcm_sframes_t count = snd_pcm_writei(pcm, buffer + done, outputBufferFrames - done);
            if (count < 0) count = snd_pcm_recover(pcm, static_cast<int>(count), 1);
            if (count < 0) {
                // A device gone for good: the show goes on, paced by nothing but this wait.
                failed.store(true);
                return;
            }
            done += static_cast<snd_pcm_uframes_t>(count);
            written.fetch_add(static_cast<std::uint64_t>(count));
        }
    }
}

// alsa-lib's own complaints (a card it cannot find, a configuration file missing) would go to
// standard error around our one warning line; what failed is in the result we report.
void quiet(const char*, int, const char*, int, const char*, ...) {}

bool openAlsa(std::string* error) {
    if (pcm != nullptr) return true;
    snd_lib_error_set_handler(quiet);
    int result = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (result < 0) {
        pcm = nullptr;
        *error = snd_strerror(result);
        return false;
    }
    result = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                static_cast<unsigned>(audioOutputRate), 1, latencyMicroseconds);
    if (result < 0) {
        *error = snd_strerror(result);
        snd_pcm_close(pcm);
        pcm = nullptr;
        return false;
    }
    snd_pcm_uframes_t period = 0;
    snd_pcm_get_params(pcm, &deviceBuffer, &period);
    return true;
}

bool startAlsa(std::string* error) {
    if (pcm == nullptr) {
        *error = "not opened";
        return false;
    }
    if (thread.joinable()) return true;
    stopping.store(false);
    failed.store(false);
    written.store(0);
    thread = std::thread(run);
    // The first write goes into an empty device and returns at once; waiting for it means the
    // clock, and the start-up trace, read the device's word from the first frame.
    for (int waited = 0; written.load() == 0 && !failed.load() && waited < 100; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void closeAlsa() {
    if (thread.joinable()) {
        stopping.store(true);
        // A write blocked on the device returns once the device has room; dropping what it holds
        // makes that at once.
        snd_pcm_drop(pcm);
        thread.join();
    }
    if (pcm != nullptr) snd_pcm_close(pcm);
    pcm = nullptr;
    deviceBuffer = 0;
}

void lockAlsa() { lock.lock(); }
void unlockAlsa() { lock.unlock(); }

bool alsaPlayed(std::uint64_t handedOver, std::uint64_t* played) {
    if (pcm == nullptr || failed.load()) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::uint64_t before = written.load();
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0) return false;
        if (written.load() != before) continue;
        const std::uint64_t held = static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0));
        *played = std::min(handedOver, before > held ? before - held : 0);
        return true;
    }
    return false;
}

std::uint64_t alsaQueued() { return deviceBuffer; }
const char* alsaDriver() { return "alsa"; }
std::uint64_t alsaBufferFrames() { return deviceBuffer; }

double alsaLatency() {
    if (pcm == nullptr) return -1.0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) < 0) return -1.0;
    return static_cast<double>(delay) / audioOutputRate;
}

} // namespace

const LinuxAudioOutput alsaAudioOutput = {"alsa", openAlsa, startAlsa, closeAlsa, lockAlsa, unlockAlsa, alsaPlayed,
                                          alsaQueued, alsaDriver, alsaBufferFrames, alsaLatency};

} // namespace quillox
