#include "cloudwire/client/HttpRequest.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "cloudwire/client/HttpText.h"
#include "cloudwire/client/ResultCodes.h"
#include "cloudwire/client/SecretMask.h"
#include "cloudwire/codec/BufferCallbacks.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/text/Text.h"

namespace {

const char kModule[] = "HttpRequest";

int curlResult(CURLcode code) { return -(2000 + static_cast<int>(code)); }

int seekAdapter(void* param, curl_off_t offset, int origin) {
    return curlSeekCallback(param, static_cast<int64_t>(offset), origin);
}

// TLS sessions and resolved names, shared by every request of the process (libcurl guards them
// with the locks below, so the worker threads may use them at once). A session is offered only to
// the same host and port with the same TLS settings, and the peer is verified on every connection.
class SharedCaches {
public:
    static CURLSH* handle() {
        // Never freed: handles still in use at exit keep pointing at it.
        static SharedCaches* shared = new SharedCaches;
        return shared->share_;
    }

private:
    SharedCaches() : share_(curl_share_init()) {
        if (share_ == nullptr) return;
        const bool fine = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCaches::lock) == CURLSHE_OK &&
                          curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCaches::unlock) == CURLSHE_OK &&
                          curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                          curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
                          curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
        if (!fine) {
            // Requests then go without the shared caches, each handle with its own.
            curl_share_cleanup(share_);
            share_ = nullptr;
        }
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedCaches*>(self)->mutexFor(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedCaches*>(self)->mutexFor(data).unlock();
    }
    std::mutex& mutexFor(curl_lock_data data) {
        const int index = static_cast<int>(data);
        return locks_[index >= 0 && index < CURL_LOCK_DATA_LAST ? index : 0];
    }

    CURLSH* share_;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
};

// Idle easy handles, each with the open connections of its earlier requests. A request object
// lives for one call; taking a handle from here lets the call go out on a connection an earlier
// call left open instead of a new TCP and TLS handshake. libcurl's own connection cache cannot be
// shared between threads safely, so each handle keeps its own and is used by one request at a
// time. libcurl hands a cached connection only to a request for the same scheme, host, port,
// proxy (and its credentials) and TLS settings (authority file, peer and host verification,
// version), so a reused connection is one that passed the same checks.
class HandlePool {
public:
    static HandlePool& instance() {
        static HandlePool* pool = new HandlePool;  // never freed, as the shared caches
        return *pool;
    }

    CURL* take() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!idle_.empty()) {
                CURL* handle = idle_.back();
                idle_.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give(CURL* handle) {
        if (handle == nullptr) return;
        // No option of the finished request (callbacks, their data, headers, body) stays on it;
        // its connections, TLS sessions and resolved names stay.
        curl_easy_reset(handle);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (idle_.size() < kMaxIdle) {
                idle_.push_back(handle);
                return;
            }
        }
        curl_easy_cleanup(handle);
    }

private:
    static constexpr size_t kMaxIdle = 16;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

// The most header text a reply may bring (all its header lines together, those of the redirects
// on the way included): an endless run of header lines must not grow the record without bound.
constexpr size_t kMaxHeaderBytes = 256 * 1024;
// The most body a redirect reply may carry; it is read and dropped.
constexpr int64_t kMaxRedirectBodyBytes = 64 * 1024;
// Redirects followed for one request, at most.
constexpr int kMaxRedirects = 10;

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What the write function of the request answers for the bytes; 0 without one.
int writeToSink(char* bytes, size_t total, RequestParam* request) {
    if (bytes == nullptr || request == nullptr || request->writeFunction == nullptr) return 0;
    return request->writeFunction(bytes, static_cast<unsigned>(total), request->replyBuffer);
}

}  // namespace

// What one perform of a request needs beside the caller's RequestParam: the handle (to tell a
// redirect reply, whose body is dropped, from the reply the caller asked for) and the code of a
// sink that refused the reply.
struct HttpRequest::Transfer {
    RequestParam* param = nullptr;
    CURL* handle = nullptr;
    int stopCode = 0;
    int64_t droppedBytes = 0;
    int judged = -1;  // -1 not yet; 0 the caller's reply; 1 a redirect's body
    bool sawLocation = false;  // the current reply's header lines named a place to go

    bool isRedirectReply() {
        if (judged < 0) {
            long status = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            judged = isRedirectStatus(status) && sawLocation ? 1 : 0;
        }
        return judged == 1;
    }

    // libcurl knows the redirect's address only once the transfer is over, so the body's
    // judgement reads the Location line itself.
    void noteHeaderLine(const char* bytes, size_t total) {
        const std::string line(bytes, total);
        if (line.compare(0, 5, "HTTP/") == 0) sawLocation = false;
        if (line.size() > 9 && strncasecmp(line.c_str(), "location:", 9) == 0 &&
            line.find_first_not_of(" \t\r\n", 9) != std::string::npos)
            sawLocation = true;
    }

    static size_t write(char* bytes, size_t size, size_t count, void* self) {
        Transfer* transfer = static_cast<Transfer*>(self);
        const size_t total = size * count;
        if (transfer->isRedirectReply()) {
            transfer->droppedBytes += static_cast<int64_t>(total);
            if (transfer->droppedBytes <= kMaxRedirectBodyBytes) return total;
            transfer->stopCode = resultcode::kReplyTooLarge;
            return 0;
        }
        const int taken = writeToSink(bytes, total, transfer->param);
        if (taken < 0) transfer->stopCode = taken;
        return taken > 0 ? static_cast<size_t>(taken) : 0;
    }

    static size_t header(char* bytes, size_t size, size_t count, void* self) {
        Transfer* transfer = static_cast<Transfer*>(self);
        // Each reply's header lines start a new judgement of the body that follows them.
        transfer->judged = -1;
        transfer->droppedBytes = 0;
        transfer->noteHeaderLine(bytes, size * count);
        HeaderBuffer* record = transfer->param->headerRecord;
        if (record == nullptr) return size * count;
        if (!record->done && record->text.size() + size * count > kMaxHeaderBytes) {
            transfer->stopCode = resultcode::kReplyTooLarge;
            return 0;
        }
        return curlHeaderCallback(bytes, size, count, transfer->param);
    }
};

namespace {

std::vector<std::string> splitAll(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

const std::set<std::string>& plainHeaderNames() {
    static const std::set<std::string> names = {"Content-Type",   "Date",      "Authorization",
                                                "Content-Length", "Vary",      "Transfer-Encoding",
                                                "Range",          "Connection"};
    return names;
}

bool isPlainHeaderName(const std::string& name) { return plainHeaderNames().count(name) != 0; }

int splitHeaderLine(const std::string& line, std::string& name, std::string& value) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return resultcode::kInvalidArgument;
    name = line.substr(0, colon);
    value = line.substr(colon + 1);
    return 0;
}

size_t curlWriteCallback(char* bytes, size_t size, size_t count, void* param) {
    const int taken = writeToSink(bytes, size * count, static_cast<RequestParam*>(param));
    return taken > 0 ? static_cast<size_t>(taken) : 0;
}

size_t curlReadCallback(char* buffer, size_t size, size_t count, void* param) {
    RequestParam* request = static_cast<RequestParam*>(param);
    if (buffer == nullptr || request == nullptr || request->readFunction == nullptr) return 0;
    const int given = request->readFunction(buffer, static_cast<unsigned>(size * count), request->bodyBuffer);
    return given > 0 ? static_cast<size_t>(given) : 0;
}

size_t curlHeaderCallback(char* bytes, size_t size, size_t count, void* param) {
    RequestParam* request = static_cast<RequestParam*>(param);
    if (bytes == nullptr || request == nullptr || request->headerRecord == nullptr) return 0;
    const size_t total = size * count;
    HeaderBuffer* headers = request->headerRecord;
    if (headers->done) return total;
    char* scratch = static_cast<char*>(std::calloc(total + 1, 1));
    if (scratch == nullptr) return 0;
    std::memcpy(scratch, bytes, total);
    headers->text.append(scratch);  // stops at an embedded zero byte
    std::free(scratch);
    return total;
}

HttpRequest::HttpRequest() : HttpRequest(HTTP_METHOD_NONE) {}

HttpRequest::HttpRequest(_HttpMethod method)
    : method_(method),
      statusCode_(0),
      headerList_(nullptr),
      handle_(nullptr),
      lastUploadSpeed_(0),
      lastDownloadSpeed_(0),
      addressIsSecret_(false) {}

HttpRequest::HttpRequest(const HttpRequest& other)
    : method_(other.method_),
      statusCode_(other.statusCode_),
      headerList_(nullptr),
      handle_(nullptr),
      lastUploadSpeed_(other.lastUploadSpeed_),
      lastDownloadSpeed_(other.lastDownloadSpeed_),
      sendPacer_(other.sendPacer_),
      receivePacer_(other.receivePacer_),
      addressIsSecret_(other.addressIsSecret_) {}

HttpRequest& HttpRequest::operator=(const HttpRequest& other) {
    if (this == &other) return *this;
    method_ = other.method_;
    statusCode_ = other.statusCode_;
    spare_ = other.spare_;
    url_ = other.url_;
    responseHeaders_ = other.responseHeaders_;
    sendPacer_ = other.sendPacer_;
    receivePacer_ = other.receivePacer_;
    lastUploadSpeed_ = other.lastUploadSpeed_;
    lastDownloadSpeed_ = other.lastDownloadSpeed_;
    addressIsSecret_ = other.addressIsSecret_;
    return *this;
}

HttpRequest::~HttpRequest() {
    freeHeaderList();
    if (handle_ != nullptr) {
        HandlePool::instance().give(handle_);
        handle_ = nullptr;
    }
    responseHeaders_.clear();
    url_.clear();
    spare_.clear();
}

bool HttpRequest::isHaveProto(const std::string& uri) {
    return uri.compare(0, 7, "http://") == 0 || uri.compare(0, 8, "https://") == 0;
}

void HttpRequest::setUri(const std::string& base, const std::string& path) {
    url_ = isHaveProto(path) ? path : base + path;
}

void HttpRequest::setHttpMethod(_HttpMethod method) { method_ = method; }

std::map<std::string, std::string>& HttpRequest::getResponseHeaders() { return responseHeaders_; }

void HttpRequest::freeHeaderList() {
    if (headerList_ == nullptr) return;
    if (handle_ != nullptr) curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_slist_free_all(headerList_);
    headerList_ = nullptr;
}

int HttpRequest::setupCurl(RequestParam& param, const Configure& configure, Transfer& transfer) {
    // Every request starts from a clean handle so that no option of an earlier request (custom
    // verb, upload flag, body, callbacks) carries over; connections and caches are kept.
    curl_easy_reset(handle_);
    CURLcode code = CURLE_OK;
#define ZIVRA_SET(option, value)                             \
    do {                                                     \
        code = curl_easy_setopt(handle_, option, value);     \
        if (code != CURLE_OK) return static_cast<int>(code); \
    } while (0)

    if (CURLSH* shared = SharedCaches::handle()) ZIVRA_SET(CURLOPT_SHARE, shared);

    ZIVRA_SET(CURLOPT_URL, url_.c_str());
    ZIVRA_SET(CURLOPT_NOSIGNAL, 1L);
    ZIVRA_SET(CURLOPT_NOPROGRESS, 1L);
    ZIVRA_SET(CURLOPT_TCP_NODELAY, 1L);
    ZIVRA_SET(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // Only the web protocols, also after a redirect: an address named by a reply cannot turn the
    // request into a file read or another protocol.
    ZIVRA_SET(CURLOPT_PROTOCOLS_STR, "http,https");
    ZIVRA_SET(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    // Every https address (also one a redirect leads to) is held to TLS 1.2 at least and verified
    // against the configured authority, whatever UseSSL says: switching the setting off must not
    // weaken a TLS connection. The options have no effect on plain http.
    ZIVRA_SET(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    ZIVRA_SET(CURLOPT_SSL_VERIFYPEER, 1L);
    ZIVRA_SET(CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a CA file the system's store verifies the peer.
    const std::string caFile = zplat::wideToAnsi(configure.CAPath);
    if (!caFile.empty()) ZIVRA_SET(CURLOPT_CAINFO, caFile.c_str());

    // Redirects are judged here, one by one, before anything goes to the address they name (see
    // followRedirect): libcurl would re-send a body to any host a reply names.
    ZIVRA_SET(CURLOPT_FOLLOWLOCATION, 0L);

    DATA_BUFFER_STRU* body = param.bodyBuffer;
    switch (method_) {
        case HTTP_METHOD_GET:
            ZIVRA_SET(CURLOPT_HTTPGET, 1L);
            break;
        case HTTP_METHOD_PUT:
            ZIVRA_SET(CURLOPT_UPLOAD, 1L);
            if (body != nullptr) ZIVRA_SET(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body->size));
            break;
        case HTTP_METHOD_POST:
        case HTTP_METHOD_DELETE:
            if (method_ == HTTP_METHOD_POST) {
                ZIVRA_SET(CURLOPT_POST, 1L);
            } else {
                ZIVRA_SET(CURLOPT_CUSTOMREQUEST, "DELETE");
            }
            if (body != nullptr) {
                // The size goes first: copied post fields are otherwise measured up to their first
                // zero byte, which would cut binary bodies short.
                ZIVRA_SET(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size));
                ZIVRA_SET(CURLOPT_COPYPOSTFIELDS, reinterpret_cast<const char*>(body->data));
            }
            break;
        default:
            break;
    }

    // Every transfer reports its progress, which keeps the speed limits (onProgress).
    progressFunction_ = param.progressFunction;
    progressData_ = param.progressData;
    ZIVRA_SET(CURLOPT_XFERINFOFUNCTION, &HttpRequest::onProgress);
    ZIVRA_SET(CURLOPT_XFERINFODATA, this);
    ZIVRA_SET(CURLOPT_NOPROGRESS, 0L);

    ZIVRA_SET(CURLOPT_READDATA, &param);
    ZIVRA_SET(CURLOPT_READFUNCTION, curlReadCallback);
    // The reply goes to the request's write function (through curlWriteCallback's rule) and its
    // header lines to its record (curlHeaderCallback), except the body of a redirect reply.
    ZIVRA_SET(CURLOPT_WRITEDATA, &transfer);
    ZIVRA_SET(CURLOPT_WRITEFUNCTION, &Transfer::write);
    ZIVRA_SET(CURLOPT_SEEKDATA, &param);
    ZIVRA_SET(CURLOPT_SEEKFUNCTION, seekAdapter);
    ZIVRA_SET(CURLOPT_HEADERDATA, &transfer);
    ZIVRA_SET(CURLOPT_HEADERFUNCTION, &Transfer::header);
    // A reply that grows in memory announces a size past its bound: refused before its first byte.
    if (param.writeFunction == appendToBufferCallback)
        ZIVRA_SET(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));

    if (configure.RequestConnectTimeOut != 0) {
        ZIVRA_SET(CURLOPT_CONNECTTIMEOUT, static_cast<long>(configure.RequestConnectTimeOut));
    }
    if (configure.RequestTimeOut != 0) {
        ZIVRA_SET(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(configure.RequestLowSpeedLimit));
        ZIVRA_SET(CURLOPT_LOW_SPEED_TIME, static_cast<long>(configure.RequestTimeOut));
    }

    if (configure.Proxy.UseProxy) {
        ZIVRA_SET(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        const std::string proxy = zplat::wideToUtf8(configure.Proxy.ProxyServerURL) + ":" +
                                  std::to_string(static_cast<unsigned>(configure.Proxy.ProxyServerPort));
        ZIVRA_SET(CURLOPT_PROXY, proxy.c_str());
        ZIVRA_SET(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (configure.Proxy.UseProxyAuthen) {
            // Name and password as separate options, so that a colon in either cannot move the split.
            const std::string user = zplat::wideToUtf8(configure.Proxy.ProxyUsername);
            const std::string password = zplat::wideToUtf8(configure.Proxy.ProxyPassword);
            ZIVRA_SET(CURLOPT_PROXYUSERNAME, user.c_str());
            ZIVRA_SET(CURLOPT_PROXYPASSWORD, password.c_str());
        }
    } else {
        // No proxy means none: not one taken from the environment either.
        ZIVRA_SET(CURLOPT_PROXY, "");
    }

    ZIVRA_SET(CURLOPT_HEADER, 0L);

#undef ZIVRA_SET
    return 0;
}

int HttpRequest::setHeaders(const std::map<std::string, std::string>& headers) {
    freeHeaderList();
    if (headers.empty()) return 0;
    for (const auto& entry : headers) {
        std::string line;
        if (isPlainHeaderName(entry.first)) {
            line = entry.first + ":" + entry.second;
        } else {
            std::string name, value;
            percentEncode(entry.first, name);
            percentEncode(entry.second, value);
            line = name + ":" + value;
        }
        curl_slist* grown = curl_slist_append(headerList_, line.c_str());
        if (grown == nullptr) {
            freeHeaderList();
            return curlResult(CURLE_OUT_OF_MEMORY);
        }
        headerList_ = grown;
    }
    const CURLcode code = curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headerList_);
    return code == CURLE_OK ? 0 : curlResult(code);
}

int HttpRequest::parseHeaders(void* param) {
    RequestParam* request = static_cast<RequestParam*>(param);
    if (request == nullptr) return resultcode::kInvalidArgument;
    HeaderBuffer* headers = request->headerRecord;
    if (headers == nullptr || !headers->done) return 0;
    responseHeaders_.clear();
    for (const std::string& piece : splitAll(headers->text, "\r\n")) {
        std::string name, value;
        if (splitHeaderLine(piece, name, value) == 0) responseHeaders_[name] = value;
    }
    return 0;
}

int HttpRequest::followRedirect(const std::string& target, long status, RequestParam& param, int hops,
                                _HttpMethod& method) {
    if (!isHaveProto(target)) return curlResult(CURLE_UNSUPPORTED_PROTOCOL);
    // Only to the same server over TLS: the request's body and its Authorization header would
    // otherwise go where the reply says, and a sign-in body holds the name and password.
    const UrlOrigin from = urlOrigin(url_);
    const UrlOrigin to = urlOrigin(target);
    if (!to.valid() || to.scheme != "https" || to.host != from.host || to.port != from.port)
        return resultcode::httpStatus(static_cast<int>(status));
    if (hops >= kMaxRedirects) return resultcode::kTooManyRedirects;
    const bool becomesGet = status == 303 || (method == HTTP_METHOD_POST && (status == 301 || status == 302));
    // A streamed body cannot be read a second time.
    if (!becomesGet && method == HTTP_METHOD_PUT && param.bodyBuffer != nullptr)
        return resultcode::httpStatus(static_cast<int>(status));
    if (curl_easy_setopt(handle_, CURLOPT_URL, target.c_str()) != CURLE_OK)
        return curlResult(CURLE_OUT_OF_MEMORY);
    if (becomesGet && method != HTTP_METHOD_GET) {
        curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
        curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
        method = HTTP_METHOD_GET;
    }
    return 0;
}

int HttpRequest::requestPerform(RequestParam& param, const Configure& configure,
                                const std::map<std::string, std::string>& headers) {
    {
        std::lock_guard<std::mutex> guard(handleLock_);
        if (handle_ == nullptr) handle_ = HandlePool::instance().take();
        if (handle_ == nullptr) return resultcode::kNoRequestHandle;
    }
    Transfer transfer;
    transfer.param = &param;
    transfer.handle = handle_;
    int result = 0;
    const int setupCode = setupCurl(param, configure, transfer);
    if (setupCode != 0) {
        result = -(2000 + setupCode);
    } else if ((result = setHeaders(headers)) == 0) {
        _HttpMethod method = method_;
        for (int hops = 0;; ++hops) {
            transfer.stopCode = 0;
            transfer.judged = -1;
            transfer.sawLocation = false;
            const RatePacer::Clock::time_point start = RatePacer::Clock::now();
            sendPacer_.begin(start);
            receivePacer_.begin(start);
            const CURLcode performed = curl_easy_perform(handle_);
            long status = 0;
            curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
            if (performed != CURLE_OK) {
                // A sink that refused the reply says why better than libcurl's write error.
                result = transfer.stopCode != 0 ? transfer.stopCode : curlResult(performed);
                // A proxy that refuses the tunnel answers with an HTTP status of its own (407 when
                // it wants credentials); that status says more than the receive error libcurl reports.
                long connectStatus = 0;
                curl_easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
                if (performed == CURLE_RECV_ERROR && connectStatus >= 300) {
                    result = mapStatusCode(static_cast<int>(connectStatus));
                }
                break;
            }
            char* location = nullptr;
            curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &location);
            if (isRedirectStatus(status) && location != nullptr && *location != '\0') {
                const std::string target = location;
                result = followRedirect(target, status, param, hops, method);
                if (result == 0) continue;
                CLogAssist::WriteLog("HttpRequest::requestPerform", __LINE__, kModule, loglevel::kError,
                                     result, "redirect to %s not followed", maskSecrets(target).c_str());
                break;
            }
            if (param.headerRecord != nullptr) param.headerRecord->done = true;
            const int parsed = parseHeaders(&param);
            statusCode_ = mapStatusCode(static_cast<int>(status));
            result = statusCode_ != 0 ? statusCode_ : parsed;
            break;
        }
        if (param.headerRecord != nullptr && !param.headerRecord->done) param.headerRecord->done = true;
    }
    freeHeaderList();
    if (result != 0 && result != resultcode::kContentOnServer) {
        const std::string shown = addressIsSecret_ ? maskTransferAddress(url_) : maskSecrets(url_);
        CLogAssist::WriteLog("HttpRequest::requestPerform", __LINE__, kModule, loglevel::kError, result,
                             "request url: %s", shown.c_str());
    }
    addressIsSecret_ = false;
    std::lock_guard<std::mutex> guard(handleLock_);
    curl_off_t speed = 0;
    lastUploadSpeed_ =
        curl_easy_getinfo(handle_, CURLINFO_SPEED_UPLOAD_T, &speed) == CURLE_OK ? static_cast<double>(speed) : 0;
    speed = 0;
    lastDownloadSpeed_ =
        curl_easy_getinfo(handle_, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK ? static_cast<double>(speed) : 0;
    HandlePool::instance().give(handle_);
    handle_ = nullptr;
    return result;
}

// A limit holds for the next requests, and one set while a request runs (from any thread) for
// the rest of it.
int HttpRequest::setUploadSpeedLimit(int64_t bytesPerSecond) {
    if (bytesPerSecond > 0) sendPacer_.setRate(bytesPerSecond);
    return 0;
}

int HttpRequest::setDownloadSpeedLimit(int64_t bytesPerSecond) {
    if (bytesPerSecond > 0) receivePacer_.setRate(bytesPerSecond);
    return 0;
}

// libcurl's transfer-information function, registered as it is.
static_assert(std::is_same<curl_off_t, int64_t>::value, "the progress function takes libcurl's offsets");

int HttpRequest::onProgress(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal,
                            int64_t uploaded) {
    HttpRequest* http = static_cast<HttpRequest*>(self);
    http->sendPacer_.pace(uploaded);
    http->receivePacer_.pace(downloaded);
    if (http->progressFunction_ == nullptr) return 0;
    return http->progressFunction_(http->progressData_, downloadTotal, downloaded, uploadTotal, uploaded);
}

int HttpRequest::setSpeedLimit(bool enable, int64_t uploadLimit, int64_t downloadLimit) {
    if (!enable) return 0;
    if (uploadLimit > 0) setUploadSpeedLimit(uploadLimit);
    if (downloadLimit > 0) setDownloadSpeedLimit(downloadLimit);
    return 0;
}

double HttpRequest::getUploadSpeed() {
    std::lock_guard<std::mutex> guard(handleLock_);
    if (handle_ == nullptr) return lastUploadSpeed_;
    curl_off_t speed = 0;
    curl_easy_getinfo(handle_, CURLINFO_SPEED_UPLOAD_T, &speed);
    return static_cast<double>(speed);
}

double HttpRequest::getDownloadSpeed() {
    std::lock_guard<std::mutex> guard(handleLock_);
    if (handle_ == nullptr) return lastDownloadSpeed_;
    curl_off_t speed = 0;
    curl_easy_getinfo(handle_, CURLINFO_SPEED_DOWNLOAD_T, &speed);
    return static_cast<double>(speed);
}
