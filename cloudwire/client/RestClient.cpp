/*
 * Sends the client's requests and keeps the process-wide state they share. Both request()
 * overloads lead to performRequest(), which resolves the service address, decides whether the
 * token may go along, runs the HttpRequest and refines a failure from the reply text. Resolving an
 * address may itself issue a request through the same path. Token, configuration and last results
 * are guarded by mutex_, the discovered addresses by serviceUrlMutex(), and both locks are
 * released before network traffic starts. initialize() and deinitialize() are counted and have to
 * be paired.
 */
#include "cloudwire/client/RestClient.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <memory>
#include <new>

#include "cloudwire/client/HttpText.h"
#include "cloudwire/client/ResultCodes.h"
#include "cloudwire/client/SecretMask.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/TextConvert.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "platform/clock/Clock.h"

namespace {

const char kModule[] = "RestClient";
const int kReplyBufferSize = 65536;

// The server's API path that the discovered service addresses share with the configured one.
const size_t kApiPathLength = 7;

// The service addresses are shared by every client of the process; one lock keeps them whole.
std::mutex& serviceUrlMutex() {
    static std::mutex mutex;
    return mutex;
}

// Serialises the library's process-wide set-up and tear-down.
std::mutex& lifecycleMutex() {
    static std::mutex mutex;
    return mutex;
}

// Like the setting it guards, this is a function-local static built on first use, so a call made
// during another file's static initialization still finds it constructed.
std::mutex& appKeyMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& appKeySetting() {
    static std::string appKey = kDefaultAppKey;
    return appKey;
}

// The TLS library's thread locks: one mutex per lock it asks for, in a table allocated with its
// own allocator.
std::mutex* sslLocks = nullptr;
int sslLockCount = 0;

// Bit 1 of mode is OpenSSL's CRYPTO_LOCK flag; without it the call is an unlock. The attribute is
// needed because newer OpenSSL releases define the registration calls as macros that discard their
// argument.
[[maybe_unused]] void sslLockingCallback(int mode, int n, const char*, int) {
    if (sslLocks == nullptr || n < 0 || n >= sslLockCount) return;
    if (mode & 1) {
        sslLocks[n].lock();
    } else {
        sslLocks[n].unlock();
    }
}

[[maybe_unused]] unsigned long sslThreadId() { return static_cast<unsigned long>(GetCurrentThreadId()); }

int initSslLocks() {
    const int count = CRYPTO_num_locks();
    CLogAssist::WriteLog("ssl_init_locks", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "num_locks:%d", count);
    // Room for at least one mutex is requested, since OPENSSL_malloc returns null for size 0 and
    // that would look like a failed allocation.
    void* table = OPENSSL_malloc(sizeof(std::mutex) * static_cast<size_t>(count > 0 ? count : 1));
    if (table == nullptr) return resultcode::kFailed;
    sslLocks = static_cast<std::mutex*>(table);
    for (int i = 0; i < count; ++i) new (&sslLocks[i]) std::mutex();
    // The count is set after the mutexes are constructed and before the callback is registered,
    // because sslLockingCallback ignores any index not below it.
    sslLockCount = count;
    CRYPTO_set_id_callback(sslThreadId);
    CRYPTO_set_locking_callback(sslLockingCallback);
    return 0;
}

void freeSslLocks() {
    // Unregistered first, so that OpenSSL does not reach for a mutex that is being destroyed. The
    // mutexes were built with placement new and therefore need explicit destructor calls before
    // the table is freed.
    CRYPTO_set_locking_callback(nullptr);
    if (sslLocks == nullptr) return;
    for (int i = 0; i < sslLockCount; ++i) sslLocks[i].~mutex();
    OPENSSL_free(sslLocks);
    sslLocks = nullptr;
    sslLockCount = 0;
}

const char* serviceWord(int service) {
    switch (service) {
        case SERVICE_CLOUDAPP:
            return "cloudapp";
        case SERVICE_UAM:
            return "uam";
        case SERVICE_UFM:
            return "ufm";
        default:
            return "";
    }
}

// The reply collected for a failed request, when the target is one of the pipeline's growing
// buffers; other sinks (files, a caller's context) hold no reply text.
std::string failedReplyText(const RequestParam& param) {
    const DATA_BUFFER_STRU* target = param.replyBuffer;
    if (target == nullptr || param.writeFunction != appendToBufferCallback) return std::string();
    if (target->data == nullptr || target->length <= 0) return std::string();
    // Takes the smaller of the two, so that a length beyond the buffer's size never reads past its
    // end.
    const int64_t length = target->length < target->size ? target->length : target->size;
    return std::string(reinterpret_cast<const char*>(target->data), static_cast<size_t>(length));
}

}  // namespace

std::atomic<unsigned int> RestClient::refCount_{0};
std::string RestClient::uamUrl_;
std::string RestClient::ufmUrl_;

int RestClient::initialize() {
    std::lock_guard<std::mutex> lock(lifecycleMutex());
    // Only the call that finds 0 does the set-up; later ones just add to the count. After two
    // calls to initialize(), the first deinitialize() leaves everything running and the second
    // tears it down.
    if (refCount_++ != 0) return 0;
    const std::wstring folder = getLocalAppDataPath() + L"\\Zivra";
    const std::string logFile = unicodeToAnsi(folder + L"\\ZivraSDK.log");
    const std::string logConfig = unicodeToAnsi(folder + L"\\log4cpp.conf");
    // A failed step undoes the count, so that a later call tries the whole set-up again.
    if (CLogAssist::InitFileLog(logConfig, 1, logFile) != 0) {
        --refCount_;
        return resultcode::kFailed;
    }
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        --refCount_;
        CLogAssist::UnInitFileLog();
        return resultcode::kFailed;
    }
    if (initSslLocks() != 0) {
        --refCount_;
        // Undoes the finished steps in reverse order; the log goes last because the earlier steps
        // write to it.
        curl_global_cleanup();
        CLogAssist::UnInitFileLog();
        return resultcode::kFailed;
    }
    return 0;
}

void RestClient::deinitialize() {
    std::lock_guard<std::mutex> lock(lifecycleMutex());
    // An extra call is ignored; decrementing the unsigned count at 0 would wrap it and block every
    // later set-up.
    if (refCount_ == 0) return;
    if (--refCount_ != 0) return;
    freeSslLocks();
    curl_global_cleanup();
    CLogAssist::UnInitFileLog();
}

void RestClient::setAppKey(const std::string& appKey) {
    std::lock_guard<std::mutex> lock(appKeyMutex());
    appKeySetting() = appKey;
}

std::string RestClient::getAppKey() {
    std::lock_guard<std::mutex> lock(appKeyMutex());
    return appKeySetting();
}

RestClient::RestClient(const TOKEN& token) : RestClient(token, Configure()) {}

RestClient::RestClient(const TOKEN& token, const Configure& configure)
    : token_(token), configure_(configure), errorCode_(0), requestTime_(0) {}

RestClient::~RestClient() = default;

int64_t RestClient::getUploadSpeed() { return static_cast<int64_t>(httpRequest_.getUploadSpeed()); }

int64_t RestClient::getDownloadSpeed() { return static_cast<int64_t>(httpRequest_.getDownloadSpeed()); }

int RestClient::setUploadSpeedLimit(int64_t bytesPerSecond) {
    return httpRequest_.setUploadSpeedLimit(bytesPerSecond);
}

int RestClient::setDownloadSpeedLimit(int64_t bytesPerSecond) {
    return httpRequest_.setDownloadSpeedLimit(bytesPerSecond);
}

int RestClient::getErrorCode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errorCode_;
}

std::string RestClient::getErrorMsg() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errorMsg_;
}

unsigned int RestClient::getRequstTime() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestTime_;
}

void RestClient::setToken(const TOKEN& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    token_ = token;
}

void RestClient::setConfigure(const Configure& configure) {
    std::lock_guard<std::mutex> lock(mutex_);
    configure_ = configure;
}

// Returns a copy, so a request goes on with the token it started with even if setToken() runs
// meanwhile, and mutex_ is not held during the transfer.
TOKEN RestClient::tokenNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return token_;
}

Configure RestClient::configureNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configure_;
}

// Compares scheme, host and port as a whole, so the configured host on another port does not match
// by itself. An address that cannot be parsed gets no credentials.
bool RestClient::mayCarryCredentials(const std::string& url, const std::string& extraOrigin) const {
    const UrlOrigin target = urlOrigin(url);
    if (!target.valid()) return false;
    const UrlOrigin configured = urlOrigin(unicodeToUtf8(configureNow().StorageServerURL));
    if (configured.valid() && target == configured) return true;
    std::string uam, ufm;
    {
        // Copies both addresses together under the lock, so the parsing below works on stable
        // strings.
        std::lock_guard<std::mutex> lock(serviceUrlMutex());
        uam = uamUrl_;
        ufm = ufmUrl_;
    }
    for (const std::string& allowed : {uam, ufm, extraOrigin}) {
        if (allowed.empty()) continue;
        const UrlOrigin origin = urlOrigin(allowed);
        if (!origin.valid() || !(origin == target)) continue;
        // Plain http exposes the token on the way; allow it only towards the configured host.
        if (target.scheme == "http" && !(configured.valid() && configured.host == target.host)) return false;
        return true;
    }
    return false;
}

// Common path of both request() overloads. The caller's headers and param are copied, so the
// additions made here do not show up in its objects. A failed address lookup returns early, before
// this call stores a time or an error code.
int RestClient::performRequest(const std::map<std::string, std::string>& headers, const std::string& path,
                               const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param,
                               const std::string& authorization, const std::string& contentType,
                               bool faultReport, bool recordErrorCode) {
    std::string base;
    if (faultReport || !HttpRequest::isHaveProto(path)) {
        // Must come before the method and URL are set: the lookup sends its own request over
        // httpRequest_, and would overwrite them if that is the object passed in. For a fault
        // report it runs even when path is absolute.
        const int found = getServerUrl(service, base);
        if (found != 0) return found;
    }
    httpRequest.setHttpMethod(static_cast<_HttpMethod>(param.method));
    httpRequest.setUri(base, path);

    std::map<std::string, std::string> sent(headers);
    // These three replace caller entries of exactly the same name; the map compares names
    // case-sensitively.
    sent["Date"] = formatHttpDate();
    sent["Authorization"] = authorization;
    sent["Content-Type"] = contentType;
    const Configure settings = configureNow();
    const std::string extraOrigin = faultReport ? unicodeToUtf8(settings.FaultReportUrl) : std::string();
    if (!mayCarryCredentials(httpRequest.url(), extraOrigin)) {
        // An address that is not one of the server's own never sees the token: an empty value
        // makes the transport send no such header at all.
        sent["Authorization"] = std::string();
    }

    // Declared outside the block because used points into it until the reply text has been read
    // after the request. It gives a failure a text to refine even when the caller asked for no
    // body.
    std::unique_ptr<Malloc_Buffer> ownReply;
    RequestParam used = param;
    if (used.writeFunction == nullptr) {
        ownReply = std::make_unique<Malloc_Buffer>(kReplyBufferSize);
        if (ownReply->data != nullptr) {
            used.replyBuffer = ownReply.get();
            used.writeFunction = appendToBufferCallback;
        }
    }

    const uint32_t start = static_cast<uint32_t>(GetTickCount());
    int result = httpRequest.requestPerform(used, settings, sent);
    // kContentOnServer is passed on as it is, neither logged as an error nor refined.
    if (result != 0 && result != resultcode::kContentOnServer) {
        const std::string reply = failedReplyText(used);
        CLogAssist::WriteLog("RestClient::request", __LINE__, kModule, loglevel::kError, result,
                             "writeData:%s", maskSecrets(reply).c_str());
        // Refinement searches the unmasked reply; only the log line gets the masked one.
        result = refineByReplyKeywords(
            result, reply, faultReport ? ReplyKeywordTable::FaultReport : ReplyKeywordTable::Operations);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Unsigned 32-bit subtraction survives the wrap of the tick counter: a start of 4294967000
        // and an end of 200 give 496 ms.
        requestTime_ = static_cast<uint32_t>(GetTickCount()) - start;
        if (recordErrorCode) errorCode_ = result;
    }
    return result;
}

int RestClient::request(const std::map<std::string, std::string>& headers, const std::string& path,
                        const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param,
                        bool useAppKey) {
    try {
        // The app key replaces the token here, and such a request leaves the stored error code
        // alone, so getErrorCode() still speaks of the last request that recorded one.
        const std::string authorization = useAppKey ? getAppKey() : tokenNow().token;
        return performRequest(headers, path, service, httpRequest, param, authorization, "application/json",
                              false, !useAppKey);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a result code, but errorCode_ is not updated; other
        // exceptions pass through to the caller.
        return resultcode::kOutOfMemory;
    }
}

// Runs as a fault report: the configured report address joins the origins that may receive the
// authorization, and the fault report keyword table is used. The caller's authorization is still
// blanked for any other origin.
int RestClient::request(const std::map<std::string, std::string>& headers, const std::string& path,
                        const _SERVICE_TYPE& service, HttpRequest& httpRequest, RequestParam& param,
                        std::string authorization, std::string contentType, bool skipLastCode) {
    try {
        return performRequest(headers, path, service, httpRequest, param, authorization, contentType, true,
                              !skipLastCode);
    } catch (const std::bad_alloc&) {
        return resultcode::kOutOfMemory;
    }
}

// Finds the base address of a service and caches it for the whole process. The configured address
// answers for SERVICE_CLOUDAPP directly, which also ends the recursion: the lookup below is itself
// a SERVICE_CLOUDAPP request.
int RestClient::getServerUrl(const _SERVICE_TYPE& service, std::string& address) {
    const std::string configured = unicodeToUtf8(configureNow().StorageServerURL);
    address = configured;
    if (service < SERVICE_CLOUDAPP || service > SERVICE_UFM) return resultcode::kInvalidArgument;
    if (service == SERVICE_CLOUDAPP) return 0;
    std::string& cache = service == SERVICE_UAM ? uamUrl_ : ufmUrl_;
    {
        // Held only for the cache check. Keeping it through the request would stall other clients
        // and could deadlock, since mayCarryCredentials() takes the same mutex. Two threads may
        // thus both ask the server; the later reply stays in the cache.
        std::lock_guard<std::mutex> lock(serviceUrlMutex());
        if (!cache.empty()) {
            address = cache;
            return 0;
        }
    }

    Malloc_Buffer reply(kReplyBufferSize);
    HeaderBuffer replyHeaders;
    RequestParam param;
    param.replyBuffer = &reply;
    param.writeFunction = appendToBufferCallback;
    param.headerRecord = &replyHeaders;
    param.method = HTTP_METHOD_GET;
    const std::string path = std::string("/serverurl?type=") + serviceWord(service);
    int result =
        request(std::map<std::string, std::string>(), path, SERVICE_CLOUDAPP, httpRequest_, param, false);
    if (result == 0) {
        // A reply that names no address is no answer: caching the bare suffix would send every
        // later request of this service to a wrong address.
        const std::string serverUrl = JsonParser::getStringFromJson(replyText(reply), "serverUrl");
        if (serverUrl.empty())
            result = resultcode::kInvalidArgument;
        else {
            // Carries over the last seven characters of the configured address: if it ends in
            // "/api/v2", that text is appended to the address the server names. A configured
            // address of seven characters or fewer is appended whole.
            const std::string suffix = configured.size() > kApiPathLength
                                           ? configured.substr(configured.size() - kApiPathLength)
                                           : configured;
            std::lock_guard<std::mutex> lock(serviceUrlMutex());
            cache = serverUrl + suffix;
            address = cache;
        }
    }
    if (result != 0) {
        CLogAssist::WriteLog("RestClient::getServerUrl", __LINE__, kModule, loglevel::kError, result,
                             "RestClient::getServerUrl type:%s", serviceWord(service));
        // address falls back to the configured one, but the result stays non-zero and
        // performRequest() gives up on it. The cache is still empty, so the next call asks again.
        address = configured;
    }
    return result;
}

// Reads a server error code from the reply only for the bad-request and not-found results; for
// anything else it returns kFailed and leaves code untouched.
int RestClient::errorCodeDispatch(int& code, int httpResult, const DATA_BUFFER_STRU& reply) const {
    if (httpResult != resultcode::kHttpBadRequest && httpResult != resultcode::kHttpNotFound)
        return resultcode::kFailed;
    std::string serverCode;
    JsonParser::getErrorMessageFromJson(reply, serverCode);
    return serverErrorCode(httpResult, serverCode, code);
}

int RestClient::getHttpPerconditionErrorCode(const std::string& replyText) const {
    return preconditionErrorCode(replyText);
}
