// Windows-integrated sign-in of the account manager: one GET to the server's web root that the
// HTTP client answers with the logon credentials of the process (Negotiate, else NTLM), and the
// JSON login reply that comes back.
#include <boost/thread/locks.hpp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/JsonParser.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgrImpl.h"
#include "platform/win/LastError.h"
#include "platform/winhttp/WinHttp.h"

namespace {

// Signs in by sending one GET request, repeated on the same handle until a reply ends the loop.
// MakeWinHttpParam turns the configuration into a target, getDeviceInfo fills the device members,
// and the loop in domainAuthen sends, reads status and headers and acts on the status. A 401 opens
// the request to the logon credentials, a 407 picks a proxy scheme for the next pass, and a 200
// brings the JSON reply, which is checked and handed to parseAuthenRsp. stateLock_ is held
// throughout. The result may be a shared result code, a Windows error number or an HTTP status.
constexpr char kModule[] = "NTLMDOMAINAUTHEN";
constexpr char kFunction[] = "UserInfoMgrImpl::domainAuthen";

}  // namespace

namespace {

// The request's target.
struct WinHttpParam {
    std::wstring host;
    std::wstring path;
    // Proxy server and port joined by ":", the form WinHttpOpen takes. It is filled even when
    // useProxy is 0 and is then ignored.
    std::wstring proxy;
    INTERNET_PORT port = 0;
    int useSSL = 0;
    int useProxy = 0;
    // The proxy account is used only after the proxy has answered 407.
    std::wstring proxyUser;
    std::wstring proxyPassword;
};

// Closes its handle once when the operation ends.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    }
    // Copying is ruled out because two owners of one handle would close it twice.
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

// Must be read directly after the failed call, before logging or another system call can replace
// the thread's error number.
int lastError() { return static_cast<int>(GetLastError()); }

void logError(const char* function, int code, const char* text) {
    // __LINE__ is the line of this helper, so the function name and the text have to tell the
    // callers apart. Passing the text through "%s" keeps a percent sign in it from being taken as
    // a format.
    CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kError, code, "%s", text);
}

// Host (from the host name to the end of the address, cut off the path and before its first ":")
// and the components of the address: the Windows error number, 0 on success.
int ParseUrl(const std::wstring& address, std::wstring& host, URL_COMPONENTS& components) {
    // Everything not set below stays zero. Null pointers together with lengths of -1 make
    // WinHttpCrackUrl return pointers into the given address instead of copying, so the address
    // must outlive the components.
    components = URL_COMPONENTS();
    components.dwStructSize = sizeof(URL_COMPONENTS);
    components.dwSchemeLength = static_cast<DWORD>(-1);
    components.dwHostNameLength = static_cast<DWORD>(-1);
    components.dwUrlPathLength = static_cast<DWORD>(-1);
    components.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &components)) {
        const int error = lastError();
        // A failed call must not come back as 0, which callers read as success, so a missing error
        // number is replaced.
        return error != 0 ? error : static_cast<int>(ERROR_INVALID_PARAMETER);
    }
    if (components.lpszHostName == nullptr) return ERROR_INVALID_PARAMETER;
    // The pointer marks a place inside the address and the host is not terminated there, so this
    // string runs on to the address's end.
    std::wstring text(components.lpszHostName);
    if (components.lpszUrlPath != nullptr) {
        // The path pointer also runs to the end of the address, so its length is what has to be
        // cut off. For "server:8443/x" the path "/x" has 2 characters, which leaves "server:8443",
        // and the cut at the colon leaves "server".
        const size_t pathLength = std::wstring(components.lpszUrlPath).size();
        text = text.substr(0, text.size() >= pathLength ? text.size() - pathLength : 0);
    }
    host = text.substr(0, text.find(L':'));
    return 0;
}

int MakeWinHttpParam(WinHttpParam& out, const Configure& configure) {
    // The configured address ends with the 7-character API path; the web root lies before it.
    const std::wstring& server = configure.StorageServerURL;
    // An address of 40 characters keeps its first 33. One of 7 or fewer becomes empty and is
    // refused by the check below.
    const std::wstring address = server.size() > 7 ? server.substr(0, server.size() - 7) : std::wstring();
    std::wstring host;
    // The components point into address, which is why address stays alive until the path has been
    // copied out.
    URL_COMPONENTS components;
    if (address.empty() || ParseUrl(address, host, components) != 0 || host.empty()) {
        CLogAssist::WriteLog("MakeWinHttpParam", __LINE__, kModule, loglevel::kError,
                             resultcode::kInvalidArgument, "ParseUrl of %s failed.",
                             wstringToUtf8(address).c_str());
        return resultcode::kInvalidArgument;
    }
    out.host = host;
    // The pointer is read up to the terminator, so whatever follows the path in the address is
    // taken along with it.
    out.path = components.lpszUrlPath != nullptr ? std::wstring(components.lpszUrlPath) : std::wstring();
    // A request needs a path, so an address that ends after host and port asks for the root.
    if (out.path.empty()) out.path = L"/";
    // The port comes from the address, while the use of TLS comes from the UseSSL setting, so the
    // two settings have to agree.
    out.port = components.nPort;
    out.useSSL = configure.UseSSL ? 1 : 0;
    out.useProxy = configure.Proxy.UseProxy ? 1 : 0;
    out.proxy = configure.Proxy.ProxyServerURL + L":" + std::to_wstring(configure.Proxy.ProxyServerPort);
    out.proxyUser = configure.Proxy.ProxyUsername;
    out.proxyPassword = configure.Proxy.ProxyPassword;
    return 0;
}

// The server's scheme for the logon credentials: Negotiate, then NTLM. Basic would hand the
// credentials over in the clear and is never chosen; 0 when neither is offered.
DWORD chooseAuthScheme(DWORD supported) {
    // The order of the list decides, not the order in which the server names its schemes. If NTLM
    // and Basic are offered, the Negotiate bit is not set, the NTLM bit is, and NTLM is returned.
    for (DWORD scheme :
         {static_cast<DWORD>(WINHTTP_AUTH_SCHEME_NEGOTIATE), static_cast<DWORD>(WINHTTP_AUTH_SCHEME_NTLM)}) {
        if ((supported & scheme) != 0) return scheme;
    }
    return 0;
}

// The proxy's scheme for the configured proxy account: the strongest one it offers.
DWORD chooseProxyScheme(DWORD supported) {
    for (DWORD scheme :
         {static_cast<DWORD>(WINHTTP_AUTH_SCHEME_NEGOTIATE), static_cast<DWORD>(WINHTTP_AUTH_SCHEME_NTLM),
          static_cast<DWORD>(WINHTTP_AUTH_SCHEME_DIGEST), static_cast<DWORD>(WINHTTP_AUTH_SCHEME_BASIC)}) {
        if ((supported & scheme) != 0) return scheme;
    }
    // With none of the four schemes on offer the result is 0, and domainAuthen then sets no proxy
    // credentials on its next pass.
    return 0;
}

bool MakeRequestHeaders(HINTERNET request, const std::wstring& deviceSN, const std::wstring& deviceOS,
                        const std::wstring& deviceName, const std::wstring& deviceAgent) {
    const std::map<std::wstring, std::wstring> headers = {{L"deviceType", L"1"},
                                                          {L"deviceSN", deviceSN},
                                                          {L"deviceOS", deviceOS},
                                                          {L"deviceName", deviceName},
                                                          {L"deviceAgent", deviceAgent}};
    for (const auto& header : headers) {
        // A value that is not known sends no header at all rather than an empty one.
        if (header.second.empty()) continue;
        const std::wstring line = header.first + L":" + header.second;
        // The same request handle passes through here on every round of the sign-in, and add with
        // replace leaves one copy of each header instead of piling them up. The length -1 tells
        // WinHTTP that the line ends at its terminator.
        if (!WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(-1),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            logError("MakeRequestHeaders", lastError(), "WinHttpAddRequestHeaders failed.");
            return false;
        }
    }
    return true;
}

int parseHeaders(const std::wstring& raw, std::map<std::string, std::string>& out) {
    // Empty input is reported as an error, yet the code below still runs and leaves out empty, so
    // results of an earlier reply do not remain.
    const int result = raw.empty() ? resultcode::kInvalidArgument : 0;
    const std::string text = wstringToAnsi(raw);
    out.clear();
    size_t start = 0;
    while (start <= text.size()) {
        // Either character ends a line, so each CR LF pair also produces an empty line; having no
        // colon, it is dropped just like the status line.
        const size_t end = text.find_first_of("\r\n", start);
        const std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t colon = line.find(':');
        // The cut is at the first colon, so a value may contain more of them. Names keep the
        // spelling of the reply, values keep the blank after the colon, and of repeated headers
        // the last one stays.
        if (colon != std::string::npos) out[line.substr(0, colon)] = line.substr(colon + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

// The whole reply body, read until no data remains: 0 or the Windows error number.
int readBody(HINTERNET request, std::string& body, const char*& failedCall) {
    body.clear();
    while (true) {
        // Data arrives in portions: with 8192 and then 100 bytes available, two rounds build a
        // body of 8292 bytes, and the next query reports 0 and ends the loop.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            failedCall = "WinHttpQueryDataAvailable failed.";
            return lastError();
        }
        if (available == 0) return 0;
        // The extra byte is not filled by the read below, which asks for no more than the
        // available count.
        Malloc_Buffer buffer(static_cast<int32_t>(available) + 1);
        if (buffer.data == nullptr) {
            failedCall = "WinHttpReadData failed.";
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer.data, available, &read)) {
            failedCall = "WinHttpReadData failed.";
            return lastError();
        }
        if (read == 0) return 0;
        // Only the bytes really read are appended; that can be fewer than were announced, and the
        // rest is picked up by the next round.
        body.append(reinterpret_cast<const char*>(buffer.data), read);
    }
}

// The leading decimal number of a header value after its blanks; the former value when none.
int networkTypeOf(const std::string& value, int former) {
    // Header values arrive with the blank after the colon still in front, because parseHeaders
    // does not trim them.
    const char* text = value.c_str();
    while (*text == ' ' || *text == '\t') ++text;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // end equal to text means that no digit was found, so the former value stays. " 2" gives 2,
    // "3x" gives 3 and "abc" keeps the former number.
    if (end == text || number < INT32_MIN || number > INT32_MAX) return former;
    return static_cast<int>(number);
}

}  // namespace

int UserInfoMgrImpl::domainAuthen() {
    // Held until the function returns, including all network waits, so the getters of this object
    // block during the sign-in. Nothing called from here may take stateLock_ again.
    boost::lock_guard<boost::mutex> lock(stateLock_);
    // A copy, so all rounds of the sign-in work with the same settings even if the live
    // configuration changes meanwhile.
    const Configure configure = settings();
    WinHttpParam param;
    if (MakeWinHttpParam(param, configure) != 0) {
        logError(kFunction, resultcode::kFailed, "MakeWinHttpParam failed.");
        return resultcode::kFailed;
    }
    // Runs before any connection is opened, so a device that cannot be identified costs no
    // request. It relies on the lock taken above.
    int result = getDeviceInfo();
    if (result != 0) return result;

    // The handles are declared as session, connection, request and are destroyed in the reverse
    // order on every return, children before their parents.
    InternetHandle session(param.useProxy != 0
                               ? WinHttpOpen(L"WinHTTP", WINHTTP_ACCESS_TYPE_NAMED_PROXY, param.proxy.c_str(),
                                             WINHTTP_NO_PROXY_BYPASS, 0)
                               : WinHttpOpen(L"WinHTTP", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                             WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        result = lastError();
        logError(kFunction, result, "WinHttpOpen failed.");
        return result;
    }
    if (param.useSSL != 0) {
        // TLS 1.2 is the only version allowed. Options of a session pass to the handles created
        // from it later, so this has to come before WinHttpConnect.
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                              sizeof(protocols))) {
            result = lastError();
            logError(kFunction, result, "WinHttpSetOption set TLS version failed.");
            return result;
        }
        // The server's certificate is checked against the authority the REST client trusts.
        if (!configure.CAPath.empty() && !zplat::winHttpSetCaFile(session.get(), configure.CAPath)) {
            result = lastError();
            logError(kFunction, result, "WinHttpSetOption set the certificate authority failed.");
            return result;
        }
    }
    InternetHandle connection(WinHttpConnect(session.get(), param.host.c_str(), param.port, 0));
    if (!connection) {
        result = lastError();
        logError(kFunction, result, "WinHttpConnect failed.");
        return result;
    }
    InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", param.path.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              param.useSSL != 0 ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
        result = lastError();
        logError(kFunction, result, "WinHttpOpenRequest failed.");
        return result;
    }

    const std::wstring deviceId = deviceId_, osVersion = osVersion_, deviceName = deviceName_;
    // proxyScheme and previousStatus are the memory of the loop: the first carries a proxy
    // challenge into the following rounds, the second shows whether the same challenge came twice
    // in a row.
    DWORD proxyScheme = 0;
    DWORD previousStatus = 0;
    std::map<std::string, std::string> headers;
    result = 0;
    while (true) {
        // The proxy credentials are set again before every send once a scheme has been chosen,
        // also when a later round answers a challenge of the server itself.
        if (proxyScheme != 0 &&
            !WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY, proxyScheme,
                                   param.proxyUser.c_str(), param.proxyPassword.c_str(), nullptr)) {
            result = lastError();
            logError(kFunction, result, "WinHttpSetCredentials failed.");
            return result;
        }
        if (!MakeRequestHeaders(request.get(), deviceId, osVersion, deviceName, configure.Version)) {
            result = lastError();
            logError(kFunction, result, "MakeRequestHeaders failed.");
            // MakeRequestHeaders has already logged by now, so the error number may have been
            // reset to 0; kFailed keeps that from looking like success.
            return result != 0 ? result : resultcode::kFailed;
        }
        if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                0, 0)) {
            result = lastError();
            logError(kFunction, result, "WinHttpSendRequest failed.");
            return result;
        }
        if (!WinHttpReceiveResponse(request.get(), nullptr)) {
            const int error = lastError();
            // WinHTTP asks for the same request to be sent again. No status has been received, so
            // previousStatus stays unchanged and this round does not count as a repeated
            // challenge.
            if (error == ERROR_WINHTTP_RESEND_REQUEST) {
                result = error;
                continue;
            }
            logError(kFunction, error, "WinHttpReceiveResponse failed.");
            return error;
        }
        DWORD status = 0;
        DWORD statusSize = sizeof(status);
        if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                                 WINHTTP_NO_HEADER_INDEX)) {
            result = lastError();
            logError(kFunction, result, "WinHttpQueryHeaders failed.");
            return result;
        }
        DWORD rawSize = 0;
        // Called without a buffer just to learn the size. It is expected to fail with
        // ERROR_INSUFFICIENT_BUFFER; any other error means there are no headers to fetch.
        WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            nullptr, &rawSize, WINHTTP_NO_HEADER_INDEX);
        const int sizeError = lastError();
        if (sizeError != ERROR_INSUFFICIENT_BUFFER) {
            logError(kFunction, sizeError, "WinHttpQueryHeaders failed.");
            logError(kFunction, result, "parseHeaders failed.");
            return sizeError;
        }
        // rawSize counts bytes, the vector counts characters: 400 bytes give 200 characters and
        // one more, zeroed, that guarantees a terminator.
        std::vector<wchar_t> raw(rawSize / sizeof(wchar_t) + 1, 0);
        if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                 raw.data(), &rawSize, WINHTTP_NO_HEADER_INDEX)) {
            const int error = lastError();
            logError(kFunction, result, "parseHeaders failed.");
            return error;
        }
        if (parseHeaders(std::wstring(raw.data()), headers) != 0) {
            logError(kFunction, result, "parseHeaders failed.");
            return resultcode::kInvalidArgument;
        }

        if (status == 200) {
            std::string body;
            const char* failedCall = "";
            const int readError = readBody(request.get(), body, failedCall);
            if (readError != 0) {
                logError(kFunction, readError, failedCall);
                return readError;
            }
            // The extra byte keeps the allocation above zero for an empty body; length holds the
            // true size without it.
            Malloc_Buffer reply(static_cast<int32_t>(body.size()) + 1);
            if (reply.data == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
            std::memcpy(reply.data, body.data(), body.size());
            reply.length = static_cast<int32_t>(body.size());
            LoginRespInfo info;
            JsonParser::parseLoginRespInfoEx(reply, info);
            // A reply with status 200 counts as a login only if it names the cloud user and the
            // login name, carries both tokens and has a positive lifetime. The check stands before
            // the first assignment to a member, so a rejected reply leaves the former login data
            // in place.
            if (info.cloudUserId <= 0 || info.token.empty() || info.refreshToken.empty() ||
                info.timeout <= 0 || info.loginName.empty()) {
                logError(kFunction, resultcode::kFailed, "authen response information is invalid.");
                return resultcode::kFailed;
            }
            // This reply gives the lifetime in milliseconds.
            info.timeout /= 1000;
            loginName_ = utf8ToWString(info.loginName);
            // The network type comes from a reply header rather than the JSON body, and it has to
            // be in info before parseAuthenRsp receives it. Without the header the parsed value
            // stays.
            const auto networkType = headers.find("x-network-type");
            if (networkType != headers.end())
                info.networkType = networkTypeOf(networkType->second, info.networkType);
            const int stored = parseAuthenRsp(info);
            if (stored != 0) return stored;
            ConfigureMgr* configureMgr = owner_->getConfigureMgr();
            if (configureMgr == nullptr) return resultcode::kFailed;
            // This writes to the live configuration, not to the copy made at the start, and save()
            // then decides the result of the whole sign-in.
            configureMgr->getConfigure()->LoginType = 1;
            return configureMgr->save();
        }
        if (status == 401) {
            DWORD supported = 0, first = 0, target = 0;
            if (!WinHttpQueryAuthSchemes(request.get(), &supported, &first, &target)) {
                result = lastError();
                logError(kFunction, result, "WinHttpQueryAuthSchemes failed.");
                return result;
            }
            // The first 401 is the normal challenge. A second one directly after it means that the
            // logon credentials were refused, and another round would only repeat that; the same
            // exit serves a server that offers neither scheme.
            if (chooseAuthScheme(supported) == 0 || previousStatus == 401) return 401;
            // At this level WinHTTP may answer the challenge with the process's own logon
            // credentials for any server, which is why no user name is set here. The usual
            // exchange is 401, policy set, request sent again, 200.
            DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
            if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof(policy))) {
                result = lastError();
                logError(kFunction, result, "WinHttpSetOption failed.");
                return result;
            }
        } else if (status == 407) {
            DWORD supported = 0, first = 0, target = 0;
            if (!WinHttpQueryAuthSchemes(request.get(), &supported, &first, &target)) {
                result = lastError();
                logError(kFunction, result, "WinHttpQueryAuthSchemes failed.");
                return result;
            }
            proxyScheme = chooseProxyScheme(supported);
            // A repeated 407 means that the proxy refused the configured account or offered no
            // usable scheme, so the loop ends with the status as its result.
            if (previousStatus == 407) return 407;
        } else {
            CLogAssist::WriteLog(kFunction, __LINE__, kModule, loglevel::kError, static_cast<int>(status),
                                 "Error occur.");
            // For any other status the body is read for the log only, as it may hold the server's
            // explanation. If that reading fails, its error is returned in place of the status.
            std::string body;
            const char* failedCall = "";
            const int readError = readBody(request.get(), body, failedCall);
            if (readError != 0) {
                logError(kFunction, readError, failedCall);
                return readError;
            }
            CLogAssist::WriteLog(kFunction, __LINE__, kModule, loglevel::kError, static_cast<int>(status),
                                 "%s", body.c_str());
            return static_cast<int>(status);
        }
        // Reached only after a first 401 or 407, with the next round prepared to answer it.
        previousStatus = status;
        headers.clear();
    }
}
