/*
 * Closes a held handle and marks the guard empty, so it is closed once.
 */
#include "common/resources/HandleGuard.h"

#include "platform/win/Handle.h"

// The old handle is closed first, so held must not be the handle already in the guard.
void HandleGuard::reset(HANDLE held) {
    close();
    handle = held;
}

void HandleGuard::close() {
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}
