// threads_linux.cpp - threads.h on the C++ library's threads (POSIX threads underneath).
#include "platform/threads.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace quillox {

namespace {

static_assert(sizeof(std::mutex) <= 64 && alignof(std::mutex) <= 16, "a Lock holds a std::mutex");
static_assert(sizeof(std::condition_variable) <= 64 && alignof(std::condition_variable) <= 16,
              "a Signal holds a std::condition_variable");

std::mutex& mutexIn(unsigned char* storage) { return *std::launder(reinterpret_cast<std::mutex*>(storage)); }
std::condition_variable& conditionIn(unsigned char* storage) {
    return *std::launder(reinterpret_cast<std::condition_variable*>(storage));
}

} // namespace

Lock::Lock() { new (storage_) std::mutex; }
Lock::~Lock() { mutexIn(storage_).~mutex(); }
void Lock::lock() { mutexIn(storage_).lock(); }
void Lock::unlock() { mutexIn(storage_).unlock(); }

Signal::Signal() { new (storage_) std::condition_variable; }
Signal::~Signal() { conditionIn(storage_).~condition_variable(); }

void Signal::wait(Lock& held, int milliseconds) {
    std::unique_lock<std::mutex> lock(mutexIn(held.storage_), std::adopt_lock);
    if (milliseconds < 0) conditionIn(storage_).wait(lock);
    else conditionIn(storage_).wait_for(lock, std::chrono::milliseconds(milliseconds));
    lock.release();   // the caller holds it again, as it did before
}

void Signal::notify() { conditionIn(storage_).notify_one(); }

Thread::~Thread() { join(); }

bool Thread::start(void (*run)(void*), void* context, std::string* error) {
    join();
    try {
        // NOTE: SDL 2 keeps per-thread data (its error text) that it frees at the end of only the
        // threads it made itself; a thread of ours that called it (the sound opened beside the
        // loading, which may end on SDL's output) gives it back here, or it is lost.
        handle_ = new std::thread([run, context] {
            run(context);
            SDL_TLSCleanup();
        });
    } catch (const std::system_error& failure) {
        *error = failure.what();
        return false;
    }
    return true;
}

void Thread::join() {
    if (handle_ == nullptr) return;
    auto* thread = static_cast<std::thread*>(handle_);
    thread->join();
    delete thread;
    handle_ = nullptr;
}

} // namespace quillox
