/*
 * Ends a held search with FindClose, then marks the guard empty.
 */
#include "common/resources/FindGuard.h"

#include "platform/fs/FileSystem.h"

void FindGuard::close() {
    if (handle != INVALID_HANDLE_VALUE) {
        FindClose(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}
