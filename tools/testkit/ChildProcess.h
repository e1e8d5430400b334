#pragma once
// A second program of a test, started with an argument list and talked to line by line over its
// standard input and output, for runs that another process must share or that are cut by kill -9.
#include <string>
#include <vector>

namespace testkit {

class ChildProcess {
public:
    // Starts program with args (no shell); the environment is the test's own.
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    // Kills a child that still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line the child wrote (without its line end); false at its end or once the deadline
    // has passed.
    bool readLine(std::string& line, int timeoutMs);
    // Writes one line to the child's input; false when it cannot be written.
    bool writeLine(const std::string& line);
    // SIGKILL, then the end is awaited.
    void kill9();
    // The exit code once the child has ended, waiting at most timeoutMs; -1 when it was killed by a
    // signal, -2 when it still runs at the deadline.
    int wait(int timeoutMs = 60000);

private:
    int pid_;
    int in_;
    int out_;
    std::string buffer_;
    int status_;
};

}  // namespace testkit
