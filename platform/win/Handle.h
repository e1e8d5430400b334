#pragma once
// One table of kernel handles per process. Every module that hands out HANDLEs (files, events,
// mutexes, semaphores, processes, find handles) registers an object here; CloseHandle ends any.
#include <memory>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

namespace zplat {

class HandleObject {
public:
    virtual ~HandleObject() = default;
};

// Registers an object and gives back its new handle (never null or INVALID_HANDLE_VALUE).
ZPLAT_API HANDLE registerHandle(std::shared_ptr<HandleObject> object);
// The object behind a handle, or null when the handle is not open.
ZPLAT_API std::shared_ptr<HandleObject> lookupHandle(HANDLE handle);

// Handles open in the process now, for tests of leaks.
ZPLAT_API size_t openHandleCount();

template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

}  // namespace zplat

// Removes the handle; the object goes when its last user lets go. FALSE with 6 for an unknown handle.
ZPLAT_API BOOL CloseHandle(HANDLE handle);
