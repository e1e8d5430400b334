#pragma once
// The part every service program of the system has in common: its command line (help text,
// install, uninstall, start and stop through the service manager), the service's main routine
// with its status reports and its control handler. A program says what makes it its own (names,
// texts, the rights and type it is created with, the check point it reports, what it starts and
// stops); one service program per process.
#include <functional>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/services/Services.h"

namespace zplat {

class ZPLAT_API ServiceProgram {
public:
    struct Traits {
        // The service's name, also its load order group and the dispatcher's table entry.
        std::wstring name;
        // The program's name in the help text.
        std::string helpName;
        // The description written after the service was created.
        std::wstring description;
        // The rights CreateServiceW asks for, and the service type it records.
        DWORD createAccess = SERVICE_ALL_ACCESS;
        DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
        // Characters the program's own path may take in the image path.
        DWORD modulePathCapacity = 4096;
        // Whether the description is written before the created service is checked, so that a
        // failed create also reports the failed description.
        bool describeBeforeCreateCheck = false;
        // The check point of the running report (the stopped report has the next one).
        DWORD runningCheckPoint = 0;
        // Runs once the service reported running; `end` ends the service (e.g. on a failure).
        std::function<void(const std::function<void()>& end)> start;
        // Runs on the stop control before the service's wait ends.
        std::function<void()> stop;
        // Runs after the wait ended; a service-specific exit code, 0 for a clean end. A non-zero
        // code is reported with the stopped state and becomes the process's exit code.
        std::function<DWORD()> ended;
    };

    explicit ServiceProgram(Traits traits);
    ServiceProgram(const ServiceProgram&) = delete;
    ServiceProgram& operator=(const ServiceProgram&) = delete;

    // Runs the command line (the arguments after the program name); each message is one line on
    // standard output. The result is the exit code: 1 for a verb that failed (its line says
    // "failed" or "can not"), the service-specific code of a service run that ended with one,
    // else 0.
    int runCommandLine(const std::vector<std::wstring>& arguments);

    bool isInstalled() const;
    // The service's main routine and its control handler, as the dispatcher calls them.
    void serviceMain();
    DWORD control(DWORD control);

private:
    void usage() const;
    // Each says what it did; false when it failed.
    bool install() const;
    bool uninstall() const;
    bool startService() const;
    bool stopService() const;

    Traits traits_;
    HANDLE stopEvent_ = nullptr;
    SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
    SERVICE_STATUS status_ = {};
    int exitCode_ = 0;
};

}  // namespace zplat
