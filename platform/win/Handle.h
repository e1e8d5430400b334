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

// A handle over an open descriptor of a byte stream (an end of an anonymous pipe): ReadFile and
// WriteFile treat it as Windows treats a pipe, and a started program can take it as one of its
// standard handles. An owned descriptor is closed when the object goes (the standard streams of
// the process are not owned).
class ZPLAT_API StreamHandle : public HandleObject {
public:
    // inheritable: whether a started program may take it (bInheritHandle of its creation).
    StreamHandle(int descriptor, bool inheritable, bool owned = true);
    ~StreamHandle() override;
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;

    int descriptor() const { return descriptor_; }
    bool inheritable() const { return inheritable_; }

private:
    int descriptor_;
    bool inheritable_;
    bool owned_;
};

}  // namespace zplat

// Removes the handle; the object goes when its last user lets go. FALSE with 6 for an unknown handle.
ZPLAT_API BOOL CloseHandle(HANDLE handle);
