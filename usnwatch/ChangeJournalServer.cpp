/*
 * Runs the Thrift server of the service on a thread of its own and sets up the log file it writes
 * to. start() launches ServerWorkThread, which builds the server, publishes it in server_ and
 * blocks in serve() until stop() ends it. The mutex guards server_ and stopping_, through which
 * stop() and the thread learn of each other. A failure to set up or listen sets failed_ and then
 * runs the callback given to start().
 */
#include "usnwatch/ChangeJournalServer.h"

#include <thrift/concurrency/ThreadFactory.h>
#include <thrift/concurrency/ThreadManager.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TThreadPoolServer.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdlib>
#include <string>

#include "KestroThriftService.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/sockets/PeerCheckedServerSocket.h"
#include "platform/text/Text.h"
#include "usnwatch/ChangeJournalServiceImpl.h"

namespace usnwatch {
namespace {

const char kModule[] = "ChangeJournalServer";
const int kPort = 48004;
ChangeJournalServer* instancePointer = nullptr;

std::wstring zivraFolder() {
    // Zeroed because the result of the lookup is not checked: if it fails, the folder is plain
    // \Zivra.
    wchar_t folder[4096] = {0};
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_LOCAL_APPDATA, FALSE);
    return std::wstring(folder) + L"\\Zivra";
}

}  // namespace

int ChangeJournalServer::port() {
    const char* setting = std::getenv("ZIVRA_USNWATCH_PORT");
    if (setting != nullptr && *setting != '\0') {
        char* end = nullptr;
        long value = std::strtol(setting, &end, 10);
        // The whole text has to be a number from 1 to 65535. "48010" is taken, while "48010x", "0"
        // and "70000" fall back to 48004.
        if (end != nullptr && *end == '\0' && value > 0 && value < 65536) return static_cast<int>(value);
    }
    return kPort;
}

ChangeJournalServer* ChangeJournalServer::getInstance() {
    if (instancePointer == nullptr) instancePointer = new ChangeJournalServer();
    return instancePointer;
}

bool ChangeJournalServer::exists() { return instancePointer != nullptr; }

void ChangeJournalServer::deleteInstance() {
    // The destructor calls stop(), so this waits for the server thread before the pointer is
    // cleared.
    delete instancePointer;
    instancePointer = nullptr;
}

ChangeJournalServer::ChangeJournalServer() {
    const std::wstring folder = zivraFolder();
    CLogAssist::InitFileLog(zplat::wideToAnsi(folder + L"\\log4cpp.conf"), CLogAssist::OUTPUT_FILE,
                            zplat::wideToAnsi(folder + L"\\ChangeJournalService.log"));
}

ChangeJournalServer::~ChangeJournalServer() {
    stop();
    CLogAssist::UnInitFileLog();
}

void ChangeJournalServer::start(std::function<void()> onFailure) {
    // Stored before the thread exists, so the thread can read it without a lock.
    onFailure_ = std::move(onFailure);
    try {
        thread_ = std::thread([this] { ServerWorkThread(); });
        CLogAssist::WriteLog("ChangeJournalServer::start", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kOk, "%s", "ChangeJournalServer start sucess!");
    } catch (const std::exception&) {
        CLogAssist::WriteLog("ChangeJournalServer::start", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kFailed, "%s", "ChangeJournalServer start failed!");
        // Reached when the thread cannot be created; the callback then runs on the caller's
        // thread. failed_ is set first so that the callback already sees it.
        failed_ = true;
        if (onFailure_) onFailure_();
    }
}

void ChangeJournalServer::stop() {
    std::shared_ptr<apache::thrift::server::TThreadPoolServer> server;
    {
        // The lock covers just the flag and a copy of the pointer. Holding it through the join
        // below would deadlock, since the server thread takes the same mutex to reset server_.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;  // a server still being set up does not start serving
        server = server_;
    }
    if (server) {
        try {
            server->stop();
        } catch (const apache::thrift::TException&) {
            // it ends all the same when its thread does
        }
    }
    // A callback run by the server thread may call stop() itself, and a thread that joins itself
    // would fail.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (server)
        CLogAssist::WriteLog("ChangeJournalServer::stop", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kOk, "%s", "ChangeJournalServer stop sucess!");
}

void ChangeJournalServer::ServerWorkThread() {
    using namespace apache::thrift;
    try {
        auto handler = std::make_shared<ChangeJournalServiceImpl>();
        auto processor = std::make_shared<KestroThriftService::KestroThriftServiceProcessor>(handler);
        // Any local account can reach a loopback port: only processes of the service's own user
        // are served, and any other connection is closed before a byte of it is read.
        auto socket = std::make_shared<zplat::PeerCheckedServerSocket>(
            "127.0.0.1", port(), zplat::PeerCheckedServerSocket::sameUser());
        socket->setRefusalListener([](DWORD error, uint32_t uid, uint64_t count) {
            CLogAssist::WriteLog("ChangeJournalServer::ServerWorkThread", __LINE__, kModule, loglevel::kError,
                                 static_cast<int>(error), "connection of uid %u refused (%llu)", uid,
                                 static_cast<unsigned long long>(count));
        });
        auto transportFactory = std::make_shared<transport::TBufferedTransportFactory>();
        auto protocolFactory = std::make_shared<protocol::TBinaryProtocolFactory>();
        // Two workers with no limit on waiting tasks. TThreadPoolServer keeps a worker busy for as
        // long as its connection lasts, so two clients are served at once and further ones wait.
        auto threadManager = concurrency::ThreadManager::newSimpleThreadManager(2, 0);
        threadManager->threadFactory(std::make_shared<concurrency::ThreadFactory>());
        threadManager->start();
        auto server = std::make_shared<server::TThreadPoolServer>(processor, socket, transportFactory,
                                                                  protocolFactory, threadManager);
        {
            // Testing stopping_ and publishing server_ under one lock means that stop() either
            // finds the server or has its flag seen here.
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                threadManager->stop();
                return;
            }
            server_ = server;
        }
        // Blocks until stop() ends the server, or throws when the port cannot be listened on.
        server->serve();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            server_.reset();
        }
        threadManager->stop();
    } catch (const TException&) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            server_.reset();
        }
        CLogAssist::WriteLog("ChangeJournalServer::ServerWorkThread", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kFailed, "%s", "ChangeJournalServer thrift start failed!");
        failed_ = true;
        if (onFailure_) onFailure_();
    }
}

}  // namespace usnwatch
