#pragma once
// A virtual X display of the test's own: Xvfb on a free display number it picks itself
// (-displayfd), listening on its local socket only, ended with the test. DISPLAY points at it.
// A program whose windows keep their connections open to the end must not stop the server
// while it runs (Xlib ends a process whose display goes away): it keeps the display to its exit,
// and the server ends with the process.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

namespace dui {
namespace test {

class XvfbDisplay {
public:
    // True when the program exists on this machine.
    static bool installed() { return ::access(program(), X_OK) == 0; }

    // A server started beside ours may take the number ours picked; then ours ends at once and is
    // started again.
    XvfbDisplay() {
        for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) start();
    }

    ~XvfbDisplay() { stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& name() const { return display_; }

private:
    static const char* program() { return "/usr/bin/Xvfb"; }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    void start() {
        stop();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server ends with the test process, also one that never stops it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(fds[1], 3);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            // No key repeat: a test held up between a key's press and its release (a busy machine)
            // would otherwise type the key again and again.
            ::execl(program(), "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                    "-nocursor", "-r", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char c;
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n == 1 && c != '\n') {
                number += c;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        ::close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
    }

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace test
}  // namespace dui
