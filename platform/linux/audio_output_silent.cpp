// audio_output_silent.cpp - the "silent" sound output (audio_outputs.h): no device at all.
//
// A thread of ours asks for a buffer, plays nothing, and asks for the next when a device would
// have played it, by the steady clock, so the show's clock runs at a real device's pace. It is
// named "dummy", as SDL names its own. After a stall (a busy machine) it asks for the buffers it
// missed, a few at once at most, then counts afresh, as a device would after an underrun.
//
// It says nothing of what is heard (nothing is): the mixer's model counts a buffer queued, which
// gives the clock a buffer of slack before it would pass the music handed over.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/audio_decode.h"
#include "platform/audio_output.h"
#include "platform/linux/audio_outputs.h"

namespace quillox {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int catchUpBuffers = 8;

// NOTE: never destroyed, as in audio_device.cpp: exit() may run while the thread does.
std::mutex& lock = *new std::mutex;
std::thread& thread = *new std::thread;
std::mutex& stopLock = *new std::mutex;
std::condition_variable& stopWake = *new std::condition_variable;
bool stopping = false;
std::int16_t buffer[outputBufferFrames];

void run() {
    nameAudioThread("quillox-silent");
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(outputBufferFrames) / audioOutputRate));
    auto due = Clock::now();
    std::unique_lock<std::mutex> wait(stopLock);
    while (!stopping) {
        wait.unlock();
        {
            std::lock_guard<std::mutex> fill(lock);
            fillAudioOutput(buffer, outputBufferFrames);
        }
        due += period;
        if (Clock::now() - due > catchUpBuffers * period) due = Clock::now();
        wait.lock();
        stopWake.wait_until(wait, due, [] { return stopping; });
    }
}

bool openSilent(std::string*) { return true; }

bool startSilent(std::string*) {
    if (thread.joinable()) return true;
    stopping = false;
    thread = std::thread(run);
    return true;
}

void closeSilent() {
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(stopLock);
        stopping = true;
    }
    stopWake.notify_one();
    thread.join();
}

void lockSilent() { lock.lock(); }
void unlockSilent() { lock.unlock(); }
bool silentPlayed(std::uint64_t, std::uint64_t*) { return false; }
std::uint64_t silentQueued() { return outputBufferFrames; }
const char* silentDriver() { return "dummy"; }
std::uint64_t silentBufferFrames() { return outputBufferFrames; }
double silentLatency() { return -1.0; }

} // namespace

const LinuxAudioOutput silentAudioOutput = {"silent", openSilent, startSilent, closeSilent, lockSilent, unlockSilent,
                                            silentPlayed, silentQueued, silentDriver, silentBufferFrames, silentLatency};

} // namespace quillox
