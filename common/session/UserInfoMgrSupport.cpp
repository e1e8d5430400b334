/*
 * Lends out a pooled REST client for the length of a scope, merges server quotas with the user's
 * own speed limits, encodes a session cookie as query text and writes a local HTML page that
 * redirects the browser. The pieces share no state: each works on what its caller passes in. The
 * speed limits are written into the caller's Configure, while the page writer only reads its
 * folder from one. Failures come back as a client that tests false or as an empty path, so callers
 * must check for both.
 */
#include "common/session/UserInfoMgrSupport.h"

#include "cloudwire/client/HttpText.h"
#include "common/foundation/Utility.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"
#include "platform/fs/FileSystem.h"
#include "platform/knownfolders/KnownFolders.h"

namespace userinfo {

BorrowedClient::BorrowedClient(UserContext* owner) : owner_(owner) {
    NetworkMgr* network = owner_ != nullptr ? owner_->getNetworkMgr() : nullptr;
    if (network != nullptr) client_ = network->getRestClient(RestClient_Plain);
}

// The guard takes over the borrowed client and ends with this statement, so the client must not be
// used beyond the scope of this object. Nothing is handed back when none was obtained.
BorrowedClient::~BorrowedClient() {
    if (client_ != nullptr) ConnectionGuarder guard(owner_, client_);
}

namespace {

// The pooled limit of one direction: the server's quota, lowered to the user's own limit when
// that is set and smaller; the user's own limit when the server sets none.
int64_t pooledLimit(int64_t quota, int64_t own) {
    // With a quota of 102400, an own limit of 51200 gives 51200, while 204800 or 0 gives 102400.
    // Zero means unset on either side, so it must not win as the smaller number.
    if (quota > 0) return own > 0 && own < quota ? own : quota;
    return own;
}

// Keeps the address inside its quoted attribute: a bare quote would end it early. The browser
// turns "&amp;" back into "&", so the query arrives unchanged.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

void applyServerSpeedLimits(Configure& configure, int64_t uploadQos, int64_t downloadQos) {
    const int64_t up = uploadQos * 1024;
    const int64_t down = downloadQos * 1024;
    // One limited direction is enough to switch limiting on. Quotas of 100 and 0 give 102400 bytes
    // per second up and leave the download at the user's own limit.
    const bool qos = up > 0 || down > 0;
    configure.SpareSpeedLimit.UseSpeedLimit = qos;
    configure.SpareSpeedLimit.MaxUploadSpeed = up;
    configure.SpareSpeedLimit.MaxDownloadSpeed = down;
    configure.PooledSpeedLimit.UseSpeedLimit = configure.SpeedLimit.UseSpeedLimit || qos;
    configure.PooledSpeedLimit.MaxUploadSpeed = pooledLimit(up, configure.SpeedLimit.MaxUploadSpeed);
    configure.PooledSpeedLimit.MaxDownloadSpeed = pooledLimit(down, configure.SpeedLimit.MaxDownloadSpeed);
}

std::string buildCookieQuery(const LoginSSORespInfo& cookie, const std::wstring& redirect) {
    return "name=" + encodeUrlComponent(wstringToUtf8(cookie.name)) +
           "&value=" + encodeUrlComponent(wstringToUtf8(cookie.value)) +
           "&path=" + encodeUrlComponent(wstringToUtf8(cookie.path)) +
           "&domain=" + encodeUrlComponent(wstringToUtf8(cookie.domain)) +
           "&secure=" + (cookie.secure ? "true" : "false") +
           "&redirect=" + encodeUrlComponent(wstringToUtf8(redirect));
}

std::wstring writeForwardingPage(const Configure& configure, const std::string& address) {
    std::wstring folder = configure.UserConfigFolder;
    if (folder.empty()) {
        wchar_t temp[1024] = {};
        if (GetTempPathW(1024, temp) == 0) return std::wstring();
        folder = temp;
    }
    // GetTempPathW returns a path ending in a backslash, and the configured folder may end in one
    // too; dropping it avoids a doubled separator below.
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    const std::wstring path = folder + L"\\remotelogin.html";
    // Share mode 0 keeps others from opening the page until the handle is closed, and
    // CREATE_ALWAYS replaces the page of an earlier call.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::wstring();
    // Restricted before the address is in it: the page carries the session cookie.
    bool written = zplat::restrictToOwner(path) != FALSE;
    if (written) {
        const std::string target = htmlEscaped(address);
        const std::string page =
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
            "<meta name=\"referrer\" content=\"no-referrer\">"
            "<meta http-equiv=\"refresh\" content=\"0;url=" +
            target + "\"></head><body><a href=\"" + target + "\">Zivra</a></body></html>\n";
        DWORD done = 0;
        written = WriteFile(file, page.data(), static_cast<DWORD>(page.size()), &done, nullptr) != FALSE &&
                  done == page.size();
    }
    CloseHandle(file);
    // The handle has to be closed first, since a file opened without delete sharing cannot be
    // deleted. Removing it leaves no half-written page behind.
    if (!written) {
        DeleteFileW(path.c_str());
        return std::wstring();
    }
    return path;
}

}  // namespace userinfo
