#pragma once
// Holds one search handle of FindFirstFileW and ends the search when it goes out of scope. Closing
// twice closes once.
#include "common/CommonExport.h"
#include "platform/win/WinTypes.h"

class COMMON_API FindGuard {
public:
    FindGuard() : handle(INVALID_HANDLE_VALUE) {}
    explicit FindGuard(HANDLE held) : handle(held) {}
    ~FindGuard() { close(); }
    FindGuard(const FindGuard&) = delete;
    FindGuard& operator=(const FindGuard&) = delete;

    // Ends the search unless none is held; afterwards none is.
    void close();
    HANDLE get() const { return handle; }
    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};
