// audio_output_wasapi.cpp - the sound output on WASAPI (audio_output_wasapi.h): Windows Vista
// and later.
//
// Why WASAPI first, where there is one:
// - Its clock says what is heard: IAudioClock::GetPosition gives the device position together
//   with the performance-counter moment it held (u64QPCPosition), so the position can be carried
//   to any later moment without guessing at the system mixer's latency. waveOut's position (Wine,
//   and Windows from Vista on, run waveOut on WASAPI) counts what left its own buffers, ahead of
//   what the speakers play by what the mixer still holds.
// - Shared mode, event-driven: the system mixer keeps running for other programs, and the device
//   tells us when it has room, so nothing is polled.
//
// How it runs:
// - Everything COM is made, used and released on our thread, in the multithreaded apartment: the
//   main thread never calls COM. startWasapiOutput() starts the thread and waits for its word.
// - The thread opens the default render endpoint (IMMDeviceEnumerator, made by CoCreateInstance;
//   ole32.dll and its functions are on XP too, so the import list does not change), and
//   initialises it for the mixer's own format, mono 16-bit 44100 Hz; where the system refuses
//   that, with the system's own conversion asked for (Windows 7 on); where that is refused too
//   (Vista), in the system mixer's format, float or 16-bit on any number of channels at any rate,
//   converted and resampled here (4-point interpolation: the device's frame k is the mixer's frame
//   k x 44100 / rate, so the clock needs no correction for it).
// - It fills the whole buffer before starting, then, at each signal, what the device has room
//   for, straight into the device's memory where the format is the mixer's; after each fill it
//   stamps the clock's position and counter moment for the main thread. Nothing is allocated
//   after the start.
// - The device lost (AUDCLNT_E_DEVICE_INVALIDATED: unplugged, the endpoint changed) or silent
//   for two seconds: the thread goes on pacing silently (audio_output_win32.cpp), and the
//   position goes on from its last stamp at the counter's pace, so the clock carries on without
//   a step.
// - The multimedia class scheduler's "Pro Audio" task, where avrt.dll offers it (Vista on):
//   looked up at run time, since XP has no avrt.dll.
#include "platform/win32/audio_output_wasapi.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmreg.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio_decode.h"
#include "platform/audio_output.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "platform/win32/win32_internal.h"

namespace quillox {

namespace {

// The MMDeviceEnumerator class, as mmdeviceapi.h names it; defined here so that no GUID library
// is linked for one constant.
const CLSID deviceEnumeratorClass = {0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
// The tail that every KSDATAFORMAT_SUBTYPE_* GUID of a wave format tag shares.
const GUID waveSubtypeTail = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Two of the mixer's buffers, 46 ms, asked for; the system may give more. It only delays Space's
// sound: the clock reads what is heard.
constexpr REFERENCE_TIME askedBuffer = 10000000LL * 2 * outputBufferFrames / audioOutputRate;
// A device that has not asked for sound in this long is taken for lost.
constexpr DWORD longestSilence = 2000;

enum class Sample { Int16, Float32 };

struct Format {
    bool direct = true;          // the mixer's format: filled straight into the device's buffer
    Sample sample = Sample::Int16;
    unsigned channels = 1;
    unsigned rate = audioOutputRate;
    char how[96] = "";           // for the trace
};

template <typename T> void release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Everything below is our thread's, except where said.
IMMDeviceEnumerator* enumerator = nullptr;
IMMDevice* endpoint = nullptr;
IAudioClient* client = nullptr;
IAudioRenderClient* render = nullptr;
IAudioClock* deviceClock = nullptr;
HANDLE bufferReady = nullptr;    // auto-reset: the device has room
HANDLE stopNow = nullptr;        // manual-reset: the main thread wants the thread to end
Format format;
UINT32 deviceFrames = 0;         // the device buffer's size
UINT64 clockFrequency = 1;       // of GetPosition's units
// The converting path: the mixer's frames as floats, a window sliding over the music, read at
// the device's rate by 4-point (Catmull-Rom) interpolation. window[1] was the mixer's first frame,
// so the device's frame k plays the mixer's frame k x step: the clock needs no correction.
constexpr std::size_t windowFrames = outputBufferFrames + 4;
std::int16_t* scratch = nullptr; // windowFrames frames, made once
float window[windowFrames];
std::size_t windowHave = 0;      // frames in the window
double readAt = 0.0;             // where in the window the device's next frame is read
double step = 1.0;               // mixer frames per device frame
std::uint64_t countsPerSecond = 1;

Thread& thread = *new Thread;    // never destroyed: see audio_device.cpp
HANDLE started = nullptr;        // set by the thread once it runs or has given up
bool startedOk = false;          // written by the thread before `started` is set
std::string startError;          // likewise

// Under the output's lock: the latest stamp, and whether the position moved since the one before.
struct Stamp {
    bool known = false;
    double frames = 0.0;          // position, in the mixer's frames
    std::uint64_t counter = 0;    // the counter's reading at that position
    bool advancing = false;
    bool lost = false;            // the device is gone: carried on at the counter's pace
};
Stamp stamp;

// Read by the main thread for the trace, once the start has succeeded.
REFERENCE_TIME reportedLatency = 0;

std::string hresultText(HRESULT result) {
    const char* name = nullptr;
    switch (result) {
    case AUDCLNT_E_DEVICE_INVALIDATED: name = "the device was lost (AUDCLNT_E_DEVICE_INVALIDATED)"; break;
    case AUDCLNT_E_UNSUPPORTED_FORMAT: name = "the format was refused (AUDCLNT_E_UNSUPPORTED_FORMAT)"; break;
    case AUDCLNT_E_DEVICE_IN_USE: name = "the device is in use (AUDCLNT_E_DEVICE_IN_USE)"; break;
    case AUDCLNT_E_SERVICE_NOT_RUNNING: name = "the audio service is not running (AUDCLNT_E_SERVICE_NOT_RUNNING)"; break;
    case AUDCLNT_E_ENDPOINT_CREATE_FAILED: name = "the endpoint could not be made (AUDCLNT_E_ENDPOINT_CREATE_FAILED)"; break;
    case E_NOTFOUND: name = "no such device (E_NOTFOUND)"; break;
    default: break;
    }
    if (name != nullptr) return name;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    const std::string said = systemMessage(static_cast<unsigned long>(result));
    return said.rfind("system error ", 0) == 0 ? std::string("error ") + code : said + " (" + code + ")";
}

bool failed(HRESULT result, const char* what, std::string* error) {
    if (SUCCEEDED(result)) return false;
    *error = std::string(what) + ": " + hresultText(result);
    return true;
}

// The counter's reading in GetPosition's stamp unit, 100 ns, without overflowing 64 bits.
std::uint64_t counterIn100ns(std::uint64_t count) {
    return count / countsPerSecond * 10000000u + count % countsPerSecond * 10000000u / countsPerSecond;
}

void releaseDevice() {
    release(deviceClock);
    release(render);
    release(client);
    release(endpoint);
    release(enumerator);
}

bool isSubtype(const GUID& subtype, unsigned tag) {
    GUID expected = waveSubtypeTail;
    expected.Data1 = tag;
    return std::memcmp(&subtype, &expected, sizeof(GUID)) == 0;
}

// What this output can write of the system mixer's format, or false.
bool readMixFormat(const WAVEFORMATEX& mix, Format* out) {
    if (mix.nSamplesPerSec < 8000 || mix.nSamplesPerSec > 384000 || mix.nChannels == 0) return false;
    unsigned tag = mix.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE && mix.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(mix);
        if (isSubtype(extensible.SubFormat, WAVE_FORMAT_IEEE_FLOAT)) tag = WAVE_FORMAT_IEEE_FLOAT;
        else if (isSubtype(extensible.SubFormat, WAVE_FORMAT_PCM)) tag = WAVE_FORMAT_PCM;
        else return false;
        if (extensible.Samples.wValidBitsPerSample != mix.wBitsPerSample) return false;
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && mix.wBitsPerSample == 32) out->sample = Sample::Float32;
    else if (tag == WAVE_FORMAT_PCM && mix.wBitsPerSample == 16) out->sample = Sample::Int16;
    else return false;
    if (mix.nBlockAlign != mix.nChannels * mix.wBitsPerSample / 8) return false;
    out->channels = mix.nChannels;
    out->rate = mix.nSamplesPerSec;
    out->direct = out->channels == 1 && out->sample == Sample::Int16 && out->rate == audioOutputRate;
    std::snprintf(out->how, sizeof out->how, "the system mixer's format (%s, %u Hz, %u channels)%s",
                  out->sample == Sample::Float32 ? "float" : "16-bit", out->rate, out->channels,
                  out->rate == audioOutputRate ? "" : ", resampled here");
    return true;
}

// A fresh IAudioClient on the endpoint, initialised for `wanted` with `flags`.
HRESULT initialise(const WAVEFORMATEX& wanted, DWORD flags) {
    release(client);
    HRESULT result = endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
    if (FAILED(result)) return result;
    result = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK | flags, askedBuffer, 0,
                                &wanted, nullptr);
    if (FAILED(result)) release(client);
    return result;
}

bool openDevice(std::string* error) {
    if (failed(CoCreateInstance(deviceEnumeratorClass, nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&enumerator)),
               "no device enumerator", error))
        return false;
    if (failed(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint), "no default output", error))
        return false;

    WAVEFORMATEX own{};
    own.wFormatTag = WAVE_FORMAT_PCM;
    own.nChannels = 1;
    own.nSamplesPerSec = audioOutputRate;
    own.wBitsPerSample = 16;
    own.nBlockAlign = sizeof(std::int16_t);
    own.nAvgBytesPerSec = audioOutputRate * sizeof(std::int16_t);
    format = Format{};
    std::snprintf(format.how, sizeof format.how, "the mixer's own format");
    // QUILLOX_WASAPI_FORMAT=mix goes straight to the system mixer's format, as on a system that
    // refuses ours: the tests' way to that path, since Wine takes every format.
    const char* asked = std::getenv("QUILLOX_WASAPI_FORMAT");
    const bool mixAsked = asked != nullptr && std::strcmp(asked, "mix") == 0;
    HRESULT result = mixAsked ? AUDCLNT_E_UNSUPPORTED_FORMAT : initialise(own, 0);
    if (FAILED(result) && !mixAsked) {
        std::snprintf(format.how, sizeof format.how, "the mixer's own format, converted by the system");
        result = initialise(own, AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY);
    }
    if (FAILED(result)) {
        const std::string refused = hresultText(result);
        IAudioClient* probe = nullptr;
        WAVEFORMATEX* mix = nullptr;
        if (failed(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&probe)),
                   "no audio client", error))
            return false;
        const HRESULT given = probe->GetMixFormat(&mix);
        probe->Release();
        if (failed(given, "no mix format", error)) return false;
        Format mixed;
        const bool usable = readMixFormat(*mix, &mixed);
        char shape[96];
        std::snprintf(shape, sizeof shape, "tag 0x%x, %lu Hz, %u channels, %u bits", mix->wFormatTag,
                      static_cast<unsigned long>(mix->nSamplesPerSec), mix->nChannels, mix->wBitsPerSample);
        if (usable) {
            format = mixed;
            result = initialise(*mix, 0);
        }
        CoTaskMemFree(mix);
        if (!usable) {
            *error = "mono 16-bit 44100 Hz refused (" + refused + "), and the system mixer's format (" + shape +
                     ") is not one this output writes";
            return false;
        }
        if (failed(result, ("mono 16-bit 44100 Hz refused (" + refused + "), and " + shape + " too").c_str(), error))
            return false;
    }
    step = static_cast<double>(audioOutputRate) / format.rate;
    window[0] = 0.0f;   // before the music: silence
    windowHave = 1;
    readAt = 1.0;
    if (failed(client->SetEventHandle(bufferReady), "no device event", error)) return false;
    if (failed(client->GetBufferSize(&deviceFrames), "no buffer size", error)) return false;
    if (failed(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render)), "no render client",
               error))
        return false;
    if (failed(client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&deviceClock)), "no audio clock", error))
        return false;
    if (failed(deviceClock->GetFrequency(&clockFrequency), "no clock frequency", error)) return false;
    if (clockFrequency == 0) clockFrequency = 1;
    if (FAILED(client->GetStreamLatency(&reportedLatency))) reportedLatency = -1;
    return true;
}

// Slides the window on: keeps the three frames the next reads need before readAt, and fills the
// rest from the mixer.
void refillWindow() {
    const std::size_t from = static_cast<std::size_t>(readAt) - 1;
    std::memmove(window, window + from, (windowHave - from) * sizeof(float));
    windowHave -= from;
    readAt -= static_cast<double>(from);
    const std::size_t frames = windowFrames - windowHave;
    lockAudioOutput();
    fillAudioOutput(scratch, frames);
    unlockAudioOutput();
    for (std::size_t i = 0; i < frames; ++i) window[windowHave + i] = static_cast<float>(scratch[i]);
    windowHave = windowFrames;
}

// `frames` frames at the device's rate, in its sample format, on all its channels.
void convertInto(BYTE* out, std::size_t frames) {
    const unsigned channels = format.channels;
    float* toFloat = reinterpret_cast<float*>(out);
    std::int16_t* toInt = reinterpret_cast<std::int16_t*>(out);
    for (std::size_t k = 0; k < frames; ++k) {
        if (static_cast<std::size_t>(readAt) + 2 >= windowHave) refillWindow();
        const auto i = static_cast<std::size_t>(readAt);
        const float t = static_cast<float>(readAt - static_cast<double>(i));
        const float before = window[i - 1], x0 = window[i], x1 = window[i + 1], after = window[i + 2];
        const float c1 = 0.5f * (x1 - before);
        const float c2 = before - 2.5f * x0 + 2.0f * x1 - 0.5f * after;
        const float c3 = 0.5f * (after - before) + 1.5f * (x0 - x1);
        const float value = ((c3 * t + c2) * t + c1) * t + x0;
        readAt += step;
        if (format.sample == Sample::Float32) {
            const float sample = value * (1.0f / 32768.0f);
            for (unsigned c = 0; c < channels; ++c) *toFloat++ = sample;
        } else {
            const auto sample = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
            for (unsigned c = 0; c < channels; ++c) *toInt++ = sample;
        }
    }
}

// Everything the device has room for, then the clock's stamp. The system's result when it fails.
HRESULT feed() {
    UINT32 padding = 0;
    HRESULT result = client->GetCurrentPadding(&padding);
    if (FAILED(result)) return result;
    UINT32 room = deviceFrames - std::min(padding, deviceFrames);
    if (room > 0) {
        BYTE* data = nullptr;
        result = render->GetBuffer(room, &data);
        if (FAILED(result)) return result;
        if (format.direct) {
            lockAudioOutput();
            fillAudioOutput(reinterpret_cast<std::int16_t*>(data), room);
            unlockAudioOutput();
        } else {
            convertInto(data, room);
        }
        result = render->ReleaseBuffer(room, 0);
        if (FAILED(result)) return result;
    }
    UINT64 position = 0;
    UINT64 moment = 0;
    result = deviceClock->GetPosition(&position, &moment);
    if (FAILED(result)) return result;
    // The stamp, in 100 ns, back on the counter: the same counter the main thread reads.
    std::uint64_t nowCount = 0;
    counterRead(&nowCount);
    double sinceStamp = static_cast<double>(static_cast<std::int64_t>(counterIn100ns(nowCount) - moment)) / 1e7;
    // A driver that gives no moment (0) or one that cannot be right: the position is taken as now.
    if (moment == 0 || sinceStamp < 0.0 || sinceStamp > 0.5) sinceStamp = 0.0;
    const double frames = static_cast<double>(position) * audioOutputRate / static_cast<double>(clockFrequency);
    lockAudioOutput();
    stamp.advancing = stamp.known && frames > stamp.frames;
    stamp.known = true;
    stamp.frames = frames;
    stamp.counter = nowCount - static_cast<std::uint64_t>(sinceStamp * static_cast<double>(countsPerSecond));
    unlockAudioOutput();
    return S_OK;
}

// The Pro Audio task of the multimedia class scheduler, where there is one.
HANDLE joinProAudioTask() {
    using Join = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
    HMODULE avrt = LoadLibraryA("avrt.dll");
    const FARPROC found = avrt != nullptr ? GetProcAddress(avrt, "AvSetMmThreadCharacteristicsW") : nullptr;
    if (found == nullptr) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        return nullptr;
    }
    DWORD taskIndex = 0;
    HANDLE task = reinterpret_cast<Join>(reinterpret_cast<void (*)()>(found))(L"Pro Audio", &taskIndex);
    if (task == nullptr) SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    return task;
}

void leaveProAudioTask(HANDLE task) {
    if (task == nullptr) return;
    using Leave = BOOL(WINAPI*)(HANDLE);
    const HMODULE avrt = GetModuleHandleA("avrt.dll");
    const FARPROC found = avrt != nullptr ? GetProcAddress(avrt, "AvRevertMmThreadCharacteristics") : nullptr;
    if (found != nullptr) reinterpret_cast<Leave>(reinterpret_cast<void (*)()>(found))(task);
}

void run(void*) {
    nameAudioThread("quillox-audio");
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string error;
    bool ok = !failed(com, "COM did not start", &error) && openDevice(&error);
    if (ok) {
        // The whole buffer full before the device starts: it must not begin on silence.
        const HRESULT result = feed();
        ok = !failed(result, "the first buffer was refused", &error) &&
             !failed(client->Start(), "the device did not start", &error);
    }
    startedOk = ok;
    startError = error;
    if (!ok) releaseDevice();
    SetEvent(started);
    if (!ok) {
        if (SUCCEEDED(com)) CoUninitialize();
        return;
    }
    HANDLE task = joinProAudioTask();
    const HANDLE waits[2] = {stopNow, bufferReady};
    std::string lost;
    while (!audioOutputStopping()) {
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, longestSilence);
        if (woken == WAIT_OBJECT_0 || audioOutputStopping()) break;
        if (woken != WAIT_OBJECT_0 + 1) {
            lost = "it asked for no sound in two seconds";
            break;
        }
        const HRESULT result = feed();
        if (FAILED(result)) {
            lost = hresultText(result);
            break;
        }
    }
    if (!lost.empty()) {
        lockAudioOutput();
        stamp.lost = true;
        unlockAudioOutput();
        std::fprintf(stderr, "quillox: warning: the sound device stopped: %s; the show goes on silently\n",
                     lost.c_str());
        paceSilently();
    }
    client->Stop();
    leaveProAudioTask(task);
    releaseDevice();
    CoUninitialize();
}

} // namespace

bool startWasapiOutput(std::string* error) {
    stopWasapiOutput();
    if (!counterFrequency(&countsPerSecond) || countsPerSecond == 0) countsPerSecond = 1;
    if (scratch == nullptr) scratch = new std::int16_t[windowFrames]();
    for (HANDLE* event : {&bufferReady, &stopNow, &started})
        if (*event == nullptr) *event = CreateEventA(nullptr, event == &stopNow, FALSE, nullptr);
    if (bufferReady == nullptr || stopNow == nullptr || started == nullptr) {
        *error = "no event: " + systemMessage(GetLastError());
        return false;
    }
    ResetEvent(stopNow);
    ResetEvent(started);
    stamp = Stamp{};
    format = Format{};
    deviceFrames = 0;
    reportedLatency = 0;
    startedOk = false;
    startError.clear();
    if (!thread.start(run, nullptr, error)) return false;
    WaitForSingleObject(started, INFINITE);
    if (!startedOk) {
        thread.join();
        *error = startError;
        return false;
    }
    return true;
}

void stopWasapiOutput() {
    if (thread.running()) {
        SetEvent(stopNow);
        thread.join();
    }
    stamp = Stamp{};
}

bool wasapiPlayedFrames(std::uint64_t handedOver, std::uint64_t* played) {
    if (!stamp.known) return false;
    double frames = stamp.frames;
    // Carried to now only while the position moves: a device that has not begun, or has stopped
    // for want of sound, is not heard to go on.
    if (stamp.advancing || stamp.lost) {
        std::uint64_t now = 0;
        counterRead(&now);
        if (now > stamp.counter)
            frames += static_cast<double>(now - stamp.counter) * audioOutputRate / static_cast<double>(countsPerSecond);
    }
    *played = std::min(handedOver, static_cast<std::uint64_t>(std::max(0.0, frames)));
    return true;
}

std::uint64_t wasapiBufferFrames() {
    return static_cast<std::uint64_t>(deviceFrames) * audioOutputRate / std::max(1u, format.rate);
}

std::string wasapiSummary() {
    char text[200];
    const double bufferMs = 1000.0 * deviceFrames / std::max(1u, format.rate);
    if (reportedLatency >= 0)
        std::snprintf(text, sizeof text, "wasapi, buffer %u frames (%.1f ms), reported latency %.1f ms, shared mode in %s",
                      static_cast<unsigned>(deviceFrames), bufferMs, static_cast<double>(reportedLatency) / 1e4,
                      format.how);
    else
        std::snprintf(text, sizeof text, "wasapi, buffer %u frames (%.1f ms), reports no latency, shared mode in %s",
                      static_cast<unsigned>(deviceFrames), bufferMs, format.how);
    return text;
}

} // namespace quillox
