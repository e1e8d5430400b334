#pragma once
// Inside the process module: the handle of a child started by another file of the module, and the
// steps every start of a child shares (the report pipe, the fork, the child's failure report).
#include <sys/types.h>

#include <cstddef>

#include <string>

#include "platform/win/WinTypes.h"

namespace zplat {
namespace processdetail {
// A waitable process handle for a child of this process (collected like every started child).
HANDLE registerChild(pid_t pid);

// Report from the child when it could not start the program: which step (numbered by the caller;
// 2 is the exec) and errno.
struct ChildFailure {
    int step;
    int err;
};

// Makes the report pipe (both ends closed on exec, so a started program closes it) and forks: the
// child's id, 0 in the child, -1 with the last error set and the pipe closed when either fails.
pid_t forkWithReport(int report[2]);
// Writes all of the bytes, again after an interruption; stops at another error.
void writeAll(int fd, const void* data, size_t length);
// In the child: the failure to the parent, then the child's end (127). Plain system calls only.
[[noreturn]] void failChild(int reportFd, ChildFailure failure);
// In the parent: waits for the child's exec or its report and closes the pipe. False when the
// child reported a failure (it is then collected, and the failure is in `failure`).
bool childExecuted(pid_t child, int report[2], ChildFailure& failure);
// The Win32 error of a reported failure: firstStepError for step 1, else from errno (an exec of a
// file that is no program gives 193).
DWORD errorOfChildFailure(const ChildFailure& failure, DWORD firstStepError);

// "C:\x\y" and other Windows forms through the drive map; a Linux path or a bare name as it is.
std::string linuxProgramPath(const std::wstring& program);
}  // namespace processdetail
}  // namespace zplat
