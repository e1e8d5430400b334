#pragma once
// A program of a test run to its end with its standard output caught, as a user runs a command
// line, and waits that poll a condition at a steady pace.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

struct ProgramRun {
    int exitCode = -1;  // 128 + the signal for a program ended by one
    std::vector<std::string> lines;
};

// Runs the program with the arguments and the test's environment plus extraEnv ("NAME=value"
// each); its standard output in lines, with its standard error among them when withErrors is set.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& extraEnv = {}, bool withErrors = false) {
    int pipeFds[2];
    ProgramRun run;
    if (pipe(pipeFds) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        if (withErrors) dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        for (const std::string& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) run.lines.push_back(line);
    return run;
}

// Checks the condition every 20 ms until it holds or ms have passed; whether it held. For
// conditions that cost a connection or a file read each time.
inline bool pollUntil(const std::function<bool()>& condition, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace testkit
