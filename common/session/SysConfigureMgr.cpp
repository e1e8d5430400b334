#include "common/session/SysConfigureMgr.h"

#include <cwctype>
#include <mutex>
#include <new>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/CInIHelper.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/RegistryText.h"
#include "common/session/UserContext.h"
#include "platform/clock/Clock.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/text/Text.h"

namespace {

const char kModule[] = "SysConfigureMgr";
const wchar_t kSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";
// A rule that could not be read is asked for again at most this often.
const uint32_t kRetryIntervalMs = 60000;
const wchar_t kProgramFilesX86Suffix[] = L" (x86)";

// The value of the first occurrence of the tag: from the second character after its name up to
// the next ">" (or the end). False when the tag is missing; an empty value leaves value empty.
bool tagValue(const std::wstring& rule, const std::wstring& tag, std::wstring& value) {
    value.clear();
    const size_t at = rule.find(tag);
    if (at == std::wstring::npos) return false;
    const size_t afterName = at + tag.size();
    const size_t start = afterName + 1;
    size_t end = rule.find(L'>', afterName);
    if (end == std::wstring::npos) end = rule.size();
    if (start < end) value = rule.substr(start, end - start);
    return true;
}

// A value that gives no text counts as absent.
bool tagText(const std::wstring& rule, const std::wstring& tag, std::wstring& value) {
    return tagValue(rule, tag, value) && !value.empty();
}

// Whether a part of a list begins with a number as wstringToInt reads it.
bool startsWithNumber(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && iswspace(text[i])) ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    return i < text.size() && text[i] >= L'0' && text[i] <= L'9';
}

bool specialFolder(int number, std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {0};
    if (!SHGetSpecialFolderPathW(nullptr, buffer, number, FALSE)) return false;
    path = buffer;
    if (number == CSIDL_PROGRAM_FILES) {
        const size_t suffix = path.find(kProgramFilesX86Suffix);
        if (suffix != std::wstring::npos) path.erase(suffix);
    }
    return true;
}

}  // namespace

SysConfigureMgr::SysConfigureMgr() = default;
SysConfigureMgr::~SysConfigureMgr() = default;

class SysConfigureMgrImpl : public SysConfigureMgr {
public:
    explicit SysConfigureMgrImpl(UserContext* context) : context_(context) {}

    int getBackupDisableList(std::list<std::wstring>& paths) override;
    bool isBackupDisablePath(const std::wstring& path) override;
    bool isBackupDisableAttr(uint32_t attributes) override;
    SysFilter getSysFilter() override;
    bool isExcludeWindowsFolder() override { return excludeWindowsFolder_; }

private:
    // Loads the rule when it has not been read, or when the last read failed and a minute has
    // passed since; the caller holds mutex_.
    void init();
    void initBackupDisableAttr(const std::wstring& rule);
    void initBackupDisableList(const std::wstring& rule);
    void initSysFilter(const std::wstring& rule);
    std::wstring getMonitorRootPath();

    UserContext* context_;
    bool initialised_ = false;
    // Whether the values come from a rule the server gave; false after a failed read.
    bool ruleRead_ = false;
    uint32_t lastReadTick_ = 0;
    std::wstring ruleStr_;
    int attributeMask_ = 0;
    std::list<std::wstring> disableList_;
    SysFilter filter_;
    const bool excludeWindowsFolder_ = true;
    // The load and the values: concurrent first calls make one server request.
    std::mutex mutex_;
};

SysConfigureMgr* SysConfigureMgr::create(UserContext* context) {
    return new (std::nothrow) SysConfigureMgrImpl(context);
}

void SysConfigureMgrImpl::init() {
    if (initialised_ && (ruleRead_ || GetTickCount() - lastReadTick_ < kRetryIntervalMs)) return;

    ServerSysConfig config;
    int result = resultcode::kFailed;
    NetworkMgr* network = context_->getNetworkMgr();
    if (network != nullptr) {
        RestClient* client = network->getRestClient(RestClient_Plain);
        ConnectionGuarder guard(context_, client);
        result = client->getServerSysConfig(config, OPTION_BACKUP_FORBIDDEN_RULE);
    }
    lastReadTick_ = GetTickCount();
    // After a failure the values below come from an empty rule, until a later read succeeds: one
    // failed request must not drop the administrator's exclusions for the whole session.
    if (result != 0) {
        CLogAssist::WriteLog("SysConfigureMgrImpl::init", __LINE__, kModule, loglevel::kError, result,
                             "failed to get server config.");
    }
    ruleRead_ = result == 0;
    ruleStr_ = utf8ToWString(config.forbiddenBackupRule);
    attributeMask_ = 0;
    disableList_.clear();
    filter_ = SysFilter();
    initBackupDisableAttr(ruleStr_);
    initBackupDisableList(ruleStr_);
    initSysFilter(ruleStr_);
    initialised_ = true;
}

void SysConfigureMgrImpl::initBackupDisableAttr(const std::wstring& rule) {
    CLogAssist::WriteLog("SysConfigureMgrImpl::initBackupDisableAttr", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "ruleStr:%s", wstringToUtf8(rule).c_str());
    std::wstring value;
    if (!tagValue(rule, L"BackupDisableAttr", value)) {
        Configure configure;
        if (ConfigureMgr* configureMgr = context_->getConfigureMgr()) configureMgr->copyConfigure(configure);
        attributeMask_ = configure.DisableAttr;
        return;
    }
    if (!value.empty()) attributeMask_ = wstringToInt(value);
}

void SysConfigureMgrImpl::initBackupDisableList(const std::wstring& rule) {
    CLogAssist::WriteLog("SysConfigureMgrImpl::initBackupDisableList", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "ruleStr:%s", wstringToUtf8(rule).c_str());
    std::wstring line = L"initBackupDisableList:";
    std::wstring value;
    std::wstring folder;

    if (!tagValue(rule, L"BackupDisableSpecial", value)) {
        if (excludeWindowsFolder_) {
            for (int number : {CSIDL_WINDOWS, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
                if (!specialFolder(number, folder)) continue;
                disableList_.push_back(folder);
                line += folder;
            }
        }
    } else if (!value.empty()) {
        std::vector<std::wstring> parts;
        splitString(value, parts, L"|");
        for (const std::wstring& part : parts) {
            // A part that is no number (such as the empty one after a trailing "|") names no
            // folder; reading it as 0 would exclude the desktop.
            if (!startsWithNumber(part)) continue;
            if (!specialFolder(wstringToInt(part), folder)) continue;
            disableList_.push_back(folder);
            line += folder + L"|";
        }
    }

    if (tagText(rule, L"BackupDisablePath", value)) {
        std::vector<std::wstring> parts;
        splitString(value, parts, L"|");
        for (const std::wstring& part : parts) {
            disableList_.push_back(part);
            line += part + L"|";
        }
    }

    if (tagValue(rule, L"BackupDisableSyncDir", value) && value == L"1") {
        const std::wstring root = getMonitorRootPath();
        if (!root.empty()) {
            disableList_.push_back(root);
            line += root + L"|";
        }
    }
    CLogAssist::WriteLog("SysConfigureMgrImpl::initBackupDisableList", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "%s", wstringToUtf8(line).c_str());
}

void SysConfigureMgrImpl::initSysFilter(const std::wstring& rule) {
    std::wstring value;
    if (tagText(rule, L"NameStartWith", value)) filter_.nameStartWith = value;
    if (tagText(rule, L"NameEndWith", value)) filter_.nameEndWith = value;
    if (tagText(rule, L"NameFilter", value)) filter_.nameFilter = value;
    CLogAssist::WriteLog("SysConfigureMgrImpl::initSysFilter", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "ruleStr:%s", wstringToUtf8(rule).c_str());
}

std::wstring SysConfigureMgrImpl::getMonitorRootPath() {
    std::wstring appPath;
    if (!readRegistryText(HKEY_LOCAL_MACHINE, kSettingKey, L"AppPath", appPath)) return std::wstring();
    CInIHelper ini(appPath + L"\\Config.ini");
    std::wstring root = ini.readString(L"CONFIGURE", L"MonitorRootPath", L"");
    while (!root.empty() && root.back() == L'\\') root.pop_back();
    return root;
}

int SysConfigureMgrImpl::getBackupDisableList(std::list<std::wstring>& paths) {
    std::lock_guard<std::mutex> guard(mutex_);
    init();
    paths = disableList_;
    return resultcode::kOk;
}

bool SysConfigureMgrImpl::isBackupDisablePath(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    init();
    for (const std::wstring& entry : disableList_) {
        if (StrCmpIW(entry.c_str(), path.c_str()) == 0) return true;
    }
    return false;
}

bool SysConfigureMgrImpl::isBackupDisableAttr(uint32_t attributes) {
    std::lock_guard<std::mutex> guard(mutex_);
    init();
    return (attributes & static_cast<uint32_t>(attributeMask_)) != 0;
}

SysFilter SysConfigureMgrImpl::getSysFilter() {
    std::lock_guard<std::mutex> guard(mutex_);
    init();
    return filter_;
}
