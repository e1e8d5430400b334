/*
 * Lets one binary act as a service and also install, remove, start and stop itself from its
 * command line. The service verb hands the thread to the dispatcher, which comes back through a
 * file-level pointer into serviceMain; that reports running, calls the program's start hook and
 * sleeps on an event. A stop control or the program's own callback sets the event, after which the
 * final status and exit code are written. The other verbs open their own manager and service
 * handles and return a bool that becomes the process's exit status.
 */
#include "platform/services/ServiceProgram.h"

#include <cstdio>

#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/win/LastError.h"

#ifndef ERROR_SERVICE_SPECIFIC_ERROR
#define ERROR_SERVICE_SPECIFIC_ERROR 1066
#endif

namespace zplat {
namespace {

// The program the dispatcher runs; the dispatcher's entry takes no context of its own.
ServiceProgram* dispatched = nullptr;

// Relies on runCommandLine having set the pointer before the dispatcher started.
void dispatchedMain(DWORD, LPWSTR*) {
    if (dispatched != nullptr) dispatched->serviceMain();
}

// The context is the object serviceMain registered, so controls do not depend on the file-level
// pointer.
DWORD dispatchedControl(DWORD control, DWORD, LPVOID, LPVOID context) {
    return static_cast<ServiceProgram*>(context)->control(control);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Output to a pipe or file is buffered, so without the flush a line could appear late or be
    // lost if the program dies.
    std::fflush(stdout);
}

// A handle of the service manager and of the service, closed at the end of the scope.
struct Handles {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    // The service handle goes before the manager it was opened through. Either may be null when a
    // function returns early.
    ~Handles() {
        if (service != nullptr) CloseServiceHandle(service);
        if (manager != nullptr) CloseServiceHandle(manager);
    }
};

}  // namespace

ServiceProgram::ServiceProgram(Traits traits) : traits_(std::move(traits)) {}

void ServiceProgram::usage() const {
    say(traits_.helpName + " --version 1.0.0 help!");
    say(traits_.helpName + " {param}");
    say("param:");
    say("install ---install service");
    say("uninstall ---uninstall service");
    say("start ---start the service");
    say("stop ---stop the service");
}

// Installing twice counts as success, so a script may repeat the verb.
bool ServiceProgram::install() const {
    if (isInstalled()) {
        say("server is installed!");
        return true;
    }
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager == nullptr) {
        say("failed! error:" + std::to_string(GetLastError()));
        return false;
    }
    std::vector<wchar_t> program(traits_.modulePathCapacity, L'\0');
    GetModuleFileNameW(nullptr, program.data(), traits_.modulePathCapacity);
    // The quotes keep a path with blanks in one piece, and the trailing word is the verb that
    // runCommandLine turns into a service run.
    const std::wstring binaryPath = L"\"" + std::wstring(program.data()) + L"\" service";
    h.service = CreateServiceW(h.manager, traits_.name.c_str(), nullptr, traits_.createAccess,
                               traits_.serviceType, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE,
                               binaryPath.c_str(), traits_.name.c_str(), nullptr, nullptr, nullptr, nullptr);
    // Kept at once, because describe and the calls in it may replace the last error before it is
    // printed.
    const DWORD createError = GetLastError();
    bool described = true;
    auto describe = [&] {
        // A local copy, since the structure wants a writable pointer and this method is const.
        std::wstring description = traits_.description;
        SERVICE_DESCRIPTIONW info{&description[0]};
        if (!ChangeServiceConfig2W(h.service, SERVICE_CONFIG_DESCRIPTION, &info)) {
            say("set service description failed! error:" + std::to_string(GetLastError()));
            described = false;
        }
    };
    // With this flag set, describe runs even when creation failed, so its own error line then
    // comes before the creation error.
    if (traits_.describeBeforeCreateCheck) describe();
    if (h.service == nullptr) {
        say("failed! error:" + std::to_string(createError));
        return false;
    }
    if (!traits_.describeBeforeCreateCheck) describe();
    say("ok");
    // A failed description leaves the service installed but still makes the verb end with 1.
    return described;
}

// A service that is not there counts as uninstalled, so repeating the verb succeeds.
bool ServiceProgram::uninstall() const {
    if (!isInstalled()) {
        say("server not install!");
        return true;
    }
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager == nullptr) return false;
    h.service = OpenServiceW(h.manager, traits_.name.c_str(), SERVICE_ALL_ACCESS);
    if (h.service == nullptr) {
        say("can not open service!ERROR:" + std::to_string(GetLastError()));
        return false;
    }
    const bool deleted = DeleteService(h.service) != FALSE;
    say(deleted ? "uninstall ok!" : "can not delete service!");
    return deleted;
}

bool ServiceProgram::startService() const {
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // Asks only for the right to start. A manager or a service that cannot be opened ends in the
    // same null check.
    if (h.manager != nullptr) h.service = OpenServiceW(h.manager, traits_.name.c_str(), SERVICE_START);
    if (h.service == nullptr) {
        say("failed");
        return false;
    }
    const bool started = StartServiceW(h.service, 0, nullptr) != FALSE;
    say(started ? "start ok" : "start failed");
    return started;
}

// Returns once the control has been sent; it does not wait for the service to reach the stopped
// state.
bool ServiceProgram::stopService() const {
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager != nullptr) h.service = OpenServiceW(h.manager, traits_.name.c_str(), SERVICE_STOP);
    if (h.service == nullptr) {
        say("stop failed");
        return false;
    }
    // A service that is not running is stopped already: the control's answer is not a failure.
    SERVICE_STATUS status;
    ControlService(h.service, SERVICE_CONTROL_STOP, &status);
    say("stop ok");
    return true;
}

// Installed means here that the service can be opened with the right to query its configuration.
bool ServiceProgram::isInstalled() const {
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager == nullptr) return false;
    h.service = OpenServiceW(h.manager, traits_.name.c_str(), SERVICE_QUERY_CONFIG);
    return h.service != nullptr;
}

DWORD ServiceProgram::control(DWORD control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            // The hook runs before the event is set, so it has finished by the time this control
            // wakes serviceMain to ask for the end code.
            if (traits_.stop) traits_.stop();
            SetEvent(stopEvent_);
            return 0;
        case SERVICE_CONTROL_INTERROGATE:
        case SERVICE_CONTROL_SHUTDOWN:
            return 0;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void ServiceProgram::serviceMain() {
    // Created before the handler is registered, because a stop control sets it. The event resets
    // itself after one wait, and a stop that comes before the wait stays set and is not lost.
    stopEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    statusHandle_ = RegisterServiceCtrlHandlerExW(traits_.name.c_str(), dispatchedControl, this);
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status_.dwCurrentState = SERVICE_RUNNING;
    status_.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    status_.dwCheckPoint = traits_.runningCheckPoint;
    // Running is reported before the start hook is called, so a slow start does not delay this
    // report.
    SetServiceStatus(statusHandle_, &status_);
    if (traits_.start) {
        // The callback captures the handle by value and needs no access to this object. The wait
        // below is reached only when the start hook returns.
        HANDLE stopEvent = stopEvent_;
        traits_.start([stopEvent] { SetEvent(stopEvent); });
    }
    WaitForSingleObject(stopEvent_, INFINITE);
    const DWORD code = traits_.ended ? traits_.ended() : 0;
    // A code of 7 is reported as Win32 code 1066 with specific code 7, and the process also exits
    // with 7. Zero leaves the three fields as they were.
    if (code != 0) {
        status_.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        status_.dwServiceSpecificExitCode = code;
        exitCode_ = static_cast<int>(code);
    }
    // The final report's checkpoint is one above the running one: 0 becomes 1.
    status_.dwCheckPoint += 1;
    status_.dwCurrentState = SERVICE_STOPPED;
    SetServiceStatus(statusHandle_, &status_);
}

// Expects the arguments without the program name, so the verb is at index 0.
int ServiceProgram::runCommandLine(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) {
        usage();
        return 0;
    }
    const std::wstring& verb = arguments[0];
    if (verb == L"service") {
        // Must precede the dispatcher call, which enters dispatchedMain with no object of its own.
        dispatched = this;
        SERVICE_TABLE_ENTRYW table[] = {{&traits_.name[0], dispatchedMain}, {nullptr, nullptr}};
        StartServiceCtrlDispatcherW(table);
        // The dispatcher call blocks for the life of the service, so serviceMain has set its exit
        // code by then.
        return exitCode_;
    }
    // A verb that failed (its line says so) ends the program with 1, so that a script or a person
    // at a terminal learns of it from more than the text.
    bool done = true;
    if (verb == L"install") done = install();
    if (verb == L"uninstall") done = uninstall();
    if (verb == L"start") done = startService();
    if (verb == L"stop") done = stopService();
    return done ? 0 : 1;
}

}  // namespace zplat
