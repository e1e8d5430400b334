#pragma once
// The process of a service run: who it is (so that a reused pid is never taken for it), whether
// it still runs, signals to it, and its start detached from the caller. Internal to the services
// module.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace zplat {
namespace services {

// A process told apart from any later process with the same pid: its start time in clock ticks
// since boot and the boot's id.
struct ProcessIdentity {
    DWORD pid = 0;
    uint64_t startTicks = 0;
    std::string bootId;

    bool operator==(const ProcessIdentity& o) const {
        return pid == o.pid && startTicks == o.startTicks && bootId == o.bootId;
    }
};

// The identity of a running process; false when there is none with that pid (or only a zombie).
bool readIdentity(DWORD pid, ProcessIdentity& identity);
// Whether the very process of the identity still runs.
bool identityAlive(const ProcessIdentity& identity);
// Sends the signal to the process of the identity and to no other: 0, ERROR_SERVICE_NOT_ACTIVE
// (1062) when it is gone, ERROR_ACCESS_DENIED (5) when it may not be signalled.
DWORD signalIdentity(const ProcessIdentity& identity, int signal);

// The program and arguments of an image path split by the Windows command-line rules: the
// program runs to the closing quote when quoted, else to the first blank; arguments follow the
// backslash and quote rules.
std::vector<std::wstring> splitImagePath(const std::wstring& imagePath);

// The environment that tells a service program which service it is and where to report that its
// dispatcher connected.
extern const char kServiceNameVariable[];
extern const char kServiceReadyVariable[];
// The descriptor number of the ready report in the service process.
constexpr int kServiceReadyDescriptor = 3;

// Starts program (a Linux path) detached: in a session of its own, with init as its parent, "/"
// as its folder, the standard streams on /dev/null and the descriptor kServiceReadyDescriptor
// open for its ready report. Before the program may run, record(identity) is called with the
// process waiting: a failure there ends the process and is returned. Then waits until the
// program runs (its exec error otherwise) and until it reports ready, for at most readyTimeout
// of the wait clock: 0, the exec's error (2, 5, 193, ...), or ERROR_SERVICE_REQUEST_TIMEOUT
// (1053) when it did not report in time or ended first.
DWORD launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& serviceName, uint32_t readyTimeoutMs,
                     const std::function<DWORD(const ProcessIdentity&)>& record,
                     const std::function<void()>& released, ProcessIdentity& started);

}  // namespace services
}  // namespace zplat
