#pragma once
// The settings window of the signed-in user (class "DUI_SETTINGFRAME_CLS_NAME", skin
// "settingFrame.xml"): the account's data with links to its web pages, the transfer settings
// (parallel transfers, speed limits, download folder) and the advanced settings (automatic start,
// notifications, remembered password, automatic and domain sign-in, the daily full backup).
//
// The window keeps no copy of what is stored: every load and every change test reads the
// registry and the user's Config.ini again, so a value another part of the program changed is
// seen at the next test. OK stores and keeps the window open; Cancel and Close ask whether to
// store and, when a stored change needs it, whether to restart the program.
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/dui/Dui.h"
#include "platform/registry/Registry.h"

class UserContext;

namespace Vessa {

class NoticeMgr;
class CSearchTxtUI;

// "SOFTWARE\Microsoft\Windows\CurrentVersion\Run": the automatic start entry "Zivra" (and the
// older product's "Pelorn", removed when automatic start goes off).
extern const wchar_t* const kAutoRunKey;
// The text "Type.ini" holds for the update service, by whether automatic start is on.
extern const wchar_t* const kTypeIniUpdate;
extern const wchar_t* const kTypeIniNoUpdate;

// Today at hour:minute:00 local time, or the same time tomorrow when that is not later than now.
int64_t nextBackupTime(int hour, int minute);
// The same, seen from the given moment.
int64_t nextBackupTimeAfter(int hour, int minute, time_t now);
// Replaces "Type.ini" of the folder that the environment variable "programdata" names with the
// text, as UTF-16LE with a byte-order mark and no final line break. The old file is deleted
// first; when it cannot be deleted (or "programdata" is not set) nothing changes. False when the
// file was not written.
bool writeTypeIni(const std::wstring& text);
// Sets "UpdateType" ("Update" or "NoUpdate", REG_SZ) of the setting key under the hive, creating
// the key when missing. The Windows error, 0 on success.
LONG writeUpdateType(HKEY hive, const std::wstring& value);

class CSettingFrame : public DuiLib::WindowImplBase {
public:
    // openTab 1 opens the advanced tab; any other value the user information tab.
    CSettingFrame(UserContext* userContext, int openTab);
    ~CSettingFrame() override;
    CSettingFrame(const CSettingFrame&) = delete;
    CSettingFrame& operator=(const CSettingFrame&) = delete;

    // ---- loading the tabs from the stores ----
    void loadUserInfo();
    void loadTransferSettings();
    void loadAdvancedSettings();

    // ---- change tests against the stores ----
    // Whether the transfer tab differs from what is stored; restart is set when the difference
    // needs a restart (thread count, speed limits; never the download folder).
    bool transferSettingsChanged(bool& restart);
    bool advancedSettingsChanged();
    // The hour edit 0 to 23 and the minute edit 0 to 59 (an empty edit reads as 0).
    bool isBackupTimeValid();

    // ---- storing ----
    // Stores the transfer and the advanced tab, then reloads the user's configuration record.
    // False when a check stopped it (nothing of it was stored from that step on).
    bool saveSettings();

    // Whether a stored change of this window needs a restart of the program.
    bool restartNeeded() const { return restartNeeded_; }

    DUI_DECLARE_MESSAGE_MAP()

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void OnSelectChanged(DuiLib::TNotifyUI& msg);

    // The local folder chooser's single choice; empty when cancelled, when not exactly one item
    // was chosen, or while a chooser is already open.
    virtual std::wstring chooseDownloadFolder();

private:
    void findControls();
    void setOkEnabled(bool enabled);
    void checkLeavePage();
    void onCloseRequest();
    // A modal confirm box; true for yes.
    bool confirm(const std::wstring& textKey, bool restartButton = false);
    // The download folder as typed, without trailing blanks and backslashes.
    std::wstring typedDownloadFolder() const;
    // The text key of why the folder cannot be used (drive, characters); empty when it can.
    static std::wstring folderProblem(const std::wstring& folder);
    // The download folder step of the save; false when it stopped.
    bool saveDownloadFolder();
    // The advanced steps of the save, in their order.
    void saveAdvancedSettings();
    void saveStartOptions(bool autoRun);
    void saveBackupSchedule(bool autoBackup);
    int comboNumber() const;
    static int editNumber(DuiLib::CControlUI* edit);

    UserContext* userContext_;
    int openTab_;
    NoticeMgr* noticeMgr_ = nullptr;
    std::wstring webBaseAddress_;
    bool windowReady_ = false;
    bool restartNeeded_ = false;
    bool closeAfter_ = true;
    bool chooserOpen_ = false;

    DuiLib::CTabLayoutUI* tab_ = nullptr;
    DuiLib::CControlUI* userHead_ = nullptr;
    DuiLib::CControlUI* userTitle_ = nullptr;
    DuiLib::CControlUI* userContextLabel_ = nullptr;
    DuiLib::CControlUI* mobileTitle_ = nullptr;
    DuiLib::CControlUI* mobile_ = nullptr;
    DuiLib::CControlUI* accountTitle_ = nullptr;
    DuiLib::CControlUI* account_ = nullptr;
    DuiLib::CControlUI* email_ = nullptr;
    DuiLib::CControlUI* domain_ = nullptr;
    DuiLib::CControlUI* version_ = nullptr;
    DuiLib::CComboUI* threadCombo_ = nullptr;
    DuiLib::CCheckBoxUI* uploadLimit_ = nullptr;
    DuiLib::CEditUI* uploadSpeed_ = nullptr;
    DuiLib::CCheckBoxUI* downloadLimit_ = nullptr;
    DuiLib::CEditUI* downloadSpeed_ = nullptr;
    DuiLib::CCheckBoxUI* fixedFolder_ = nullptr;
    CSearchTxtUI* folderEdit_ = nullptr;
    DuiLib::CControlUI* chooseFolder_ = nullptr;
    DuiLib::CCheckBoxUI* autoRun_ = nullptr;
    DuiLib::CCheckBoxUI* systemNotification_ = nullptr;
    DuiLib::CCheckBoxUI* resourceNotification_ = nullptr;
    DuiLib::CCheckBoxUI* rememberPassword_ = nullptr;
    DuiLib::CCheckBoxUI* autoLogin_ = nullptr;
    DuiLib::CCheckBoxUI* domainLogin_ = nullptr;
    DuiLib::CCheckBoxUI* autoBackup_ = nullptr;
    DuiLib::CEditUI* backupHour_ = nullptr;
    DuiLib::CEditUI* backupMinute_ = nullptr;
    DuiLib::CControlUI* okButton_ = nullptr;
    DuiLib::CControlUI* cancelButton_ = nullptr;
};

}  // namespace Vessa
