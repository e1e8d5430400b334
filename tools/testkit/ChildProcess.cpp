/*
 * Runs a program as a child process with its standard input and output on pipes, so that a caller
 * can exchange lines with it, wait for it or kill it. The constructor starts it, and readLine()
 * collects output in buffer_ until a line is whole. status_ stays kRunning until wait() has reaped
 * the child, then keeps the result for later calls. The destructor kills a child not yet reaped.
 */
#include "tools/testkit/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testkit {

namespace {
// Lies outside what wait() can return: exit codes 0 to 255, -1 and -2.
const int kRunning = -3;

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : pid_(-1), in_(-1), out_(-1), status_(kRunning) {
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the spare pipe ends out of the new program; the copies dup2 makes on 0
    // and 1 lack the flag and stay open.
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into argv's strings, so argv must not change from here on.
    for (std::string& arg : argv) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        execv(program.c_str(), pointers.data());
        // Reached only if execv fails; _exit skips the exit handlers and buffers copied from the
        // parent.
        _exit(127);
    }
    // With the parent's copy of the write end closed, read() can report the end of output.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (pid_ < 0) {
        close(in_);
        close(out_);
        in_ = out_ = -1;
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && status_ == kRunning) kill9();
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

// After a timeout an unfinished line stays in buffer_ for the next call.
bool ChildProcess::readLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return true;
        }
        const int left = remainingMs(deadline);
        if (out_ < 0 || left <= 0) return false;
        pollfd waitFor{out_, POLLIN, 0};
        if (poll(&waitFor, 1, left) <= 0) continue;
        char chunk[4096];
        const ssize_t got = read(out_, chunk, sizeof(chunk));
        if (got <= 0) {
            close(out_);
            out_ = -1;
            continue;
        }
        buffer_.append(chunk, static_cast<size_t>(got));
    }
}

bool ChildProcess::writeLine(const std::string& line) {
    if (in_ < 0) return false;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(in_, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

void ChildProcess::kill9() {
    if (pid_ <= 0 || status_ != kRunning) return;
    kill(pid_, SIGKILL);
    wait();
}

// Returns the exit code, -1 for a death by signal or no child, or -2 on timeout, after which it
// may be called again.
int ChildProcess::wait(int timeoutMs) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (status_ == kRunning) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (done < 0 || remainingMs(deadline) == 0) return done < 0 ? -1 : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status_;
}

}  // namespace testkit
