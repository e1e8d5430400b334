#pragma once
// Message queues: posting, sending, pumping and timers.
//
// Every thread that creates a window or asks for messages has a queue. A window belongs to the
// thread that created it; that thread runs its procedure, either when it dispatches a posted
// message or when another thread (or process) sends it one. A send to a window of the calling
// thread calls the procedure at once. A thread that waits for a send to return still handles what
// others send to its own windows (unless it sent with SMTO_BLOCK), so two threads sending to each
// other cannot deadlock.
//
// Windows of other processes of the user are reached through that process's local socket:
// posts, sends (WM_COPYDATA with its whole block), IsWindow, ShowWindow, IsIconic,
// IsWindowVisible and GetWindowThreadProcessId. A window whose process has ended is no window.
//
// Time-outs and timers run on the wait clock of platform/clock/Clock.h, so tests can make them fast.
#include "platform/Export.h"
#include "platform/messages/WindowTypes.h"

// Puts a message at the end of the queue of the window's thread; a null window posts a message to
// the calling thread itself. FALSE with 1400 for a window that does not exist (also a destroyed
// one), 1159 for WM_COPYDATA, which only travels by send.
ZPLAT_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Ends the calling thread's message loop: once no posted message is left, GetMessageW returns 0
// with WM_QUIT and the exit code in wParam.
ZPLAT_API void PostQuitMessage(int exitCode);

// Runs the window's procedure on its thread and returns its result; 0 with 1400 for no window.
ZPLAT_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// As SendMessageW, giving up after timeout milliseconds: 0 with 1460 (the message is still
// handled later, its result dropped). Non-zero on success, with the procedure's result in *result.
// With SMTO_BLOCK the caller handles no message sent to its own windows while it waits.
ZPLAT_API LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                      UINT timeout, PDWORD_PTR result);

// Waits for a message of the calling thread. window: null for every window of the thread and its
// thread messages, (HWND)-1 for thread messages only, else that window. first/last: the range of
// message numbers (0, 0 for all). Messages sent by other threads are handled meanwhile.
// Returns 0 for WM_QUIT, -1 with 1400 for a window that is not one of the thread's, else non-zero.
// Order: posted messages in the order they were posted, then WM_QUIT, then timers that are due.
ZPLAT_API BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last);
// As GetMessageW without waiting: FALSE when nothing is there. PM_REMOVE takes the message out.
// WM_QUIT passes every range.
ZPLAT_API BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
// Calls the procedure of the message's window (or the TIMERPROC of a WM_TIMER) and returns its
// result. 0 with 1400 for a window that no longer exists, 1408 for a window of another thread.
ZPLAT_API LRESULT DispatchMessageW(const MSG* message);
// For a WM_KEYDOWN (WM_SYSKEYDOWN) of a key that types a character on the US layout, posts the
// WM_CHAR (WM_SYSCHAR) with it: letters after the shift and caps-lock state, digits and punctuation
// after shift, Space, Enter ('\r'), Backspace (8), Tab (9), Escape (27), Ctrl with a letter its
// control character. TRUE when a character was posted.
ZPLAT_API BOOL TranslateMessage(const MSG* message);
// The state of a key as the calling thread's messages have left it: the high bit while it is down,
// the low bit for a toggled key (caps lock). Key messages count when GetMessageW or PeekMessageW
// with PM_REMOVE takes them out.
ZPLAT_API SHORT GetKeyState(int virtualKey);
// The calling thread's state of all 256 keys, one byte each as GetKeyState keeps it (0x80 down,
// 1 toggled). FALSE with 87 for a null buffer.
ZPLAT_API BOOL GetKeyboardState(BYTE* keyState);
// Replaces the calling thread's key state with the 256 bytes given (GetKeyState answers from it
// until the next key message); other threads keep theirs. FALSE with 87 for a null buffer.
ZPLAT_API BOOL SetKeyboardState(const BYTE* keyState);

// Waits until the calling thread has a message (posted, sent, quit or a due timer).
ZPLAT_API BOOL WaitMessage();

// A timer of the calling thread: every elapse milliseconds (at least 10) of the wait clock a
// WM_TIMER (wParam the id, lParam the procedure) becomes due; one is due at a time. With a window
// (of the calling thread, else 1408) the id is the caller's and setting it again restarts it;
// without one a new id is given out. Returns the id, 0 on failure.
ZPLAT_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
// FALSE with 87 when the calling thread has no such timer.
ZPLAT_API BOOL KillTimer(HWND window, UINT_PTR id);

namespace zplat {
// The process that sent or posted the message the calling thread is handling now: another
// process of the user for a message that came through its socket, else this process (also
// outside any message, and for messages a procedure is called with directly).
ZPLAT_API DWORD messageSenderProcessId();
}  // namespace zplat

// The forms without the W that callers spell out.
inline BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(window, message, wParam, lParam);
}
inline LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(window, message, wParam, lParam);
}
inline LRESULT SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                  UINT timeout, PDWORD_PTR result) {
    return SendMessageTimeoutW(window, message, wParam, lParam, flags, timeout, result);
}
inline BOOL GetMessage(LPMSG message, HWND window, UINT first, UINT last) {
    return GetMessageW(message, window, first, last);
}
inline BOOL PeekMessage(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
    return PeekMessageW(message, window, first, last, remove);
}
inline LRESULT DispatchMessage(const MSG* message) { return DispatchMessageW(message); }
