// threads.h - the desktop program's few threads and what they share: a thread, a lock, and a
// signal one thread waits on. On Linux they are std::thread and its mutex and condition variable
// (linux/threads_linux.cpp); on Windows, CreateThread, a critical section and an auto-reset event
// (win32/threads_win32.cpp), which every Windows from XP on has. MinGW's std::thread needs
// libwinpthread, whose timed waits call GetTickCount64, and so a Windows of Vista or later.
//
// Each object keeps its system object in storage of its own: making one allocates nothing, and
// none is copied or moved.
//
// Threads: a Lock and a Signal are for any thread; a Thread is started and joined by one thread.
#pragma once

#include <cstddef>
#include <string>

namespace quillox {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock();
    void unlock();

private:
    friend class Signal;
    alignas(16) unsigned char storage_[64];
};

// Holds a Lock for a scope.
class LockHolder {
public:
    explicit LockHolder(Lock& held) : held_(held) { held_.lock(); }
    ~LockHolder() { held_.unlock(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    Lock& held_;
};

// What one thread waits for and others tell it of. The waiter holds the Lock, checks its
// condition, and waits when it does not hold yet; a teller changes the condition under the same
// Lock and calls notify(). Only one thread may wait on a Signal (each waiter has its own), and a
// wait may end early: the waiter checks its condition again.
class Signal {
public:
    Signal();
    ~Signal();
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    // Releases `held` (locked by the caller), waits for a notify() or `milliseconds` (negative:
    // no limit), and locks `held` again before it returns.
    void wait(Lock& held, int milliseconds = -1);
    void notify();

private:
    alignas(16) unsigned char storage_[64];
};

class Thread {
public:
    Thread() = default;
    ~Thread();   // a thread still running is joined
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Runs run(context) on a new thread. False, with *error, when the system made none.
    bool start(void (*run)(void* context), void* context, std::string* error);
    bool running() const { return handle_ != nullptr; }   // started and not joined yet
    void join();

private:
    void* handle_ = nullptr;
};

} // namespace quillox
