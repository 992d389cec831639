// embedded_bitmaps.cpp - id lookup in the table the resource library generates, and the unpacking
// of each pack, once, into memory kept for the rest of the run.
//
// Each picture is unpacked by whichever thread asks first: a background worker started by
// startUnpackingEmbeddedBitmaps(), or the loader itself when it gets there before the worker does.
// A thread that asks for a picture another is unpacking waits for it rather than unpacking twice.
#include "platform/embedded_bitmaps.h"

#include <cstdint>
#include <vector>

#include "platform/threads.h"
#include "resources/bitmap_ids.h"
#include "resources/embedded_table.h"
#include "resources/picture_pack.h"


namespace quillox {

namespace {

enum class Unpacking { NotStarted, Running, Done, Failed };

struct Picture {
    Unpacking state = Unpacking::NotStarted;
    std::vector<std::uint8_t> bytes;
};

// A fixed table of unpacked pictures: the program carries twenty.
constexpr std::size_t pictureCapacity = 64;

// The table has twenty entries; searched a handful of times while loading, a scan is all it needs.
std::size_t indexOf(unsigned id) {
    for (std::size_t i = 0; i < embeddedBitmapCount && i < pictureCapacity; ++i)
        if (embeddedBitmapTable[i].id == id) return i;
    return embeddedBitmapCount;
}

// Declared in this order so the worker is joined (~Unpacker) before the state it uses goes.
Lock lock;
// Told whenever a picture is unpacked. NOTE: a Signal wakes one waiter, and several threads may
// wait for pictures at once (the loader, the dialog, the tests' askers), so a waiter never waits
// longer than a moment before it looks again: the one woken may be another's.
Signal finished;
Picture pictureList[pictureCapacity];
Picture* pictures() { return pictureList; }
bool stopping = false;   // the program is ending: the worker leaves what it has not started

// With the lock held on entry and exit; unpacks entry i unless another thread has it.
void unpackLocked(std::size_t i) {
    Picture& picture = pictures()[i];
    if (picture.state != Unpacking::NotStarted) {
        while (picture.state == Unpacking::Running) finished.wait(lock, 2);
        return;
    }
    picture.state = Unpacking::Running;
    lock.unlock();
    const EmbeddedBitmapEntry& entry = embeddedBitmapTable[i];
    const std::size_t packSize = static_cast<std::size_t>(*entry.size);
    std::vector<std::uint8_t> bytes(unpackedSize(entry.bytes, packSize));
    const bool ok = !bytes.empty() && unpackPicture(entry.bytes, packSize, bytes.data());
    lock.lock();
    picture.bytes.swap(bytes);
    picture.state = ok ? Unpacking::Done : Unpacking::Failed;
    finished.notify();
}

// The order the scenes load their pictures in: the title's, the slide show's, the tunnel's, the
// cubes', the box arc's. Only these: the dialog's banner is unpacked by the dialog when it asks,
// and the worker is done when loading is.
constexpr unsigned loadingOrder[] = {
    greyPixelBitmap, titleWordBitmap, eventCardBitmap, earlierEventsSlideBitmap,
    longTablePhotoBitmap, snackTablePhotoBitmap, bigScreenPhotoBitmap, standingHallPhotoBitmap,
    monitorThrowPhotoBitmap, musiciansPhotoBitmap, stagePhotoBitmap, balconyPhotoBitmap,
    cloudPatternBitmap, closingCardBitmap,
    tintPixelBitmap, beerLabelPhotoBitmap, competitionsCardBitmap,
    portraitFrameBitmap, smileyBitmap,
};

// The worker, joined when the program ends; it stops at the next picture.
struct Unpacker {
    Thread thread;
    ~Unpacker() {
        {
            LockHolder held(lock);
            stopping = true;
        }
        if (thread.running()) thread.join();
    }
};
Unpacker unpacker;

void unpackInLoadingOrder(void*) {
    std::vector<std::size_t> order;
    for (unsigned id : loadingOrder)
        if (indexOf(id) < embeddedBitmapCount) order.push_back(indexOf(id));
    LockHolder held(lock);
    for (std::size_t i : order) {
        if (stopping) return;
        if (pictures()[i].state == Unpacking::NotStarted) unpackLocked(i);
    }
}

} // namespace

void startUnpackingEmbeddedBitmaps() {
    if (unpacker.thread.running()) return;
    // One worker: the photographs take a few milliseconds each (60 ms for all twenty), about what
    // the loader's mipmaps take, and the loader takes what it needs itself if the worker has not
    // got there (or could not be started: then the loader unpacks them all, as it asks). A second
    // worker made loading slower on two cores (bench/README.md).
    std::string error;
    unpacker.thread.start(unpackInLoadingOrder, nullptr, &error);
}

bool findEmbeddedBitmap(unsigned id, const std::uint8_t** bytes, std::size_t* size) {
    const std::size_t i = indexOf(id);
    if (i == embeddedBitmapCount) return false;
    LockHolder held(lock);
    unpackLocked(i);
    const Picture& picture = pictures()[i];
    if (picture.state != Unpacking::Done) return false;
    *bytes = picture.bytes.data();
    *size = picture.bytes.size();
    return true;
}

} // namespace quillox
