/*
 * Turns a Linux uid into a Windows-style token, then into an identifier, then back into an account
 * name. The two open calls find an effective uid, through geteuid or the status files under /proc,
 * and hand out a registered UserToken for it. GetTokenInformation packs that token's uid into a
 * 16-byte identifier, and LookupAccountSidW unpacks the uid and looks the account up afresh, so it
 * needs the identifier but not the token. Failures are reported through the last error and a FALSE
 * result.
 */
#include "platform/shell/Token.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/knownfolders/KnownFolders.h"
#include "platform/process/Process.h"
#include "platform/shell/ShellInternal.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

using zplat::shelldetail::UserToken;

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The effective uid of a status file ("Uid: real effective saved fs"); false when unreadable.
bool effectiveUidOf(const std::string& statusPath, uid_t& uid) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "Uid:") != 0) continue;
        unsigned long real = 0, effective = 0;
        // The second number is the one kept: "Uid: 1000 0 0 0" gives 0, the user whose rights the
        // process acts with.
        if (std::sscanf(line.c_str() + 4, "%lu %lu", &real, &effective) != 2) return false;
        uid = static_cast<uid_t>(effective);
        return true;
    }
    return false;
}

BOOL handOut(const std::shared_ptr<UserToken>& token, PHANDLE out) {
    // The last error stays as tokenOfUid set it (1332 when no account has the uid), and the
    // caller's handle stays null.
    if (!token) return FALSE;
    *out = zplat::registerHandle(token);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The binary form of S-1-22-1-<uid>: revision, count, authority (big-endian), sub-authorities.
struct UnixUserSid {
    BYTE revision;
    BYTE subAuthorityCount;
    BYTE authority[6];
    DWORD subAuthority[2];
};
// The struct is copied to and from raw bytes, so it must have no padding: 1 + 1 + 6 + 2 * 4 = 16.
static_assert(sizeof(UnixUserSid) == 16, "identifier layout");

const BYTE kUnixAuthority = 22;
const DWORD kUnixUserKind = 1;

bool uidOfSid(PSID sid, uid_t& uid) {
    if (sid == nullptr) return false;
    UnixUserSid form;
    std::memcpy(&form, sid, sizeof form);
    // The authority is big-endian, so 22 sits in the last of its six bytes.
    const BYTE authority[6] = {0, 0, 0, 0, 0, kUnixAuthority};
    if (form.revision != 1 || form.subAuthorityCount != 2 || std::memcmp(form.authority, authority, 6) != 0 ||
        form.subAuthority[0] != kUnixUserKind)
        return false;
    uid = static_cast<uid_t>(form.subAuthority[1]);
    return true;
}

}  // namespace

BOOL OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
    if (token == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    // The current process is answered from geteuid, with no process id or status file needed.
    if (process == GetCurrentProcess()) return handOut(zplat::shelldetail::tokenOfUid(geteuid()), token);
    const DWORD pid = zplat::processIdOf(process);
    if (pid == 0) return FALSE;
    uid_t uid = 0;
    if (!effectiveUidOf("/proc/" + std::to_string(pid) + "/status", uid)) return fail(ERROR_INVALID_HANDLE);
    // Only root gets a token for a process whose effective uid differs from the caller's.
    if (geteuid() != 0 && uid != geteuid()) return fail(ERROR_ACCESS_DENIED);
    return handOut(zplat::shelldetail::tokenOfUid(uid), token);
}

BOOL OpenThreadToken(HANDLE thread, DWORD, BOOL, PHANDLE token) {
    if (token == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    if (thread != GetCurrentThread()) return fail(ERROR_INVALID_HANDLE);
    // Threads share the process's user unless one changed its own (the kernel keeps credentials
    // per thread; the C library changes them for all threads together).
    uid_t threadUid = 0, processUid = 0;
    const long tid = syscall(SYS_gettid);
    // The main thread's id equals the process id, so its status stands for the process's user. A
    // call from the main thread compares a file with itself and ends in ERROR_NO_TOKEN.
    if (!effectiveUidOf("/proc/self/task/" + std::to_string(tid) + "/status", threadUid) ||
        !effectiveUidOf("/proc/self/task/" + std::to_string(getpid()) + "/status", processUid))
        return fail(ERROR_NO_TOKEN);
    if (threadUid == processUid) return fail(ERROR_NO_TOKEN);
    return handOut(zplat::shelldetail::tokenOfUid(threadUid), token);
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                         DWORD length, PDWORD returnLength) {
    std::shared_ptr<UserToken> user = zplat::lookupHandleAs<UserToken>(token);
    if (!user) return fail(ERROR_INVALID_HANDLE);
    if (informationClass != TokenUser || returnLength == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + sizeof(UnixUserSid));
    *returnLength = needed;
    // The size is already stored here, so a first call with a null buffer learns how much to
    // allocate.
    if (information == nullptr || length < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
    UnixUserSid sid{};
    sid.revision = 1;
    sid.subAuthorityCount = 2;
    sid.authority[5] = kUnixAuthority;
    sid.subAuthority[0] = kUnixUserKind;
    sid.subAuthority[1] = static_cast<DWORD>(user->uid);
    BYTE* bytes = static_cast<BYTE*>(information);
    std::memcpy(bytes + sizeof(TOKEN_USER), &sid, sizeof sid);
    TOKEN_USER head{};
    // The pointer leads into the caller's own buffer, so the identifier lives only as long as that
    // buffer, and a byte copy of it would still point to the old one.
    head.User.Sid = bytes + sizeof(TOKEN_USER);
    head.User.Attributes = 0;
    std::memcpy(bytes, &head, sizeof head);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameLength, LPWSTR domain,
                       LPDWORD domainLength, PSID_NAME_USE use) {
    if (nameLength == nullptr || domainLength == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (systemName != nullptr && *systemName != L'\0') return fail(ERROR_NONE_MAPPED);
    uid_t uid = 0;
    if (!uidOfSid(sid, uid)) return fail(ERROR_NONE_MAPPED);
    std::shared_ptr<UserToken> account = zplat::shelldetail::tokenOfUid(uid);
    if (!account) return fail(ERROR_NONE_MAPPED);
    const std::wstring accountName = zplat::utf8ToWide(account->user);
    WCHAR computer[MAX_PATH];
    DWORD computerLength = MAX_PATH;
    const std::wstring domainName = GetComputerNameW(computer, &computerLength) ? computer : L"";
    const DWORD nameCapacity = *nameLength;
    const DWORD domainCapacity = *domainLength;
    // A capacity must exceed the length to leave room for the zero: a 4-character name needs 5. If
    // either buffer is short, neither is written and both sizes are reported.
    if (name == nullptr || domain == nullptr || nameCapacity <= accountName.size() ||
        domainCapacity <= domainName.size()) {
        *nameLength = static_cast<DWORD>(accountName.size() + 1);
        *domainLength = static_cast<DWORD>(domainName.size() + 1);
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::wmemcpy(name, accountName.c_str(), accountName.size() + 1);
    std::wmemcpy(domain, domainName.c_str(), domainName.size() + 1);
    *nameLength = static_cast<DWORD>(accountName.size());
    *domainLength = static_cast<DWORD>(domainName.size());
    if (use != nullptr) *use = SidTypeUser;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
