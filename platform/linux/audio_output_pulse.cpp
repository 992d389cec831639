// audio_output_pulse.cpp - the "pulse" sound output (audio_outputs.h) on libpulse: PulseAudio, and
// PipeWire's PulseAudio server.
//
// Notes for readers:
// - One playback stream, mono 16-bit 44100 Hz, driven by libpulse's threaded main loop: its
//   thread calls our write callback whenever the server wants more, and we fill what it asks
//   for, up to outputBufferFrames at a time, straight into the server's memory
//   (pa_stream_begin_write).
// - The lock is the main loop's own, which libpulse holds around every callback.
// - What is heard: pa_stream_get_time(), the stream time of the sample leaving the server's
//   sink now, all buffering on the way counted, interpolated by libpulse between the server's
//   timing updates (every 100 ms, on its own). In frames, it is exactly the stream's frames played.
// - The latency asked for is two buffers (46 ms, the server may give more or less), half a buffer
//   asked for at a time: a loaded machine must not starve the server. It only delays Space's
//   sound: the clock reads what is heard.
// - No server (no socket): the connection fails at once, without spawning one.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

#include "platform/audio_decode.h"
#include "platform/audio_output.h"
#include "platform/linux/audio_outputs.h"

namespace quillox {

namespace {

constexpr std::size_t bufferBytes = outputBufferFrames * sizeof(std::int16_t);

pa_threaded_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;
bool streamFailed = false;   // main loop's thread or under its lock

std::string lastError(const char* what) {
    return std::string(what) + ": " + pa_strerror(context != nullptr ? pa_context_errno(context) : PA_ERR_UNKNOWN);
}

void contextChanged(pa_context*, void*) { pa_threaded_mainloop_signal(loop, 0); }

void streamChanged(pa_stream*, void*) { pa_threaded_mainloop_signal(loop, 0); }

void timingUpdated(pa_stream*, int, void*) { pa_threaded_mainloop_signal(loop, 0); }

// The main loop's thread, its lock held. NOTE: all the server asks for, in pieces of up to a
// buffer: it starts playing only once the stream holds its whole target, which need not be a
// number of whole buffers.
void writeWanted(pa_stream* s, std::size_t, void*) {
    for (;;) {
        const std::size_t writable = pa_stream_writable_size(s);
        if (writable == static_cast<std::size_t>(-1)) {
            streamFailed = true;
            return;
        }
        std::size_t bytes = std::min(writable, bufferBytes) / sizeof(std::int16_t) * sizeof(std::int16_t);
        if (bytes == 0) return;
        void* data = nullptr;
        if (pa_stream_begin_write(s, &data, &bytes) < 0 || data == nullptr) {
            if (data != nullptr) pa_stream_cancel_write(s);
            streamFailed = true;
            return;
        }
        bytes = bytes / sizeof(std::int16_t) * sizeof(std::int16_t);
        fillAudioOutput(static_cast<std::int16_t*>(data), bytes / sizeof(std::int16_t));
        if (pa_stream_write(s, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            streamFailed = true;
            return;
        }
    }
}

void closePulse() {
    if (loop == nullptr) return;
    pa_threaded_mainloop_lock(loop);
    if (stream != nullptr) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);   // joins its thread
    if (context != nullptr) pa_context_unref(context);
    context = nullptr;
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    streamFailed = false;
}

bool openPulse(std::string* error) {
    closePulse();
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr) {
        *error = "no main loop";
        return false;
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quillox");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "invalid.quillox.Quillox");
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Quillox", properties);
    pa_proplist_free(properties);
    if (context == nullptr) {
        *error = "no context";
        closePulse();
        return false;
    }
    pa_context_set_state_callback(context, contextChanged, nullptr);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = lastError("no server");
        closePulse();
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_unlock(loop);
        *error = "the main loop did not start";
        closePulse();
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            *error = lastError("no server");
            pa_threaded_mainloop_unlock(loop);
            closePulse();
            return false;
        }
        pa_threaded_mainloop_wait(loop);
    }
    pa_threaded_mainloop_unlock(loop);
    return true;
}

bool startPulse(std::string* error) {
    if (context == nullptr) {
        *error = "not opened";
        return false;
    }
    if (stream != nullptr) return true;
    pa_threaded_mainloop_lock(loop);
    const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(audioOutputRate), 1};
    stream = pa_stream_new(context, "Music", &format, nullptr);
    if (stream == nullptr) {
        *error = lastError("no stream");
        pa_threaded_mainloop_unlock(loop);
        return false;
    }
    pa_stream_set_state_callback(stream, streamChanged, nullptr);
    pa_stream_set_write_callback(stream, writeWanted, nullptr);
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = 2 * bufferBytes;
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    // NOTE: a quarter of it asked for at a time, not a whole buffer: the server sets its device's
    // latency to what the stream leaves it (about the target less two requests), and with whole
    // buffers that was nothing, which wakes a device every half millisecond.
    buffer.minreq = bufferBytes / 2;
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    bool ready = pa_stream_connect_playback(stream, nullptr, &buffer, flags, nullptr, nullptr) == 0;
    while (ready) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) ready = false;
        else pa_threaded_mainloop_wait(loop);
    }
    if (!ready) {
        *error = lastError("the stream was refused");
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
        pa_threaded_mainloop_unlock(loop);
        return false;
    }
    // One timing update before the show reads the clock, so that its first readings (and the
    // start-up trace) come from the server's word.
    if (pa_operation* update = pa_stream_update_timing_info(stream, timingUpdated, nullptr)) {
        while (pa_operation_get_state(update) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
        pa_operation_unref(update);
    }
    pa_threaded_mainloop_unlock(loop);
    return true;
}

void lockPulse() {
    if (loop != nullptr) pa_threaded_mainloop_lock(loop);
}

void unlockPulse() {
    if (loop != nullptr) pa_threaded_mainloop_unlock(loop);
}

// Under the main loop's lock.
bool pulsePlayed(std::uint64_t handedOver, std::uint64_t* played) {
    if (stream == nullptr || streamFailed) return false;
    pa_usec_t time = 0;
    if (pa_stream_get_time(stream, &time) < 0) return false;
    const std::uint64_t frames = time * static_cast<std::uint64_t>(audioOutputRate) / 1000000u;
    *played = std::min(frames, handedOver);
    return true;
}

std::uint64_t pulseQueued() { return 2 * outputBufferFrames; }

const char* pulseDriver() { return "pulse"; }

std::uint64_t pulseBufferFrames() {
    if (stream == nullptr) return 0;
    pa_threaded_mainloop_lock(loop);
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
    const std::uint64_t frames = attr != nullptr ? attr->tlength / sizeof(std::int16_t) : 0;
    pa_threaded_mainloop_unlock(loop);
    return frames;
}

double pulseLatency() {
    if (stream == nullptr) return -1.0;
    pa_threaded_mainloop_lock(loop);
    pa_usec_t latency = 0;
    int negative = 0;
    const bool known = pa_stream_get_latency(stream, &latency, &negative) == 0;
    pa_threaded_mainloop_unlock(loop);
    if (!known) return -1.0;
    return (negative != 0 ? -1.0 : 1.0) * static_cast<double>(latency) / 1e6;
}

} // namespace

const LinuxAudioOutput pulseAudioOutput = {"pulse", openPulse, startPulse, closePulse, lockPulse, unlockPulse,
                                           pulsePlayed, pulseQueued, pulseDriver, pulseBufferFrames, pulseLatency};

} // namespace quillox
