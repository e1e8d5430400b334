// The settings window headless through the UI fixture, signed in to the test cloud: what each
// stored value shows, what the change tests count, what OK, Cancel and Close store and ask, the
// download folder's checks on the drive map, the start options and the backup schedule.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "platform/messages/Messages.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "zivra/controls/InputControls.h"
#include "zivra/shell/tests/SettingFrameSupport.h"
#include "zivra/testkit/NotifyMapTable.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;
using settingstest::SettingsTest;

const wchar_t* const kStartTask = L"{B5882A3E-A410-474E-98E0-16BA7FAF86E1}";
// Windows runs the commands stored as values of this key when the user signs in. The automatic
// start test plants an older entry here and looks for the program's own.
const std::wstring kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Gives the bytes of a UTF-16 little-endian file: the mark FF FE, then the low byte of each unit
// before the high one. "A" becomes FF FE 41 00. The units come from a conversion, because wchar_t
// may be wider than 16 bits.
std::string utf16File(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : zplat::wideToUtf16(text)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

class SettingFrameTest : public SettingsTest {
protected:
    // The item index is the thread count minus one: item 0 stands for one thread and item 4 for
    // five.
    CComboUI* threads() const { return static_cast<CComboUI*>(ctl(L"settingFrame_transfer_combo")); }
    // The cast gives null when the control is of another class. The tests use the result without a
    // check, so the name has to stay in step with the window's layout.
    Vessa::CSearchTxtUI* folderEdit() const {
        return dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"settingFrame_transfer_edtAutodir"));
    }
    // Takes the quit message out of the queue, so a second call gives false and a later pump does
    // not meet it. The other messages stay queued because the filter covers WM_QUIT alone.
    bool quitPosted(WPARAM* code = nullptr) {
        MSG quit;
        if (!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
        if (code != nullptr) *code = quit.wParam;
        return true;
    }
    // The transfer tab shown, with OK and Cancel.
    void showTransferTab() {
        ASSERT_TRUE(click(L"leftRegion_transfer_Setting"));
        pump();
    }
};

// ---- stored values ----

TEST_F(SettingFrameTest, StoredTransferValuesAsShownAndAsCounted) {
    // Shows that loading and comparing are two separate readings of the stores. Speeds are stored
    // in bytes and shown in KB: 20480 / 1024 gives "20" with the box ticked, and 10240 gives
    // exactly the floor of 10, which still counts as a limit. An unlimited speed shows "10" with
    // its box off.
    const struct Case {
        const wchar_t* threads;
        const wchar_t* upload;
        int item;
        bool uploadTicked;
        const wchar_t* uploadText;
        bool changed;
        bool restart;
    } cases[] = {
        // 0 and 9 are no thread counts: both show three; a stored 0 is ignored by the test.
        {L"0", L"0", 2, false, L"10", false, false},
        {L"9", L"0", 2, false, L"10", true, true},
        // 5000 B/s is below the 10 KB/s floor: shown off at 10, while its 4 KB/s counts as on.
        {L"3", L"5000", 2, false, L"10", true, true},
        {L"5", L"20480", 4, true, L"20", false, false},
        {L"1", L"10240", 0, true, L"10", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(std::wstring(c.threads) + L" " + c.upload));
        setConfig(L"TRANSTASK", L"MaxAsyncTransThread", c.threads);
        setConfig(L"NETWORK", L"MaxUploadSpeed", c.upload);
        // The download limit stays off in all the cases, so a counted change can come only from
        // the thread count or the upload limit.
        setConfig(L"NETWORK", L"MaxDownloadSpeed", L"0");
        open();
        EXPECT_EQ(c.item, threads()->GetCurSel());
        EXPECT_EQ(c.uploadTicked, ticked(L"settingFrame_transfer_UploadPlace"));
        EXPECT_EQ(c.uploadTicked, enabled(L"settingFrame_transfer_edtUploadSpeed"));
        EXPECT_EQ(c.uploadText, textOf(L"settingFrame_transfer_edtUploadSpeed"));
        EXPECT_EQ(L"10", textOf(L"settingFrame_transfer_edtDownSpeed"));
        bool restart = false;
        EXPECT_EQ(c.changed, frame().transferSettingsChanged(restart));
        EXPECT_EQ(c.restart, restart);
        // OK follows what the user does and not the comparison: it stays off even in the cases
        // where the stored value already counts as changed.
        EXPECT_FALSE(enabled(L"settingFrame_btnOk")) << "nothing changed by the user yet";
    }
}

// Covers the advanced tab the same way, with values from two stores: the automatic start and the
// domain sign-in are in the registry, the rest in Config.ini. The shown state and the comparison
// read odd values differently, which is why each case states both.
TEST_F(SettingFrameTest, StoredAdvancedValuesAsShownAndAsCounted) {
    const struct Case {
        const wchar_t* autoStart;
        const wchar_t* rememberPassword;
        const wchar_t* autoLogin;
        const wchar_t* hour;
        bool autoStartTicked;
        bool rememberTicked;
        bool autoLoginTicked;
        const wchar_t* hourText;
        bool changed;
    } cases[] = {
        {L"0", L"0", L"0", L"7", false, false, false, L"7", false},
        {L"1", L"1", L"1", L"7", true, true, true, L"7", false},
        // "2" shows ticked, and the test compares the tick 1 with 2.
        {L"2", L"0", L"0", L"7", true, false, false, L"7", true},
        // Only exactly 1 ticks the box, while the test counts any number but 0 as on.
        {L"0", L"2", L"0", L"7", false, false, false, L"7", true},
        // Shown as stored: loading does not tick the password box for the automatic sign-in.
        {L"0", L"0", L"1", L"7", false, false, true, L"7", false},
        // An hour of three characters shows its first two.
        {L"0", L"0", L"0", L"123", false, false, false, L"12", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            zplat::wideToUtf8(std::wstring(c.autoStart) + L" " + c.rememberPassword + L" " + c.hour));
        setSetting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoStart", c.autoStart);
        // The values that a case does not vary are set to ones that match their controls, so a
        // counted change comes from the case's own values.
        setSetting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoDomain", L"0");
        setConfig(L"USERINFO", L"RemPassWord", c.rememberPassword);
        setConfig(L"USERINFO", L"AutoLogin", c.autoLogin);
        setConfig(L"SETTINGS", L"AutoBackup", L"1");
        setConfig(L"SETTINGS", L"ModifiedBackupTimeHour", c.hour);
        setConfig(L"SETTINGS", L"ModifiedBackupTimeMinute", L"30");
        open(1);
        EXPECT_EQ(c.autoStartTicked, ticked(L"settingFrame_advanced_AutoRun"));
        EXPECT_EQ(c.rememberTicked, ticked(L"settingFrame_advanced_rempsw"));
        EXPECT_EQ(c.autoLoginTicked, ticked(L"settingFrame_advanced_autologin"));
        EXPECT_TRUE(ticked(L"settingFrame_advanced_SystemNotification")) << "on when never stored";
        EXPECT_EQ(c.hourText, textOf(L"modifiedBackupTimeHour"));
        EXPECT_TRUE(enabled(L"modifiedBackupTimeHour"));
        EXPECT_EQ(c.changed, frame().advancedSettingsChanged());
        EXPECT_FALSE(enabled(L"settingFrame_btnOk"));
    }
}

// The correction comes when the edit loses the focus, not while typing. Speeds below 10 or empty
// go up to 10 and 250 stays. The time edits replace just an empty text by "0", and "5" is not
// padded to "05".
TEST_F(SettingFrameTest, LeavingAnEditKeepsItsFloor) {
    const struct Case {
        const wchar_t* edit;
        const wchar_t* typed;
        const wchar_t* kept;
    } cases[] = {
        {L"settingFrame_transfer_edtUploadSpeed", L"", L"10"},
        {L"settingFrame_transfer_edtUploadSpeed", L"7", L"10"},
        {L"settingFrame_transfer_edtDownSpeed", L"9", L"10"},
        {L"settingFrame_transfer_edtDownSpeed", L"250", L"250"},
        {L"modifiedBackupTimeHour", L"", L"0"},
        {L"modifiedBackupTimeMinute", L"", L"0"},
        {L"modifiedBackupTimeMinute", L"5", L"5"},
    };
    open();
    // The edits take input only while their boxes are ticked.
    for (const wchar_t* box : {L"settingFrame_transfer_UploadPlace", L"settingFrame_transfer_DownPlace",
                               L"settingFrame_advanced_AutoBackup"})
        static_cast<CCheckBoxUI*>(ctl(box))->SetCheck(true);
    // One window serves all the cases. Each case overwrites its edit first, so what an earlier one
    // left there does not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(std::wstring(c.edit) + L" '" + c.typed + L"'"));
        setText(c.edit, c.typed);
        ASSERT_TRUE(notify(c.edit, DUI_MSGTYPE_KILLFOCUS));
        EXPECT_EQ(c.kept, textOf(c.edit));
    }
}

// ---- the download folder ----

TEST_F(SettingFrameTest, DownloadFolderIsTrimmedAndCheckedOnTheDriveMap) {
    // The folder "dl" exists on both drives, so the refusal of E:\dl comes from the removable
    // drive and not from a missing folder. "before" is the stored value that a refused entry must
    // leave alone.
    for (const char* folder : {"before", "dl"}) std::filesystem::create_directories(onDrive('D', folder));
    std::filesystem::create_directories(onDrive('E', "dl"));
    const struct Case {
        const wchar_t* typed;
        std::vector<bool> answers;
        std::vector<std::wstring> notices;
        const wchar_t* stored;
        const char* createdOnD;
    } cases[] = {
        {L"D:\\dl  \\ \\\\", {}, {}, L"D:\\dl", nullptr},
        {L"D:\\dl\\a?b", {true}, {L"msg_setsyncdir_invalidchar"}, L"D:\\before", nullptr},
        {L"D:\\dl\\a\"b", {true}, {L"msg_setsyncdir_invalidchar"}, L"D:\\before", nullptr},
        // The drive's own colon is never looked at; one further on passes the character test (the
        // folder cannot exist, so the question comes next).
        {L"D:\\dl\\a:b", {false}, {L"msg_notcdir_is_create"}, L"D:\\before", nullptr},
        {L"E:\\dl", {true}, {L"msg_setsyncdir_invalidpath"}, L"D:\\before", nullptr},
        {L"Q:\\dl", {true}, {L"msg_setsyncdir_invalidpath"}, L"D:\\before", nullptr},
        {L"D:\\new\\deep", {true}, {L"msg_notcdir_is_create"}, L"D:\\new\\deep", "new/deep"},
        {L"D:\\left", {false}, {L"msg_notcdir_is_create"}, L"D:\\before", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.typed));
        setConfig(L"SETTINGS", L"DownloadPath", L"D:\\before");
        open();
        showTransferTab();
        ASSERT_TRUE(ticked(L"settingFrame_transfer_Option_Autodir"));
        EXPECT_EQ(L"D:\\before", textOf(L"settingFrame_transfer_edtAutodir"));
        folderEdit()->setSearchText(c.typed);
        answerNotices(c.answers);
        // The recorded texts pile up over the cases, so the ones this OK brought up are cut out
        // from this position on.
        const size_t before = noticeTexts().size();
        ASSERT_TRUE(click(L"settingFrame_btnOk"));
        pump();
        const std::vector<std::wstring> shown(noticeTexts().begin() + before, noticeTexts().end());
        EXPECT_EQ(texts(c.notices), shown);
        EXPECT_EQ(c.stored, config(L"SETTINGS", L"DownloadPath"));
        if (c.createdOnD != nullptr) {
            EXPECT_TRUE(std::filesystem::is_directory(onDrive('D', c.createdOnD)));
        }
        // The case table has no column for a refusal: a case counts as refused when the old folder
        // is still the stored one, which includes the question answered with no.
        const bool refused = std::wstring(c.stored) == L"D:\\before";
        EXPECT_EQ(refused, folderEdit()->IsFocused()) << "a refused folder keeps the focus in its edit";
        EXPECT_TRUE(windowOpen()) << "OK keeps the window open";
        // No box may have come up beyond those the case answered.
        EXPECT_TRUE(unscriptedModals().empty());
    }
    // Answering no to the question must not leave the folder behind on the drive.
    EXPECT_FALSE(std::filesystem::exists(onDrive('D', "left")));
}

TEST_F(SettingFrameTest, TheChosenFolderBecomesTheEditsText) {
    std::filesystem::create_directories(onDrive('D', "picked"));
    // The folder pickers of Windows need COM on the thread that shows them. The CoUninitialize at
    // the end pairs with this call.
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    open();
    showTransferTab();
    // Ticking the box puts the focus into the edit, which the next line relies on.
    setTicked(L"settingFrame_transfer_Option_Autodir", true);
    EXPECT_TRUE(folderEdit()->IsFocused());
    answerFileDialog({L"D:\\picked"});
    ASSERT_TRUE(click(L"settingFrame_transfer_btnSelDir"));
    ASSERT_EQ(1u, fileDialogRequests().size());
    EXPECT_EQ(windowText(L"COMMON", L"comment_download_title"), fileDialogRequests()[0].title);
    EXPECT_EQ(L"D:\\picked", textOf(L"settingFrame_transfer_edtAutodir"));
    EXPECT_TRUE(enabled(L"settingFrame_btnOk"));
    cancelFileDialog();
    ASSERT_TRUE(click(L"settingFrame_transfer_btnSelDir"));
    EXPECT_EQ(L"D:\\picked", textOf(L"settingFrame_transfer_edtAutodir"))
        << "a cancelled choice changes nothing";
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_EQ(L"D:\\picked", config(L"SETTINGS", L"DownloadPath"));
    // Unticked, the edit goes back to its empty state and the store to no folder.
    setTicked(L"settingFrame_transfer_Option_Autodir", false);
    EXPECT_EQ(L"", textOf(L"settingFrame_transfer_edtAutodir"));
    EXPECT_FALSE(enabled(L"settingFrame_transfer_btnSelDir"));
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_EQ(L"", Vessa::getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L"<none>"));
    CoUninitialize();
}

// ---- the save ----

TEST_F(SettingFrameTest, AnInvalidBackupTimeStoresNothing) {
    // The folder exists on the fixed drive, so the typed path is a valid one and the backup time
    // is the sole reason for the refusal.
    std::filesystem::create_directories(onDrive('D', "dl"));
    const struct Case {
        const wchar_t* hour;
        const wchar_t* minute;
    } cases[] = {{L"24", L"00"}, {L"23", L"60"}, {L"-1", L"0"}};
    const std::vector<std::pair<std::wstring, std::wstring>> keys = {
        {L"TRANSTASK", L"MaxAsyncTransThread"}, {L"TRANSTASK", L"MaxAsyncTransTask"},
        {L"SETTINGS", L"DownloadPath"},         {L"SETTINGS", L"AutoBackup"},
        {L"SETTINGS", L"BackupInterval"},       {L"NETWORK", L"UseSpeedLimit"}};
    std::vector<std::wstring> before;
    // Taken once, before the first case. A case that stored something would therefore also show up
    // in the ones after it.
    for (const auto& key : keys) before.push_back(config(key.first, key.second));
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(std::wstring(c.hour) + L":" + c.minute));
        open(1);
        setTicked(L"settingFrame_advanced_AutoRun", true);
        setTicked(L"settingFrame_advanced_AutoBackup", true);
        setText(L"modifiedBackupTimeHour", c.hour);
        setText(L"modifiedBackupTimeMinute", c.minute);
        // The transfer tab changed too: its folder and thread count are not stored either.
        threads()->SelectItem(4);
        static_cast<CCheckBoxUI*>(ctl(L"settingFrame_transfer_Option_Autodir"))->SetCheck(true, false);
        folderEdit()->setSearchText(L"D:\\dl");
        EXPECT_FALSE(frame().isBackupTimeValid());
        answerNotices({true});
        const size_t shown = noticeTexts().size();
        ASSERT_TRUE(click(L"settingFrame_btnOk"));
        ASSERT_EQ(shown + 1, noticeTexts().size());
        EXPECT_EQ(messageText(L"MSGDESC", L"msg_setting_daytime_invalid"), noticeTexts().back());
        // The boxes and edits changed on both tabs, yet no store differs, not even the registry
        // value and Type.ini below. The time must therefore be checked before the first write;
        // checking it later would leave half of the settings stored.
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(before[i], config(keys[i].first, keys[i].second));
        EXPECT_EQ(L"<missing>", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoStart"));
        EXPECT_EQ("<missing>", typeIni());
        // -1 is the answer when no recorded call matches the prefix.
        EXPECT_EQ(-1, zivratest::recordedIndex("FullBackUpMgr::")) << "the panel heard nothing";
    }
}

TEST(NextBackupTimeTest, TodayWhenStillAheadElseTomorrow) {
    // Builds a local time on today's date, moved by whole days. mktime carries a day past the end
    // of the month into the next one, and tm_isdst of -1 lets it work out daylight saving for that
    // date.
    const auto at = [](int dayOffset, int hour, int minute, int second) {
        time_t now = time(nullptr);
        struct tm local = {};
        localtime_r(&now, &local);
        local.tm_mday += dayOffset;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        return mktime(&local);
    };
    const struct Case {
        int hour;
        int minute;
        time_t now;
        time_t next;
    } cases[] = {
        {0, 0, at(0, 0, 0, 30), at(1, 0, 0, 0)},
        {23, 59, at(0, 23, 59, 0), at(1, 23, 59, 0)},
        {23, 59, at(0, 23, 58, 59), at(0, 23, 59, 0)},
        {12, 0, at(0, 11, 0, 0), at(0, 12, 0, 0)},
    };
    // The current time is passed in, so the result does not depend on when the test runs. At
    // 00:00:30 the time 0:00 has passed, so tomorrow is next. At 23:59:00 sharp 23:59 counts as
    // passed too, while one second earlier it is still today's.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + " at " +
                     std::to_string(c.now));
        EXPECT_EQ(static_cast<int64_t>(c.next), Vessa::nextBackupTimeAfter(c.hour, c.minute, c.now));
    }
}

// Follows the switch through the places it writes: the tasks folder, the Run key, the update type
// in both registry hives, AutoStart and Type.ini. Both tasks and an older Run entry are planted
// first, because on and off treat them differently.
TEST_F(SettingFrameTest, AutomaticStartOnThenOff) {
    setSetting(HKEY_CURRENT_USER, kRunKey, L"Pelorn", L"\"C:\\old\\pelorn.exe\"");
    plantTask("VessaCloud");
    plantTask("{B5882A3E-A410-474E-98E0-16BA7FAF86E1}");
    open(1);
    setTicked(L"settingFrame_advanced_AutoRun", true);
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_FALSE(taskExists("VessaCloud"));
    EXPECT_FALSE(taskExists("{B5882A3E-A410-474E-98E0-16BA7FAF86E1}"));
    // The quotes are part of the value: without them a space in the folder's name could split the
    // command. installFolder() ends with its separator, so the file name follows directly.
    EXPECT_EQ(L"\"" + installFolder() + L"zivra.exe\"", setting(HKEY_CURRENT_USER, kRunKey, L"Zivra"));
    EXPECT_EQ(L"\"C:\\old\\pelorn.exe\"", setting(HKEY_CURRENT_USER, kRunKey, L"Pelorn")) << "kept while on";
    EXPECT_EQ(L"Update", setting(HKEY_LOCAL_MACHINE, Vessa::kSettingKey, L"UpdateType"));
    EXPECT_EQ(L"Update", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"UpdateType"));
    EXPECT_EQ(L"1", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoStart"));
    // The two lines of the file are parted by a single carriage return with no line feed. The
    // comparison is byte for byte, with the leading mark.
    EXPECT_EQ(utf16File(L"[com]\rUpdateType=Update"), typeIni());
    EXPECT_FALSE(frame().advancedSettingsChanged());

    // Turning the start on removed both tasks, so they are planted again. Otherwise their absence
    // after turning it off would prove nothing.
    plantTask("VessaCloud");
    plantTask("{B5882A3E-A410-474E-98E0-16BA7FAF86E1}");
    setTicked(L"settingFrame_advanced_AutoRun", false);
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_TRUE(taskExists("VessaCloud")) << "turning off leaves the first task";
    EXPECT_FALSE(taskExists("{B5882A3E-A410-474E-98E0-16BA7FAF86E1}"));
    EXPECT_EQ(L"<missing>", setting(HKEY_CURRENT_USER, kRunKey, L"Zivra"));
    // Turning off clears the older entry too, which turning on had left in place.
    EXPECT_EQ(L"<missing>", setting(HKEY_CURRENT_USER, kRunKey, L"Pelorn"));
    EXPECT_EQ(L"NoUpdate", setting(HKEY_LOCAL_MACHINE, Vessa::kSettingKey, L"UpdateType"));
    EXPECT_EQ(L"NoUpdate", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"UpdateType"));
    EXPECT_EQ(L"0", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoStart"));
    EXPECT_EQ(utf16File(L"[com]\rUpdateType=NoUpdate"), typeIni());
    EXPECT_FALSE(frame().advancedSettingsChanged());
}

TEST_F(SettingFrameTest, ARefusedStepChangesOnlyWhatItWrites) {
    // The machine's hive refuses writes: the user's values are still written.
    {
        // Writes to the machine's hive fail only inside this block. The missing value there beside
        // the user's written ones shows that the failed step does not stop those after it.
        testkit::ScopedEnv deny("ZIVRA_REGISTRY_DENY_WRITE", "HKLM");
        open(1);
        setTicked(L"settingFrame_advanced_AutoRun", true);
        ASSERT_TRUE(click(L"settingFrame_btnOk"));
        EXPECT_EQ(L"<missing>", setting(HKEY_LOCAL_MACHINE, Vessa::kSettingKey, L"UpdateType"));
        EXPECT_EQ(L"Update", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"UpdateType"));
        EXPECT_EQ(L"1", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoStart"));
        EXPECT_EQ(utf16File(L"[com]\rUpdateType=Update"), typeIni());
    }
    // A "Type.ini" that cannot be deleted stays as it is.
    const std::string blocked = onDrive('D', "programdata/Type.ini");
    std::filesystem::remove(blocked);
    // A folder with something inside takes the file's name, and deleting a file does not remove
    // such a folder. The real file has to go first, as the two cannot share one path.
    std::filesystem::create_directories(blocked + "/inside");
    setTicked(L"settingFrame_advanced_AutoRun", false);
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    // The value after the blocked file is still written, so a failure with Type.ini does not end
    // the save either.
    EXPECT_EQ(L"0", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoStart"));
    // Without "programdata" nothing is written either.
    std::filesystem::remove_all(blocked);
    {
        // Hides the fixture's folder on D: for this block. The function is called directly, since
        // its false result is what is checked here.
        testkit::ScopedEnv none("programdata", "");
        EXPECT_FALSE(Vessa::writeTypeIni(Vessa::kTypeIniUpdate));
    }
    EXPECT_EQ("<missing>", typeIni());
}

TEST_F(SettingFrameTest, BackupScheduleIsStoredAndHandedToThePanel) {
    open(1);
    EXPECT_FALSE(enabled(L"modifiedBackupTimeHour"));
    setTicked(L"settingFrame_advanced_AutoBackup", true);
    EXPECT_TRUE(enabled(L"modifiedBackupTimeHour"));
    setText(L"modifiedBackupTimeHour", L"7");
    setText(L"modifiedBackupTimeMinute", L"05");
    // Taken from the same calculation that the save uses, so the number handed to the panel can be
    // compared exactly.
    const int64_t expected = Vessa::nextBackupTime(7, 5);
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_EQ(L"1", config(L"SETTINGS", L"AutoBackup"));
    // 86400 seconds are one day, the interval of a scheduled backup. With the schedule off, the
    // interval further down is 600 seconds, ten minutes.
    EXPECT_EQ(L"86400", config(L"SETTINGS", L"BackupInterval"));
    EXPECT_EQ(L"7", config(L"SETTINGS", L"ModifiedBackupTimeHour"));
    // The stored minute is a number, so the typed "05" becomes "5". The text handed to the panel
    // still pads it, as in "7:05".
    EXPECT_EQ(L"5", config(L"SETTINGS", L"ModifiedBackupTimeMinute"));
    std::vector<std::string> panel;
    for (const std::string& call : zivratest::recordedCalls())
        if (call.rfind("FullBackUpMgr::", 0) == 0 && call != "FullBackUpMgr::getInstance")
            panel.push_back(call);
    // The order counts as well: the comparison fails if the panel is told of the new period before
    // it has the next start time. The getInstance calls are filtered out above because they carry
    // no part of the schedule.
    EXPECT_EQ((std::vector<std::string>{"FullBackUpMgr::setNextStartTime _7:05 " + std::to_string(expected),
                                        "FullBackUpMgr::showNextTime", "FullBackUpMgr::notifyPeriodChanged",
                                        "FullBackUpMgr::setEngineFlag 0"}),
              panel);

    // Leaves just the calls of the second save in the record, so both their number and their
    // positions can be checked.
    zivratest::clearRecordedCalls();
    setTicked(L"settingFrame_advanced_AutoBackup", false);
    // The next start is the time of the save plus 600, and that moment is not known exactly.
    // Reading the clock on both sides gives the bounds: a save between 1000 and 1001 must give
    // 1600 or 1601.
    const int64_t before = static_cast<int64_t>(time(nullptr));
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    const int64_t after = static_cast<int64_t>(time(nullptr));
    EXPECT_EQ(L"0", config(L"SETTINGS", L"AutoBackup"));
    EXPECT_EQ(L"600", config(L"SETTINGS", L"BackupInterval"));
    EXPECT_EQ(L"0", config(L"SETTINGS", L"ModifiedBackupTimeHour"));
    EXPECT_EQ(L"0", config(L"SETTINGS", L"ModifiedBackupTimeMinute"));
    const std::vector<std::string> calls = zivratest::recordedCalls();
    ASSERT_EQ(2u, calls.size());
    // The two spaces at the end enclose an empty time text, since no hour is set. What follows the
    // prefix is the start time as a number.
    const std::string prefix = "FullBackUpMgr::setNextStartTime  ";
    ASSERT_EQ(0u, calls[0].rfind(prefix, 0)) << calls[0];
    const int64_t next = std::stoll(calls[0].substr(prefix.size()));
    EXPECT_GE(next, before + 600);
    EXPECT_LE(next, after + 600);
    EXPECT_EQ("FullBackUpMgr::setEngineFlag 1", calls[1]);
    // Loaded again, the edits show the stored zeros and are off.
    open(1);
    EXPECT_EQ(L"0", textOf(L"modifiedBackupTimeHour"));
    EXPECT_EQ(L"0", textOf(L"modifiedBackupTimeMinute"));
    EXPECT_FALSE(enabled(L"modifiedBackupTimeMinute"));
}

// The two boxes depend on each other in one direction each: ticking the automatic sign-in ticks
// the password box, and unticking the password box unticks the automatic sign-in.
TEST_F(SettingFrameTest, SignInOptionsFollowEachOtherAndAreStored) {
    setSetting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoDomain", L"0");
    open(1);
    setTicked(L"settingFrame_advanced_autologin", true);
    EXPECT_TRUE(ticked(L"settingFrame_advanced_rempsw")) << "signing in automatically needs the password";
    EXPECT_TRUE(enabled(L"settingFrame_btnOk"));
    setTicked(L"settingFrame_advanced_rempsw", false);
    EXPECT_FALSE(ticked(L"settingFrame_advanced_autologin"));
    // Ticking the password box again does not bring the automatic sign-in back, so AutoLogin is
    // stored as 0 below while RemPassWord is 1.
    setTicked(L"settingFrame_advanced_rempsw", true);
    setTicked(L"settingFrame_advanced_autologin_domain", true);
    setTicked(L"settingFrame_advanced_ResourceNotification", false);
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_EQ(L"1", config(L"USERINFO", L"RemPassWord"));
    EXPECT_EQ(L"0", config(L"USERINFO", L"AutoLogin"));
    EXPECT_EQ(L"1", setting(HKEY_CURRENT_USER, Vessa::kSettingKey, L"AutoDomain"));
    // The user did not touch this box, yet its value is stored: a save writes the shown state of
    // the boxes and not just the changed ones.
    EXPECT_EQ(L"1", config(L"SETTINGS", L"SystemBubbleRemind"));
    EXPECT_EQ(L"0", config(L"SETTINGS", L"ResourceBubbleRemind"));
    EXPECT_FALSE(enabled(L"settingFrame_btnOk"));
    EXPECT_FALSE(frame().advancedSettingsChanged());
    // A value another part of the program changes is seen at the next test.
    setConfig(L"SETTINGS", L"ResourceBubbleRemind", L"1");
    EXPECT_TRUE(frame().advancedSettingsChanged());
}

// Follows one limit from the edit to the store and on to the session. 256 KB typed become 256 *
// 1024 = 262144 bytes in Config.ini and in the session's settings.
TEST_F(SettingFrameTest, StoredSpeedLimitsReachTheSessionsSettings) {
    open();
    showTransferTab();
    setTicked(L"settingFrame_transfer_UploadPlace", true);
    EXPECT_TRUE(enabled(L"settingFrame_transfer_edtUploadSpeed"));
    setText(L"settingFrame_transfer_edtUploadSpeed", L"256");
    bool restart = false;
    EXPECT_TRUE(frame().transferSettingsChanged(restart));
    EXPECT_TRUE(restart);
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_EQ(L"262144", config(L"NETWORK", L"MaxUploadSpeed"));
    // The download stays at 0, its value for no limit, while UseSpeedLimit is 1: one limited
    // direction is enough to switch the limits on.
    EXPECT_EQ(L"0", config(L"NETWORK", L"MaxDownloadSpeed"));
    EXPECT_EQ(L"1", config(L"NETWORK", L"UseSpeedLimit"));
    // The store ends with the session's settings read again.
    const Configure* settings = userContext()->getConfigureMgr()->getConfigure();
    EXPECT_TRUE(settings->SpeedLimit.UseSpeedLimit);
    EXPECT_EQ(262144, settings->SpeedLimit.MaxUploadSpeed);
    EXPECT_EQ(0, settings->SpeedLimit.MaxDownloadSpeed);
    EXPECT_FALSE(frame().transferSettingsChanged(restart));
}

// ---- OK, Cancel, Close ----

TEST_F(SettingFrameTest, AStoredThreadCountAsksForTheRestartOnCancel) {
    setConfig(L"TRANSTASK", L"MaxAsyncTransThread", L"3");
    open();
    showTransferTab();
    // Item 4 is five threads against the stored three. The save writes the 5 to both the thread
    // and the task limit.
    threads()->SelectItem(4);
    EXPECT_TRUE(enabled(L"settingFrame_btnOk"));
    ASSERT_TRUE(click(L"settingFrame_btnOk"));
    EXPECT_TRUE(noticeTexts().empty()) << "OK asks nothing";
    EXPECT_EQ(L"5", config(L"TRANSTASK", L"MaxAsyncTransThread"));
    EXPECT_EQ(L"5", config(L"TRANSTASK", L"MaxAsyncTransTask"));
    EXPECT_TRUE(windowOpen());
    EXPECT_FALSE(enabled(L"settingFrame_btnOk"));
    // After the save the controls match the stores again, so a comparison would no longer find the
    // change. The window has to remember the need for a restart until it is closed.
    EXPECT_TRUE(frame().restartNeeded());
    EXPECT_FALSE(quitPosted());

    answerNotices({true});
    ASSERT_TRUE(click(L"settingFrame_btnCancel"));
    pump();
    EXPECT_EQ(texts({L"msg_setting_restart"}), noticeTexts());
    // IsLogOut is written when the restart is accepted; declining it, as in the next test, leaves
    // the value unset.
    EXPECT_EQ(L"2", config(L"USERINFO", L"IsLogOut"));
    // Starts at a value other than 0, so the 0 checked below must have come from the quit message.
    WPARAM code = 99;
    EXPECT_TRUE(quitPosted(&code));
    EXPECT_EQ(0u, code);
    pump();
    EXPECT_FALSE(windowOpen());
}

// Goes through the questions that closing brings up. With the count moved from three threads to
// one, the first yes stores it and the second answer declines the restart: the window closes,
// IsLogOut stays unset and no quit is posted. A no to the first question closes without asking
// about a restart.
TEST_F(SettingFrameTest, WhatTheCloseButtonsAsk) {
    std::filesystem::create_directories(onDrive('D', "dl"));
    const struct Case {
        const char* name;
        const wchar_t* button;
        // Run after the window is open, because the lambdas look their controls up in the current
        // window.
        std::function<void()> change;
        std::vector<bool> answers;
        std::vector<std::wstring> asked;
        const wchar_t* isLogOut;
        bool closed;
    } cases[] = {
        {"nothing changed", L"settingFrame_btnClose", [] {}, {}, {}, L"<missing>", true},
        {"a notification box, saved",
         L"settingFrame_btnCancel",
         [this] { setTicked(L"settingFrame_advanced_SystemNotification", false); },
         {true},
         {L"msg_setting_change_page_issave"},
         L"<missing>",
         true},
        {"the thread count, saved, no restart",
         L"SETTINGFRAME_BTNCLOSE",
         [this] { threads()->SelectItem(0); },
         {true, false},
         {L"msg_setting_change_page_issave", L"msg_setting_restart"},
         L"<missing>",
         true},
        {"the thread count, not saved",
         L"settingFrame_btnCancel",
         [this] { threads()->SelectItem(0); },
         {false},
         {L"msg_setting_change_page_issave"},
         L"<missing>",
         true},
        // Only the folder changed: never a restart.
        {"the folder, saved",
         L"settingFrame_btnCancel",
         [this] {
             static_cast<CCheckBoxUI*>(ctl(L"settingFrame_transfer_Option_Autodir"))->SetCheck(true, false);
             folderEdit()->setSearchText(L"D:\\dl");
         },
         {true},
         {L"msg_setting_change_page_issave"},
         L"<missing>",
         true},
        // An invalid changed folder keeps the window open, whatever the answer.
        {"an invalid folder",
         L"settingFrame_btnCancel",
         [this] {
             static_cast<CCheckBoxUI*>(ctl(L"settingFrame_transfer_Option_Autodir"))->SetCheck(true, false);
             folderEdit()->setSearchText(L"E:\\dl");
         },
         {false},
         {L"msg_setting_change_page_issave"},
         L"<missing>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have saved, so the three values are put back before the window loads
        // them. Without this a case could start with its change already stored.
        setConfig(L"TRANSTASK", L"MaxAsyncTransThread", L"3");
        setConfig(L"SETTINGS", L"SystemBubbleRemind", L"1");
        setConfig(L"SETTINGS", L"DownloadPath", L"");
        open(1);
        c.change();
        answerNotices(c.answers);
        const size_t before = noticeTexts().size();
        // The handler goes by the sender's name, in any case of letters.
        CControlUI* sender = ctl(L"settingFrame_btnClose");
        ASSERT_NE(sender, nullptr);
        sender->SetName(c.button);
        sender->GetManager()->SendNotify(sender, DUI_MSGTYPE_CLICK);
        pump();
        const std::vector<std::wstring> shown(noticeTexts().begin() + before, noticeTexts().end());
        EXPECT_EQ(texts(c.asked), shown);
        EXPECT_EQ(c.isLogOut, config(L"USERINFO", L"IsLogOut"));
        EXPECT_EQ(c.closed, !windowOpen());
        // None of these cases accepts a restart, so a quit message would be wrong in all of them.
        // Checking in each round also keeps a stray one from reaching the next case.
        EXPECT_FALSE(quitPosted());
    }
}

// This way of closing drops the changed box: no question comes up and the value stays unstored,
// unlike with the window's own close and cancel buttons.
TEST_F(SettingFrameTest, TheSystemCloseCommandClosesWithoutAsking) {
    open(1);
    setTicked(L"settingFrame_advanced_SystemNotification", false);
    SendMessageW(frame().GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
    pump();
    EXPECT_FALSE(windowOpen());
    EXPECT_TRUE(unscriptedModals().empty());
    EXPECT_EQ(L"<missing>", config(L"SETTINGS", L"SystemBubbleRemind"));
}

// Leaving a changed tab asks first, but the switch happens with either answer: a no drops the
// changes and a yes stores them.
TEST_F(SettingFrameTest, LeavingAChangedTabAsksToStore) {
    open();
    showTransferTab();
    EXPECT_TRUE(ctl(L"settingFrame_btnOk")->IsVisible());
    threads()->SelectItem(1);
    // No: the tab is loaded again from the stores.
    answerNotices({false});
    ASSERT_TRUE(click(L"leftRegion_advanced_Setting"));
    EXPECT_EQ(texts({L"msg_setting_change_page_issave"}), noticeTexts());
    // The choice of two threads (item 1) is gone and the combo is back at three (item 2), which is
    // what it shows when no count is stored.
    EXPECT_EQ(2, threads()->GetCurSel());
    // The advanced page has index 2 here, although open() takes 1 for it. The two numberings must
    // not be mixed up.
    EXPECT_EQ(2, static_cast<CTabLayoutUI*>(ctl(L"Setting_tab"))->GetCurSel());
    // Yes: stored.
    setTicked(L"settingFrame_advanced_SystemNotification", false);
    answerNotices({true});
    ASSERT_TRUE(click(L"leftRegion_userInfo"));
    EXPECT_EQ(L"0", config(L"SETTINGS", L"SystemBubbleRemind"));
    // The user information page has nothing to save, so both buttons are hidden there.
    EXPECT_FALSE(ctl(L"settingFrame_btnOk")->IsVisible());
    EXPECT_FALSE(ctl(L"settingFrame_btnCancel")->IsVisible());
    EXPECT_EQ(0, static_cast<CTabLayoutUI*>(ctl(L"Setting_tab"))->GetCurSel());
}

// ---- the user information tab, the log collection and the account pages ----

TEST_F(SettingFrameTest, CollectingLogsClosesTheWindowAndTellsTheMainWindow) {
    // Stands in for the main window and records what it is sent. It is registered with the notify
    // manager before the click, because the settings window is already gone when the message is
    // checked.
    sessiontest::RecordingWindow mainWindow;
    ASSERT_NE(0, mainWindow.handle());
    userContext()->getNotifyMgr()->addNotifyWnd(mainWindow.handle());
    open(1);
    ASSERT_TRUE(click(L"btn_collectLog"));
    pump();
    EXPECT_FALSE(windowOpen());
    // The notification may arrive after the click has returned, so it is waited for and not read
    // at once.
    ASSERT_TRUE(mainWindow.waitForCount(1));
    const auto received = mainWindow.received();
    EXPECT_EQ(400, received[0].number);
    for (const std::u16string& text : received[0].strings) EXPECT_TRUE(text.empty());
}

TEST_F(SettingFrameTest, AccountButtonsOpenTheWebClientWithAOneTimeKey) {
    const std::string record = drivePath("opened.txt");
    const std::string opener = drivePath("opener.sh");
    // The script takes the place of the program that opens web pages. It appends the number of its
    // arguments and then each argument on its own line, so one page gives "1" and the page: two
    // lines, the number the wait below looks for.
    ASSERT_TRUE(testkit::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + record + "'\n"));
    std::filesystem::permissions(opener, std::filesystem::perms(0700));
    testkit::ScopedEnv openerEnv("ZIVRA_OPENER", opener);
    open();
    for (const wchar_t* button :
         {L"settingFrame_userInfo_changepwd", L"settingFrame_userInfo_btnAccountType"}) {
        SCOPED_TRACE(zplat::wideToUtf8(button));
        // The script appends, so the record of the previous button has to go first. Otherwise its
        // two lines would end the wait too early.
        std::filesystem::remove(record);
        ASSERT_TRUE(click(button));
        ASSERT_TRUE(waitFor(
            [&] {
                const std::string text = testkit::readFile(record);
                return std::count(text.begin(), text.end(), '\n') >= 2;
            },
            60000));
        std::istringstream lines(testkit::readFile(record));
        std::string count, page;
        std::getline(lines, count);
        std::getline(lines, page);
        // The page contains "&" characters. A count of 1 shows that it was passed on whole and was
        // not split.
        EXPECT_EQ("1", count) << "one argument";
        EXPECT_NE(std::string::npos, page.find("loginFree?&key=")) << page;
        // Both buttons lead to the same page, so the loop expects the same text for each.
        EXPECT_NE(std::string::npos, page.find("&from=modifyPwd")) << page;
    }
}

// The phone and account switches show their fields at 1, while the domain switch works the other
// way round: at 1 the domain field is hidden, at 0 it is shown. The two cases have each switch at
// both values.
TEST_F(SettingFrameTest, UserInformationFollowsTheServersSwitches) {
    const struct Case {
        const wchar_t* phone;
        const wchar_t* account;
        const wchar_t* domain;
        bool mobileShown;
        bool accountShown;
        bool domainShown;
    } cases[] = {
        {L"1", L"1", L"0", true, true, true},
        {L"0", L"0", L"1", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(std::wstring(c.phone) + c.account + c.domain));
        setConfig(L"SETTINGS", L"PhoneOnOff", c.phone);
        setConfig(L"SETTINGS", L"AccountOnOff", c.account);
        setConfig(L"SETTINGS", L"DomainLoginOnOff", c.domain);
        open();
        EXPECT_FALSE(textOf(L"settingFrame_userInfo_title").empty()) << "the user's name";
        EXPECT_EQ(c.mobileShown, ctl(L"settingFrame_userInfo_mobile")->IsVisible());
        EXPECT_EQ(c.mobileShown, ctl(L"settingFrame_userInfo_mobile_title")->IsVisible());
        EXPECT_EQ(c.accountShown, ctl(L"settingFrame_userInfo_account")->IsVisible());
        EXPECT_EQ(c.domainShown, ctl(L"settingFrame_Domain")->IsVisible());
        // These two controls stay hidden in both cases, whatever the three switches say.
        EXPECT_FALSE(ctl(L"settingFrame_userInfo_btnDataCentre")->IsVisible());
        EXPECT_FALSE(ctl(L"settingFrame_userInfo_changeaccount")->IsVisible());
        EXPECT_EQ(0, static_cast<CTabLayoutUI*>(ctl(L"Setting_tab"))->GetCurSel());
    }
}

// ---- the notification map ----

struct SettingFrameMap : zivratest::NotifyMapOf<Vessa::CSettingFrame> {
    // Each of the two gives the routing function for one of the window's handlers, to be set
    // against the entries in its notification table.
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&SettingFrameMap::OnClick>; }
    static DUI_PMSG onSelectChanged() { return &dui::detail::callHandler<&SettingFrameMap::OnSelectChanged>; }
};

TEST(SettingFrameMapTest, EveryTypeReachesTheHandlerOfTheSettingsWindowsTable) {
    const zivratest::NotifyMapRow row{
        "settings window",
        SettingFrameMap::get(),
        {{L"click", SettingFrameMap::onClick()}, {L"selectchanged", SettingFrameMap::onSelectChanged()}}};
    // The names include an empty one and one that belongs to no control, because the type of the
    // notification picks the handler and the sender's name must make no difference.
    zivratest::expectNotifyRoutes(row,
                                  {L"", L"settingFrame_btnOk", L"settingFrame_transfer_combo", L"anything"});
}

}  // namespace
