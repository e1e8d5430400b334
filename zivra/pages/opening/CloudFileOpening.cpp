/*
 * Opens a cloud file by queuing its download into a fresh private folder, and passes a server's
 * online address to the browser only after checking it. For a file, the name is checked first,
 * then old cache folders are cleared, a new one is made and the download is queued; if queuing
 * fails, the new folder is removed again. For an address, scheme, host and user part are compared
 * with the configured server, and the text is searched for the session's tokens. The two halves
 * share no state, and the folders' age is read back from their own names.
 */
#include "zivra/pages/opening/CloudFileOpening.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/LocalNameCheck.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/CredentialMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/fs/DriveMap.h"
#include "platform/knownfolders/KnownFolders.h"
#include "zivra/pages/transfers/TransTaskMgr.h"

namespace Vessa {

// Must stay the same text as kPrefixNarrow below: folders are made and found again here by the
// narrow form, while other code recognises them by this one.
const wchar_t kOpenCacheFolderPrefix[] = L"zivraCache_";

namespace {

const char kModule[] = "CloudFileOpening";
const char kPrefixNarrow[] = "zivraCache_";
// Counts characters without the terminator. GetTempPathW returns the needed size instead of the
// written length when the buffer is too small, so a result above this limit means that the buffer
// holds no usable path.
constexpr DWORD kTempPathLimit = 255;

// The temporary folder in both forms, the Windows one without its trailing separator.
bool temporaryFolder(std::wstring& windowsForm, std::string& linuxForm) {
    wchar_t buffer[kTempPathLimit + 2] = {0};
    const DWORD length = GetTempPathW(kTempPathLimit + 1, buffer);
    if (length == 0 || length > kTempPathLimit) return false;
    windowsForm.assign(buffer, length);
    while (windowsForm.size() > 3 && windowsForm.back() == L'\\') windowsForm.pop_back();
    if (zplat::windowsToLinuxPath(windowsForm, linuxForm) != 0 || linuxForm.empty()) return false;
    while (linuxForm.size() > 1 && linuxForm.back() == '/') linuxForm.pop_back();
    return true;
}

std::wstring joinWindows(const std::wstring& folder, const std::string& name) {
    const std::wstring wide = utf8ToWString(name);
    return folder.size() == 3 && folder[2] == L'\\' ? folder + wide : folder + L"\\" + wide;
}

// The opening time a cache folder's name tells ("zivraCache_<seconds>..."); false when the name
// holds none.
bool secondsInName(const std::string& name, int64_t& seconds) {
    // sizeof counts the terminating zero, hence the minus one: the digits start at index 11. The
    // prefix itself is not checked here; the caller has done that.
    const size_t start = sizeof(kPrefixNarrow) - 1;
    size_t end = start;
    seconds = 0;
    // At most 18 digits are read, which always fit into int64_t, so a long run of digits cannot
    // overflow. For zivraCache_1700_Ab the loop stops at the underscore with 1700.
    while (end < name.size() && end - start < 18 && name[end] >= '0' && name[end] <= '9') {
        seconds = seconds * 10 + (name[end] - '0');
        ++end;
    }
    return end > start;
}

}  // namespace

// Works in two passes: the directory is read and closed first, then the collected folders are
// removed, so that nothing is deleted while readdir is still walking the entries. A temporary
// folder that cannot be found or read counts as nothing removed.
int clearOldOpenCacheFolders(int64_t keepSeconds) {
    std::wstring windowsForm;
    std::string temp;
    if (!temporaryFolder(windowsForm, temp)) return 0;
    DIR* folder = opendir(temp.c_str());
    if (folder == nullptr) return 0;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const uid_t me = geteuid();
    std::vector<std::string> old;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, sizeof(kPrefixNarrow) - 1, kPrefixNarrow) != 0) continue;
        struct stat facts {};
        // lstat: a link named like a cache folder is never followed, nor removed.
        if (fstatat(dirfd(folder), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(facts.st_mode) || facts.st_uid != me) continue;
        int64_t opened = 0;
        if (!secondsInName(name, opened)) opened = static_cast<int64_t>(facts.st_mtime);
        // A folder exactly keepSeconds old stays. With the default of 86400, one opened two days
        // ago (172800) goes, and one whose time lies in the future gives a negative age and stays.
        if (now - opened > keepSeconds) old.push_back(temp + "/" + name);
    }
    closedir(folder);
    int removed = 0;
    for (const std::string& path : old) {
        // The error_code form reports a failed removal here instead of throwing, so one folder
        // that cannot be removed is left out of the count and the loop goes on.
        std::error_code error;
        // remove_all removes links inside the folder as links and never walks into their targets.
        std::filesystem::remove_all(path, error);
        if (!error) ++removed;
    }
    return removed;
}

int makeOpenCacheFolder(std::wstring& folder) {
    folder.clear();
    std::wstring windowsForm;
    std::string temp;
    if (!temporaryFolder(windowsForm, temp)) return ERROR_PATH_NOT_FOUND;
    // The count is ignored: failing to clear old folders does not stop the new opening.
    clearOldOpenCacheFolders();
    // mkdtemp needs the six X at the very end and overwrites them in place, so pattern is a
    // modifiable string and holds the real folder name afterwards.
    std::string pattern =
        temp + "/" + kPrefixNarrow + std::to_string(static_cast<int64_t>(std::time(nullptr))) + "_XXXXXX";
    // mkdtemp makes the folder 0700 under a name nobody could have taken before.
    if (mkdtemp(&pattern[0]) == nullptr) {
        // Saved before logging, because the calls made for the log line may change errno.
        const int error = errno;
        CLogAssist::WriteLog("Vessa::makeOpenCacheFolder", __LINE__, kModule, 300, -1,
                             "the cache folder cannot be made: %s.", std::strerror(error));
        return error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    }
    // Only the last component is taken from the Linux path and joined to the Windows form of the
    // same folder: C:\Temp with /zivraCache_1700000000_Ab12Cd gives
    // C:\Temp\zivraCache_1700000000_Ab12Cd.
    folder = joinWindows(windowsForm, pattern.substr(pattern.rfind('/') + 1));
    return 0;
}

int openCloudFile(const UIFileNode& item) {
    // Checked before anything touches the disk, so a refused item leaves no folder behind.
    if (item.fileInfo.type != FILE_TYPE_FILE || !isSafeLocalName(item.fileInfo.name)) {
        CLogAssist::WriteLog("Vessa::openCloudFile", __LINE__, kModule, 300, resultcode::kInvalidName,
                             "item %lld has no local name; it is not opened.",
                             static_cast<long long>(item.fileInfo.id));
        return resultcode::kInvalidName;
    }
    std::wstring folder;
    const int made = makeOpenCacheFolder(folder);
    if (made != 0) return made;
    // The starter's result is returned whatever becomes of the clean-up below; rmdir removes only
    // an empty directory, so a folder that already holds something would stay.
    const int queued = TransTaskMgr::startDownload({item}, folder, nullptr, true);
    // A folder nothing was queued into stays empty for good: it goes at once.
    if (queued != 0) rmdir(zplat::windowsToLinuxPath(folder).c_str());
    return queued;
}

// ---- online addresses ----

namespace {

// Replaces character by character and keeps the length, so positions found in the lowered text are
// valid in the original too.
std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The host of an http or https address (without port, brackets kept for IPv6), and whether it is
// https and has a user part. False when the address has no host.
struct AddressParts {
    bool https = false;
    bool userPart = false;
    std::wstring host;
};

bool splitAddress(const std::wstring& address, AddressParts& parts) {
    parts = AddressParts();
    const std::wstring lowered = lower(address);
    size_t start = 0;
    if (lowered.compare(0, 8, L"https://") == 0) {
        parts.https = true;
        start = 8;
    } else if (lowered.compare(0, 7, L"http://") == 0) {
        start = 7;
    } else {
        return false;
    }
    const size_t end = address.find_first_of(L"/?#", start);
    std::wstring authority =
        address.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    const size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos) {
        parts.userPart = true;
        authority = authority.substr(at + 1);
    }
    std::wstring host;
    // An IPv6 host contains colons itself, so it is cut at the closing bracket instead: [::1]:9
    // gives [::1]. Only a port may follow the bracket.
    if (!authority.empty() && authority[0] == L'[') {
        const size_t close = authority.find(L']');
        if (close == std::wstring::npos) return false;
        host = authority.substr(0, close + 1);
        const std::wstring rest = authority.substr(close + 1);
        if (!rest.empty() && rest[0] != L':') return false;
    } else {
        host = authority.substr(0, authority.find(L':'));
    }
    // Hosts are compared as text, so one with percent-encoding is refused rather than decoded.
    if (host.empty() || host.find(L'%') != std::wstring::npos) return false;
    parts.host = lower(host);
    return true;
}

// Decodes one level only: %252D becomes %2D, and a second call makes it a hyphen. A percent sign
// without two hex digits after it is kept as it stands, and a plus becomes a blank as in
// form-encoded queries.
std::string percentDecoded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

}  // namespace

bool isAllowedOnlineAddress(const std::wstring& address, const std::wstring& serverUrl,
                            const std::vector<std::string>& secrets) {
    // Browsers read a backslash in a web address as a slash, which would end the host elsewhere
    // than splitAddress does, so such an address is refused before it is split.
    for (wchar_t c : address) {
        if (c <= L' ' || c == 0x7F || c == L'\\') return false;
    }
    AddressParts server;
    AddressParts target;
    if (!splitAddress(serverUrl, server) || !splitAddress(address, target)) return false;
    // The port is not compared, and the server's own address may be http; only the target has to
    // be https.
    if (!target.https || target.userPart || target.host != server.host) return false;
    const std::string written = wstringToUtf8(address);
    std::string decoded = percentDecoded(written);
    // Decoded twice: an address may carry a value encoded once more for a page it forwards to.
    const std::string twice = percentDecoded(decoded);
    for (const std::string& secret : secrets) {
        // Searching for an empty string succeeds in every text, so without this skip an unset
        // token would refuse every address.
        if (secret.empty()) continue;
        if (written.find(secret) != std::string::npos || decoded.find(secret) != std::string::npos ||
            twice.find(secret) != std::string::npos)
            return false;
    }
    return true;
}

bool isAllowedOnlineAddress(UserContext* context, const std::wstring& address) {
    if (context == nullptr) return false;
    ConfigureMgr* configure = context->getConfigureMgr();
    if (configure == nullptr || configure->getConfigure() == nullptr) return false;
    std::vector<std::string> secrets;
    // Without a credential manager the list stays empty and only the character, scheme, user and
    // host checks decide.
    if (CredentialMgr* credentials = context->getCredentialMgr()) {
        secrets.push_back(credentials->getRefreshToken().token);
        secrets.push_back(credentials->getToken().token);
    }
    return isAllowedOnlineAddress(address, configure->getConfigure()->StorageServerURL, secrets);
}

bool openOnlineAddress(UserContext* context, const std::wstring& address) {
    if (!isAllowedOnlineAddress(context, address)) {
        // Not even the address's path is logged: a refused address may carry a token anywhere.
        CLogAssist::WriteLog("Vessa::openOnlineAddress", __LINE__, kModule, 300, -1,
                             "the online address is refused.");
        return false;
    }
    // The context is not null here, because the check above refuses a null one.
    UserInfoMgr* userInfo = context->getUserInfoMgr();
    if (userInfo == nullptr) return false;
    userInfo->OpenIE(address, 1);
    return true;
}

std::string addressForLog(const std::wstring& address) {
    // Without a query or fragment find_first_of gives npos, and substr then keeps the whole
    // address.
    return wstringToUtf8(address.substr(0, address.find_first_of(L"?#")));
}

}  // namespace Vessa
