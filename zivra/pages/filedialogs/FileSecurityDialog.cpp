/*
 * Lets a user set a file's security level, its expiry time and the level that follows. InitWindow
 * refreshes the member's level, reads the enterprise's levels and fills both combos with those not
 * above the user's own. From then on levels_ holds just the offered levels in combo order, and
 * this shared position is how onOk turns a selected row back into a level id. onOk sends the ids
 * with the expiry text and keeps the server's answer in securityResult before closing. If the
 * levels cannot be read, the combos stay empty and OK sends nothing.
 */
#include "zivra/pages/filedialogs/FileSecurityDialog.h"

#include <cstdio>
#include <ctime>
#include <list>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/clock/Clock.h"
#include "platform/text/Text.h"
#include "zivra/pages/filedialogs/FileDialogCaption.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr char kModule[] = "FileSecurityDialog";

// A level text read as an integer; 0 when it holds none.
long long levelNumber(const std::wstring& text) {
    // Parsing stops at the first character that is not part of the number, so "3a" reads as 3,
    // while "abc" throws and reads as 0. A level without a number therefore ranks as 0.
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (...) {
        return 0;
    }
}

}  // namespace

FileSecurityDialog::FileSecurityDialog(UserContext* userContext, const TeamspaceMembership& membership,
                                       const FILE_DIR_INFO& node)
    : userContext_(userContext), membership_(membership), node_(node) {}

FileSecurityDialog::~FileSecurityDialog() {
    closeButton_ = okButton_ = nullptr;
    expiryPicker_ = nullptr;
    levelCombo_ = expiredLevelCombo_ = nullptr;
}

LPCTSTR FileSecurityDialog::GetWindowClassName() const { return L"FileSecurityDialog"; }
CDuiString FileSecurityDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString FileSecurityDialog::GetSkinFile() { return L"FileSecurityDialog.xml"; }

LRESULT FileSecurityDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return fileDialogHitTest(GetHWND(), m_PaintManager, lParam);
}

bool FileSecurityDialog::localTimeOf(int64_t utcFileTime, SYSTEMTIME& local) {
    FILETIME ft;
    // FILETIME holds the 64-bit count as two halves: 0x100000002 splits into low 2 and high 1. The
    // unsigned casts keep the shift from carrying a sign bit into the high half.
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(utcFileTime) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(utcFileTime) >> 32);
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&ft, &utc)) return false;
    // The zone's offset at that instant, daylight saving included, not the bias of today.
    return SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != FALSE;
}

std::string FileSecurityDialog::expiryText(const SYSTEMTIME& local) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    t.tm_year = local.wYear - 1900;
    t.tm_mon = local.wMonth - 1;
    t.tm_mday = local.wDay;
    t.tm_hour = local.wHour;
    t.tm_min = local.wMinute;
    t.tm_sec = local.wSecond;
    t.tm_wday = local.wDayOfWeek;
    // The zone decides whether daylight saving applies at that local time.
    t.tm_isdst = -1;
    const long long seconds = static_cast<long long>(std::mktime(&t));
    char text[48];
    // The three-digit padding keeps the milliseconds in their decimal places: 1700000000 seconds
    // and 7 ms give 1700000000007, whereas an unpadded 7 would give a number a hundred times
    // smaller.
    std::snprintf(text, sizeof text, "%lld%03lld", seconds,
                  static_cast<long long>(local.wMilliseconds % 1000));
    return text;
}

// Adds the entries not above the user's level, in levelEntries_ order. InitWindow narrows levels_
// with the same comparison in the same order, so a row's position is also its index there; change
// one filter and the other has to follow.
void FileSecurityDialog::fillCombo(CComboUI* combo) {
    const long long own = levelNumber(zplat::utf8ToWide(ownLevelText_));
    for (const LevelEntry& entry : levelEntries_) {
        if (levelNumber(entry.level) > own) continue;
        auto* element = new CListLabelElementUI;
        std::wstring text = processLanguage().getCommonText(entry.name);
        // A name without a translation shows as name and level, for example Internal(2).
        if (text.empty()) text = entry.name + L"(" + entry.level + L")";
        element->SetText(text.c_str());
        // A refused element has no owner, so it is freed here.
        if (!combo->Add(element)) delete element;
    }
}

// The steps depend on their order: the refreshed secretLevelId picks the own level text, and that
// text decides what the combos offer. A missing control ends the method before any level is read,
// which leaves levels_ empty and OK without effect.
void FileSecurityDialog::InitWindow() {
    closeButton_ = m_PaintManager.FindControl(L"FielSercurity_close_btn");
    okButton_ = m_PaintManager.FindControl(L"FielSercurity_ok_btn");
    expiryPicker_ = dynamic_cast<CDateTimeUI*>(m_PaintManager.FindControl(L"FielSercurity_ComboTime"));
    levelCombo_ = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"FielSercurity_ComboBefore"));
    expiredLevelCombo_ = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"FielSercurity_ComboAfter"));
    if (closeButton_ == nullptr || okButton_ == nullptr || expiryPicker_ == nullptr ||
        levelCombo_ == nullptr || expiredLevelCombo_ == nullptr)
        return;
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    UserInfoMgr* account = userContext_ != nullptr ? userContext_->getUserInfoMgr() : nullptr;

    // 1. The user's level as the team space has it now.
    if (spaces != nullptr) {
        std::list<TeamspaceMembership> members;
        int64_t total = 0;
        const int32_t listed = spaces->listTeamspaceMembers(members, total, membership_.teamspace.id, "",
                                                            TEAMSPACE_ROLE_ALL, 0, 100, "teamRole", "ASC");
        // A failed listing is only logged. Unless a listed member matches, the level passed in by
        // the opener stays in force.
        if (listed != 0) {
            CLogAssist::WriteLog("Vessa::FileSecurityDialog::InitWindow", __LINE__, kModule, loglevel::kError,
                                 listed, "listTeamspaceMembers failed.");
        }
        // The match is on the membership's id, and only the dialog's own copy is updated.
        for (const TeamspaceMembership& m : members)
            if (m.id == membership_.id) membership_.secretLevelId = m.secretLevelId;
    }

    // 2. The enterprise's levels and the user's own level text.
    bool levelsRead = false;
    if (spaces != nullptr && account != nullptr)
        levelsRead =
            spaces->getSecretLevel(account->getAccountId(), account->getEnterpriseId(), levels_) == 0;
    // Both lists are filled together or stay empty together. When no level has the member's id,
    // ownLevelText_ stays empty and counts as 0, so only levels numbered 0 or less are offered.
    if (levelsRead) {
        for (const SecurityItem& item : levels_) {
            levelEntries_.push_back(LevelEntry{item.level, item.name, item.id});
            if (item.id == membership_.secretLevelId) ownLevelText_ = zplat::wideToUtf8(item.level);
        }
    } else {
        levels_.clear();
    }

    // 3. The expiry date, in local time.
    expiryPicker_->SetDataType(false);
    SYSTEMTIME shown{};
    // Zero stands for no expiry date: the picker then starts at the current local time.
    if (node_.expiredDate != 0) {
        // A time that cannot be converted shows as zero (the notice it would raise has no owner here).
        if (!localTimeOf(node_.expiredDate, shown)) shown = SYSTEMTIME{};
        expiryPicker_->SetTime(&shown);
        expiryPicker_->SetTimeNew(true);
    } else {
        GetLocalTime(&shown);
        expiryPicker_->SetTime(&shown);
        expiryPicker_->SetTimeNew(false);
    }

    // 4. The combos, and the positions of the file's levels.
    if (levelEntries_.empty()) return;
    fillCombo(levelCombo_);
    fillCombo(expiredLevelCombo_);
    const long long own = levelNumber(zplat::utf8ToWide(ownLevelText_));
    std::vector<SecurityItem> offered;
    // With an own level of 2 and levels 1, 2 and 3, the combos show two rows and levels_ keeps 1
    // and 2, so row 1 addresses level 2.
    for (const SecurityItem& item : levels_)
        if (levelNumber(item.level) <= own) offered.push_back(item);
    levels_.swap(offered);
    // The first row is the fallback. It stays selected when the file's level lies above the user's
    // own and is therefore not among those offered.
    if (levelCombo_->GetCount() > 0) levelCombo_->SelectItem(0);
    if (expiredLevelCombo_->GetCount() > 0) expiredLevelCombo_->SelectItem(0);
    for (size_t i = 0; i < levels_.size(); ++i) {
        const int position = static_cast<int>(i);
        if (levels_[i].id == node_.secretLevelId && position < levelCombo_->GetCount())
            levelCombo_->SelectItem(position);
        if (levels_[i].id == node_.expiredSecretLevelId && position < expiredLevelCombo_->GetCount())
            expiredLevelCombo_->SelectItem(position);
    }
    // A file without a level after expiry preselects the fourth entry, when there is one.
    if (node_.expiredSecretLevelId == 0 && expiredLevelCombo_->GetCount() > 3)
        expiredLevelCombo_->SelectItem(3);
}

// Turns the two combo positions into level ids and sends them. The chosen ids are written only
// after both positions have passed the range check, so a rejected OK leaves them as they were.
void FileSecurityDialog::onOk() {
    const int levelAt = levelCombo_ != nullptr ? levelCombo_->GetCurSel() : -1;
    const int expiredAt = expiredLevelCombo_ != nullptr ? expiredLevelCombo_->GetCurSel() : -1;
    const int count = static_cast<int>(levels_.size());
    // Positions that address no offered level send nothing: the dialog stays open.
    if (levelAt < 0 || levelAt >= count || expiredAt < 0 || expiredAt >= count || expiryPicker_ == nullptr)
        return;
    chosenLevelId = static_cast<int>(levels_[static_cast<size_t>(levelAt)].id);
    chosenExpiredLevelId = static_cast<int>(levels_[static_cast<size_t>(expiredAt)].id);
    const std::string expiry = expiryText(expiryPicker_->GetTime());
    TeamspaceResMgr* spaces = userContext_ != nullptr ? userContext_->getTeamspaceResMgr() : nullptr;
    // The result has to be stored before Close, because the opener reads it when the modal run
    // ends. Without a manager it is -1.
    securityResult = spaces != nullptr ? spaces->setSecurityFile(node_.ownedBy, node_.id, expiry,
                                                                 chosenLevelId, chosenExpiredLevelId)
                                       : -1;
    Close(1);
}

void FileSecurityDialog::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"FielSercurity_close_btn") {
        // Replaces the initial -1, so the opener can tell this button from a window closed by its
        // frame.
        securityResult = 1;
        Close(1);
    } else if (name == L"FielSercurity_ok_btn") {
        onOk();
    }
}

}  // namespace Vessa
