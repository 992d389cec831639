// embedded_bitmaps.cpp - id lookup in the table the resource library generates, and the unpacking
// of each pack, once, into memory kept for the rest of the run.
//
// Each picture is unpacked by whichever thread asks first: a background worker started by
// startUnpackingEmbeddedBitmaps(), or the loader itself when it gets there before the workers do.
// A thread that asks for a picture another is unpacking waits for it rather than unpacking twice.
#include "platform/embedded_bitmaps.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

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

// Declared in this order so the workers are joined (~Unpackers) before the state they use goes.
std::mutex mutex;
std::condition_variable finished;
Picture pictureList[pictureCapacity];
Picture* pictures() { return pictureList; }

// With the lock held on entry and exit; unpacks entry i unless another thread has it.
void unpackLocked(std::unique_lock<std::mutex>& lock, std::size_t i) {
    Picture& picture = pictures()[i];
    if (picture.state != Unpacking::NotStarted) {
        finished.wait(lock, [&] { return picture.state == Unpacking::Done || picture.state == Unpacking::Failed; });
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
    finished.notify_all();
}

// The loading order of the show's pictures: the title's first (it loads first), the slides' and
// the tunnel's, then the cubes' and the box arc's; the rest (the dialog's banner) after.
constexpr unsigned loadingOrder[] = {101, 121, 183, 201, 203, 206, 209, 210, 211, 212, 213, 106,
                                     131, 197, 122, 180, 182, 138, 214, 169};

struct Unpackers {
    std::vector<std::thread> threads;
    ~Unpackers() {
        for (std::thread& thread : threads) thread.join();
    }
};
Unpackers unpackers;

void unpackInLoadingOrder(std::size_t worker) {
    std::vector<std::size_t> order;
    for (unsigned id : loadingOrder)
        if (indexOf(id) < embeddedBitmapCount) order.push_back(indexOf(id));
    for (std::size_t i = 0; i < embeddedBitmapCount; ++i)
        if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    // Each worker takes the next picture nobody has started, so two share the list evenly.
    std::unique_lock<std::mutex> lock(mutex);
    for (std::size_t n = worker; n < order.size() + worker; ++n) {
        const std::size_t i = order[n % order.size()];
        if (pictures()[i].state == Unpacking::NotStarted) unpackLocked(lock, i);
    }
}

} // namespace

void startUnpackingEmbeddedBitmaps() {
    if (!unpackers.threads.empty()) return;
    // One worker: the photographs take a few milliseconds each, and the loader's own thread takes
    // what it needs itself if the worker has not got there. On two cores a second worker slowed
    // the window and context, which open at the same time, by more than it gained (launch to
    // first frame 230 ms with one, 252 ms with two; bench/README.md).
    unpackers.threads.emplace_back(unpackInLoadingOrder, 0);
}

bool findEmbeddedBitmap(unsigned id, const std::uint8_t** bytes, std::size_t* size) {
    const std::size_t i = indexOf(id);
    if (i == embeddedBitmapCount) return false;
    std::unique_lock<std::mutex> lock(mutex);
    unpackLocked(lock, i);
    const Picture& picture = pictures()[i];
    if (picture.state != Unpacking::Done) return false;
    *bytes = picture.bytes.data();
    *size = picture.bytes.size();
    return true;
}

} // namespace quillox
