/*
 * Runs the update service's Thrift server through one process-wide object. Making the object opens
 * the log and loads the settings; Start then gives ServerWorkThread a thread, which draws a port,
 * listens, writes the port to the registry and serves through a CUpdateServiceImpl, in up to five
 * tries. Stop raises a flag, stops a published server and joins the thread, and the destructor
 * relies on it. mutex_ guards the flag, the server pointer, the port and the end-of-thread mark;
 * one condition variable announces both the stop and the thread's end.
 */
#include "upgrader/UpdateServerManager.h"

#include <thrift/server/TThreadPoolServer.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "KestroUpdateThriftService.h"
#include "common/foundation/CInIHelper.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/SessionProcess.h"
#include "platform/registry/Registry.h"
#include "platform/sockets/PeerCheckedServerSocket.h"
#include "platform/sockets/ThreadPoolThriftServer.h"
#include "platform/text/Text.h"
#include "platform/win/Random.h"
#include "upgrader/ModuleFolder.h"
#include "upgrader/UpdateServiceImpl.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace upgrader {

namespace {

const char kModule[] = "UpdateServerManager";
// Made and deleted without a lock, so the first getInstance and deleteInstance must not run in two
// threads at once.
CUpdateServerManager* instancePointer = nullptr;

LONG writePort(HKEY root, const std::wstring& text) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(root, Vessa::kSettingKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    // A REG_SZ value is stored with its terminating null, hence the + 1: "12345" takes 6 *
    // sizeof(wchar_t) bytes.
    result = RegSetValueExW(key, L"UpdatePort", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result;
}

// Out-of-range values fall back to 3, not to the nearest bound: 2 and 10 stay, while 0, 1 and 11
// all become 3.
int boundedInt(int value) { return value < 2 || value > 10 ? 3 : value; }

// Only the service's own account and the signed-in user may call: any local account can reach a
// loopback port, and the service would lend its rights to every one of them.
bool peerAllowed(uint32_t uid) {
    if (uid == zplat::currentUserId()) return true;
    uint32_t sessionUid = 0;
    std::wstring name;
    // With no active session user the call is false, so only the service's own account, accepted
    // above, gets in.
    return zplat::activeSessionUser(sessionUid, name) && uid == sessionUid;
}

// The user's log configuration; a user who has none gets the install folder's, else the built-in
// one, written owner-only into the user's data so that the log has a place from the first start.
std::wstring logConfiguration(const std::wstring& folder) {
    const std::wstring path = folder + L"\\log4cpp.conf";
    if (isPathExist(path)) return path;
    createOwnerOnlyDirectories(folder);
    std::string text = CLogAssist::DefaultConfiguration();
    std::ifstream shipped(zplat::windowsToLinuxPath(getModuleFolder() + L"log4cpp.conf"), std::ios::binary);
    if (shipped) text.assign(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>());
    const std::string target = zplat::windowsToLinuxPath(path);
    // The file is created owner-only before any text goes in, so the stream below opens a file
    // that already has its narrow mode. When that fails, the path is returned all the same.
    if (target.empty() || !zplat::createOwnerOnlyFileAt(target)) return path;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

}  // namespace

bool publishUpdatePort(int port) {
    const std::wstring text = std::to_wstring(port);
    if (writePort(HKEY_LOCAL_MACHINE, text) == ERROR_SUCCESS) return true;
    return writePort(HKEY_CURRENT_USER, text) == ERROR_SUCCESS;
}

CUpdateServerManager* CUpdateServerManager::getInstance() {
    if (instancePointer == nullptr) instancePointer = new CUpdateServerManager();
    return instancePointer;
}

void CUpdateServerManager::deleteInstance() {
    delete instancePointer;
    instancePointer = nullptr;
}

CUpdateServerManager::CUpdateServerManager() {
    const std::wstring folder = getLocalAppDataPath() + L"\\Zivra";
    CLogAssist::InitFileLog(zplat::wideToAnsi(logConfiguration(folder)), CLogAssist::OUTPUT_FILE,
                            zplat::wideToAnsi(folder + L"\\UpdateService.log"));
    loadSettings();
}

CUpdateServerManager::~CUpdateServerManager() {
    // No thread of this object outlives it.
    Stop();
    // The log closes last because the server thread writes to it until Stop has joined it.
    CLogAssist::UnInitFileLog();
}

void CUpdateServerManager::loadSettings() {
    settings_.WorkPath = getModuleFolder();
    settings_.UserDataPath = getLocalAppDataPath() + L"\\Zivra\\UserData";
    settings_.ConfigPath = settings_.WorkPath + L"Config.ini";
    // Without Config.ini only the three paths above are set, and every other field keeps the value
    // that Configure starts with.
    if (!isPathExist(settings_.ConfigPath)) return;
    CInIHelper ini(settings_.ConfigPath);
    settings_.Version = ini.readString(L"VERSION", L"Version", L"1.0.0.0");
    settings_.StorageServerURL = ini.readString(L"NETWORK", L"StorageServerURL", L"");
    settings_.UseSSL = ini.readInt(L"NETWORK", L"UseSSL", 1) != 0;
    settings_.Proxy.UseProxy = ini.readInt(L"NETWORK", L"UseProxy", 0) != 0;
    settings_.Proxy.UseProxyAuthen = ini.readInt(L"NETWORK", L"UseProxyAuthen", 0) != 0;
    settings_.Proxy.ProxyServerURL = ini.readString(L"NETWORK", L"ProxyServerURL", L"");
    settings_.Proxy.ProxyServerPort =
        static_cast<uint16_t>(ini.readInt(L"NETWORK", L"ProxyServerPort", 8080));
    settings_.Proxy.ProxyUsername = ini.readString(L"NETWORK", L"ProxyUsername", L"");
    const std::wstring storedPassword = ini.readString(L"NETWORK", L"ProxyPassword", L"");
    // An empty entry means no password and is not passed to decryptString.
    settings_.Proxy.ProxyPassword = storedPassword.empty() ? std::wstring() : decryptString(storedPassword);
    settings_.RequestTimeOut = ini.readInt(L"NETWORK", L"RequestTimeOut", 180);
    settings_.RequestLowSpeedLimit = ini.readInt(L"NETWORK", L"RequestLowSpeedLimit", 3072);
    settings_.RequestConnectTimeOut = ini.readInt(L"NETWORK", L"RequestConnectTimeOut", 20);
    settings_.CAPath = ini.readString(L"NETWORK", L"CAPath", settings_.WorkPath + L"default.crt");
    // The default 0 lies outside 2 to 10 on purpose of the fallback: a missing key gives 3 through
    // boundedInt, as a bad value does.
    settings_.MaxAsyncTransThread = boundedInt(ini.readInt(L"TRANSTASK", L"MaxAsyncTransThread", 0));
    settings_.MaxAsyncTransTask = boundedInt(ini.readInt(L"TRANSTASK", L"MaxAsyncTransTask", 0));
    settings_.BigFileSize = ini.readInt64(L"TRANSTASK", L"BigFileSize", 104857600);
    settings_.MaxPartSize = ini.readInt64(L"TRANSTASK", L"MaxPartSize", 524288000);
    settings_.MinPartSize = ini.readInt64(L"TRANSTASK", L"MinPartSize", 5242880);
    settings_.MaxPartCount = ini.readInt(L"TRANSTASK", L"MaxPartCount", 10000);
    // The adjacent literals join into one string, so the "-" that ends one line and the "2056"
    // that begins the next form the entry -2056. Keep that in mind when editing the list.
    settings_.RetryTaskErrorCodes = ini.readString(L"TRANSTASK", L"RetryTaskErrorCodes",
                                                   L"-1500;-2006;-2007;-2023;-2026;-2028;-2035;-2052;-2055;-"
                                                   L"2056;32;-103;-9002;-9003;-1401;-1403;-1007;-1009");
    settings_.RetryTaskInterval = ini.readInt(L"TRANSTASK", L"RetryTaskInterval", 30000);
    settings_.RetryTaskTimes = ini.readInt(L"TRANSTASK", L"RetryTaskTimes", 5);
    settings_.UploadFilterPeriod = ini.readInt(L"CONFIGURE", L"UploadFilterPeriod", 10080);
    settings_.DelayLoading = ini.readInt(L"CONFIGURE", L"DelayLoading", 1000);
    settings_.DisableAttr = ini.readInt(L"CONFIGURE", L"DisableAttr", 6);
    settings_.BackupPeriod = ini.readInt(L"CONFIGURE", L"BackupPeriod", 600);
}

int CUpdateServerManager::Start() {
    try {
        // Call this once: assigning to a thread_ that is still joinable ends the process. The mark
        // set after ServerWorkThread returns is what Stop waits for before it joins.
        thread_ = std::thread([this] {
            ServerWorkThread();
            std::lock_guard<std::mutex> lock(mutex_);
            threadDone_ = true;
            stopped_.notify_all();
        });
        // Says only that the thread exists; whether a port was found and published shows in the
        // thread's own log lines.
        CLogAssist::WriteLog("CUpdateServerManager::Start", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kOk, "%s", "  CUpdateServerManager::Start OK");
    } catch (const std::system_error&) {
        // The caller gets 0 here too, so the log alone tells of the failure. thread_ stays empty,
        // and Stop then returns without a join.
        CLogAssist::WriteLog("CUpdateServerManager::Start", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kOk, "%s", "  CUpdateServerManager::Start fail");
    }
    return 0;
}

int CUpdateServerManager::Stop() {
    std::shared_ptr<apache::thrift::server::TThreadPoolServer> server;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;  // no further try starts, and a server being built does not serve
        // The copy keeps the server alive while stop() runs outside the lock, even if the server
        // thread resets server_ meanwhile.
        server = server_;
    }
    // Cuts short the pause between two tries in waitUnlessStopped.
    stopped_.notify_all();
    if (server) {
        try {
            server->stop();
            CLogAssist::WriteLog("CUpdateServerManager::Stop", __LINE__, kModule, loglevel::kEvent,
                                 resultcode::kOk, "%s", "  CUpdateServerManager::Stop OK");
        } catch (const apache::thrift::TException&) {
            CLogAssist::WriteLog("CUpdateServerManager::Stop", __LINE__, kModule, loglevel::kEvent,
                                 resultcode::kOk, "%s", "  CUpdateServerManager::Stop fail");
        }
    }
    // Nothing to join if Start never made a thread or an earlier Stop joined it, so a second call
    // does no harm. On the server thread itself a join would wait for its own end.
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return 0;
    // A server published just before its serve() listens misses a single stop: it is told again
    // until its thread has ended.
    while (true) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate also catches an end that was announced before this wait began;
            // otherwise each round lasts up to 100 ms.
            if (stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return threadDone_; }))
                break;
            server = server_;
        }
        if (server) {
            try {
                server->stop();
            } catch (const apache::thrift::TException&) {
                // A server that fails to stop has stopped serving; its thread is joined below.
            }
        }
    }
    thread_.join();
    return 0;
}

int CUpdateServerManager::servingPort() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Turns nonzero only when the server is handed over, which comes later than the registry entry
    // for the same port.
    return server_ ? servingPort_ : 0;
}

bool CUpdateServerManager::waitUnlessStopped(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once if the stop came before the wait, and the predicate keeps a stray wakeup
    // from ending the pause early.
    stopped_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
    return stopping_;
}

int CUpdateServerManager::ServerWorkThread() {
    using namespace apache::thrift;
    // Goes only into the log lines of later tries: 0 until a try has thrown, -1 afterwards. The
    // return value is 0 on every path.
    int code = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return 0;
        }
        unsigned int random = 0;
        rand_s(&random);
        // The remainder is 0 to 55536, so the port lies between 9999 and 65535, the highest port
        // there is.
        const int port = static_cast<int>(random % 55537u) + 9999;
        std::shared_ptr<zplat::PeerCheckedServerSocket> socket;
        try {
            socket = std::make_shared<zplat::PeerCheckedServerSocket>("127.0.0.1", port, peerAllowed);
            socket->setRefusalListener([](DWORD error, uint32_t uid, uint64_t count) {
                CLogAssist::WriteLog("CUpdateServerManager::ServerWorkThread", __LINE__, kModule,
                                     loglevel::kError, static_cast<int>(error),
                                     "connection of uid %u refused (%llu)", uid,
                                     static_cast<unsigned long long>(count));
            });
            // The port is ours before it is published: a port another user holds is never named.
            socket->listen();
            if (!publishUpdatePort(port)) {
                CLogAssist::WriteLog("CUpdateServerManager::ServerWorkThread", __LINE__, kModule,
                                     loglevel::kError, code, "set port %d to regist failed.", port);
                // The port could not be made known to clients, so it is given up. The next try
                // draws a new one after a second, unless Stop comes first.
                socket->close();
                if (waitUnlessStopped(1000)) return 0;
                continue;
            }
            CLogAssist::WriteLog("CUpdateServerManager::ServerWorkThread", __LINE__, kModule,
                                 loglevel::kError, code, "set port %d .", port);
            // Both workers share this handler. It holds a pointer to settings_, so the manager
            // must outlive the serving, which the join in Stop ensures.
            auto handler = std::make_shared<CUpdateServiceImpl>(&settings_);
            auto processor =
                std::make_shared<KestroUpdateThriftService::KestroUpdateThriftServiceProcessor>(handler);
            zplat::serveOnThreadPool(
                processor, socket, 2, mutex_,
                [&](const zplat::ThreadPoolServerPtr& server) {
                    // The two callbacks use state guarded by mutex_ without locking it, so they
                    // count on being run with that mutex held. Refusing here covers a Stop that
                    // came while the server was being built and found no server_ to stop.
                    if (stopping_) return false;
                    server_ = server;
                    servingPort_ = port;
                    return true;
                },
                [this] {
                    server_.reset();
                    servingPort_ = 0;
                });
            // A normal return means the serving is over, so no further port is tried.
            return 0;
        } catch (const TException& e) {
            {
                // The exception may come before or after the server was handed over, so both
                // fields are cleared in either case. The next try follows without a pause, on a
                // newly drawn port.
                std::lock_guard<std::mutex> lock(mutex_);
                server_.reset();
                servingPort_ = 0;
            }
            if (socket) socket->close();
            CLogAssist::WriteLog("CUpdateServerManager::ServerWorkThread", __LINE__, kModule,
                                 loglevel::kEvent, resultcode::kFailed, "%s",
                                 " CUpdateServerManager thrift start failed!");
            CLogAssist::WriteLog("CUpdateServerManager::ServerWorkThread", __LINE__, kModule,
                                 loglevel::kEvent, resultcode::kFailed, "%s", e.what());
            code = -1;
        }
    }
    return 0;
}

}  // namespace upgrader
