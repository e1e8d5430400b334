// A service program built like the system's services, for the services tests.
//   platform_service_helper [service|install|uninstall|start|stop]
//   platform_service_helper as <uid> <verb>     the verb as another user (started as root)
//   platform_service_helper probe               the single calls a stop makes, with their errors
// The service is named by ZIVRA_TEST_SERVICE (default "zivra-test-service"). Console lines also go
// to the file ZIVRA_TEST_SERVICE_OUT, and the service's own steps to ZIVRA_TEST_SERVICE_LOG, one
// line each, after the process id: "main <tid>|<argument>|...", "servicemain <tid>|<argument>|...", "handler
// <control> <tid>", "handler-returns", "stopped-reported", "dispatcher-returned <result> <error>".
// ZIVRA_TEST_SERVICE_SLOW_STOP=<ms> makes the stop handler take that long; with
// ZIVRA_TEST_SERVICE_SIGNAL_FIRST=1 it signals the stop event before it takes that time.
// ZIVRA_TEST_SERVICE_LEADER_EXITS=1 runs the verb on a thread of its own and ends the process's
// first thread, as a process that is ending looks for a while: its first thread a zombie, its
// others still running.
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/services/Services.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// A variable that is set but empty counts as unset. Verbs and service must run with the same value
// to mean the same service.
std::wstring serviceName() {
    const char* n = std::getenv("ZIVRA_TEST_SERVICE");
    return zplat::utf8ToWide(n && *n ? n : "zivra-test-service");
}

// Does nothing when the variable names no file. Each line goes out in one write on a descriptor
// opened with O_APPEND, so lines from several processes or threads land one after the other at the
// end of the file.
void appendLine(const char* variable, const std::string& line) {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text = line + "\n";
    // The result is looked at but not acted on: a lost log line must not change what the program
    // does.
    if (::write(fd, text.data(), text.size()) < 0) {
    }
    ::close(fd);
}

// Flushed at once, because output to a pipe is otherwise held back until the buffer fills or the
// process ends.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    appendLine("ZIVRA_TEST_SERVICE_OUT", line);
}

// The process id tells the lines of the verb's process from those of the service's process in a
// shared log.
void step(const std::string& line) {
    appendLine("ZIVRA_TEST_SERVICE_LOG", std::to_string(getpid()) + " " + line);
}

// An unset variable and a text that is no number both give 0, which the callers take as switched
// off.
int envNumber(const char* variable) {
    const char* v = std::getenv(variable);
    return v ? std::atoi(v) : 0;
}

// ---- the service ----

HANDLE stopEvent = nullptr;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
// Touched by serviceMain alone, so it needs no lock although the handler runs on another thread.
SERVICE_STATUS status;
// Atomic because the handler's thread clears it while the server thread polls it.
std::atomic<bool> serving{false};
std::thread server;

// The flag is cleared before the join, which would otherwise wait forever. The joinable check lets
// a second stop control pass through.
void stopServer() {
    serving = false;
    if (server.joinable()) server.join();
}

// Runs on the thread that called the dispatcher, while serviceMain waits for stopEvent on its own.
DWORD controlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
    step("handler " + std::to_string(control) + " " + std::to_string(GetCurrentThreadId()));
    switch (control) {
        case SERVICE_CONTROL_STOP: {
            const int slow = envNumber("ZIVRA_TEST_SERVICE_SLOW_STOP");
            // Lets serviceMain wake and report stopped while this handler is still sleeping, the
            // case in which the dispatcher has to wait for the handler before it returns.
            if (envNumber("ZIVRA_TEST_SERVICE_SIGNAL_FIRST")) SetEvent(stopEvent);
            std::this_thread::sleep_for(std::chrono::milliseconds(slow));
            // The server thread is joined before the usual signal, so in that order the stopped
            // report goes out with no work left running.
            stopServer();
            SetEvent(stopEvent);
            step("handler-returns");
            return NO_ERROR;
        }
        case SERVICE_CONTROL_INTERROGATE:
        case SERVICE_CONTROL_SHUTDOWN:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void serviceMain(DWORD argc, LPWSTR* argv) {
    std::string line = "servicemain " + std::to_string(GetCurrentThreadId());
    for (DWORD i = 0; i < argc; ++i) line += "|" + zplat::wideToUtf8(argv[i]);
    step(line);
    // Created before the handler is registered, since a stop control may come right after that and
    // signals this event. It resets itself when the wait ends.
    stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The name has to be the one in the dispatcher's table; another name gets a null handle.
    statusHandle = RegisterServiceCtrlHandlerExW(serviceName().c_str(), controlHandler, nullptr);
    std::memset(&status, 0, sizeof status);
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_RUNNING;
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    status.dwCheckPoint = 500;
    SetServiceStatus(statusHandle, &status);
    serving = true;
    server = std::thread([] {
        while (serving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Holds this thread for the service's whole life; the stop control's SetEvent is what ends it.
    WaitForSingleObject(stopEvent, INFINITE);
    // The running report carries check point 500 and the stopped one 501, so the two differ in
    // more than their state.
    ++status.dwCheckPoint;
    status.dwCurrentState = SERVICE_STOPPED;
    // The dispatcher serves controls until it sees this state, so leaving serviceMain without the
    // report would keep the process from finishing.
    SetServiceStatus(statusHandle, &status);
    step("stopped-reported");
}

// ---- the verbs ----

bool isServiceInstalled() {
    // Asks for every right on the manager, which needs write access to the machine store. A user
    // without it gets false here whether or not the service is recorded.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return false;
    SC_HANDLE service = OpenServiceW(manager, serviceName().c_str(), SERVICE_QUERY_CONFIG);
    bool installed = service != nullptr;
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return installed;
}

void install() {
    if (isServiceInstalled()) return say("server is installed!");
    wchar_t path[768];
    GetModuleFileNameW(nullptr, path, 768);
    // The quotes keep a path with spaces in one piece when the image path is split, and the
    // "service" verb sends the started process into the dispatcher: /opt/a b/x becomes "/opt/a
    // b/x" service.
    std::wstring command = L"\"" + std::wstring(path) + L"\" service";
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return say("failed! error:" + std::to_string(GetLastError()));
    const std::wstring name = serviceName();
    // SERVICE_CHANGE_CONFIG is asked for because the description is written through this same
    // handle.
    SC_HANDLE service = CreateServiceW(manager, name.c_str(), nullptr, SERVICE_START | SERVICE_CHANGE_CONFIG,
                                       SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                       SERVICE_AUTO_START, SERVICE_ERROR_IGNORE, command.c_str(),
                                       name.c_str(), nullptr, nullptr, nullptr, nullptr);
    // Saved now, because the description call and the closing of the manager may replace the last
    // error before it is printed.
    DWORD createError = GetLastError();
    // The structure takes a pointer to writable text, so a literal cannot be passed directly.
    std::wstring text = L"ZivraTestService";
    SERVICE_DESCRIPTIONW description{&text[0]};
    // Tried even when the create failed, but its failure is then not printed; the create's own
    // error follows below.
    if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description) && service != nullptr)
        say("set service description failed! error:" + std::to_string(GetLastError()));
    CloseServiceHandle(manager);
    if (service == nullptr) return say("failed! error:" + std::to_string(createError));
    CloseServiceHandle(service);
    say("ok");
}

void uninstall() {
    if (!isServiceInstalled()) return say("server not install!");
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return;
    SC_HANDLE service = OpenServiceW(manager, serviceName().c_str(), SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        say("can not open service!ERROR:" + std::to_string(GetLastError()));
    } else {
        // Deleting a running service succeeds too: its record is only marked and goes when the
        // service stops.
        say(DeleteService(service) ? "uninstall ok!" : "can not delete service!");
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

void start() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // Asks for the start right alone. Without a manager the open is skipped, and both failures end
    // in the same line.
    SC_HANDLE service = manager ? OpenServiceW(manager, serviceName().c_str(), SERVICE_START) : nullptr;
    if (service == nullptr) {
        say("failed");
    } else {
        // The call returns once the program's dispatcher has connected, so "start ok" does not yet
        // mean that the service reported running.
        say(StartServiceW(service, 0, nullptr) ? "start ok"
                                               : "start failed " + std::to_string(GetLastError()));
        CloseServiceHandle(service);
    }
    if (manager) CloseServiceHandle(manager);
}

void stop() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? OpenServiceW(manager, serviceName().c_str(), SERVICE_STOP) : nullptr;
    if (service == nullptr) {
        say("stop failed");
    } else {
        SERVICE_STATUS s;
        ControlService(service, SERVICE_CONTROL_STOP, &s);
        // Printed once the service could be opened, whatever the control gave; the probe verb
        // shows the control's error.
        say("stop ok");
        CloseServiceHandle(service);
    }
    if (manager) CloseServiceHandle(manager);
}

// The errors of each call a stop can make without the rights of an administrator.
void probe() {
    // Each error is put into its line right after the call it belongs to, as the next call may
    // replace it. A 0 stands for success.
    SC_HANDLE all = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    say("manager-all " + std::to_string(all ? 0 : GetLastError()));
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    say("manager-connect " + std::to_string(manager ? 0 : GetLastError()));
    SC_HANDLE stoppable = OpenServiceW(manager, serviceName().c_str(), SERVICE_STOP);
    say("service-stop " + std::to_string(stoppable ? 0 : GetLastError()));
    SC_HANDLE query = OpenServiceW(manager, serviceName().c_str(), SERVICE_QUERY_STATUS);
    say("service-query " + std::to_string(query ? 0 : GetLastError()));
    SERVICE_STATUS s;
    std::memset(&s, 0, sizeof s);
    // The handle was opened with the query right alone, so this shows what a stop gives without
    // the stop right.
    BOOL sent = ControlService(query, SERVICE_CONTROL_STOP, &s);
    say("control-stop " + std::to_string(sent ? 0 : GetLastError()));
    BOOL queried = QueryServiceStatus(query, &s);
    // 0 is no service state, so it marks a status that could not be read.
    say("state " + std::to_string(queried ? s.dwCurrentState : 0));
    SC_HANDLE created =
        CreateServiceW(manager, L"another", nullptr, 0, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                       SERVICE_ERROR_IGNORE, L"/bin/true", nullptr, nullptr, nullptr, nullptr, nullptr);
    say("create " + std::to_string(created ? 0 : GetLastError()));
}

// Verbs tell their outcome by the lines they print. The result is 0 even for a failed or unknown
// verb, and 1 only when the switch to another user fails.
int runVerb(int argc, wchar_t** argv) {
    if (argc < 2) {
        say("usnwatch-shaped test service --version 1.0.0 help!");
        return 0;
    }
    const std::wstring verb = argv[1];
    if (verb == L"service") {
        // The table points into this string, which therefore has to be writable and to live until
        // the dispatcher returns.
        std::wstring name = serviceName();
        // The entry of null pointers marks the end of the table.
        SERVICE_TABLE_ENTRYW table[] = {{&name[0], serviceMain}, {nullptr, nullptr}};
        BOOL ok = StartServiceCtrlDispatcherW(table);
        step("dispatcher-returned " + std::to_string(ok) + " " + std::to_string(ok ? 0 : GetLastError()));
    } else if (verb == L"install") {
        install();
    } else if (verb == L"uninstall") {
        uninstall();
    } else if (verb == L"start") {
        start();
    } else if (verb == L"stop") {
        stop();
    } else if (verb == L"probe") {
        probe();
    } else if (verb == L"as" && argc >= 4) {
        const gid_t id = static_cast<gid_t>(std::wcstol(argv[2], nullptr, 10));
        // Groups and group id go first, since after setuid the process no longer has the right to
        // change them. The extra groups are replaced so that none of root's remain.
        if (setgroups(1, &id) != 0 || setgid(id) != 0 || setuid(id) != 0) {
            say("cannot switch user");
            return 1;
        }
        prctl(PR_SET_DUMPABLE, 1);  // so that the program can still read its own /proc entries
        // Moves the arguments by two: from program, "as", "1000", "stop" the inner call sees
        // "1000" in the program's place and "stop" as its verb. The check for four arguments
        // ensures that there is one.
        return runVerb(argc - 2, argv + 2);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string line = "main " + std::to_string(GetCurrentThreadId());
    for (int i = 1; i < argc; ++i) line += std::string("|") + argv[i];
    // Logged before any verb runs, so even a process that fails early shows the arguments it was
    // started with.
    step(line);
    std::vector<std::wstring> args;
    // Starts at 0, unlike the log line, because runVerb expects the program's name in front.
    for (int i = 0; i < argc; ++i) args.push_back(zplat::utf8ToWide(argv[i]));
    std::vector<wchar_t*> pointers;
    // Taken only after args is complete: a push that moves the strings would leave earlier
    // pointers dangling.
    for (auto& a : args) pointers.push_back(&a[0]);
    if (envNumber("ZIVRA_TEST_SERVICE_LEADER_EXITS")) {
        // The process ends with its last thread, this one's end leaving it running.
        std::thread([argc, args = std::move(args), pointers = std::move(pointers)] {
            // The thread owns the arguments because main's locals are gone once it exits. Moving a
            // vector hands over its buffer, so the pointers still meet their strings. The cast is
            // needed as a lambda's captures are const inside it.
            runVerb(argc, const_cast<wchar_t**>(pointers.data()));
        }).detach();
        // Returning from main would end the whole process, and the detached thread with it. The
        // verb's result is not passed on this way.
        pthread_exit(nullptr);
    }
    return runVerb(argc, pointers.data());
}
