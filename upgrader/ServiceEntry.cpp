#include "upgrader/ServiceEntry.h"

#include <mutex>

#include "platform/services/ServiceProgram.h"
#include "upgrader/KestroMonitor.h"
#include "upgrader/UpdateServerManager.h"

namespace upgrader {
namespace {

CKestroPrpcessManager* processManager = nullptr;
// The control handler and the service's end both tear the managers down; one of them does it.
std::mutex managersMutex;

void startManagers() {
    std::lock_guard<std::mutex> lock(managersMutex);
    CUpdateServerManager::getInstance()->Start();
    if (processManager == nullptr) processManager = new CKestroPrpcessManager();
    processManager->StartKestro();
}

void stopManagers() {
    std::lock_guard<std::mutex> lock(managersMutex);
    CUpdateServerManager::getInstance()->Stop();
    CUpdateServerManager::deleteInstance();
    delete processManager;
    processManager = nullptr;
}

zplat::ServiceProgram& program() {
    static zplat::ServiceProgram instance([] {
        zplat::ServiceProgram::Traits t;
        t.name = L"upgrader";
        t.helpName = "upgrader";
        t.description = t.name;
        // Created with the rights to start and describe it only, as an interactive service.
        t.createAccess = SERVICE_START | SERVICE_CHANGE_CONFIG;
        t.serviceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
        t.modulePathCapacity = 768;
        t.describeBeforeCreateCheck = true;
        t.runningCheckPoint = 500;
        t.start = [](const std::function<void()>&) { startManagers(); };
        // The server and the monitor end before the service reports stopped, so that nothing
        // of theirs is still running when the process goes.
        t.stop = stopManagers;
        return t;
    }());
    return instance;
}

}  // namespace

bool isServiceInstalled() { return program().isInstalled(); }

DWORD ServiceCtrlHandler(DWORD control, DWORD, LPVOID, LPVOID) { return program().control(control); }

void ServiceMain(DWORD, LPWSTR*) { program().serviceMain(); }

int runCommandLine(const std::vector<std::wstring>& arguments) { return program().runCommandLine(arguments); }

}  // namespace upgrader
