// Account information and server switches of the account manager: the ids and names of the user,
// what the accepted login reply said, the server-side records, pictures and switches, the online
// file types and the value-added switches.
#include <boost/thread/locks.hpp>
#include <climits>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/UserInfoMgrImpl.h"
#include "common/session/UserInfoMgrSupport.h"
#include "platform/loader/Loader.h"
#include "platform/win/LastError.h"

namespace {

// Answers account questions in two ways: from members guarded by stateLock_, or by a request
// through a client borrowed from owner_ for one call. The getters copy a member out under the lock
// and the setters replace it under the same lock. Request methods treat a missing client as
// kFailed, and those with an int result hand the client's code back. getOnlineEditFileType and
// updateVipInfo join the two ways: they fetch into locals and then store, so later getters answer
// without a request. stateLock_ is a plain boost::mutex, so code that holds it must not call a
// method that takes it.
constexpr char kModule[] = "UserInfoMgr";

// Gives log lines the qualified operation name: fn("allowShare") yields
// "UserInfoMgrImpl::allowShare".
std::string fn(const char* operation) { return std::string("UserInfoMgrImpl::") + operation; }

using Lock = boost::lock_guard<boost::mutex>;

// The entries of a ";"-separated list. A "," separates too: the server's other reader of these
// lists, the rights check before an online address, splits them at commas, so both readers take
// a list written either way.
std::vector<std::wstring> listEntries(const std::wstring& list) {
    // Empty entries are kept: "doc;docx,xls" gives three entries, "doc;" gives "doc" and an empty
    // one, and an empty list gives a single empty entry. Callers that want no match for an empty
    // list test for it beforehand.
    std::vector<std::wstring> entries;
    size_t start = 0;
    // The bound includes size() itself: after a trailing separator start equals the size, where
    // substr still returns an empty string instead of throwing.
    while (start <= list.size()) {
        const size_t end = list.find_first_of(L";,", start);
        entries.push_back(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return entries;
}

}  // namespace

// ---- identity ----

std::wstring UserInfoMgrImpl::getUserName() {
    // The return value is built while the lock is held, so the caller gets its own string and a
    // sign-in that replaces loginName_ cannot disturb it.
    Lock lock(stateLock_);
    return loginName_;
}
void UserInfoMgrImpl::setUserId(int64_t userId) {
    Lock lock(stateLock_);
    userId_ = userId;
}
void UserInfoMgrImpl::setEnterpriseId(int64_t enterpriseId) {
    Lock lock(stateLock_);
    enterpriseId_ = enterpriseId;
}
void UserInfoMgrImpl::setAccountId(int64_t accountId) {
    Lock lock(stateLock_);
    accountId_ = accountId;
}
int64_t UserInfoMgrImpl::getEnterpriseId() {
    Lock lock(stateLock_);
    return enterpriseId_;
}
int64_t UserInfoMgrImpl::getAccountId() {
    Lock lock(stateLock_);
    return accountId_;
}
int64_t UserInfoMgrImpl::getUserId() {
    Lock lock(stateLock_);
    return userId_;
}
int64_t UserInfoMgrImpl::getCloudUserId() {
    Lock lock(stateLock_);
    return cloudUserId_;
}
std::wstring UserInfoMgrImpl::getDisplayName() {
    Lock lock(stateLock_);
    return displayName_;
}
void UserInfoMgrImpl::setCloudUserId(int64_t cloudUserId) {
    Lock lock(stateLock_);
    cloudUserId_ = cloudUserId;
}
void UserInfoMgrImpl::setDisplayName(const std::wstring& name) {
    Lock lock(stateLock_);
    displayName_ = name;
}

// ---- kept from the login reply ----

LastAccessTerminal UserInfoMgrImpl::getLastAccessTerminal() {
    // The whole structure is copied under one lock, so its fields come from the same login reply.
    Lock lock(stateLock_);
    return lastAccessTerminal_;
}
DeclarationInfo UserInfoMgrImpl::getDeclarationInfo() {
    Lock lock(stateLock_);
    return declaration_;
}
int UserInfoMgrImpl::getNetworkType() {
    Lock lock(stateLock_);
    return networkType_;
}
std::wstring UserInfoMgrImpl::getRole() {
    Lock lock(stateLock_);
    return role_;
}
int UserInfoMgrImpl::syncState() {
    Lock lock(stateLock_);
    return 0;
}
std::wstring UserInfoMgrImpl::getSpareText() {
    Lock lock(stateLock_);
    return spareText_;
}

// ---- asked of the server ----

int UserInfoMgrImpl::allowShare() {
    std::string token;
    int64_t accountId = 0;
    DeviceIdentity device;
    {
        // getDeviceInfo rewrites the device members and takes no lock itself, so it has to run
        // inside this block, and before the identity is copied. The block ends before the request,
        // which keeps other threads from waiting on stateLock_ while the server answers.
        Lock lock(stateLock_);
        const int result = getDeviceInfo();
        if (result != 0) return result;
        token = accessToken_;
        accountId = accountId_;
        device = deviceIdentityLocked();
    }
    // From here on only the local copies are used; a token replaced by another thread in the
    // meantime does not affect this request.
    userinfo::BorrowedClient client(owner_);
    if (!client) return resultcode::kFailed;
    const int result = client->AllowShare(token, "all", accountId, device.deviceId, device.osVersion,
                                          device.deviceName, device.clientVersion, userinfo::kDeviceType);
    // kFailed is returned like any other failure but leaves no log line; every other nonzero code
    // is logged.
    if (result != 0 && result != resultcode::kFailed) {
        CLogAssist::WriteLog(fn("allowShare"), __LINE__, kModule, loglevel::kError, result,
                             "allowShare failed.");
    }
    return result;
}

std::wstring UserInfoMgrImpl::getServerUrl(const _SERVICE_TYPE& service) {
    Lock lock(stateLock_);
    userinfo::BorrowedClient client(owner_);
    std::string address;
    const int result = client ? client->getServerUrl(service, address) : resultcode::kFailed;
    // The return type has no room for a code, so callers see a failure as an empty address and the
    // code itself goes to the log.
    if (result != 0) {
        CLogAssist::WriteLog(fn("getServerUrl"), __LINE__, kModule, loglevel::kError, result,
                             "getServerUrl failed.");
        return std::wstring();
    }
    return utf8ToWString(address);
}

int UserInfoMgrImpl::getSystemConfig(SystemConfigInfo& info) {
    userinfo::BorrowedClient client(owner_);
    // Without a client the request is skipped, info stays as the caller passed it, and kFailed
    // takes the same logging path as a failed request.
    const int result = client ? client->getSystemConfig(info) : resultcode::kFailed;
    if (result != 0) {
        CLogAssist::WriteLog(fn("getSystemConfig"), __LINE__, kModule, loglevel::kError, result,
                             "getSystemConfig failed.");
    }
    return result;
}

int UserInfoMgrImpl::getUpdateInfoNew(UpdateInfoNew& info) {
    userinfo::BorrowedClient client(owner_);
    const int result = client ? client->getupdateInfoNew(info) : resultcode::kFailed;
    if (result != 0) {
        CLogAssist::WriteLog(fn("getUpdateInfoNew"), __LINE__, kModule, loglevel::kError, result,
                             "getUpdateInfonew failed.");
    }
    return result;
}

int UserInfoMgrImpl::getCurUserInfo(int64_t userId, StorageUserInfo& info) {
    userinfo::BorrowedClient client(owner_);
    // The record asked for is that of the userId argument, which need not be the userId_ kept
    // here; nothing from the reply is stored in this object.
    const int result = client ? client->getCurUserInfo(userId, info) : resultcode::kFailed;
    if (result != 0) {
        CLogAssist::WriteLog(fn("getCurUserInfo"), __LINE__, kModule, loglevel::kError, result,
                             "getCurUserInfo failed.");
    }
    return result;
}

int UserInfoMgrImpl::getCompanyLogo(const std::wstring& filePath) {
    userinfo::BorrowedClient client(owner_);
    // The client takes the target path as UTF-8, so the wide path is converted first. The caller
    // receives only the result code; the picture itself goes to the file.
    const int result = client ? client->downloadLogo(wstringToUtf8(filePath)) : resultcode::kFailed;
    if (result != 0) {
        CLogAssist::WriteLog(fn("getCompanyLogo"), __LINE__, kModule, loglevel::kError, result,
                             "getCompanyLogo failed.");
    }
    return result;
}

int UserInfoMgrImpl::getUserHeadPortrail(const int64_t& userId, std::wstring filePath) {
    userinfo::BorrowedClient client(owner_);
    const int result =
        client ? client->downloadUserHeadPortrail(userId, wstringToUtf8(filePath)) : resultcode::kFailed;
    if (result != 0) {
        CLogAssist::WriteLog(fn("getUserHeadPortrail"), __LINE__, kModule, loglevel::kError, result,
                             "getUserHeadPortrail failed.");
    }
    return result;
}

int UserInfoMgrImpl::getAppUserInfo(int64_t userId, AppUserInfo& info) {
    userinfo::BorrowedClient client(owner_);
    const int result = client ? client->GetAppUserInfo(userId, info) : resultcode::kFailed;
    if (result != 0) {
        CLogAssist::WriteLog(fn("getAppUserInfo"), __LINE__, kModule, loglevel::kError, result,
                             "getAppUserInfo failed.");
    }
    return result;
}

// ---- online editing ----

int UserInfoMgrImpl::getOnlineEditFileType() {
    // The reply lands in locals, so a failed request leaves the lists, limit and switch of the
    // last successful one in force.
    std::wstring preview, edit;
    int64_t sizeMax = 0;
    bool canEdit = false;
    int result = resultcode::kFailed;
    {
        // The inner block ends the borrowing of the client before stateLock_ is taken below, so
        // the two are not held together.
        userinfo::BorrowedClient client(owner_);
        if (client) result = client->getOnlineEditEnable(preview, edit, sizeMax, canEdit);
    }
    if (result != 0) {
        CLogAssist::WriteLog(fn("getOnlineEditFileType"), __LINE__, kModule, loglevel::kError, result,
                             "getOnlineEditFileType failed.");
        return result;
    }
    // The four members change under one lock, so no reader meets new lists with an old switch.
    // With canEdit true a limit of 3000000000 is stored as 2147483647 and one of 5000 as it is;
    // with canEdit false the stored limit is 0.
    Lock lock(stateLock_);
    previewTypes_ = preview;
    editTypes_ = edit;
    // The interface gives the limit as an int: a limit beyond it is the largest one it can tell.
    onlineEditSizeMax_ = canEdit ? static_cast<int>(sizeMax > INT_MAX ? INT_MAX : sizeMax) : 0;
    canEdit_ = canEdit;
    return 0;
}

std::wstring UserInfoMgrImpl::getOnlinePreviewTypes() {
    // Answers from the list getOnlineEditFileType stored and sends no request, so a change on the
    // server shows only after that method has run again.
    Lock lock(stateLock_);
    return previewTypes_;
}

std::wstring UserInfoMgrImpl::getOnlineEditTypes() {
    Lock lock(stateLock_);
    return editTypes_;
}

bool UserInfoMgrImpl::isOnlineEditType(const std::wstring& extension) {
    Lock lock(stateLock_);
    if (editTypes_.empty()) return false;
    for (const std::wstring& entry : listEntries(editTypes_)) {
        // Leading dots are dropped from the list entry but not from the argument: the entry
        // ".docx" matches "docx", while an extension passed as ".docx" matches nothing. An entry
        // made only of dots becomes empty. The comparison is case-sensitive.
        const size_t first = entry.find_first_not_of(L'.');
        const std::wstring bare = first == std::wstring::npos ? std::wstring() : entry.substr(first);
        if (bare == extension) return true;
    }
    return false;
}

bool UserInfoMgrImpl::isOnlinePreviewType(const std::wstring& extension) {
    Lock lock(stateLock_);
    // Preview depends on the editing switch as well: while canEdit_ is false, no extension counts
    // as a preview type, whatever the list holds.
    if (!canEdit_ || previewTypes_.empty()) return false;
    for (const std::wstring& entry : listEntries(previewTypes_)) {
        // Entries are compared whole here, without dropping dots, so the argument has to be
        // written exactly as in the server's list.
        if (entry == extension) return true;
    }
    return false;
}

int UserInfoMgrImpl::getOnlineEditSizeMax() {
    // Zero is also the answer when the server has editing switched off, because
    // getOnlineEditFileType stores 0 in that case.
    Lock lock(stateLock_);
    return onlineEditSizeMax_;
}

// ---- value-added switches ----

int UserInfoMgrImpl::getVipFlags(VipRespInfo& flags) {
    // Reads the cache that setVipFlags fills and therefore cannot fail; updateVipInfo is the
    // method that renews it from the server.
    Lock lock(stateLock_);
    flags = vipFlags_;
    return 0;
}

int UserInfoMgrImpl::updateVipInfo() {
    VipRespInfo flags;
    int result = resultcode::kFailed;
    {
        userinfo::BorrowedClient client(owner_);
        if (client) result = client->getVipInfo(flags);
    }
    if (result != 0) flags = VipRespInfo();  // a failed request clears the cache
    // setVipFlags takes stateLock_ itself, so the lock must not be held at this call. It runs
    // after a failure too, with default flags, so switches from an earlier reply do not outlive a
    // failed refresh.
    setVipFlags(flags);
    return result;
}

void UserInfoMgrImpl::setVipFlags(const VipRespInfo& flags) {
    Lock lock(stateLock_);
    vipFlags_ = flags;
}

bool UserInfoMgrImpl::getVipSecretLevel() {
    // Asks the server at each call and neither reads nor updates vipFlags_. The && chain stops at
    // the first failure, so a missing client or a failed request reads as switched off.
    VipRespInfo flags;
    userinfo::BorrowedClient client(owner_);
    return client && client->getVipInfo(flags) == 0 && flags.secretLevel;
}

bool UserInfoMgrImpl::getVipOnlineEdit() {
    // Works like getVipSecretLevel: a fresh request each time, with false standing for both "off"
    // and "could not be asked".
    VipRespInfo flags;
    userinfo::BorrowedClient client(owner_);
    return client && client->getVipInfo(flags) == 0 && flags.ONLINEEDIT;
}

// ---- the Windows user ----

bool UserInfoMgrImpl::isAdministratorUser() {
    // The full path of the system directory is given so that the loader does not search other
    // folders for a library of the same name.
    const std::wstring path = getSystemDirectoryPath() + L"shell32.dll";
    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr) {
        CLogAssist::WriteLog(fn("isAdministratorUser"), __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "failed to load library of %s.",
                             wstringToUtf8(path).c_str());
        return false;
    }
    using IsUserAnAdminFunction = BOOL (*)();
    auto isAdmin = reinterpret_cast<IsUserAnAdminFunction>(GetProcAddress(library, "IsUserAnAdmin"));
    if (isAdmin == nullptr) {
        CLogAssist::WriteLog(fn("isAdministratorUser"), __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "failed to load function of IsUserAnAdmin.");
        // Each exit after a successful load releases the library once, which keeps its load count
        // balanced across repeated calls.
        FreeLibrary(library);
        return false;
    }
    // The answer is taken before FreeLibrary, because the function pointer must not be called once
    // the library has been released.
    const bool admin = isAdmin() == 1;
    FreeLibrary(library);
    return admin;
}
