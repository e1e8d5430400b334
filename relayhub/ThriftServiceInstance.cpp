/*
 * Runs a Thrift server on one worker thread and lets other threads start it, stop it and ask for
 * its port. startService launches the thread, which picks a port, listens, writes the port to the
 * registry and serves until stopService ends it. The stop flag, the published server and its port
 * are shared under mutex_, and stopAsked_ cuts the pause after a registry failure short.
 * stopService sets the flag in the same locked step in which it looks for a server, so the worker
 * either meets the flag or has already published something to stop.
 */
#include "relayhub/ThriftServiceInstance.h"

#include <thrift/server/TServer.h>

#include <chrono>
#include <system_error>

#include "ThriftService.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "platform/registry/Registry.h"
#include "platform/sockets/PeerCheckedServerSocket.h"
#include "platform/sockets/ThreadPoolThriftServer.h"
#include "platform/win/Random.h"
#include "relayhub/Relayhub.h"
#include "relayhub/ThriftServiceImpl.h"
#include "relayhub/ThriftServiceSupport.h"

namespace relayhub {

const wchar_t kPortKey[] = L"CLSID\\{C74D3B8F-99A0-4221-9FAE-E4C8418C448C}";

namespace {

const char kWorker[] = "ThriftServiceInstance::thriftServiceWorker";
const char kStop[] = "ThriftServiceInstance::stopService";

// Made when the library is loaded, released when it is unloaded; the exports reach it through
// the plain pointer.
std::shared_ptr<ThriftServiceInstance> owner = std::make_shared<ThriftServiceInstance>();
// Objects of one source file are initialised from top to bottom, so this must stay below owner, or
// it would be taken from a pointer still empty.
ThriftServiceInstance* const instancePointer = owner.get();

}  // namespace

// The remainder runs from 0 to 55536: 55536 gives 65535, the highest port there is, and 55537
// starts again at 9999.
int portOfRandom(unsigned int random) { return static_cast<int>(random % 55537u) + 9999; }

LONG writeRegistryString(const std::wstring& subKey, const std::wstring& valueName, int value) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    const std::wstring text = std::to_wstring(value);
    // The size is in bytes, not characters: 9999 makes 4 digits and a zero, so 5 times
    // sizeof(wchar_t).
    result = RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result;
}

ThriftServiceInstance* ThriftServiceInstance::instance() { return instancePointer; }

ThriftServiceInstance::~ThriftServiceInstance() {
    // A library unloaded without a stop must not leave its worker running into freed memory.
    if (worker.joinable()) stopService();
}

int ThriftServiceInstance::startService() {
    const std::wstring folder = getLocalAppDataPath() + L"\\Zivra\\";
    CLogAssist::InitFileLog(wstringToAnsi(folder + L"log4cpp.conf"), CLogAssist::OUTPUT_FILE,
                            wstringToAnsi(folder + L"ZivraRelayhub.log"));
    std::lock_guard<std::mutex> lock(mutex_);
    // A thread object stays joinable after its function has returned, so a worker that used up its
    // attempts still counts here until stopService has taken it away.
    if (worker.joinable()) return 0;
    // Cleared before the thread exists; a flag left from an earlier stop would end the new worker
    // at its first check.
    stopRequested_ = false;
    try {
        worker = std::thread([this] { thriftServiceWorker(); });
    } catch (const std::system_error& e) {
        CLogAssist::WriteLog("ThriftServiceInstance::startService", __LINE__, kLogModule, loglevel::kError,
                             resultcode::kFailed, "can not create the worker thread: %s", e.what());
        return resultcode::kFailed;
    }
    return 0;
}

int ThriftServiceInstance::stopService() {
    std::shared_ptr<apache::thrift::server::TServer> running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the worker cannot test the flag, find it false and then miss the
        // wake-up sent below.
        stopRequested_ = true;
        // The copy keeps the server object alive while it is stopped outside the lock, even if the
        // worker resets its own pointer meanwhile.
        running = server;
    }
    stopAsked_.notify_all();
    int result = 0;
    if (running) {
        CLogAssist::WriteLog(kStop, __LINE__, kLogModule, loglevel::kEvent, resultcode::kOk, "%s",
                             "stop thrift server in.");
        try {
            running->stop();
        } catch (const apache::thrift::TException& e) {
            CLogAssist::WriteLog(kStop, __LINE__, kLogModule, loglevel::kError, resultcode::kFailed, "%s",
                                 e.what());
            result = -1;
        }
        CLogAssist::WriteLog(kStop, __LINE__, kLogModule, loglevel::kEvent, resultcode::kOk, "%s",
                             "stop thrift server exit.");
    }
    // The thread is moved out under the lock, so a second stop finds nothing to join, and joined
    // outside it, because the worker takes mutex_ on its way out and would otherwise deadlock.
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished = std::move(worker);
    }
    if (finished.joinable()) {
        // A thread that joins itself gets an exception, so a stop that arrives on the worker's own
        // thread lets it go instead.
        if (finished.get_id() == std::this_thread::get_id())
            finished.detach();
        else
            finished.join();
    }
    CLogAssist::UnInitFileLog();
    return result;
}

int ThriftServiceInstance::servingPort() {
    std::lock_guard<std::mutex> lock(mutex_);
    return server ? servingPort_ : 0;
}

bool ThriftServiceInstance::waitUnlessStopped(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate makes a stop asked before the wait return at once and sends a spurious wake-up
    // back to waiting.
    stopAsked_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopRequested_; });
    return stopRequested_;
}

int ThriftServiceInstance::thriftServiceWorker() {
    using namespace apache::thrift;
    int code = 0;
    // An exception, such as a port already in use, leads straight to the next random port, while a
    // registry failure pauses for up to a second first. A stop answers 0 even after failed
    // attempts.
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopRequested_) return 0;
        }
        unsigned int random = 0;
        rand_s(&random);
        const int port = portOfRandom(random);
        std::shared_ptr<zplat::PeerCheckedServerSocket> socket;
        try {
            // Any local account can reach a loopback port: only processes of the user who runs
            // the client are served.
            socket = std::make_shared<zplat::PeerCheckedServerSocket>(
                "127.0.0.1", port, zplat::PeerCheckedServerSocket::sameUser());
            socket->setRefusalListener([](DWORD error, uint32_t uid, uint64_t count) {
                CLogAssist::WriteLog(kWorker, __LINE__, kLogModule, loglevel::kError, static_cast<int>(error),
                                     "connection of uid %u refused (%llu).", uid,
                                     static_cast<unsigned long long>(count));
            });
            // Listened before it is published, so that "Port" never names a port nobody of ours holds.
            socket->listen();
            const LONG written = writeRegistryString(kPortKey, L"Port", port);
            if (written != ERROR_SUCCESS) {
                CLogAssist::WriteLog(kWorker, __LINE__, kLogModule, loglevel::kError,
                                     static_cast<int>(written), "set port %d to regist failed.", port);
                // Gives the port up before the pause, since the next attempt draws another one.
                socket->close();
                code = static_cast<int>(written);
                if (waitUnlessStopped(1000)) return 0;
                continue;
            }
            auto handler = std::make_shared<ThriftServiceImpl>();
            auto processor = std::make_shared<VessaThriftService::ThriftServiceProcessor>(handler);
            // The two callbacks use guarded fields without locking; mutex_ is handed over with
            // them, so the locking is left to serveOnThreadPool.
            zplat::serveOnThreadPool(
                processor, socket, 2, mutex_,
                [&](const zplat::ThreadPoolServerPtr& built) {
                    // A stop that came after the check at the top of the loop found no server to
                    // stop. Refusing to publish here is what keeps the worker from serving on
                    // regardless.
                    if (stopRequested_) return false;
                    server = built;
                    servingPort_ = port;
                    return true;
                },
                [this] {
                    server.reset();
                    servingPort_ = 0;
                });
            return 0;
        } catch (const TException& e) {
            {
                // An exception may come after the server was published; clearing it keeps
                // servingPort and stopService from using a server that no longer serves.
                std::lock_guard<std::mutex> lock(mutex_);
                server.reset();
                servingPort_ = 0;
            }
            if (socket) socket->close();
            CLogAssist::WriteLog(kWorker, __LINE__, kLogModule, loglevel::kError, resultcode::kFailed, "%s",
                                 e.what());
            code = -1;
        }
    }
    return code;
}

}  // namespace relayhub

extern "C" {

RELAYHUB_API int startService() { return relayhub::ThriftServiceInstance::instance()->startService(); }

RELAYHUB_API int stopService() { return relayhub::ThriftServiceInstance::instance()->stopService(); }
}
