#include "upgrader/ServiceEntry.h"

#include <cstdio>
#include <mutex>

#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/win/LastError.h"
#include "upgrader/KestroMonitor.h"
#include "upgrader/UpdateServerManager.h"

namespace upgrader {
namespace {

const wchar_t kServiceName[] = L"upgrader";

HANDLE stopEvent = nullptr;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS serviceStatus = {};
CKestroPrpcessManager* processManager = nullptr;
// The control handler and the service's end both tear the managers down; one of them does it.
std::mutex managersMutex;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void stopManagers() {
    std::lock_guard<std::mutex> lock(managersMutex);
    CUpdateServerManager::getInstance()->Stop();
    CUpdateServerManager::deleteInstance();
    delete processManager;
    processManager = nullptr;
}

struct Handles {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    ~Handles() {
        if (service != nullptr) CloseServiceHandle(service);
        if (manager != nullptr) CloseServiceHandle(manager);
    }
};

void usage() {
    say("upgrader --version 1.0.0 help!");
    say("upgrader {param}");
    say("param:");
    say("install ---install service");
    say("uninstall ---uninstall service");
    say("start ---start the service");
    say("stop ---stop the service");
}

void install() {
    if (isServiceInstalled()) {
        say("server is installed!");
        return;
    }
    wchar_t program[768] = {0};
    GetModuleFileNameW(nullptr, program, 768);
    const std::wstring binaryPath = L"\"" + std::wstring(program) + L"\" service";
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager == nullptr) {
        say("failed! error:" + std::to_string(GetLastError()));
        return;
    }
    h.service = CreateServiceW(h.manager, kServiceName, nullptr, SERVICE_START | SERVICE_CHANGE_CONFIG,
                               SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START,
                               SERVICE_ERROR_IGNORE, binaryPath.c_str(), kServiceName, nullptr, nullptr,
                               nullptr, nullptr);
    const DWORD createError = GetLastError();
    std::wstring description = kServiceName;
    SERVICE_DESCRIPTIONW info{&description[0]};
    if (!ChangeServiceConfig2W(h.service, SERVICE_CONFIG_DESCRIPTION, &info))
        say("set service description failed! error:" + std::to_string(GetLastError()));
    if (h.service == nullptr) {
        say("failed! error:" + std::to_string(createError));
        return;
    }
    say("ok");
}

void uninstall() {
    if (!isServiceInstalled()) {
        say("server not install!");
        return;
    }
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager == nullptr) return;
    h.service = OpenServiceW(h.manager, kServiceName, SERVICE_ALL_ACCESS);
    if (h.service == nullptr) {
        say("can not open service!ERROR:" + std::to_string(GetLastError()));
        return;
    }
    say(DeleteService(h.service) ? "uninstall ok!" : "can not delete service!");
}

void start() {
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager != nullptr) h.service = OpenServiceW(h.manager, kServiceName, SERVICE_START);
    if (h.service == nullptr) {
        say("failed");
        return;
    }
    say(StartServiceW(h.service, 0, nullptr) ? "start ok" : "start failed");
}

void stop() {
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager != nullptr) h.service = OpenServiceW(h.manager, kServiceName, SERVICE_STOP);
    if (h.service == nullptr) {
        say("stop failed");
        return;
    }
    SERVICE_STATUS status;
    ControlService(h.service, SERVICE_CONTROL_STOP, &status);
    say("stop ok");
}

}  // namespace

bool isServiceInstalled() {
    Handles h;
    h.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h.manager == nullptr) return false;
    h.service = OpenServiceW(h.manager, kServiceName, SERVICE_QUERY_CONFIG);
    return h.service != nullptr;
}

DWORD ServiceCtrlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            // The server and the monitor end before the service reports stopped, so that nothing
            // of theirs is still running when the process goes.
            stopManagers();
            SetEvent(stopEvent);
            return 0;
        case SERVICE_CONTROL_INTERROGATE:
        case SERVICE_CONTROL_SHUTDOWN:
            return 0;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void ServiceMain(DWORD, LPWSTR*) {
    stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, ServiceCtrlHandler, nullptr);
    serviceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    serviceStatus.dwCurrentState = SERVICE_RUNNING;
    serviceStatus.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    serviceStatus.dwCheckPoint = 500;
    SetServiceStatus(statusHandle, &serviceStatus);
    {
        std::lock_guard<std::mutex> lock(managersMutex);
        CUpdateServerManager::getInstance()->Start();
        if (processManager == nullptr) processManager = new CKestroPrpcessManager();
        processManager->StartKestro();
    }
    WaitForSingleObject(stopEvent, INFINITE);
    serviceStatus.dwCheckPoint += 1;
    serviceStatus.dwCurrentState = SERVICE_STOPPED;
    SetServiceStatus(statusHandle, &serviceStatus);
}

int runCommandLine(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) {
        usage();
        return 0;
    }
    const std::wstring& verb = arguments[0];
    if (verb == L"service") {
        SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kServiceName), ServiceMain}, {nullptr, nullptr}};
        StartServiceCtrlDispatcherW(table);
        return 0;
    }
    if (verb == L"install") install();
    if (verb == L"uninstall") uninstall();
    if (verb == L"start") start();
    if (verb == L"stop") stop();
    return 0;
}

}  // namespace upgrader
