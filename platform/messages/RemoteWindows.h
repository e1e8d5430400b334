#pragma once
// Window calls between processes of the user.
//
// A process that has windows listens on "<runtime>/windows/<pid>.sock". Every connection it takes
// must come from the same user (SO_PEERCRED): another uid, root too, is closed before a byte is
// read. The connecting side checks the listener's uid the same way. One connection per peer
// process carries the calls of all threads; the replies come back by id on a reader thread that
// wakes the waiting caller through its message queue, so a caller waiting for another process
// still handles what is sent to its own windows.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/messages/WireFormat.h"
#include "platform/win/WinTypes.h"

namespace zplat {
namespace messages {

class PeerConnection;

class RemoteWindows {
public:
    static RemoteWindows& instance();

    // Starts listening (once per process); false when the socket cannot be had.
    bool listen();
    // Stops taking connections and removes the socket (at exit).
    void stopListening();

    // Sends a request to the process and waits for its reply. deadline: on the wait clock, -1 for
    // none; handleSends: the caller handles messages sent to its own windows while it waits.
    // Returns the Win32 error: 0 (the reply is in *reply), 1400 when the process or its window is
    // gone, 1460 when the deadline passed.
    DWORD call(pid_t pid, wire::RequestFrame request, const void* data, int64_t deadline, bool handleSends,
               wire::ReplyFrame* reply, std::vector<uint8_t>* replyData = nullptr);

    // The calls built on it. Posts and queries wait for the peer's answer at most 10 s of real time.
    DWORD post(pid_t pid, uint32_t window, UINT message, WPARAM wParam, LPARAM lParam);
    // *bits: wire::StateBits; *threadId: the owner thread.
    DWORD query(pid_t pid, uint32_t window, int64_t* bits, DWORD* threadId);
    DWORD show(pid_t pid, uint32_t window, int command, LRESULT* wasVisible);
    // The numbers of the process's top-level windows.
    DWORD topLevelWindows(pid_t pid, std::vector<uint32_t>* numbers);
    // The window's text as it keeps it.
    DWORD text(pid_t pid, uint32_t window, std::wstring* text);

private:
    RemoteWindows() = default;
    std::shared_ptr<PeerConnection> connectionTo(pid_t pid, DWORD* error);
    void forget(pid_t pid, const PeerConnection* connection);
    void acceptLoop(int listenFd);

    std::mutex lock_;
    std::unordered_map<pid_t, std::shared_ptr<PeerConnection>> peers_;
    bool listening_ = false;
    pid_t listeningPid_ = 0;
    int listenFd_ = -1;
    uint64_t nextId_ = 1;

    friend class PeerConnection;
};

// The uid of the process at the other end of a connected local socket, or -1.
long peerUid(int fd);

}  // namespace messages
}  // namespace zplat
