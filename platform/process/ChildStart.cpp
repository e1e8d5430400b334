/*
 * Runs the fork and exec handshake: a close-on-exec pipe tells the parent whether the program
 * really started. The child sends a ChildFailure through failChild when a step fails, while a
 * successful exec closes the pipe without a word. childExecuted reads that outcome in the parent,
 * and errorOfChildFailure turns a failure into a Win32 error.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/DriveMap.h"
#include "platform/process/ProcessInternal.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace zplat {
namespace processdetail {

void writeAll(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
}

pid_t forkWithReport(int report[2]) {
    if (pipe2(report, O_CLOEXEC) != 0) {
        setLastErrorFromErrno();
        return -1;
    }
    const pid_t child = fork();
    if (child < 0) {
        setLastErrorFromErrno();
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (child == 0) ::close(report[0]);
    return child;
}

void failChild(int reportFd, ChildFailure failure) {
    writeAll(reportFd, &failure, sizeof failure);
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
}

// For the parent only. It closes its own write end first, or the read would never see the end of
// the pipe.
bool childExecuted(pid_t child, int report[2], ChildFailure& failure) {
    ::close(report[1]);
    failure = {0, 0};
    ssize_t n;
    do {
        n = ::read(report[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n != static_cast<ssize_t>(sizeof failure)) return true;
    int status;
    // Collects the failed child here, since no process handle will be made for it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

DWORD errorOfChildFailure(const ChildFailure& failure, DWORD firstStepError) {
    if (failure.step == 1) return firstStepError;
    if (failure.err == ENOENT) return ERROR_FILE_NOT_FOUND;
    if (failure.err == EACCES) return ERROR_ACCESS_DENIED;
    if (failure.err == ENOEXEC) return 193;  // not a valid program
    return win32ErrorFromErrno(failure.err);
}

std::string linuxProgramPath(const std::wstring& program) {
    const bool windowsForm =
        (program.size() >= 2 && program[1] == L':') || program.find(L'\\') != std::wstring::npos;
    return windowsForm ? windowsToLinuxPath(program) : wideToUtf8(program);
}

}  // namespace processdetail
}  // namespace zplat
