/*
 * Moves rendered frames from OpenGL to a sink through two stages. FrameReadback alternates between
 * two pixel buffers, so each frame is handed on one read later than it was taken, and FrameWriter
 * copies it into one of three slots that its own thread empties into the sink. The slots' states,
 * indices and the stop and failure flags are shared under one lock, which is released during the
 * slow copy and the sink call. At the end flush() has to come before stop(), or the last frame
 * never reaches the queue.
 */
#include "app/capture/frame_pipeline.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/demo.h"
#include "platform/platform.h"

namespace quillox {

// ---- the frame writer thread -------------------------------------------------------------------

FrameWriter::FrameWriter(std::size_t rowBytes, int rows, RowOrder order, Sink sink)
    : sink_(std::move(sink)), rowBytes_(rowBytes), rows_(rows), order_(order) {
    for (Slot& slot : slots_) slot.pixels.resize(rowBytes * static_cast<std::size_t>(rows));
    std::string error;
    if (!thread_.start(runWriter, this, &error)) {
        std::fprintf(stderr, "quillox: the frame writer cannot run: %s\n", error.c_str());
        // Without a thread no slot would ever be emptied, so push() must fail at once instead of
        // waiting once all three are full.
        failed_ = true;
    }
}

FrameWriter::~FrameWriter() { stop(); }

bool FrameWriter::push(std::int64_t index, const std::uint8_t* rgb) {
    LockHolder hold(lock_);
    Slot* slot = nullptr;
    while ((slot = slotIn(SlotState::Free)) == nullptr && !failed_) slotFreed_.wait(lock_);
    if (failed_) return false;
    // Filling reserves the slot while the lock is open: the writer's thread looks only for Queued
    // slots, so it can't take a half-copied frame.
    slot->state = SlotState::Filling;
    lock_.unlock();
    if (order_ == RowOrder::BottomFirst) {
        std::memcpy(slot->pixels.data(), rgb, slot->pixels.size());
    } else {
        // Starts one past the end and steps back a row before each copy. With 3 rows, the first
        // row read lands in row 2 and the last in row 0.
        std::uint8_t* row = slot->pixels.data() + slot->pixels.size();
        for (int y = 0; y < rows_; ++y, rgb += rowBytes_) {
            row -= rowBytes_;
            std::memcpy(row, rgb, rowBytes_);
        }
    }
    lock_.lock();
    slot->index = index;
    slot->state = SlotState::Queued;
    slotQueued_.notify();
    return true;
}

bool FrameWriter::stop() {
    {
        LockHolder hold(lock_);
        // Set under the lock, so the writer's thread can't miss the signal between testing the
        // flag and starting to wait.
        stopping_ = true;
        slotQueued_.notify();
    }
    thread_.join();
    return !failed_;
}

// With the lock held: a slot in that state, the one of the earliest frame among those queued.
FrameWriter::Slot* FrameWriter::slotIn(SlotState state) {
    // Slots are reused in no fixed order, so the index decides: with frames 3, 1 and 2 queued,
    // frame 1 goes first.
    Slot* found = nullptr;
    for (Slot& slot : slots_)
        if (slot.state == state && (found == nullptr || slot.index < found->index)) found = &slot;
    return found;
}

void FrameWriter::runWriter(void* writer) { static_cast<FrameWriter*>(writer)->run(); }

void FrameWriter::run() {
    LockHolder hold(lock_);
    for (;;) {
        Slot* next = nullptr;
        while ((next = slotIn(SlotState::Queued)) == nullptr && !stopping_) slotQueued_.wait(lock_);
        // Reached only when stopping with an empty queue, since queued frames are taken before the
        // flag counts.
        if (next == nullptr) return;
        next->state = SlotState::Writing;
        lock_.unlock();
        const bool ok = sink_(next->index, next->pixels.data());
        lock_.lock();
        if (ok) ++written_;
        else failed_ = true;
        next->state = SlotState::Free;
        // Signalled after a failure too, so that a push() waiting for a slot wakes and sees
        // failed_. Frames still queued then are dropped.
        slotFreed_.notify();
        if (failed_) return;
    }
}

// ---- reading frames back -----------------------------------------------------------------------

FrameReadback::FrameReadback(int width, int height) : width_(width), height_(height) {
    bytes_ = rgbFrameBytes(width, height);
    genBuffers_ = reinterpret_cast<PFNGLGENBUFFERSPROC>(findGlProc("glGenBuffers"));
    bindBuffer_ = reinterpret_cast<PFNGLBINDBUFFERPROC>(findGlProc("glBindBuffer"));
    bufferData_ = reinterpret_cast<PFNGLBUFFERDATAPROC>(findGlProc("glBufferData"));
    mapBuffer_ = reinterpret_cast<PFNGLMAPBUFFERPROC>(findGlProc("glMapBuffer"));
    unmapBuffer_ = reinterpret_cast<PFNGLUNMAPBUFFERPROC>(findGlProc("glUnmapBuffer"));
    deleteBuffers_ = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(findGlProc("glDeleteBuffers"));
    // One missing entry point is enough to fall back to synchronous reads into pixels_.
    usePixelBuffers_ = genBuffers_ && bindBuffer_ && bufferData_ && mapBuffer_ && unmapBuffer_ && deleteBuffers_;
    if (usePixelBuffers_) {
        genBuffers_(2, buffers_);
        for (GLuint buffer : buffers_) {
            bindBuffer_(GL_PIXEL_PACK_BUFFER, buffer);
            bufferData_(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes_), nullptr, GL_STREAM_READ);
        }
        bindBuffer_(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        pixels_.resize(bytes_);
    }
}

FrameReadback::~FrameReadback() {
    if (usePixelBuffers_) deleteBuffers_(2, buffers_);
}

bool FrameReadback::read(std::int64_t index, FrameWriter& writer) {
    if (!usePixelBuffers_) {
        readBackFrame(width_, height_, pixels_.data());
        return writer.push(index, pixels_.data());
    }
    // Parity picks the buffer, so indices must be consecutive. read(5) fills buffer 1, hands on
    // frame 4 from buffer 0 and leaves 5 pending.
    const int slot = static_cast<int>(index & 1);
    bindBuffer_(GL_PIXEL_PACK_BUFFER, buffers_[slot]);
    // With a pack buffer bound, OpenGL takes the pointer as an offset, so null means the buffer's
    // start.
    readBackFrame(width_, height_, nullptr);
    bindBuffer_(GL_PIXEL_PACK_BUFFER, 0);
    bool ok = true;
    if (pending_ >= 0) ok = handOn(pending_, writer);
    pending_ = index;
    return ok;
}

bool FrameReadback::flush(FrameWriter& writer) {
    if (!usePixelBuffers_ || pending_ < 0) return true;
    const bool ok = handOn(pending_, writer);
    pending_ = -1;
    return ok;
}

bool FrameReadback::handOn(std::int64_t index, FrameWriter& writer) {
    bindBuffer_(GL_PIXEL_PACK_BUFFER, buffers_[index & 1]);
    const auto* rgb = static_cast<const std::uint8_t*>(mapBuffer_(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    // push() copies the pixels before it returns, so the buffer can be unmapped right after. A
    // failed mapping counts as a failed frame.
    const bool ok = rgb != nullptr && writer.push(index, rgb);
    if (rgb != nullptr) unmapBuffer_(GL_PIXEL_PACK_BUFFER);
    bindBuffer_(GL_PIXEL_PACK_BUFFER, 0);
    return ok;
}

} // namespace quillox
