// The frame timer. All arithmetic is in double; only elapsedTime is a float.
#include "timing/frame_timer.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace quillox {

FrameTimer* frameTimer = nullptr;
double timeScale = 1.0;
std::atomic<float> elapsedTime{0.0f};

static_assert(std::atomic<float>::is_always_lock_free, "elapsedTime is stored from the audio thread");

// -1 means "not queried yet": the frequency is asked for once, on the first reading.
static double inverseFrequency = -1.0;

static bool fixedStep = false;
static std::int64_t fixedNumerator = 60;
static std::int64_t fixedDenominator = 1;
static std::int64_t fixedFrame = 0;

// A counter failure leaves the show without a clock; there is nothing sensible to go on with.
[[noreturn]] static void stopForCounterFailure(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
    std::exit(0);
}

double readSeconds() {
    if (fixedStep) {
        // Exact for any rational rate: the frame index is integral, one division per reading.
        return static_cast<double>(fixedFrame * fixedDenominator) / static_cast<double>(fixedNumerator) *
               timeScale;
    }
    if (inverseFrequency == -1.0) {
        std::uint64_t frequency = 0;
        if (!counterFrequency(&frequency) || frequency == 0) stopForCounterFailure("No freqency !!!\n");
        inverseFrequency = 1.0 / static_cast<double>(frequency);
    }
    std::uint64_t count = 0;
    if (!counterRead(&count)) stopForCounterFailure("No timer !!!\n");
    return static_cast<double>(count) * inverseFrequency * timeScale;
}

void FrameTimer::reset() {
    lastReading_ = readSeconds();
    delta_ = 0.0;
    accumulated_ = 0.0;
}

void FrameTimer::leaveOutWait() { lastReading_ = readSeconds(); }

void FrameTimer::update() {
    const double reading = readSeconds();
    delta_ = reading - lastReading_;
    lastReading_ = reading;
    accumulated_ += delta_;
}

void startFrameTimer() {
    // NOTE: never deleted; the timer lives as long as the process, as the show expects. A web
    // page plays the show again in the same process: each start begins the timer anew, on the
    // counter the new run chose.
    if (frameTimer == nullptr) frameTimer = new FrameTimer();
    frameTimer->reset();
}

double tickFrameTimer() {
    assert(frameTimer != nullptr && "frame timer ticked before startFrameTimer(): start it when loading begins");
    frameTimer->update();
    return frameTimer->total();
}

void leaveOutFrameTimerWait() {
    if (frameTimer != nullptr) frameTimer->leaveOutWait();
}

double frameDelta() {
    assert(frameTimer != nullptr && "frameDelta() before startFrameTimer(): start it when loading begins");
    return frameTimer->delta();
}

void useFixedStepCounter(std::int64_t fpsNumerator, std::int64_t fpsDenominator) {
    assert(fpsNumerator > 0 && fpsDenominator > 0 && "a fixed step needs a positive frame rate: check the parsed --fps");
    fixedStep = true;
    fixedNumerator = fpsNumerator;
    fixedDenominator = fpsDenominator;
    fixedFrame = 0;
}

void advanceFixedStep() { ++fixedFrame; }

void useLiveCounter() { fixedStep = false; }

} // namespace quillox
