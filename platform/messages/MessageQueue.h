#pragma once
// The message queue of one thread: posted messages, messages sent by other threads (and
// processes) waiting to be handled, the quit flag and the thread's timers.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/messages/WindowTypes.h"

namespace zplat {
namespace messages {

class MessageQueue;

// What a sending thread waits for. It is completed once (later completions are ignored) by
// whoever handled the message, or with an error when it could not be handled.
class Reply {
public:
    explicit Reply(std::shared_ptr<MessageQueue> waiter);
    void complete(DWORD error, LRESULT result, uint64_t info = 0, std::vector<uint8_t> data = {});

    // Read by the waiting thread once waitForReply returned true.
    DWORD error() const { return error_; }
    LRESULT result() const { return result_; }
    uint64_t info() const { return info_; }
    std::vector<uint8_t>& data() { return data_; }

private:
    friend class MessageQueue;
    std::shared_ptr<MessageQueue> waiter_;
    bool done_ = false;  // guarded by the waiter's queue lock
    DWORD error_ = 0;
    LRESULT result_ = 0;
    uint64_t info_ = 0;
    std::vector<uint8_t> data_;
};

// A message sent to a window of this queue's thread, handled by that thread.
struct SentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // WM_COPYDATA: the copied block, handed over in a COPYDATASTRUCT with dwData = copyTag.
    bool copyData = false;
    ULONG_PTR copyTag = 0;
    std::vector<uint8_t> block;
    // When set, runs on the owner thread instead of the window procedure (window state changes
    // asked for by other threads and processes).
    std::function<LRESULT()> action;
    // Called once with the outcome: 0 and the result, or 1400 when the window was gone.
    std::function<void(DWORD error, LRESULT result)> done;
    // The process that sent it when it was another process of the user; 0 for this process.
    DWORD senderProcess = 0;
};

class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
public:
    explicit MessageQueue(DWORD threadId);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    DWORD threadId() const { return threadId_; }

    // ---- any thread ----
    // 0, or 1400 when the thread has ended.
    DWORD post(const MSG& message);
    // Puts the message before every posted one (the character of a translated key).
    DWORD postFirst(const MSG& message);
    DWORD send(std::shared_ptr<SentMessage> message);
    // False once the thread has ended.
    bool isOpen();

    // ---- the owner thread ----
    // One step of GetMessageW / PeekMessageW: handles sent messages, then takes the first matching
    // posted message, WM_QUIT, or a due timer. With wait it blocks until one is there.
    bool take(MSG* message, HWND filter, UINT first, UINT last, bool remove, bool wait);
    // Waits until the reply is complete (true) or the wait clock reaches deadline (false; -1 is no
    // deadline). With handleSends, messages sent to this thread's windows are handled meanwhile.
    bool waitForReply(Reply& reply, int64_t deadline, bool handleSends);
    // Blocks until something is there to take.
    void waitForMessage();
    // Handles the messages other threads have sent so far.
    void handleSentMessages();
    void postQuit(int exitCode);
    UINT_PTR setTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
    bool killTimer(HWND window, UINT_PTR id);
    // A destroyed window: its timers stop and its posted messages go.
    void forgetWindow(HWND window);
    // The thread ends: nothing more is accepted, waiting senders get 1400.
    void close();

private:
    friend class Reply;
    struct Timer {
        HWND window;
        UINT_PTR id;
        UINT elapse;
        TIMERPROC procedure;
        int64_t due;
    };

    bool matches(const MSG& m, HWND filter, UINT first, UINT last) const;
    // With the lock held: the first message to take, or false; the next timer due in *nextDue.
    bool findLocked(MSG* message, HWND filter, UINT first, UINT last, bool remove, int64_t* nextDue);
    // Takes one sent message out (lock held); null when none.
    std::shared_ptr<SentMessage> popSentLocked();
    void deliver(SentMessage& message);

    const DWORD threadId_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool open_ = true;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    bool quit_ = false;
    int quitCode_ = 0;
    std::vector<Timer> timers_;
    UINT_PTR nextThreadTimerId_ = 1;
};

// The calling thread's queue, made on first use. When the thread ends its windows are destroyed
// and the queue is closed.
std::shared_ptr<MessageQueue> currentQueue();

}  // namespace messages
}  // namespace zplat
