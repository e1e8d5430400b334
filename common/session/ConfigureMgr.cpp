/*
 * Keeps the program's settings in one Configure record, filled first from the global Config.ini
 * and then from a per-user ini file laid over it. The constructor reads the global file; init
 * derives the user's file from two ids and then loads it, or creates it by a save. Loads work on a
 * copy of the record and publish it in one assignment, and saves write only a handful of values
 * and read them back. One mutex guards the record's replacement and the per-user path, and it is
 * not held during file access. Exceptions from loading and saving end as result codes.
 */
#include "common/session/ConfigureMgr.h"
#include "common/session/ServerPages.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CInIHelper.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

// The fault-report service of the installation; the build may set its own.
#ifndef ZIVRA_FAULT_REPORT_URL
#define ZIVRA_FAULT_REPORT_URL L"https://faultreport.zivra.invalid:8443/upload"
#endif

namespace {

// Default for both the global and the user file. A user file without the key therefore sets this
// list again, even when the global file named another.
const wchar_t kRetryCodes[] =
    L"-1500;-2006;-2007;-2023;-2026;-2028;-2035;-2052;-2055;-2056;32;-103;-9002;-9003;-1401;-1403;-1007;-"
    L"1009";
const wchar_t kFilterName[] =
    L"CON;PRN;AUX;NUL;COM1;COM2;COM3;COM4;COM5;COM6;COM7;COM8;COM9;LPT1;LPT2;LPT3;LPT4;LPT5;LPT6;LPT7;LPT8;"
    L"LPT9";
// Complements the list of whole names: "CON.txt" equals no entry there, but it begins with "CON."
// here.
const wchar_t kFilterNameStart[] =
    L".;~;CON.;PRN.;AUX.;NUL.;COM1.;COM2.;COM3.;COM4.;COM5.;COM6.;COM7.;COM8.;COM9.;LPT1.;LPT2.;LPT3.;LPT4.;"
    L"LPT5.;LPT6.;LPT7.;LPT8.;LPT9.";
// A value no ini file holds, to tell a missing key from a written one.
const wchar_t kAbsent[] = L"\x01<absent>\x01";
const int kInvalidArgument = resultcode::kInvalidArgument;
const int kItemMissing = resultcode::kItemMissing;
const int kWriteFailed = resultcode::kLocalWriteFailed;

// Reads the leading number and ignores what follows: "500MB" gives 500. Text without a number
// gives 0; for empty text nothing is extracted, so that 0 comes from the initial value.
int64_t stringToInt64(const std::string& text) {
    int64_t value = 0;
    std::istringstream stream(text);
    stream >> value;
    return value;
}

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() == L'\\') return folder + name;
    return folder + L"\\" + name;
}

// Accepts 1 to 5 and swaps anything else for the fallback instead of the nearest bound: 9 with
// fallback 3 gives 3, not 5.
int clampPair(int value, int fallback) { return (value < 1 || value > 5) ? fallback : value; }

// Only the owner may read the user's settings: the stored password lives there.
void restrictToOwner(const std::wstring& file) {
    const size_t slash = file.find_last_of(L'\\');
    // The qualifier matters: without it this function would call itself. The folder is passed
    // without its trailing backslash.
    if (slash != std::wstring::npos) zplat::restrictToOwner(file.substr(0, slash));
    zplat::restrictToOwner(file);
}

// The implementation behind ConfigureMgr::create. load and save are the catching shells around
// loadValues and saveValues, which may throw; new file work belongs in the inner pair.
class ConfigureMgrImpl : public ConfigureMgr {
public:
    ConfigureMgrImpl(UserContext* context, const std::wstring& userConfigPath);
    ~ConfigureMgrImpl() override;

    int save() override;
    int load() override;
    int saveValues();
    int loadValues();
    // Hands out the live record, which stays owned by the manager and ends with it. Its address
    // stays the same, because loads assign into the object instead of replacing it. This access
    // takes no lock; copyConfigure gives a consistent snapshot.
    Configure* getConfigure() override { return configure_; }
    int init(int64_t id, int64_t parentId) override;
    void copyConfigure(Configure& out) override;

private:
    void readGlobal(Configure& record);
    static void readUser(CInIHelper& ini, Configure& record);
    std::wstring userPath();

    UserContext* context_;  // the owner; kept, never used or deleted here
    // May be empty; load and save then answer kInvalidArgument until init has set a path.
    std::wstring userConfigPath_;
    Configure* configure_;
    // Guards the record while a load replaces its values, and the per-user path.
    std::mutex mutex_;
};

ConfigureMgrImpl::ConfigureMgrImpl(UserContext* context, const std::wstring& userConfigPath)
    : context_(context), userConfigPath_(toWindowsPath(userConfigPath)), configure_(new Configure()) {
    // Covers the body only. An allocation that fails in the initializer list above leaves the
    // constructor and becomes the nullptr of create.
    try {
        Configure record;
        record.WorkPath = getCurrentDirectoryPath();
        record.UserDataPath = joinPath(joinPath(getLocalAppDataPath(), L"Zivra"), L"UserData");
        record.ConfigPath = joinPath(record.WorkPath, L"Config.ini");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored ahead of any reading, so the three paths hold even when the global file is
            // absent or reading it throws. init depends on UserDataPath.
            configure_->WorkPath = record.WorkPath;
            configure_->UserDataPath = record.UserDataPath;
            configure_->ConfigPath = record.ConfigPath;
        }
        // Without a global file nothing is read, not even a per-user file that was named.
        if (!isPathExist(record.ConfigPath)) return;
        readGlobal(record);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            *configure_ = record;
        }
        // Has to follow the assignment above, since load starts from a copy of the current record
        // and would otherwise miss the global values. Its result is dropped: if the user file
        // cannot be loaded, the global values stay in force.
        if (!userConfigPath_.empty()) load();
    } catch (...) {
        // The manager keeps the values read so far.
        CLogAssist::WriteLog(__FUNCTION__, __LINE__, "ConfigureMgr", loglevel::kError, resultcode::kFailed,
                             "reading the settings failed");
    }
}

ConfigureMgrImpl::~ConfigureMgrImpl() {
    (void)context_;
    delete configure_;
}

// Returns a copy, so callers can work on the file without the lock. They must not hold it
// themselves: the mutex is not recursive, and copyConfigure locks it again.
std::wstring ConfigureMgrImpl::userPath() {
    std::lock_guard<std::mutex> lock(mutex_);
    return userConfigPath_;
}

void ConfigureMgrImpl::copyConfigure(Configure& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out = *configure_;
}

// Needs WorkPath and ConfigPath set in the record beforehand. A missing key takes the default
// given in its line.
void ConfigureMgrImpl::readGlobal(Configure& c) {
    CInIHelper ini(c.ConfigPath);
    c.Version = ini.readString(L"VERSION", L"Version", L"1.0.0.0");
    c.StorageServerURL = ini.readString(L"NETWORK", L"StorageServerURL", L"");
    c.UseSSL = ini.readInt(L"NETWORK", L"UseSSL", 1) != 0;
    c.Proxy.UseProxy = ini.readInt(L"NETWORK", L"UseProxy", 0) != 0;
    c.Proxy.UseProxyAuthen = ini.readInt(L"NETWORK", L"UseProxyAuthen", 0) != 0;
    c.Proxy.ProxyServerURL = ini.readString(L"NETWORK", L"ProxyServerURL", L"");
    c.Proxy.ProxyServerPort = static_cast<uint16_t>(ini.readInt(L"NETWORK", L"ProxyServerPort", 8080));
    c.Proxy.ProxyUsername = ini.readString(L"NETWORK", L"ProxyUsername", L"");
    // Held in the clear in the record, unlike the user's PassWord, which readUser leaves
    // enciphered.
    c.Proxy.ProxyPassword = decryptString(ini.readString(L"NETWORK", L"ProxyPassword", L""));
    c.RequestTimeOut = ini.readInt(L"NETWORK", L"RequestTimeOut", 180);
    c.RequestLowSpeedLimit = ini.readInt(L"NETWORK", L"RequestLowSpeedLimit", 3072);
    c.RequestConnectTimeOut = ini.readInt(L"NETWORK", L"RequestConnectTimeOut", 20);
    c.CAPath = ini.readString(L"NETWORK", L"CAPath", joinPath(c.WorkPath, L"default.crt"));
    // The default 0 lies outside 1 to 5 on purpose of the fallback: a missing key, 0 or 9 all end
    // as 3, while 5 stays 5.
    c.MaxAsyncTransThread = clampPair(ini.readInt(L"TRANSTASK", L"MaxAsyncTransThread", 0), 3);
    c.MaxAsyncTransTask = clampPair(ini.readInt(L"TRANSTASK", L"MaxAsyncTransTask", 0), 3);
    c.BigFileSize = ini.readInt64(L"TRANSTASK", L"BigFileSize", 104857600);
    c.MaxPartSize = ini.readInt64(L"TRANSTASK", L"MaxPartSize", 524288000);
    c.MinPartSize = ini.readInt64(L"TRANSTASK", L"MinPartSize", 5242880);
    c.MaxPartCount = ini.readInt(L"TRANSTASK", L"MaxPartCount", 10000);
    c.RetryTaskErrorCodes = ini.readString(L"TRANSTASK", L"RetryTaskErrorCodes", kRetryCodes);
    c.RetryTaskInterval = ini.readInt(L"TRANSTASK", L"RetryTaskInterval", 30000);
    c.RetryTaskTimes = ini.readInt(L"TRANSTASK", L"RetryTaskTimes", 5);
    c.UploadFilterPeriod = ini.readInt(L"CONFIGURE", L"UploadFilterPeriod", 10080);
    c.DelayLoading = ini.readInt(L"CONFIGURE", L"DelayLoading", 1000);
    c.DisableAttr = ini.readInt(L"CONFIGURE", L"DisableAttr", 6);
    c.BackupPeriod = ini.readInt(L"CONFIGURE", L"BackupPeriod", 600);
    c.LogSize = ini.readInt64(L"FAULTREPORT", L"LogSize", 5242880);
    c.FaultReportUrl = ini.readString(L"FAULTREPORT", L"FaultReportUrl", ZIVRA_FAULT_REPORT_URL);

    // "c:500|D:2000": per drive (upper case, no colon) a size; pieces without ":" are skipped.
    const std::string sizes = wstringToAnsi(ini.readString(L"CONFIGURE", L"MFTMaxSize", L""));
    // An absent or empty value leaves MFTMaxSize as it was.
    if (!sizes.empty()) {
        std::vector<std::string> pieces;
        splitString(sizes, pieces, "|");
        std::map<std::wstring, int64_t> drives;
        for (const std::string& piece : pieces) {
            const size_t colon = piece.find(':');
            if (colon == std::string::npos) continue;
            // Upper case makes "c" and "C" one drive, and the later piece wins: "c:1|C:2" leaves C
            // with 2. A piece with nothing after the colon stores 0.
            drives[ansiToWString(toUpperA(piece.substr(0, colon)))] = stringToInt64(piece.substr(colon + 1));
        }
        c.MFTMaxSize = drives;
    }
}

// Expects the record to hold the global values already: the thread and task counts fall back to
// them, and fields without a line here keep them. The other keys read here fall back to the
// constants in their lines, so a missing key replaces the global value.
void ConfigureMgrImpl::readUser(CInIHelper& ini, Configure& c) {
    int threads = ini.readInt(L"TRANSTASK", L"MaxAsyncTransThread", 0);
    int tasks = ini.readInt(L"TRANSTASK", L"MaxAsyncTransTask", 0);
    // The two counts are taken from the user file only as a pair. With 4 threads and no task
    // count, both come from the record, and the 4 is dropped.
    if (threads < 1 || tasks < 1) {
        threads = c.MaxAsyncTransThread;
        tasks = c.MaxAsyncTransTask;
    }
    // Catches values above 5 that passed the test before: 9 threads with 2 tasks become 1 and 2.
    c.MaxAsyncTransThread = clampPair(threads, 1);
    c.MaxAsyncTransTask = clampPair(tasks, 1);
    c.MultiThreadsSpeedLimit = ini.readInt64(L"TRANSTASK", L"MultiThreadsSpeedLimit", 1048576);
    c.RetryTaskErrorCodes = ini.readString(L"TRANSTASK", L"RetryTaskErrorCodes", kRetryCodes);
    c.RetryTaskInterval = ini.readInt(L"TRANSTASK", L"RetryTaskInterval", 30000);
    c.RetryTaskTimes = ini.readInt(L"TRANSTASK", L"RetryTaskTimes", 5);
    c.Algorithm = ini.readInt(L"TRANSTASK", L"Algorithm", 1);
    c.LowMD5Size = ini.readInt(L"TRANSTASK", L"LowMD5Size", 256);
    c.MiddleMD5Size = ini.readInt(L"TRANSTASK", L"MiddleMD5Size", 262144);
    SpeedLimitConfig speed;
    speed.UseSpeedLimit = ini.readInt(L"NETWORK", L"UseSpeedLimit", 0) != 0;
    speed.MaxUploadSpeed = ini.readInt64(L"NETWORK", L"MaxUploadSpeed", 0);
    speed.MaxDownloadSpeed = ini.readInt64(L"NETWORK", L"MaxDownloadSpeed", 0);
    c.SpeedLimit = speed;
    c.UploadFilterPeriod = ini.readInt(L"CONFIGURE", L"UploadFilterPeriod", 10080);
    c.DelayLoading = ini.readInt(L"CONFIGURE", L"DelayLoading", 1000);
    c.DisableAttr = ini.readInt(L"CONFIGURE", L"DisableAttr", 6);
    c.BackupPeriod = ini.readInt(L"CONFIGURE", L"BackupPeriod", 600);
    c.UserName = ini.readString(L"USERINFO", L"UserName", L"");
    c.PassWord = ini.readString(L"USERINFO", L"PassWord", L"");  // stays enciphered
    c.AccountGuid = ini.readString(L"USERINFO", L"AccountGuid", L"");
    c.UserDomain = ini.readString(L"USERINFO", L"UserDomain", L"");
    c.DeviceName = ini.readString(L"USERINFO", L"DeviceName", L"");
    c.StorageDomain = ini.readString(L"USERINFO", L"StorageDomain", L"");
    c.LoginType = ini.readInt(L"USERINFO", L"LoginType", 0);
    c.Filter = FilterConfig(ini.readString(L"FILTER", L"Name", kFilterName),
                            ini.readString(L"FILTER", L"NameStart", kFilterNameStart),
                            ini.readString(L"FILTER", L"NameEnd", L"."),
                            ini.readString(L"FILTER", L"NameExt", L"tmp;lnk"));
    c.BackupInterval = ini.readInt64(L"SETTINGS", L"BackupInterval", 600);
}

// Failures of the file layer end at this boundary as result codes.
int ConfigureMgrImpl::load() {
    try {
        return loadValues();
    } catch (...) {
        CLogAssist::WriteLog(__FUNCTION__, __LINE__, "ConfigureMgr", loglevel::kError, resultcode::kFailed,
                             "the user settings cannot be read");
        return resultcode::kFailed;
    }
}

int ConfigureMgrImpl::save() {
    try {
        return saveValues();
    } catch (...) {
        CLogAssist::WriteLog(__FUNCTION__, __LINE__, "ConfigureMgr", loglevel::kError, kWriteFailed,
                             "the user settings cannot be written");
        return kWriteFailed;
    }
}

// Answers kInvalidArgument without a path and kItemMissing without a file. The shared record
// changes only in the last assignment, so an early return or an exception leaves the old values
// whole.
int ConfigureMgrImpl::loadValues() {
    const std::wstring path = userPath();
    if (path.empty()) return kInvalidArgument;
    if (!isPathExist(path)) return kItemMissing;
    // Done on each load, so a file that was already there is restricted too, and before the
    // password is read from it.
    restrictToOwner(path);
    // Read into a copy and replace the values in one step, so no reader sees a half-loaded record.
    Configure record;
    // Starts from the current values, which readUser needs as fallbacks; a fresh Configure would
    // lose the global settings.
    copyConfigure(record);
    record.UserConfigPath = path;
    record.UserConfigFolder = getParentPath(path);
    CInIHelper ini(path);
    readUser(ini, record);
    // A password of the older form, whose key every copy of the program holds, is read this once
    // and stored again sealed for the user.
    if (!record.PassWord.empty() && !isProtectedPassword(record.PassWord)) {
        const std::wstring sealed = protectPassword(decryptString(record.PassWord));
        // If sealing gives nothing, file and record both keep the older form, and a later load
        // tries again.
        if (!sealed.empty()) {
            ini.writeString(L"USERINFO", L"PassWord", sealed);
            // The write reports no result, so the record takes the sealed password only once the
            // file gives it back.
            if (ini.readString(L"USERINFO", L"PassWord", kAbsent) == sealed) record.PassWord = sealed;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    *configure_ = record;
    return 0;
}

// Writes only the two transfer counts, the user name, the password and the login type; changes to
// other fields of the record are not stored. The folder and file are prepared before any value is
// written, and success is reported only after reading back.
int ConfigureMgrImpl::saveValues() {
    const std::wstring path = userPath();
    if (path.empty()) return kInvalidArgument;
    const std::wstring folder = getParentPath(path);
    // Folders are created only when the file does not exist yet; a failure here ends the save
    // before anything is written.
    if (!isPathExist(path) && createOwnerOnlyDirectories(folder) != 0) return resultcode::kFolderFailed;
    // Private before the first byte goes in: the file holds the enciphered password. A file that
    // cannot be made so (a link planted in its place) is not written.
    zplat::createOwnerOnlyFolder(folder);
    if (!zplat::createOwnerOnlyFile(path)) {
        CLogAssist::WriteLog(__FUNCTION__, __LINE__, "ConfigureMgr", loglevel::kError, kWriteFailed,
                             "the user settings file cannot be made private (error %lu)",
                             static_cast<unsigned long>(GetLastError()));
        return kWriteFailed;
    }
    Configure record;
    // A snapshot, so the values written and those compared afterwards are the same even if a load
    // replaces the record meanwhile.
    copyConfigure(record);
    CInIHelper ini(path);
    ini.writeInt(L"TRANSTASK", L"MaxAsyncTransThread", record.MaxAsyncTransThread);
    ini.writeInt(L"TRANSTASK", L"MaxAsyncTransTask", record.MaxAsyncTransTask);
    // Keep this between the counts and the credentials: the restriction is applied again ahead of
    // the write that carries the password.
    restrictToOwner(path);
    // Name, password and login type belong together: one replacement of the file writes all three.
    ini.writeStrings(L"USERINFO", {{L"UserName", record.UserName},
                                   {L"PassWord", record.PassWord},  // as stored: enciphered
                                   {L"LoginType", zplat::formatInt64W(record.LoginType)}});
    // The writes report nothing: read the values back to know that they arrived.
    const bool written = ini.readInt(L"TRANSTASK", L"MaxAsyncTransThread", ~record.MaxAsyncTransThread) ==
                             record.MaxAsyncTransThread &&
                         ini.readInt(L"TRANSTASK", L"MaxAsyncTransTask", ~record.MaxAsyncTransTask) ==
                             record.MaxAsyncTransTask &&
                         ini.readString(L"USERINFO", L"UserName", kAbsent) != kAbsent &&
                         ini.readString(L"USERINFO", L"PassWord", kAbsent) != kAbsent &&
                         ini.readInt(L"USERINFO", L"LoginType", ~record.LoginType) == record.LoginType;
    // For the integers, the default is the complement of the expected value, so a missing key
    // cannot pass: 3 expected reads as -4. The name and password are checked for presence only, so
    // an empty one still counts as written.
    return written ? 0 : kWriteFailed;
}

// Points the manager at the user's file and brings record and file together. The id must be
// positive; parentId is not checked. Parent 1 and id 1001 give UserDataPath\1\1001\Config.ini.
int ConfigureMgrImpl::init(int64_t id, int64_t parentId) {
    if (id <= 0) return kInvalidArgument;
    std::wstring root;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        root = configure_->UserDataPath;
    }
    const std::wstring path = joinPath(
        joinPath(joinPath(root, zplat::formatInt64W(parentId)), zplat::formatInt64W(id)), L"Config.ini");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Must precede load and save, which both fetch the path through userPath. The block ends
        // before they run, because they lock the same mutex.
        userConfigPath_ = path;
    }
    // Without a file yet, save creates one from the values in memory; the result of whichever ran
    // is passed on.
    return isPathExist(path) ? load() : save();
}

}  // namespace

ConfigureMgr::ConfigureMgr() {}
// The base holds nothing to copy here, and the implementation itself cannot be copied because of
// its mutex.
ConfigureMgr::ConfigureMgr(const ConfigureMgr&) {}
ConfigureMgr& ConfigureMgr::operator=(const ConfigureMgr&) { return *this; }
ConfigureMgr::~ConfigureMgr() {}

// The caller receives a plain new object and has to delete it. nullptr means that memory ran out;
// unreadable settings still give a manager, with the values read so far. With an empty
// userConfigPath only the global file is read, and init must name the user's file later.
ConfigureMgr* ConfigureMgr::create(UserContext* context, const std::wstring& userConfigPath) {
    try {
        return new ConfigureMgrImpl(context, userConfigPath);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Cuts the last six characters without looking at them: an address ending in "api/v2" keeps
// everything up to the slash before it. With six characters or fewer the answer is empty, which
// also keeps the subtraction from wrapping around.
std::wstring serverPageRoot(const Configure& configure) {
    const std::wstring& server = configure.StorageServerURL;
    return server.size() > 6 ? server.substr(0, server.size() - 6) : std::wstring();
}
