/*
 * Keeps the windows and window classes of the process behind one mutex and carries sent messages
 * to the thread that owns the target window. A window enters through add, which makes its handle
 * from the process id and an allocated number; lookups split the handle again and hand out shared
 * pointers, so a caller can go on using a window after the lock is released. A message from
 * elsewhere reaches deliverSent on the owner thread, which finds the window anew, runs its
 * procedure or an action and reports the outcome through done. runOnOwner is the sending side of
 * that path. The mutex is not recursive, so no window procedure may be called while it is held.
 */
#include "platform/messages/WindowTable.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/clock/Clock.h"
#include "platform/messages/RemoteWindows.h"
#include "platform/text/Text.h"

namespace zplat {
namespace messages {

namespace {

// Class names and atoms share one pointer parameter: a value below 0x10000, such as 0xC001, is an
// atom and must not be read as a string. Null also counts as an atom here.
bool isAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

// Runs on exit() or a return from main, but not on _exit or a fatal signal, so in those cases the
// entries are not removed here.
void removeOwnEntriesAtExit() {
    RemoteWindows::instance().stopListening();
    WindowTable::instance().numbers().removeOwnEntries();
}

// Completes a sent message exactly once, also when the procedure throws.
class CompletionGuard {
public:
    explicit CompletionGuard(SentMessage& m) : m_(m) {}
    ~CompletionGuard() {
        // Reached unfinished when the procedure or action threw before finish was entered; the
        // sender then gets an error instead of waiting for an answer that will not come.
        if (!finished_ && m_.done) m_.done(ERROR_INVALID_WINDOW_HANDLE, 0);
    }
    void finish(DWORD error, LRESULT result) {
        // Set before done is called, so that a done that throws is not called a second time by the
        // destructor.
        finished_ = true;
        if (m_.done) m_.done(error, result);
    }

private:
    SentMessage& m_;
    bool finished_ = false;
};

}  // namespace

uint32_t windowNumber(HWND handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) & 0xFFFFFFFFu);
}

uint32_t windowProcess(HWND handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) >> 32);
}

// The process id fills the upper 32 bits and the number the lower: process 0x1234 and number 0x56
// give 0x0000123400000056. This needs 64-bit pointers.
HWND makeWindowHandle(DWORD pid, uint32_t number) {
    return reinterpret_cast<HWND>((static_cast<uintptr_t>(pid) << 32) | number);
}

WindowTable& WindowTable::instance() {
    // Never destroyed: threads and exit handlers reach it until the process is gone.
    static WindowTable* table = [] {
        auto* t = new WindowTable();
        std::atexit(removeOwnEntriesAtExit);
        return t;
    }();
    return *table;
}

void WindowTable::add(const std::shared_ptr<Window>& window) {
    const uint32_t number = numbers_.allocate();
    std::lock_guard<std::mutex> guard(lock_);
    window->number = number;
    window->handle = makeWindowHandle(static_cast<DWORD>(getpid()), number);
    windows_[number] = window;
    // Counted under the same lock as the entry, because unregisterClass relies on this count to
    // refuse a class in use.
    if (window->windowClass) ++window->windowClass->windows;
}

size_t WindowTable::count() {
    std::lock_guard<std::mutex> guard(lock_);
    return windows_.size();
}

void WindowTable::remove(const Window& window) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = windows_.find(window.number);
    // The identity check makes a second remove of the same window do nothing, so the class count
    // is not lowered twice.
    if (it == windows_.end() || it->second.get() != &window) return;
    // Others may still hold the window through a shared pointer; this flag tells them it has left
    // the table.
    it->second->alive = false;
    if (it->second->windowClass) --it->second->windowClass->windows;
    windows_.erase(it);
}

// The caller must hold the lock. An upper half of 0 is accepted as a bare number of this process.
// A window being destroyed is still found as long as it is alive, so messages sent during its
// destruction reach it.
std::shared_ptr<Window> WindowTable::findLocked(uint32_t number, uint32_t high) {
    if (high != 0 && high != static_cast<uint32_t>(getpid())) return nullptr;
    auto it = windows_.find(number);
    if (it == windows_.end() || !it->second->alive) return nullptr;
    return it->second;
}

std::shared_ptr<Window> WindowTable::find(HWND handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    return findLocked(windowNumber(handle), windowProcess(handle));
}

WindowTarget WindowTable::resolve(HWND handle) {
    WindowTarget target;
    if (handle == nullptr) return target;
    const uint32_t number = windowNumber(handle);
    const uint32_t high = windowProcess(handle);
    {
        std::lock_guard<std::mutex> guard(lock_);
        target.local = findLocked(number, high);
        if (target.local) return target;
    }
    const pid_t owner = numbers_.ownerOf(number);
    // The number belongs to this process or to nobody, and the local lookup has already failed, so
    // the target stays empty.
    if (owner == 0 || owner == getpid()) return target;
    // A full handle names its process; a number whose block another process holds is no window.
    if (high != 0 && high != static_cast<uint32_t>(owner)) return target;
    target.remotePid = static_cast<DWORD>(owner);
    return target;
}

std::vector<std::shared_ptr<Window>> WindowTable::windowsOfThread(DWORD threadId) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::shared_ptr<Window>> result;
    for (auto& entry : windows_)
        if (entry.second->threadId == threadId) result.push_back(entry.second);
    // The map has no order of its own; the sort gives callers a stable one by number.
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a->number < b->number; });
    return result;
}

std::vector<std::shared_ptr<Window>> WindowTable::topLevelWindows() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::shared_ptr<Window>> result;
    for (auto& entry : windows_)
        if (entry.second->parent == nullptr && entry.second->alive && !entry.second->destroying)
            result.push_back(entry.second);
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a->number < b->number; });
    return result;
}

// Compares whole handles, so a bare number does not match a parent stored in full. Null would
// match each window without a parent.
std::vector<std::shared_ptr<Window>> WindowTable::childrenOf(HWND handle) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::shared_ptr<Window>> result;
    for (auto& entry : windows_)
        if (entry.second->parent == handle) result.push_back(entry.second);
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a->number < b->number; });
    return result;
}

std::vector<std::shared_ptr<Window>> WindowTable::ownedBy(HWND handle) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::shared_ptr<Window>> result;
    for (auto& entry : windows_)
        if (entry.second->owner == handle) result.push_back(entry.second);
    std::sort(result.begin(), result.end(),
              [](const auto& a, const auto& b) { return a->number < b->number; });
    return result;
}

DWORD WindowTable::registerClass(const WNDCLASSEXW& info, ATOM* atom) {
    if (info.lpszClassName == nullptr || isAtom(info.lpszClassName) || info.lpszClassName[0] == L'\0' ||
        info.lpfnWndProc == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& c : classes_)
        if (StrCmpIW(c->name.c_str(), info.lpszClassName) == 0) return ERROR_CLASS_ALREADY_EXISTS;
    // Atoms run from 0xC000 to 0xFFFE and are not reused after unregisterClass, which allows 16383
    // registrations in the life of the process.
    if (nextAtom_ == 0xFFFF) return ERROR_NOT_ENOUGH_MEMORY;
    auto c = std::make_shared<WindowClass>();
    c->name = info.lpszClassName;
    if (info.lpszMenuName && !isAtom(info.lpszMenuName)) c->menuName = info.lpszMenuName;
    c->atom = nextAtom_++;
    c->info = info;
    c->info.cbSize = sizeof(WNDCLASSEXW);
    // The copied record still points at the caller's strings, which may go away after the call.
    // The pointers are moved to the strings of this object, so a WindowClass must stay where it is
    // and not be copied.
    c->info.lpszClassName = c->name.c_str();
    c->info.lpszMenuName = c->menuName.empty() ? nullptr : c->menuName.c_str();
    classes_.push_back(c);
    *atom = c->atom;
    return 0;
}

DWORD WindowTable::unregisterClass(LPCWSTR name) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = classes_.begin(); it != classes_.end(); ++it) {
        // A null name is compared as atom 0, which no class has, and so ends in
        // ERROR_CLASS_DOES_NOT_EXIST.
        const bool same = isAtom(name) ? (*it)->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                                       : name != nullptr && StrCmpIW((*it)->name.c_str(), name) == 0;
        if (!same) continue;
        if ((*it)->windows > 0) return ERROR_CLASS_HAS_WINDOWS;
        classes_.erase(it);
        return 0;
    }
    return ERROR_CLASS_DOES_NOT_EXIST;
}

std::shared_ptr<WindowClass> WindowTable::findClass(LPCWSTR name) {
    if (name == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& c : classes_) {
        if (isAtom(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                         : StrCmpIW(c->name.c_str(), name) == 0)
            return c;
    }
    return nullptr;
}

DWORD postToWindow(const std::shared_ptr<Window>& window, const MSG& message) {
    MSG m = message;
    // Puts in the full handle, also when the caller addressed the window by its bare number.
    m.hwnd = window->handle;
    if (m.time == 0) m.time = GetTickCount();
    return window->queue->post(m);
}

LRESULT callProcedure(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        // The procedure can be replaced while the window lives, so it is read under the lock. The
        // lock is released before the call, since the procedure may call back into the table and
        // would deadlock.
        std::lock_guard<std::mutex> guard(WindowTable::instance().lock());
        procedure = window->procedure;
    }
    if (procedure == nullptr) return 0;
    return procedure(window->handle, message, wParam, lParam);
}

namespace {
thread_local DWORD t_sender = 0;
}  // namespace

// Scopes nest: if a procedure handling a message from process 42 receives one from this process
// meanwhile, current() goes from 42 to 0 and back to 42.
SenderScope::SenderScope(DWORD senderProcess) : previous_(t_sender) { t_sender = senderProcess; }
SenderScope::~SenderScope() { t_sender = previous_; }
DWORD SenderScope::current() { return t_sender; }

void deliverSent(SentMessage& message) {
    CompletionGuard completion(message);
    const SenderScope sender(message.senderProcess);
    const std::shared_ptr<Window> window = WindowTable::instance().find(message.window);
    // The window may have been destroyed since the message was sent, so it is looked up again by
    // handle, and only its owner thread may go on.
    if (!window || window->threadId != GetCurrentThreadId()) {
        completion.finish(ERROR_INVALID_WINDOW_HANDLE, 0);
        return;
    }
    if (message.action) {
        completion.finish(0, message.action());
        return;
    }
    if (message.copyData) {
        // The block lives on this stack frame and its data in the message, so the procedure must
        // copy whatever it wants to keep after it returns.
        COPYDATASTRUCT block{};
        block.dwData = message.copyTag;
        block.cbData = static_cast<DWORD>(message.block.size());
        block.lpData = message.block.empty() ? nullptr : message.block.data();
        completion.finish(
            0, callProcedure(window, message.message, message.wParam, reinterpret_cast<LPARAM>(&block)));
        return;
    }
    completion.finish(0, callProcedure(window, message.message, message.wParam, message.lParam));
}

LRESULT runOnOwner(const std::shared_ptr<Window>& window, std::function<LRESULT()> action, DWORD* error) {
    *error = 0;
    // On the owner thread the action runs directly: waiting for a reply from itself would be
    // pointless, and an exception goes straight to the caller.
    if (window->threadId == GetCurrentThreadId()) return action();
    const std::shared_ptr<MessageQueue> queue = currentQueue();
    auto reply = std::make_shared<Reply>(queue);
    auto sent = std::make_shared<SentMessage>();
    sent->window = window->handle;
    sent->action = std::move(action);
    // The callback shares ownership of the reply, so completing it stays valid whichever side lets
    // go first.
    sent->done = [reply](DWORD e, LRESULT r) { reply->complete(e, r); };
    *error = window->queue->send(sent);
    if (*error != 0) return 0;
    // A result of 0 can be a real answer or a failure; callers have to look at *error to tell them
    // apart.
    queue->waitForReply(*reply, -1, true);
    *error = reply->error();
    return reply->result();
}

void threadEnded(DWORD threadId) {
    WindowTable& table = WindowTable::instance();
    // The list is a copy made under the lock, so remove can take the lock again and erase entries
    // while the loop runs.
    for (const std::shared_ptr<Window>& window : table.windowsOfThread(threadId)) {
        window->queue->forgetWindow(window->handle);
        table.remove(*window);
    }
}

}  // namespace messages
}  // namespace zplat
