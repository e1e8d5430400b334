/*
 * System cursor handles are addresses of entries in one static table, so LoadCursorW searches it
 * by id and cursorId finds the id again by comparing addresses. SetCursor keeps the choice in a
 * thread-local variable. It calls the process-wide listener, when one is set, only if the handle
 * differs from the thread's last one.
 */
#include "platform/messages/Cursor.h"

#include <atomic>

#include "platform/win/LastError.h"

namespace {

constexpr DWORD kResourceNotFound = 1813;  // ERROR_RESOURCE_TYPE_NOT_FOUND

struct SystemCursor {
    unsigned id;
};

// One object per system cursor, so every load of an id gives the same handle, as on Windows.
SystemCursor kCursors[] = {{32512}, {32513}, {32514}, {32515}, {32644}, {32645}, {32646}, {32648}, {32649}};

thread_local HCURSOR t_cursor = nullptr;
std::atomic<zplat::CursorListener> g_listener{nullptr};

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    // Values below 0x10000 are ids made by MAKEINTRESOURCEW; anything higher is a pointer to a
    // name and is never read here.
    if (instance == nullptr && id < 0x10000) {
        for (SystemCursor& c : kCursors)
            if (c.id == id) return reinterpret_cast<HCURSOR>(&c);
    }
    SetLastError(kResourceNotFound);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR before = t_cursor;
    t_cursor = cursor;
    if (cursor != before)
        if (zplat::CursorListener listener = g_listener.load()) listener(cursor);
    return before;
}

HCURSOR GetCursor() { return t_cursor; }

namespace zplat {

unsigned cursorId(HCURSOR cursor) {
    for (const SystemCursor& c : kCursors)
        if (reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&c)) == cursor) return c.id;
    return 0;
}

void setCursorListener(CursorListener listener) { g_listener.store(listener); }

}  // namespace zplat
