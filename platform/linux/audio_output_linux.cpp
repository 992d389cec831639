// audio_output_linux.cpp - audio_output.h on Linux: chooses among the outputs of audio_outputs.h.
//
// Notes for readers:
// - The order is the order in which they say what is heard: PulseAudio first (what nearly every
//   desktop runs, PipeWire's server included), then ALSA's default device, then SDL for anything
//   else it reaches, then silence. A server or device that is not there refuses at once (no
//   socket, no card), so a machine without sound reaches silence in a few milliseconds.
// - SDL, last, is asked only for the drivers not tried already: its own probe of PulseAudio and
//   ALSA again cost a machine without sound about a tenth of a second before the first frame.
// - The choice is made once, at open; start may still fall back (a stream refused) to silence.
#include "platform/audio_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio_decode.h"
#include "platform/linux/audio_outputs.h"

namespace quillox {

namespace {

const LinuxAudioOutput* const outputs[] = {&pulseAudioOutput, &alsaAudioOutput, &sdlAudioOutput, &silentAudioOutput};

const LinuxAudioOutput* opened = nullptr;    // chosen at open
const LinuxAudioOutput* running = nullptr;   // from start to close

// The one asked for by QUILLOX_AUDIO, or nullptr for the usual order.
const LinuxAudioOutput* askedFor() {
    const char* asked = std::getenv("QUILLOX_AUDIO");
    if (asked == nullptr || *asked == '\0') return std::getenv("SDL_AUDIODRIVER") != nullptr ? &sdlAudioOutput : nullptr;
    for (const LinuxAudioOutput* output : outputs)
        if (std::strcmp(output->name, asked) == 0) return output;
    std::fprintf(stderr, "quillox: warning: QUILLOX_AUDIO=%s is none of pulse, alsa, sdl, silent; ignored\n", asked);
    return nullptr;
}

} // namespace

bool openAudioOutput(bool* silent, std::string* error) {
    closeAudioOutput();
    *silent = false;
    const LinuxAudioOutput* only = askedFor();
    std::string reasons;
    for (const LinuxAudioOutput* output : outputs) {
        if (only != nullptr && output != only && output != &silentAudioOutput) continue;
        std::string reason;
        if (output->open(&reason)) {
            opened = output;
            if (output == &silentAudioOutput) {
                *silent = true;
                *error = reasons.empty() ? "no sound output was asked for" : reasons;
            }
            return true;
        }
        if (!reasons.empty()) reasons += "; ";
        reasons += std::string(output->name) + ": " + reason;
    }
    *error = reasons;
    return false;
}

bool startAudioOutput(bool* silent, std::string* error) {
    *silent = false;
    if (opened == nullptr) {
        *error = "the sound output was not opened";
        return false;
    }
    if (running != nullptr) return true;
    std::string reason;
    // NOTE: silence chosen at open was told by openAudioOutput() already; only a fallback here is.
    if (opened->start(&reason)) {
        running = opened;
        return true;
    }
    *error = std::string(opened->name) + ": " + reason;
    if (opened == &silentAudioOutput) return false;
    opened->close();
    *silent = true;
    opened = &silentAudioOutput;
    if (!silentAudioOutput.open(&reason) || !silentAudioOutput.start(&reason)) {
        *error += "; silent: " + reason;
        opened = nullptr;
        return false;
    }
    running = opened;
    return true;
}

void closeAudioOutput() {
    if (opened != nullptr) opened->close();
    opened = running = nullptr;
}

bool audioOutputRunning() { return running != nullptr; }

void lockAudioOutput() {
    if (running != nullptr) running->lock();
}

void unlockAudioOutput() {
    if (running != nullptr) running->unlock();
}

std::uint64_t audioOutputQueuedFrames() { return running != nullptr ? running->queued() : outputBufferFrames; }

bool audioOutputPlayedFrames(std::uint64_t handedOver, std::uint64_t* played) {
    return running != nullptr && running->played(handedOver, played);
}

const char* audioOutputDriver() {
    const LinuxAudioOutput* output = running != nullptr ? running : opened;
    return output != nullptr ? output->driver() : "";
}

std::string audioOutputSummary() {
    if (running == nullptr) return "";
    const std::uint64_t frames = running->bufferFrames();
    const double latency = running->reportedLatency();
    char text[160];
    if (latency >= 0.0)
        std::snprintf(text, sizeof text, "%s, buffer %llu frames (%.1f ms), reported latency %.1f ms", running->driver(),
                      static_cast<unsigned long long>(frames), 1000.0 * static_cast<double>(frames) / audioOutputRate,
                      1000.0 * latency);
    else
        std::snprintf(text, sizeof text, "%s, buffer %llu frames (%.1f ms), reports no latency", running->driver(),
                      static_cast<unsigned long long>(frames), 1000.0 * static_cast<double>(frames) / audioOutputRate);
    return text;
}

} // namespace quillox
