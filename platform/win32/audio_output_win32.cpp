// audio_output_win32.cpp - the sound output (audio_output.h) on Windows: WASAPI where there is one
// (audio_output_wasapi.cpp), winmm's waveOut where not, and a silent output without a device.
//
// The order, and why:
// - WASAPI first (Vista on): its clock gives the device position with the counter's moment, so
//   the show's clock follows what is heard (see there).
// - waveOut where WASAPI is not there (XP: CoCreateInstance finds no device enumerator) or
//   refuses (no endpoint, the format): it is on every Windows the show was made for, 32-bit ones
//   and XP included (the i686 program starts on XP SP3: see cmake/mingw-w64-i686.cmake). It is a
//   plain C interface in winmm.dll and says how far it has played (waveOutGetPosition), after
//   its own buffers: that is the clock then. On Vista and later it runs on WASAPI itself, and its
//   position is then ahead of what is heard by what the system mixer holds (40-60 ms under Wine).
// - QUILLOX_AUDIO=wasapi|waveout|silent in the environment asks for one (and only it, then
//   silence), as on Linux.
//
// How waveOut runs: startAudioOutput() opens the default device (WAVE_MAPPER) for mono 16-bit
// 44100 Hz, exactly the mixer's format, and starts our thread. It fills and writes all the buffers
// at once, then sleeps on the event waveOut signals each time it is done with one, and writes each
// buffer that came back again, full of the next sound. The device plays them in the order written.
// Its one cost is latency: our queue (`queuedBuffers` x 23 ms) comes on top of the system mixer's.
// Only Space's sound hears it; the music clock follows what is played, not what is written.
//
// Without a device (both refuse: no sound card, Wine without one) the show goes on silent, on an
// output that behaves as SDL's dummy driver does on Linux, and is named as it is: "dummy".
// The same thread asks for a buffer, then waits until a device would have played it, by the
// counter (platform.h), with waits to the millisecond (timeBeginPeriod); the clock estimates from
// the fills, as on Linux. A device that refuses a buffer later on (unplugged) leaves the thread to
// go on in that way too, so the show never stops on a dead device, and the position goes on from
// the device's last word at the counter's pace: the clock has no step. The silent pacing waits on
// an event of its own, which only the stop sets: the buffers a lost device still held go on
// signalling waveOut's event, and must not wake it early.
//
// Threads: ours calls the fill inside `outputLock`; the main thread calls the rest. The thread and
// the lock are Win32's own (platform/threads.h), so the program starts on Windows XP.
#include "platform/audio_output.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/audio_decode.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "platform/win32/audio_output_wasapi.h"
#include "platform/win32/win32_internal.h"

namespace quillox {

namespace {

// NOTE: four, not two: waveOut gives a buffer back when its driver has taken it, and a thread
// woken late by a busy machine must still find the device a buffer or more to play. 93 ms.
constexpr int queuedBuffers = 4;
constexpr DWORD bufferBytes = outputBufferFrames * sizeof(std::int16_t);
// The silent output catches up with a late wake by asking for the buffers it missed, but no more
// than this many at once: after a longer stall it starts counting afresh, as a device would after
// an underrun, so the music is not handed over in a burst the decoder could not keep up with.
constexpr int silentCatchUpBuffers = 8;
// A device that has taken no sound in this long is taken for lost.
constexpr DWORD longestSilence = 2000;

enum class Output { Closed, Opened, Wasapi, WaveOut, Silent };

// Main thread only.
Output output = Output::Closed;
const char* driverName = "";

// NOTE: what our thread touches is never destroyed (see audio_device.cpp): a process that ends
// through exit() runs static destructors while the thread may still run.
Lock& outputLock = *new Lock;
Thread& outputThread = *new Thread;
std::atomic<bool> stopping{false};
std::atomic<bool> deviceLost{false};   // waveOut refused a buffer: the thread went on silent
HANDLE wake = nullptr;                 // auto-reset: a buffer came back, or the thread must stop
HANDLE pacerStop = nullptr;            // auto-reset: the silent pacing must stop; nothing else sets it
HWAVEOUT waveOut = nullptr;
WAVEHDR headers[queuedBuffers] = {};
// queuedBuffers buffers for waveOut and one for the silent output, which must not write into one
// a lost device may still be reading; made once and kept.
std::int16_t* buffers = nullptr;
// waveOut's last word, for the clock to go on from when the device is lost. Main thread.
std::uint64_t lastPlayed = 0;
std::uint64_t lastPlayedCounter = 0;
bool playedKnown = false;
std::uint64_t countsPerSecond = 1;

// The one output asked for by QUILLOX_AUDIO (then silence), or Closed for the usual order.
Output askedFor() {
    const char* asked = std::getenv("QUILLOX_AUDIO");
    if (asked == nullptr || *asked == '\0') return Output::Closed;
    if (std::strcmp(asked, "wasapi") == 0) return Output::Wasapi;
    if (std::strcmp(asked, "waveout") == 0) return Output::WaveOut;
    if (std::strcmp(asked, "silent") == 0) return Output::Silent;
    std::fprintf(stderr, "quillox: warning: QUILLOX_AUDIO=%s is none of wasapi, waveout, silent; ignored\n", asked);
    return Output::Closed;
}

// waveOut's sentence for a result, without its trailing full stop.
std::string waveOutMessage(MMRESULT result) {
    char text[MAXERRORLENGTH + 1] = {};
    std::string message;
    if (waveOutGetErrorTextA(result, text, MAXERRORLENGTH) == MMSYSERR_NOERROR) message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                                message.back() == '!' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "waveOut error " + std::to_string(result);
    return message;
}

void fillBuffer(std::int16_t* out) {
    LockHolder hold(outputLock);
    fillAudioOutput(out, outputBufferFrames);
}

} // namespace

// ---- our thread --------------------------------------------------------------------------------

// A buffer asked for every 23 ms of the counter, the first at once; until told to stop.
void paceSilently() {
    timeBeginPeriod(1);
    std::uint64_t perSecond = 1;
    if (!counterFrequency(&perSecond) || perSecond == 0) perSecond = 1;
    const auto seconds = [perSecond] {
        std::uint64_t count = 0;
        counterRead(&count);
        return static_cast<double>(count) / static_cast<double>(perSecond);
    };
    const double bufferSeconds = static_cast<double>(outputBufferFrames) / audioOutputRate;
    double due = seconds();   // when the next buffer is asked for
    while (!stopping.load()) {
        fillBuffer(buffers + queuedBuffers * outputBufferFrames);   // nobody hears it
        due += bufferSeconds;
        if (seconds() > due + silentCatchUpBuffers * bufferSeconds) due = seconds();
        // A wait may end a little early (the timer's grain): it goes on until the buffer is due.
        for (double now = seconds(); now < due && !stopping.load(); now = seconds())
            WaitForSingleObject(pacerStop, static_cast<DWORD>(std::ceil((due - now) * 1000.0)));
    }
    timeEndPeriod(1);
}

bool audioOutputStopping() { return stopping.load(); }

namespace {

bool isFree(const WAVEHDR& header) {
    // NOTE: the driver writes the flags from its own thread: read them afresh every time.
    const DWORD flags = static_cast<const volatile DWORD&>(header.dwFlags);
    return (flags & WHDR_DONE) != 0 || (flags & WHDR_INQUEUE) == 0;
}

// The device is gone: said once, and the thread goes on pacing silently.
void loseWaveOut(const std::string& why) {
    deviceLost.store(true);
    std::fprintf(stderr, "quillox: warning: the sound device stopped: %s; the show goes on silently\n", why.c_str());
    paceSilently();
}

void runWaveOut(void*) {
    nameAudioThread("quillox-audio");
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    int next = 0;   // the buffers come back in the order they were written
    while (!stopping.load()) {
        while (isFree(headers[next]) && !stopping.load()) {
            fillBuffer(reinterpret_cast<std::int16_t*>(headers[next].lpData));
            const MMRESULT result = waveOutWrite(waveOut, &headers[next], sizeof(WAVEHDR));
            if (result != MMSYSERR_NOERROR) {
                loseWaveOut(waveOutMessage(result));
                return;
            }
            next = (next + 1) % queuedBuffers;
        }
        // NOTE: a device that dies may say nothing and keep every buffer (Wine's, when its sound
        // server goes): its position then stands still, and with it the show. A healthy one gives
        // a buffer back every 23 ms.
        if (WaitForSingleObject(wake, longestSilence) == WAIT_TIMEOUT && !stopping.load() && !isFree(headers[next])) {
            loseWaveOut("it gave no buffer back in two seconds");
            return;
        }
    }
}

void runSilentOutput(void*) {
    nameAudioThread("quillox-audio");
    paceSilently();
}

// ---- the device --------------------------------------------------------------------------------

void closeWaveOut() {
    if (waveOut == nullptr) return;
    waveOutReset(waveOut);   // every buffer back, marked done
    for (WAVEHDR& header : headers) {
        if ((header.dwFlags & WHDR_PREPARED) != 0) waveOutUnprepareHeader(waveOut, &header, sizeof(WAVEHDR));
        header = WAVEHDR{};
    }
    waveOutClose(waveOut);
    waveOut = nullptr;
}

bool openWaveOut(std::string* error) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = audioOutputRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = sizeof(std::int16_t);
    format.nAvgBytesPerSec = audioOutputRate * sizeof(std::int16_t);
    MMRESULT result = waveOutOpen(&waveOut, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(wake), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        waveOut = nullptr;
        *error = waveOutMessage(result);
        return false;
    }
    for (int i = 0; i < queuedBuffers && result == MMSYSERR_NOERROR; ++i) {
        headers[i] = WAVEHDR{};
        headers[i].lpData = reinterpret_cast<LPSTR>(buffers + i * outputBufferFrames);
        headers[i].dwBufferLength = bufferBytes;
        result = waveOutPrepareHeader(waveOut, &headers[i], sizeof(WAVEHDR));
    }
    if (result != MMSYSERR_NOERROR) {
        *error = waveOutMessage(result);
        closeWaveOut();
        return false;
    }
    return true;
}

bool startThread(void (*run)(void*), std::string* error) { return outputThread.start(run, nullptr, error); }

} // namespace

bool openAudioOutput(bool* silent, std::string*) {
    *silent = false;
    output = Output::Opened;
    driverName = "";
    return true;
}

bool startAudioOutput(bool* silent, std::string* error) {
    *silent = false;
    if (output == Output::Closed) {
        *error = "the sound output was not opened";
        return false;
    }
    if (output != Output::Opened) return true;   // running already
    if (!counterFrequency(&countsPerSecond) || countsPerSecond == 0) countsPerSecond = 1;
    if (buffers == nullptr) buffers = new std::int16_t[(queuedBuffers + 1) * outputBufferFrames]();
    if (wake == nullptr) wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (pacerStop == nullptr) pacerStop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (wake == nullptr || pacerStop == nullptr) {
        *error = "no event for the sound output: " + systemMessage(GetLastError());
        return false;
    }
    const Output only = askedFor();
    std::string reasons;
    const auto refused = [&reasons](const char* name, const std::string& reason) {
        if (!reasons.empty()) reasons += "; ";
        reasons += std::string(name) + ": " + reason;
    };
    std::string reason;
    if (only == Output::Closed || only == Output::Wasapi) {
        if (startWasapiOutput(&reason)) {
            output = Output::Wasapi;
            driverName = "wasapi";
            return true;
        }
        refused("wasapi", reason);
    }
    if (only == Output::Closed || only == Output::WaveOut) {
        if (openWaveOut(&reason)) {
            if (startThread(runWaveOut, error)) {
                output = Output::WaveOut;
                driverName = "waveout";
                return true;
            }
            closeWaveOut();
            return false;
        }
        refused("waveout", reason);
    }
    // A machine without sound still shows the show, on a clock paced like a real device.
    *error = reasons.empty() ? "no sound output was asked for" : reasons;
    *silent = true;
    driverName = "dummy";
    if (!startThread(runSilentOutput, &reason)) {
        *error += "; " + reason;
        return false;
    }
    output = Output::Silent;
    return true;
}

void closeAudioOutput() {
    stopping.store(true);
    if (pacerStop != nullptr) SetEvent(pacerStop);
    stopWasapiOutput();   // joins its thread
    if (outputThread.running()) {
        SetEvent(wake);
        outputThread.join();
    }
    stopping.store(false);
    closeWaveOut();
    for (HANDLE* event : {&wake, &pacerStop}) {
        if (*event != nullptr) CloseHandle(*event);
        *event = nullptr;
    }
    deviceLost.store(false);
    playedKnown = false;
    output = Output::Closed;
    driverName = "";
}

bool audioOutputRunning() { return output == Output::Wasapi || output == Output::WaveOut || output == Output::Silent; }

void lockAudioOutput() { outputLock.lock(); }
void unlockAudioOutput() { outputLock.unlock(); }

// The other buffers are still queued when one is refilled; the silent output counts one, as
// SDL's dummy driver is counted on Linux (audio_output_sdl.cpp).
std::uint64_t audioOutputQueuedFrames() {
    if (output == Output::Wasapi) return wasapiBufferFrames();
    if (output == Output::WaveOut && !deviceLost.load()) return (queuedBuffers - 1) * outputBufferFrames;
    return outputBufferFrames;
}

namespace {

// waveOut's own word: false when it gives none.
bool waveOutPlayed(std::uint64_t handedOver, std::uint64_t* played) {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(waveOut, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    // A driver may answer in another unit than the one asked for.
    std::uint64_t wrap = 0;   // the count starts again from 0 after this many frames
    std::uint64_t count = 0;
    if (time.wType == TIME_SAMPLES) {
        count = time.u.sample;
        wrap = std::uint64_t{1} << 32;
    } else if (time.wType == TIME_BYTES) {
        count = time.u.cb / sizeof(std::int16_t);
        wrap = std::uint64_t{1} << 31;
    } else {
        return false;
    }
    // The count is 32 bits wide: how far it lies behind what was handed over says where it is.
    const std::uint64_t behind = (handedOver - count) % wrap;
    *played = behind < wrap / 2 ? handedOver - behind : handedOver;
    return true;
}

} // namespace

bool audioOutputPlayedFrames(std::uint64_t handedOver, std::uint64_t* played) {
    if (output == Output::Wasapi) return wasapiPlayedFrames(handedOver, played);
    if (output != Output::WaveOut) return false;
    std::uint64_t now = 0;
    counterRead(&now);
    if (!deviceLost.load() && waveOutPlayed(handedOver, played)) {
        playedKnown = true;
        lastPlayed = *played;
        lastPlayedCounter = now;
        return true;
    }
    if (!playedKnown) return false;
    // The device is gone (or said nothing this time): its last word, carried on at the counter's
    // pace, as the silent pacing hands the mixer's sound over at that pace.
    const double since = static_cast<double>(now - lastPlayedCounter) / static_cast<double>(countsPerSecond);
    *played = std::min(handedOver, lastPlayed + static_cast<std::uint64_t>(since * audioOutputRate));
    return true;
}

const char* audioOutputDriver() { return driverName; }

std::string audioOutputSummary() {
    if (output == Output::Wasapi) return wasapiSummary();
    if (output != Output::WaveOut && output != Output::Silent) return "";
    char text[160];
    const int frames = output == Output::WaveOut ? queuedBuffers * outputBufferFrames : outputBufferFrames;
    std::snprintf(text, sizeof text, "%s, buffer %d frames (%.1f ms), reports %s", driverName, frames,
                  1000.0 * frames / audioOutputRate, output == Output::WaveOut ? "its position, not its latency" : "no latency");
    return text;
}

void nameAudioThread(const char* name) {
    // SetThreadDescription came with Windows 10 (1607): looked up, so older Windows still start.
    using SetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    if (found == nullptr) return;
    wchar_t wide[64] = {};
    for (std::size_t i = 0; i + 1 < sizeof wide / sizeof wide[0] && name[i] != '\0'; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    reinterpret_cast<SetThreadDescriptionCall>(reinterpret_cast<void (*)()>(found))(GetCurrentThread(), wide);
}

} // namespace quillox
