#include "usnwatch/ServiceEntry.h"

#include <atomic>
#include <mutex>

#include "platform/services/ServiceProgram.h"
#include "usnwatch/ChangeJournalServer.h"

namespace usnwatch {
namespace {

// The control handler and a failed server both end the server; one of them does it.
std::mutex serverMutex;
std::atomic<bool> serverFailed{false};

void stopServer() {
    std::lock_guard<std::mutex> lock(serverMutex);
    if (!ChangeJournalServer::exists()) return;
    ChangeJournalServer::getInstance()->stop();
    ChangeJournalServer::deleteInstance();
}

zplat::ServiceProgram& program() {
    static zplat::ServiceProgram instance([] {
        zplat::ServiceProgram::Traits t;
        t.name = L"usnwatch";
        t.helpName = "usnwatch";
        t.description = L"ZivraChangeJournalService";
        // No interactive flag: the service runs under the account that started it and has no desktop.
        t.createAccess = SERVICE_ALL_ACCESS;
        t.serviceType = SERVICE_WIN32_OWN_PROCESS;
        t.modulePathCapacity = 4096;
        t.describeBeforeCreateCheck = false;
        t.runningCheckPoint = 0;
        // A server that cannot be set up or cannot listen ends the service, which then says so.
        t.start = [](const std::function<void()>& end) {
            ChangeJournalServer::getInstance()->start([end] {
                serverFailed = true;
                end();
            });
        };
        t.stop = stopServer;
        t.ended = []() -> DWORD {
            if (!serverFailed) return 0;
            stopServer();
            return 1;
        };
        return t;
    }());
    return instance;
}

}  // namespace

bool isServiceInstalled() { return program().isInstalled(); }

DWORD ServiceCtrlHandler(DWORD control, DWORD, LPVOID, LPVOID) { return program().control(control); }

void ServiceMain(DWORD, LPWSTR*) { program().serviceMain(); }

int runCommandLine(const std::vector<std::wstring>& arguments) { return program().runCommandLine(arguments); }

}  // namespace usnwatch
