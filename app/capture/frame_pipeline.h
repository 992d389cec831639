// frame_pipeline.h - frames from the back buffer to a sink (an encoder's pipe, PNG files), with
// rendering, reading back and writing overlapped.
//
// FrameReadback reads frame k through a pixel buffer object while frame k - 1, read into the
// other buffer, is mapped and handed to the FrameWriter, whose thread passes it to the sink while
// the next frame renders. Every buffer is made before the first frame: handing frames on
// allocates nothing.
//
// Threads: FrameReadback and FrameWriter::push/stop on the thread that owns the GL context; the
// sink runs on the writer's own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/threads.h"

namespace quillox {

// The order of a frame's rows as the sink takes them. OpenGL reads the bottom row first; an
// encoder wants the top row first, and turning the rows round while the frame is copied into its
// slot costs nothing more than the copy (ffmpeg's vflip would be a pass of its own).
enum class RowOrder { BottomFirst, TopFirst };

class FrameWriter {
public:
    // Called on the writer's thread with each frame in order; false stops the writer as failed.
    using Sink = std::function<bool(std::int64_t index, const std::uint8_t* rgb)>;

    // Frames of `rows` rows of rowBytes bytes each, handed to the sink in `order`.
    FrameWriter(std::size_t rowBytes, int rows, RowOrder order, Sink sink);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Copies the frame (bottom row first, as read back) into a free slot, waiting for one, and
    // queues it; false after a failure.
    bool push(std::int64_t index, const std::uint8_t* rgb);
    // Writes what is queued, ends the thread; false when any write failed.
    bool stop();
    std::int64_t written() const { return written_.load(); }

private:
    // A slot goes Free -> Filling (the render thread copies into it) -> Queued -> Writing -> Free.
    // The slots are the whole queue, so handing frames on allocates nothing.
    enum class SlotState { Free, Filling, Queued, Writing };
    struct Slot {
        std::vector<std::uint8_t> pixels;
        std::int64_t index = 0;
        SlotState state = SlotState::Free;
    };

    Slot* slotIn(SlotState state);
    static void runWriter(void* writer);
    void run();

    Sink sink_;
    std::size_t rowBytes_;
    int rows_;
    RowOrder order_;
    Slot slots_[3];
    Lock lock_;
    Signal slotFreed_;    // push() waits on it
    Signal slotQueued_;   // the writer's thread waits on it
    bool stopping_ = false;
    bool failed_ = false;
    std::atomic<std::int64_t> written_{0};
    Thread thread_;
};

// Two pixel buffer objects: the read of frame k goes into one while frame k - 1, read into the
// other, is mapped and handed on. Without buffer objects the read is synchronous.
class FrameReadback {
public:
    FrameReadback(int width, int height);
    ~FrameReadback();
    FrameReadback(const FrameReadback&) = delete;
    FrameReadback& operator=(const FrameReadback&) = delete;

    // Starts reading the back buffer for frame index; hands on the previous frame, if any.
    bool read(std::int64_t index, FrameWriter& writer);
    // Hands on the last frame still in flight.
    bool flush(FrameWriter& writer);

private:
    bool handOn(std::int64_t index, FrameWriter& writer);

    int width_, height_;
    std::size_t bytes_ = 0;
    bool usePixelBuffers_ = false;
    GLuint buffers_[2] = {0, 0};
    std::int64_t pending_ = -1;
    std::vector<std::uint8_t> pixels_;
    PFNGLGENBUFFERSPROC genBuffers_ = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer_ = nullptr;
    PFNGLBUFFERDATAPROC bufferData_ = nullptr;
    PFNGLMAPBUFFERPROC mapBuffer_ = nullptr;
    PFNGLUNMAPBUFFERPROC unmapBuffer_ = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers_ = nullptr;
};

} // namespace quillox
