/*
 * Decides whether a file name is forbidden, acceptable or to be held back as classified. Name
 * rules live in one map guarded by rulesLock_: addFilter rewrites the whole-name, beginning, end
 * and extension kinds into backslash-delimited "contains" patterns, and isFiltered tests the
 * lower-cased name against the map until one rule matches. The constructor fills in the reserved
 * characters and device names through the same addFilter. checkFileName is independent of the
 * rules, and isVelt consults the checker only for certain network types on a device with the other
 * product installed.
 */
#include "common/session/FilterMgr.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/RegistryText.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "common/session/VeltChecker.h"
#include "platform/text/Text.h"

namespace {

const char kModule[] = "FilterMgr";
// A name of this many UTF-16 units or more cannot be kept on the disk with its folder.
const size_t kMaxNameUnits = 247;
const wchar_t kPlinthKey[] = L"SOFTWARE\\Corvane\\Plinth5.0\\Composites\\plinth";
const wchar_t kPlinthKeyWow64[] = L"SOFTWARE\\Wow6432Node\\Corvane\\Plinth5.0\\Composites\\plinth";
const wchar_t kDeviceNames[] =
    L"CON;PRN;AUX;NUL;COM1;COM2;COM3;COM4;COM5;COM6;COM7;COM8;COM9;LPT1;LPT2;LPT3;LPT4;LPT5;LPT6;LPT7;LPT8;"
    L"LPT9";
const wchar_t kDeviceNamesWithDot[] =
    L"CON.;PRN.;AUX.;NUL.;COM1.;COM2.;COM3.;COM4.;COM5.;COM6.;COM7.;COM8.;COM9.;LPT1.;LPT2.;LPT3.;LPT4.;"
    L"LPT5.;LPT6.;LPT7.;LPT8.;LPT9.";
// Network types on which files are checked for classification.
const int kCheckedNetworkTypes[] = {2, 9};

// The size test must come first: with a longer suffix the subtraction would wrap and compare would
// throw out_of_range.
bool endsWith(const std::wstring& text, const std::wstring& suffix) {
    return suffix.size() <= text.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

FilterMgr::FilterMgr() = default;
FilterMgr::FilterMgr(const FilterMgr&) = default;
FilterMgr& FilterMgr::operator=(const FilterMgr&) = default;
FilterMgr::~FilterMgr() = default;

class FilterMgrImpl : public FilterMgr {
public:
    explicit FilterMgrImpl(UserContext* owner);

    bool isFiltered(const std::wstring& path) override;
    int addFilter(const std::wstring& rule, int kind) override;
    bool isVelt(const std::wstring& path) override;
    int checkFileName(const std::wstring& path) override;

private:
    void initReservedNames();
    static bool matches(const std::wstring& name, const std::wstring& rule, int kind);

    UserContext* owner_;
    // Keyed by the rewritten pattern, not by the caller's text, so rules of different kinds that
    // produce the same pattern share one entry.
    std::map<std::wstring, int> rules_;  // lower-cased rule -> kind, in rule order
    boost::mutex rulesLock_;
    std::unique_ptr<VeltChecker> checker_;
};

FilterMgr* FilterMgr::create(UserContext* owner) { return new (std::nothrow) FilterMgrImpl(owner); }

FilterMgrImpl::FilterMgrImpl(UserContext* owner) : owner_(owner) {
    checker_.reset(new (std::nothrow) VeltChecker(owner));
    initReservedNames();
}

void FilterMgrImpl::initReservedNames() {
    for (const wchar_t* character : {L"\"", L"*", L"?", L"<", L">", L"|"})
        addFilter(character, FILTER_CONTAIN);
    // Not a plain "contains" rule, because isFiltered may test a whole path such as "C:\dir\",
    // whose drive colon must not match.
    addFilter(L":", FILTER_NAME_CONTAIN);
    std::vector<std::wstring> names;
    splitString(kDeviceNames, names, L";");
    // Two passes are needed per device: "con" becomes "\con\" and catches only the bare name,
    // while "con." becomes "\con." in the next loop and catches "con.txt". A name such as
    // "console" matches neither.
    for (const std::wstring& name : names) addFilter(name, FILTER_NAME);
    names.clear();
    splitString(kDeviceNamesWithDot, names, L";");
    for (const std::wstring& name : names) addFilter(name, FILTER_NAME_START);
}

// Backslashes stand for the edges of the name, which matches adds on both sides. The extension
// "exe" becomes ".exe\", found in "\setup.exe\" but not in "\setup.exe.bak\". Kinds that are not
// rewritten are stored as given.
int FilterMgrImpl::addFilter(const std::wstring& rule, int kind) {
    if (rule.empty()) return resultcode::kOk;
    std::wstring pattern = toLowerW(rule);
    switch (kind) {
        case FILTER_NAME:
            pattern = L"\\" + pattern + L"\\";
            kind = FILTER_CONTAIN;
            break;
        case FILTER_NAME_START:
            pattern = L"\\" + pattern;
            kind = FILTER_CONTAIN;
            break;
        case FILTER_NAME_END:
            pattern = pattern + L"\\";
            kind = FILTER_CONTAIN;
            break;
        case FILTER_EXTENSION:
            pattern = L"." + pattern + L"\\";
            kind = FILTER_CONTAIN;
            break;
        default:
            break;
    }
    boost::lock_guard<boost::mutex> guard(rulesLock_);
    // Assignment rather than insert, so adding an existing pattern again replaces its kind.
    rules_[pattern] = kind;
    return resultcode::kOk;
}

// Both texts must already be lower-cased, as the comparison is exact. An unknown kind matches
// nothing, so such a rule is stored without effect.
bool FilterMgrImpl::matches(const std::wstring& name, const std::wstring& rule, int kind) {
    switch (kind) {
        case FILTER_START_WITH:
            return name.compare(0, rule.size(), rule) == 0;
        case FILTER_END_WITH:
            return endsWith(name, rule);
        case FILTER_CONTAIN:
            return (L"\\" + name + L"\\").find(rule) != std::wstring::npos;
        case FILTER_NAME_CONTAIN:
            return name.find(L'\\') == std::wstring::npos && name.find(rule) != std::wstring::npos;
        default:
            return false;
    }
}

bool FilterMgrImpl::isFiltered(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    std::wstring name = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
    // A path ending in a backslash has no last part and is tested whole: "D:\con\" is still caught
    // by the pattern "\con\".
    if (name.empty()) name = path;
    const std::wstring lower = toLowerW(name);
    boost::lock_guard<boost::mutex> guard(rulesLock_);
    for (const auto& rule : rules_) {
        if (matches(lower, rule.first, rule.second)) return true;
    }
    return false;
}

int FilterMgrImpl::checkFileName(const std::wstring& path) {
    if (path.empty()) return resultcode::kInvalidFileName;
    const size_t slash = path.find_last_of(L'\\');
    // Unlike isFiltered, this does not fall back to the whole text: a path without a backslash, or
    // ending in one, has an empty name and is refused.
    const std::wstring name = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
    if (name.empty()) return resultcode::kInvalidFileName;
    // The limit counts UTF-16 units, as the disk does.
    if (zplat::wideToUtf16(name).size() >= kMaxNameUnits) return resultcode::kNameTooLong;
    // Reached only by names of 1 to 246 units, so back() has a character to read; the length error
    // takes precedence over the final dot.
    return name.back() == L'.' ? resultcode::kInvalidFileName : resultcode::kOk;
}

bool FilterMgrImpl::isVelt(const std::wstring& path) {
    UserInfoMgr* account = owner_->getUserInfoMgr();
    // Without an account the type is 0, which is not in the checked list, so the file is not held
    // back.
    const int networkType = account != nullptr ? account->getNetworkType() : 0;
    bool checked = false;
    for (int type : kCheckedNetworkTypes) checked = checked || networkType == type;
    // The network type is compared first, which spares the registry and disk lookups on other
    // networks.
    if (!checked || !isCorvaneDevice()) return false;
    if (!checker_) {
        CLogAssist::WriteLog("FilterMgrImpl::isVelt", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "no check library loader, file held back as classified.");
        return true;
    }
    return checker_->isVelt(path);
}

bool FilterMgr::isCorvaneDevice() {
    std::wstring installPath;
    // The second key is tried only when the first cannot be read. A value that is read but empty
    // gives false, as does a folder without the program file.
    if (!readRegistryText(HKEY_LOCAL_MACHINE, kPlinthKey, L"InstallPath", installPath) &&
        !readRegistryText(HKEY_LOCAL_MACHINE, kPlinthKeyWow64, L"InstallPath", installPath)) {
        return false;
    }
    return !installPath.empty() && isPathExist(installPath + L"\\plinth.exe");
}
