#pragma once
// Holds one Windows file handle and closes it when it goes out of scope. Closing twice closes once.
#include "common/CommonExport.h"
#include "platform/win/WinTypes.h"

class COMMON_API HandleGuard {
public:
    HandleGuard() : handle(INVALID_HANDLE_VALUE) {}
    explicit HandleGuard(HANDLE held) : handle(held) {}
    ~HandleGuard() { close(); }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

    // Closes the held handle (closing the one held before, if any) and holds another.
    void reset(HANDLE held);
    // Closes the handle unless none is held; afterwards none is.
    void close();
    HANDLE get() const { return handle; }
    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};
