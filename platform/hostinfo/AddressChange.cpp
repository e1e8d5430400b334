// Address-change notification: one netlink listener per network namespace, shared by every request
// of the process made from that namespace.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/hostinfo/HostScript.h"
#include "platform/hostinfo/IpHelper.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

const ULONG_PTR kStatusPending = 0x103;
const ULONG_PTR kStatusCancelled = 0xC0000120;

class NotifierObject : public zplat::HandleObject {};

// The pending requests and the waiting calls of the process.
struct Requests {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t changes = 0;  // counts every change, for the waiting calls
    struct Pending {
        LPOVERLAPPED overlapped;
        HANDLE event;
    };
    std::list<Pending> pending;
    HANDLE notifier = nullptr;
};

Requests& requests() {
    static Requests* r = new Requests();  // the listeners' threads use it until the process ends
    return *r;
}

// Ends every pending request and wakes the waiting calls.
void changeSeen() {
    Requests& r = requests();
    std::list<Requests::Pending> ended;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        ++r.changes;
        ended.swap(r.pending);
        for (auto& p : ended) p.overlapped->Internal = 0;
    }
    r.changed.notify_all();
    for (auto& p : ended) SetEvent(p.event);
}

// The network namespace of the calling thread, by the inode of its namespace file.
ino_t currentNamespace() {
    struct stat st;
    if (stat("/proc/thread-self/ns/net", &st) != 0 && stat("/proc/self/ns/net", &st) != 0) return 0;
    return st.st_ino;
}

// Listens to the kernel's address and link changes of one namespace; the socket keeps the
// namespace it was made in whatever thread reads it.
DWORD listenHere() {
    static std::mutex mutex;
    static std::map<ino_t, bool>* listening = new std::map<ino_t, bool>();
    const ino_t ns = currentNamespace();
    std::lock_guard<std::mutex> lock(mutex);
    if ((*listening)[ns]) return ERROR_SUCCESS;
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return zplat::win32ErrorFromErrno(errno);
    sockaddr_nl local;
    std::memset(&local, 0, sizeof local);
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        DWORD e = zplat::win32ErrorFromErrno(errno);
        ::close(fd);
        return e;
    }
    std::thread([fd] {
        std::unique_ptr<char[]> buffer(new char[65536]);
        for (;;) {
            ssize_t n = ::recv(fd, buffer.get(), 65536, 0);
            if (n < 0 && errno == EINTR) continue;
            // Lost messages (the socket's queue overflowed) are changes too.
            if (n > 0 || (n < 0 && errno == ENOBUFS)) {
                changeSeen();
                continue;
            }
            return;  // the socket failed for good
        }
    }).detach();
    (*listening)[ns] = true;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD NotifyAddrChange(PHANDLE handle, LPOVERLAPPED overlapped) {
    Requests& r = requests();
    if (handle == nullptr && overlapped == nullptr) {
        if (DWORD e = listenHere()) return e;
        std::unique_lock<std::mutex> lock(r.mutex);
        const uint64_t seen = r.changes;
        r.changed.wait(lock, [&] { return r.changes != seen; });
        return ERROR_SUCCESS;
    }
    if (handle == nullptr || overlapped == nullptr || overlapped->hEvent == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (DWORD e = listenHere()) return e;
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.notifier == nullptr) r.notifier = zplat::registerHandle(std::make_shared<NotifierObject>());
    overlapped->Internal = kStatusPending;
    overlapped->InternalHigh = 0;
    r.pending.push_back({overlapped, overlapped->hEvent});
    *handle = r.notifier;
    return ERROR_IO_PENDING;
}

BOOL CancelIPChangeNotify(LPOVERLAPPED notifyOverlapped) {
    Requests& r = requests();
    HANDLE event = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto it = r.pending.begin(); it != r.pending.end(); ++it) {
            if (it->overlapped != notifyOverlapped) continue;
            event = it->event;
            notifyOverlapped->Internal = kStatusCancelled;
            r.pending.erase(it);
            break;
        }
    }
    if (event == nullptr) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    SetEvent(event);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace zplat {

void signalAddressChange() { changeSeen(); }

size_t pendingAddressChangeRequests() {
    Requests& r = requests();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.pending.size();
}

}  // namespace zplat
