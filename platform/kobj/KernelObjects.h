#pragma once
// Events, mutexes and semaphores, unnamed or named. A named object is shared by every process of
// the user: it is a small file in the user's runtime folder (ZIVRA_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/zivra, else /tmp/zivra-<uid>; see kernelObjectFolder) that every process holding
// a handle to it keeps open under a shared flock. The object lives as long as some process holds
// such a handle: OpenEventW succeeds only then, and CreateEventW of a live name hands out the
// existing object with last error 183 (ERROR_ALREADY_EXISTS). The object's state lives in the
// file, mapped into each process; waiters sleep on a futex in that mapping, so a SetEvent in one
// process wakes waiters in all of them.
// Events, mutexes and semaphores share one name space: a name in use by another kind of object
// fails with ERROR_INVALID_HANDLE (6). Names may start with "Global\" or "Local\" (both mean the
// user's folder); other "\" are part of the name. Names longer than MAX_PATH fail with 206.
//
// Timeouts of WaitForSingleObject run on the wait clock of platform/clock/Clock.h.
#include <chrono>
#include <memory>
#include <string>

#include "platform/Export.h"
#include "platform/win/Handle.h"
#include "platform/win/WinTypes.h"

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x1F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x1F0001u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x1F0003u

#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298
#endif

// Events. Auto-reset events release one waiter per SetEvent and reset themselves.
ZPLAT_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                              LPCWSTR name);
ZPLAT_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                              LPCSTR name);
// Null with ERROR_FILE_NOT_FOUND (2) when no live object has the name.
ZPLAT_API HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
ZPLAT_API BOOL SetEvent(HANDLE event);
ZPLAT_API BOOL ResetEvent(HANDLE event);

// Mutexes are owned by a thread and may be taken again by their owner (each take needs a release).
// A mutex whose owner thread ended without releasing it goes to the next waiter with WAIT_ABANDONED.
ZPLAT_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
ZPLAT_API HANDLE OpenMutexW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER (288) when the calling thread does not own it.
ZPLAT_API BOOL ReleaseMutex(HANDLE mutex);

// Semaphores. FALSE with ERROR_INVALID_PARAMETER for counts outside 0 <= initial <= maximum, 0 < maximum.
ZPLAT_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES security, LONG initialCount, LONG maximumCount,
                                  LPCWSTR name);
ZPLAT_API HANDLE OpenSemaphoreW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// FALSE with ERROR_TOO_MANY_POSTS (298) when the count would pass the maximum; the count stays.
ZPLAT_API BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// WAIT_OBJECT_0, WAIT_ABANDONED (mutex), WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE for a
// handle that is not open or cannot be waited on. Events, mutexes, semaphores and processes
// (platform/process/Process.h) can be waited on.
ZPLAT_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

namespace zplat {

// A folder of the user's runtime folder (ZIVRA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/zivra, else
// /tmp/zivra-<uid>), created with mode 0700 when missing; a folder that is not the user's own or is
// open to others is refused. Empty with ERROR_ACCESS_DENIED when it cannot be had. Other modules
// keep their per-user state there too (the window table and sockets of platform/messages).
ZPLAT_API std::string userRuntimeFolder(const std::string& name);

// The folder of the named objects, userRuntimeFolder("kobj").
ZPLAT_API std::string kernelObjectFolder();

// What WaitForSingleObject needs of an object. Other modules (processes) derive from it.
class ZPLAT_API Waitable : public HandleObject {
public:
    // A number that changes whenever the object's state may have changed.
    virtual uint32_t changeCount() = 0;
    // Takes the object when it is signalled (consuming an auto-reset event's signal, a semaphore
    // count or a mutex); returns WAIT_OBJECT_0 or WAIT_ABANDONED, or WAIT_TIMEOUT when not signalled.
    virtual DWORD tryAcquire() = 0;
    // Blocks until changeCount() differs from seen, or the real time has passed (spurious wakes allowed).
    virtual void waitForChange(uint32_t seen, std::chrono::nanoseconds realTimeout) = 0;
};

}  // namespace zplat
