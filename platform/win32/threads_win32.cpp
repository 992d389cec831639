// threads_win32.cpp - threads.h on Win32's own: CreateThread, critical sections, auto-reset events.
//
// A Signal is an auto-reset event: a notify() before the wait is kept until the waiter comes, so
// nothing told between its check and its wait is lost. That is why a Signal has one waiter only.
#include "platform/threads.h"

#include <windows.h>

#include <new>

#include "platform/win32/win32_internal.h"

namespace quillox {

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= 64 && alignof(CRITICAL_SECTION) <= 16, "a Lock holds a critical section");
static_assert(sizeof(HANDLE) <= 64, "a Signal holds an event");

CRITICAL_SECTION* sectionIn(unsigned char* storage) { return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage)); }
HANDLE& eventIn(unsigned char* storage) { return *std::launder(reinterpret_cast<HANDLE*>(storage)); }

struct Start {
    void (*run)(void*);
    void* context;
};

DWORD WINAPI runThread(void* parameter) {
    const Start start = *static_cast<Start*>(parameter);
    delete static_cast<Start*>(parameter);
    start.run(start.context);
    return 0;
}

} // namespace

Lock::Lock() {
    new (storage_) CRITICAL_SECTION;
    InitializeCriticalSection(sectionIn(storage_));
}
Lock::~Lock() { DeleteCriticalSection(sectionIn(storage_)); }
void Lock::lock() { EnterCriticalSection(sectionIn(storage_)); }
void Lock::unlock() { LeaveCriticalSection(sectionIn(storage_)); }

Signal::Signal() {
    // NOTE: a Signal without its event would wait out every limit, and one with no limit for
    // ever; CreateEvent fails only when the process has run out of handles.
    new (storage_) HANDLE(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}
Signal::~Signal() {
    if (eventIn(storage_) != nullptr) CloseHandle(eventIn(storage_));
}

void Signal::wait(Lock& held, int milliseconds) {
    held.unlock();
    if (eventIn(storage_) != nullptr)
        WaitForSingleObject(eventIn(storage_), milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
    else
        Sleep(milliseconds < 0 ? 10 : static_cast<DWORD>(milliseconds));
    held.lock();
}

void Signal::notify() {
    if (eventIn(storage_) != nullptr) SetEvent(eventIn(storage_));
}

Thread::~Thread() { join(); }

bool Thread::start(void (*run)(void*), void* context, std::string* error) {
    join();
    auto* start = new Start{run, context};
    // CreateThread rather than _beginthreadex: the thread never calls into the C library in a
    // way that needs its per-thread set-up beyond what msvcrt makes on first use.
    const HANDLE thread = CreateThread(nullptr, 0, runThread, start, 0, nullptr);
    if (thread == nullptr) {
        *error = "no thread could be started: " + systemMessage(GetLastError());
        delete start;
        return false;
    }
    handle_ = thread;
    return true;
}

void Thread::join() {
    if (handle_ == nullptr) return;
    WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

} // namespace quillox
