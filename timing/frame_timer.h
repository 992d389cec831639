// frame_timer.h - the frame timer: wall-clock seconds for motion inside the scenes.
//
// startFrameTimer() at the start of loading (again at each show's start: it begins at zero); tickFrameTimer() once per drawn frame (its result,
// as a float, is elapsedTime); frameDelta() the seconds between the last two ticks, the same for
// every call within a frame. The first delta therefore covers the whole loading time.
//
// The counter behind readSeconds() is the platform's high-resolution counter, or, for
// screenshots and capture, a fixed step that the frame loop advances once per frame, so the same
// frame loop runs either live or frame-exact. Main thread only, except elapsedTime, which the
// music-start sync stores from the audio thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillox {

class FrameTimer {
public:
    FrameTimer() { reset(); }
    void reset();
    void update();
    // The time since the last update does not count: the show stood still (waiting for a picture)
    // and its motion goes on from where it stopped.
    void leaveOutWait();
    double total() const { return accumulated_; }
    double delta() const { return delta_; }

private:
    double accumulated_ = 0.0;
    double delta_ = 0.0;
    double lastReading_ = 0.0;
};

extern FrameTimer* frameTimer;
extern double timeScale;

// The timer's accumulated seconds as published by the frame loop. Atomic because the music-start
// sync zeroes it from the audio thread while the main thread reads and writes it.
extern std::atomic<float> elapsedTime;

double readSeconds();
void startFrameTimer();
double tickFrameTimer();
double frameDelta();
// FrameTimer::leaveOutWait() on the running timer, if there is one.
void leaveOutFrameTimerWait();

// Fixed-step counter: readings become frameIndex * stepDenominator / stepNumerator seconds
// (fps = numerator / denominator, so 60000/1001 is exact). advanceFixedStep() moves one frame.
void useFixedStepCounter(std::int64_t fpsNumerator, std::int64_t fpsDenominator);
void advanceFixedStep();
void useLiveCounter();

} // namespace quillox
