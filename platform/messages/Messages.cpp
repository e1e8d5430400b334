/*
 * The Windows message calls, built on the calling thread's MessageQueue, the WindowTable and
 * RemoteWindows. A post or send resolves its handle first and then goes to a window of this
 * process or, by pid, to another process. GetMessageW and PeekMessageW take messages from the
 * thread's queue and record the keys they remove in t_keys, which TranslateMessage reads to make
 * characters and GetKeyState reports. A message loop must therefore take a key message before it
 * translates it, and DispatchMessageW then runs the window's procedure or the timer's callback.
 * Failures are told through SetLastError.
 */
#include "platform/messages/Messages.h"

#include <cstring>

#include "platform/clock/Clock.h"
#include "platform/messages/RemoteWindows.h"
#include "platform/messages/WindowTable.h"
#include "platform/win/LastError.h"

using zplat::messages::callProcedure;
using zplat::messages::currentQueue;
using zplat::messages::MessageQueue;
using zplat::messages::RemoteWindows;
using zplat::messages::Reply;
using zplat::messages::SentMessage;
using zplat::messages::Window;
using zplat::messages::WindowTable;
using zplat::messages::WindowTarget;

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// The keys of the thread as its key messages went by: bit 0x80 down, bit 1 toggled.
thread_local unsigned char t_keys[256] = {};

// The toggle bit flips only when the key was up, so auto-repeat leaves it alone. From 0, a press
// gives 0x81, repeats keep 0x81, the release leaves 0x01, the next press gives 0x80 and its
// release 0.
void noteKey(const MSG& m) {
    const unsigned key = static_cast<unsigned>(m.wParam) & 0xFF;
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        if (!(t_keys[key] & 0x80)) t_keys[key] ^= 1;
        t_keys[key] |= 0x80;
    } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
        t_keys[key] &= static_cast<unsigned char>(~0x80);
    }
}

bool keyDown(int vk) { return (t_keys[vk & 0xFF] & 0x80) != 0; }

// The character a key types on the US layout, 0 for none.
wchar_t characterOf(WPARAM vk, bool shift, bool caps, bool control) {
    if (vk >= 'A' && vk <= 'Z') {
        // Control with a letter gives the codes 1 to 26: for 'C' it is 67 - 65 + 1 = 3. Shift and
        // caps lock play no part.
        if (control) return static_cast<wchar_t>(vk - 'A' + 1);
        // Shift and caps lock cancel each other, so both together type a lower-case letter. Caps
        // lock has no effect on the digits and signs below.
        const bool upper = shift != caps;
        return static_cast<wchar_t>(upper ? vk : vk - 'A' + 'a');
    }
    // With control held, keys other than letters type nothing here, not even Enter or Tab.
    if (control) return 0;
    if (vk >= '0' && vk <= '9') {
        // Indexed by the digit, so the first sign belongs to 0 and shift with 2 gives '@'.
        static const wchar_t shifted[] = L")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : static_cast<wchar_t>(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<wchar_t>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
        case VK_SPACE:
            return L' ';
        case VK_RETURN:
            return L'\r';
        case VK_BACK:
            return 8;
        case VK_TAB:
            return 9;
        case VK_ESCAPE:
            return 27;
        case VK_MULTIPLY:
            return L'*';
        case VK_ADD:
            return L'+';
        case VK_SUBTRACT:
            return L'-';
        case VK_DECIMAL:
            return L'.';
        case VK_DIVIDE:
            return L'/';
        case VK_OEM_1:
            return shift ? L':' : L';';
        case VK_OEM_PLUS:
            return shift ? L'+' : L'=';
        case VK_OEM_COMMA:
            return shift ? L'<' : L',';
        case VK_OEM_MINUS:
            return shift ? L'_' : L'-';
        case VK_OEM_PERIOD:
            return shift ? L'>' : L'.';
        case VK_OEM_2:
            return shift ? L'?' : L'/';
        case VK_OEM_3:
            return shift ? L'~' : L'`';
        case VK_OEM_4:
            return shift ? L'{' : L'[';
        case VK_OEM_5:
            return shift ? L'|' : L'\\';
        case VK_OEM_6:
            return shift ? L'}' : L']';
        case VK_OEM_7:
            return shift ? L'"' : L'\'';
        default:
            return 0;
    }
}

// Checks a window filter of GetMessageW / PeekMessageW and gives the form the queue holds.
bool normalizeFilter(HWND* filter) {
    if (*filter == nullptr || *filter == kThreadMessagesOnly) return true;
    // Only windows of the calling thread may be a filter, as its queue holds no other window's
    // messages. The handle is replaced by the window's own because the queue compares handles by
    // value.
    const std::shared_ptr<Window> window = WindowTable::instance().find(*filter);
    if (!window || window->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *filter = window->handle;
    return true;
}

// One send, local or to another process. deadline: on the wait clock, -1 for none.
bool sendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool block, int64_t deadline,
                 LRESULT* result) {
    // copy stays null for every message but WM_COPYDATA, and the branches below use it as the test
    // for that message.
    const COPYDATASTRUCT* copy = nullptr;
    if (message == WM_COPYDATA) {
        copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // A null lpData is accepted only with a size of 0. The size limit holds for local windows
        // as well as for other processes.
        if (copy == nullptr || (copy->cbData > 0 && copy->lpData == nullptr) ||
            copy->cbData > zplat::messages::wire::kMaxData) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    const WindowTarget target = WindowTable::instance().resolve(handle);
    if (target.local) {
        const std::shared_ptr<Window>& window = target.local;
        // A send to a window of the calling thread is a plain call that passes the queue by, so
        // the deadline has no effect on it.
        if (!copy && window->threadId == GetCurrentThreadId()) {
            *result = callProcedure(window, message, wParam, lParam);
            return true;
        }
        auto sent = std::make_shared<SentMessage>();
        sent->window = window->handle;
        sent->message = message;
        sent->wParam = wParam;
        sent->lParam = lParam;
        if (copy) {
            // The receiver always works on a copy, so the sender may reuse its block at once.
            sent->copyData = true;
            sent->copyTag = copy->dwData;
            const auto* bytes = static_cast<const uint8_t*>(copy->lpData);
            sent->block.assign(bytes, bytes + copy->cbData);
        }
        if (window->threadId == GetCurrentThreadId()) {
            LRESULT answer = 0;
            // The callback writes to a local variable, so deliverSent has to call it before it
            // returns.
            sent->done = [&answer](DWORD, LRESULT r) { answer = r; };
            zplat::messages::deliverSent(*sent);
            *result = answer;
            return true;
        }
        const std::shared_ptr<MessageQueue> queue = currentQueue();
        // The reply is shared with the callback: after a timeout this function returns, and the
        // receiver may still complete the reply later without touching freed memory.
        auto reply = std::make_shared<Reply>(queue);
        sent->done = [reply](DWORD error, LRESULT r) { reply->complete(error, r); };
        const DWORD error = window->queue->send(sent);
        if (error != 0) {
            SetLastError(error);
            return false;
        }
        // Waits on the calling thread's queue, not the receiver's. Unless block is set, messages
        // sent to this thread are handled meanwhile, so its window procedures can run inside this
        // call.
        if (!queue->waitForReply(*reply, deadline, !block)) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        // The wait can end well and the send still fail, for instance when the receiving thread
        // ended and its queue was closed with the message in it.
        if (reply->error() != 0) {
            SetLastError(reply->error());
            return false;
        }
        *result = reply->result();
        return true;
    }
    if (target.remotePid != 0) {
        // wParam and lParam cross as bare numbers, so a pointer in them means nothing to the other
        // process. WM_COPYDATA is the exception: its block travels as data beside the request.
        zplat::messages::wire::RequestFrame request{};
        request.operation = zplat::messages::wire::kSend;
        request.window = zplat::messages::windowNumber(handle);
        request.message = message;
        request.wParam = wParam;
        request.lParam = lParam;
        const void* data = nullptr;
        if (copy) {
            request.lParam = 0;  // the receiver points it at its copy
            request.flags = zplat::messages::wire::kCopyData;
            request.copyTag = copy->dwData;
            request.dataSize = copy->cbData;
            data = copy->lpData;
        }
        zplat::messages::wire::ReplyFrame reply{};
        const DWORD error = RemoteWindows::instance().call(static_cast<pid_t>(target.remotePid), request,
                                                           data, deadline, !block, &reply);
        if (error != 0) {
            SetLastError(error);
            return false;
        }
        *result = static_cast<LRESULT>(reply.result);
        return true;
    }
    // The handle is neither a window of this process nor one whose owner is known.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

}  // namespace

BOOL PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // lParam points at the sender's structure, which may be gone by the time a posted message is
    // handled.
    if (message == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    MSG m{};
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    // Without a window the message goes to the calling thread's own queue with a null hwnd.
    // DispatchMessageW calls no procedure for it, so the message loop has to act on it itself.
    if (handle == nullptr) {
        const DWORD error = currentQueue()->post(m);
        if (error != 0) SetLastError(error);
        return error == 0;
    }
    const WindowTarget target = WindowTable::instance().resolve(handle);
    DWORD error = ERROR_INVALID_WINDOW_HANDLE;
    if (target.local) {
        error = zplat::messages::postToWindow(target.local, m);
    } else if (target.remotePid != 0) {
        error =
            RemoteWindows::instance().post(static_cast<pid_t>(target.remotePid),
                                           zplat::messages::windowNumber(handle), message, wParam, lParam);
    }
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Sets a flag instead of posting, so matching posted messages are still taken first. A second call
// before the flag is taken only replaces the exit code.
void PostQuitMessage(int exitCode) { currentQueue()->postQuit(exitCode); }

// Waits without a deadline and handles incoming sends meanwhile. A 0 may be the procedure's own
// answer or a failure; the last error is set on failure but not cleared on success.
LRESULT SendMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!sendMessage(handle, message, wParam, lParam, false, -1, &result)) return 0;
    return result;
}

LRESULT SendMessageTimeoutW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result) {
    // The sum is made in 64 bits, so even the timeout 0xFFFFFFFF gives a real deadline and cannot
    // turn into the -1 that means none.
    const int64_t deadline = zplat::clockNowMs() + static_cast<int64_t>(timeout);
    LRESULT answer = 0;
    // SMTO_BLOCK is the only flag looked at; it keeps this thread from handling sent messages
    // while it waits.
    if (!sendMessage(handle, message, wParam, lParam, (flags & SMTO_BLOCK) != 0, deadline, &answer)) {
        if (result) *result = 0;
        return 0;
    }
    if (result) *result = static_cast<DWORD_PTR>(answer);
    return 1;
}

BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // Errors give -1, which counts as true in a plain while loop, so callers must test for it
        // apart from FALSE.
        return -1;
    }
    if (!normalizeFilter(&window)) return -1;
    // With wait set, take returns only once it has a message, so its result needs no check.
    currentQueue()->take(message, window, first, last, true, true);
    noteKey(*message);
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!normalizeFilter(&window)) return FALSE;
    // Messages sent by other threads are handled inside take even when this returns FALSE.
    if (!currentQueue()->take(message, window, first, last, (remove & PM_REMOVE) != 0, false)) return FALSE;
    // A message left in the queue is not recorded, or the same key press would be noted again when
    // it is removed.
    if (remove & PM_REMOVE) noteKey(*message);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The queue puts the callback given to SetTimer into lParam. It is called in place of the
    // window procedure, also for timers without a window, which is why this comes before the hwnd
    // test.
    if (message->message == WM_TIMER && message->lParam != 0) {
        auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
        procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
        return 0;
    }
    if (message->hwnd == nullptr) return 0;  // a thread message has no procedure
    const std::shared_ptr<Window> window = WindowTable::instance().find(message->hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (window->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    // Set up before the call so that messageSenderProcessId, called from the procedure, can name
    // the process this message came from.
    const zplat::messages::SenderScope sender(message->senderProcess);
    return callProcedure(window, message->message, message->wParam, message->lParam);
}

DWORD zplat::messageSenderProcessId() {
    const DWORD sender = zplat::messages::SenderScope::current();
    // A sender of 0 stands for this process, so the caller gets a real process id either way.
    return sender != 0 ? sender : GetCurrentProcessId();
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return FALSE;
    const bool shift = keyDown(VK_SHIFT);
    const bool caps = (t_keys[VK_CAPITAL] & 1) != 0;
    // Control is ignored for WM_SYSKEYDOWN, so such a key gives the plain letter as WM_SYSCHAR and
    // no control code.
    const bool control = keyDown(VK_CONTROL) && message->message == WM_KEYDOWN;
    const wchar_t c = characterOf(message->wParam, shift, caps, control);
    if (c == 0) return FALSE;
    // The copy keeps the key message's other fields, lParam among them; only the message,
    // character, time and window are changed.
    MSG m = *message;
    m.message = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    m.wParam = static_cast<WPARAM>(c);
    m.time = GetTickCount();
    // The character is the next message of the thread, as if it had come with the key.
    if (message->hwnd != nullptr) {
        const std::shared_ptr<Window> window = WindowTable::instance().find(message->hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        m.hwnd = window->handle;
        // A window of another thread gets the character through its own queue, as the calling
        // thread's queue serves only its own windows.
        if (window->threadId != GetCurrentThreadId()) return zplat::messages::postToWindow(window, m) == 0;
    }
    return currentQueue()->postFirst(m) == 0 ? TRUE : FALSE;
}

// Reports the keys as of the messages this thread has taken, not the keyboard at this moment. A
// key that is down and toggled, state 0x81, gives 0x8001, which is negative as a SHORT.
SHORT GetKeyState(int virtualKey) {
    const unsigned char state = t_keys[virtualKey & 0xFF];
    return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

// The caller's buffer must have room for all 256 entries, one byte a key in the form noteKey
// keeps.
BOOL GetKeyboardState(BYTE* keyState) {
    if (keyState == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(keyState, t_keys, sizeof t_keys);
    return TRUE;
}

// Replaces the whole table of the calling thread, so later TranslateMessage and GetKeyState calls
// on it work from these values until key messages change them.
BOOL SetKeyboardState(const BYTE* keyState) {
    if (keyState == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(t_keys, keyState, sizeof t_keys);
    return TRUE;
}

BOOL WaitMessage() {
    currentQueue()->waitForMessage();
    return TRUE;
}

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    if (handle != nullptr) {
        const std::shared_ptr<Window> window = WindowTable::instance().find(handle);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Timers live in the queue of the thread that sets them, so a window of another thread
        // cannot have one set from here.
        if (window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        // The queue finds a timer by the window's own handle, so SetTimer and KillTimer both
        // switch to it.
        handle = window->handle;
    }
    return currentQueue()->setTimer(handle, id, elapse, procedure);
}

BOOL KillTimer(HWND handle, UINT_PTR id) {
    if (handle != nullptr) {
        const std::shared_ptr<Window> window = WindowTable::instance().find(handle);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (window->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return FALSE;
        }
        handle = window->handle;
    }
    // No timer has this window and id. For a thread timer the id is the one SetTimer returned,
    // which may differ from the one passed to it.
    if (!currentQueue()->killTimer(handle, id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
