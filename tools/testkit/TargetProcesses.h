#pragma once
// Processes for the tests of the tools that end processes: copies of a program that waits until it
// is ended, under the image names a test asks for, and processes with a window of a given title.
// Whatever still runs is ended with the object.
#include <string>
#include <vector>

#include "platform/process/Process.h"

namespace testkit {

class TargetProcesses {
public:
    // sleeper: a program that waits until it is ended (copied under each image name into folder,
    // which must exist); titledWindow: a program "<title> <ready file>" that makes the window and
    // then the ready file.
    TargetProcesses(std::string sleeper, std::string titledWindow, std::string folder);
    ~TargetProcesses();
    TargetProcesses(const TargetProcesses&) = delete;
    TargetProcesses& operator=(const TargetProcesses&) = delete;

    // The sleeper running under the image name; null (and a test failure) when it cannot start.
    HANDLE startAs(const std::string& imageName, const zplat::StartOptions& options = zplat::StartOptions(),
                   DWORD* pid = nullptr);
    // A process whose window has the title, once the window can be reached.
    HANDLE startTitled(const std::string& title, DWORD* pid = nullptr);

    // Whether the process ended by SIGKILL (waiting for its end at most a minute).
    static bool endedByKill(HANDLE process);
    static bool running(HANDLE process);

private:
    std::string sleeper_;
    std::string titledWindow_;
    std::string folder_;
    std::vector<HANDLE> processes_;
};

}  // namespace testkit
