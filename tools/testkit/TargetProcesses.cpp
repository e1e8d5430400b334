/*
 * Starts child processes for tests, either from a copy of the sleeper under the wanted image name
 * or from the program that opens a titled window. Both ways put the handle into one list, and the
 * destructor ends and closes what is in it, so a caller must not close a handle it was given.
 */
#include "tools/testkit/TargetProcesses.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/kobj/KernelObjects.h"
#include "platform/win/LastError.h"
#include "tools/testkit/ProgramRun.h"

namespace testkit {

TargetProcesses::TargetProcesses(std::string sleeper, std::string titledWindow, std::string folder)
    : sleeper_(std::move(sleeper)), titledWindow_(std::move(titledWindow)), folder_(std::move(folder)) {}

TargetProcesses::~TargetProcesses() {
    for (HANDLE p : processes_) {
        TerminateProcess(p, 1);
        // The wait is bounded, so a process that does not end delays the teardown by 10 seconds at
        // most.
        WaitForSingleObject(p, 10000);
        CloseHandle(p);
    }
}

HANDLE TargetProcesses::startAs(const std::string& imageName, const zplat::StartOptions& options,
                                DWORD* pid) {
    const std::string path = folder_ + "/" + imageName;
    // copy_file throws when the target exists, so a second start under the same name reuses the
    // first copy.
    if (!std::filesystem::exists(path)) {
        std::filesystem::copy_file(sleeper_, path);
        chmod(path.c_str(), 0755);  // also for a process of another user
    }
    HANDLE p = zplat::startProcess(path, {}, options, pid);
    EXPECT_NE(nullptr, p) << imageName << ": " << GetLastError();
    if (p != nullptr) processes_.push_back(p);
    return p;
}

HANDLE TargetProcesses::startTitled(const std::string& title, DWORD* pid) {
    const std::string ready = folder_ + "/ready-" + std::to_string(processes_.size());
    HANDLE p = zplat::startProcess(titledWindow_, {title, ready}, zplat::StartOptions(), pid);
    EXPECT_NE(nullptr, p) << title;
    if (p == nullptr) return nullptr;
    processes_.push_back(p);
    EXPECT_TRUE(pollUntil([&] { return std::filesystem::exists(ready); }, 60000)) << title;
    return p;
}

bool TargetProcesses::endedByKill(HANDLE process) {
    if (WaitForSingleObject(process, 60000) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // Death by a signal shows as 128 plus its number: SIGKILL is 9, giving 137.
    return code == 128 + SIGKILL;
}

bool TargetProcesses::running(HANDLE process) {
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
}

}  // namespace testkit
