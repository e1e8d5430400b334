// The full-backup panel in the real main window signed in to the test cloud, over the real backup
// engine: the state records the engine reports as texts, containers and circle; the durations and
// rich texts; pausing and resuming by the circle; closing after the confirmation; the cloud folder
// opening My Files; the handler keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "zivra/pages/backup/BackupTexts.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/pages/backup/FullBackUpMgrImpl.h"
#include "zivra/testkit/PageWindowTest.h"
#include "zivra/ui_kit/CRoundGifUI.h"
#include "zivra/ui_kit/TextUtility.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// Each test writes figures straight into the engine's live record, sends the change notification
// with report(), and then reads the panel's controls. Buttons are pressed through notify(), and
// their effect on the engine is read back through copyBackupTaskInfo().
class BackupPanelTest : public zivratest::PageWindowTest {
protected:
    FullsaveMgr* engine() { return FullsaveMgr::getInstance(userContext()); }
    // Returns a reference into the engine's own record, not a copy, so an assignment through it is
    // what the panel finds at the next report().
    FullsaveTaskState& record() { return *engine()->getBackupTaskInfo(); }
    Vessa::FullBackUpMgr* panel() { return Vessa::FullBackUpMgr::getInstance(userContext(), &mainManager()); }
    // The backup page as the left navigation shows it (the navigation runs initPage the first time).
    void openPage() {
        // The page must be selected before any control is checked, because the first selection is
        // what sets the panel up.
        ASSERT_TRUE(notify(L"leftRegion_backup", L"selectchanged"));
        pump();
    }
    Vessa::CRoundGifUI* circle() {
        return dynamic_cast<Vessa::CRoundGifUI*>(ctl(L"fullBackup_roundprogress"));
    }
    std::wstring text(const wchar_t* name) { return ctl(name)->GetText().GetData(); }
    bool shown(const wchar_t* name) { return ctl(name)->IsVisible(); }
    // The engine's word that its record changed, as the main window receives it.
    void report() {
        // The count is taken before sending, since waitForReceived() is given a total. With a
        // fixed total, a 242 left from an earlier report would satisfy the wait and the controls
        // would be read too early.
        const size_t before = received(242).size();
        userContext()->getNotifyMgr()->notify(NotifyMsg(242, L"", L"", L"", L"", L"", L"", L"", L""));
        ASSERT_TRUE(waitForReceived(242, before + 1));
        pump();
    }
    // S and B build the rich text the panel is expected to produce: S is the sentence in size 12,
    // B a highlighted figure in size 13, both black. B is nested inside S, so the closing tags
    // have to match exactly.
    std::wstring S(const std::wstring& t) { return L"{f 12}{c #000000}" + t + L"{/c}{/f}"; }
    std::wstring B(const std::wstring& t) { return L"{f 13}{c #000000}" + t + L"{/c}{/f}"; }
};

// One row of the state table: the figures put into the record and what the panel must show for
// them. The sizes decide percentage and angle; the four flags at the end are the expected
// visibility of the result, count, time and failed-count controls.
struct StateCase {
    const char* what;
    int state;
    int64_t curSize, leftSize, totalSize;
    int curCount, leftCount;
    const wchar_t* stateKey;  // the state text's key (state 1 adds the percentage)
    const wchar_t* percentText;
    // Equals the engine state except that 1 and 2 are swapped: a running backup (1) gives circle
    // status 2, a paused one (2) gives status 1.
    int circleStatus;
    // The whole percentage times 360 / 100, rounded down: 37 % is 133.2 and so 133, 99 % is 356.4
    // and so 356. A run at 0 % is drawn as 1 %, which gives 3.
    int circleAngle;
    bool resultShown, countShown, timeShown, failedCountShown;
};

TEST_F(BackupPanelTest, EachStateOfTheEngineShowsItsTextsContainersAndCircle) {
    // While running or paused, progress is (cur_size - left_size) / cur_size, so 100 MiB with 63
    // MiB left is 37 % although total_size is 400 MiB. After failures total_size is the base
    // instead: (1200 - 300) / 1200 is 75 %, an angle of 270. The row with 1 of 1000 left would be
    // 99.9 % and must read 99 %.
    const StateCase cases[] = {
        {"backing up, 37 %", 1, 100 * kMiB, 63 * kMiB, 400 * kMiB, 100, 63,
         L"backup_button_state_backup_text", L" 37%", 2, 133, false, true, true, false},
        {"backing up, nothing sent yet: 0 % in the text, a circle of 1 %", 1, 0, 0, 0, 0, 0,
         L"backup_button_state_backup_text", L" 0%", 2, 3, false, true, true, false},
        {"backing up, almost done: never more than 99 %", 1, 1000, 1, 1000, 10, 1,
         L"backup_button_state_backup_text", L" 99%", 2, 356, false, true, true, false},
        {"paused at 50 %", 2, 200, 100, 200, 4, 2, L"backup_state_pause_description", L"", 1, 180, false,
         true, false, false},
        {"finished", 3, 200, 0, 900, 4, 0, L"backup_button_state_complete_text", L"", 3, 360, true, true,
         true, false},
        {"finished with failures: the circle follows the whole backup", 4, 200, 300, 1200, 4, 3,
         L"backup_button_state_failed_text", L"", 4, 270, true, true, true, true},
        {"offline", 5, 0, 0, 500, 0, 0, L"backup_state_pause_description", L"", 5, 3, true, true, false,
         false},
    };
    openPage();
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field the expectations depend on is set again for each case, because the record is
        // shared and would otherwise carry values over from the case before.
        FullsaveTaskState& r = record();
        r.state = c.state;
        r.remote_id = 4711;
        r.cur_size = c.curSize;
        r.left_size = c.leftSize;
        r.total_size = c.totalSize;
        r.cur_cnt = c.curCount;
        r.left_cnt = c.leftCount;
        r.total_cnt = 40;
        // Three failures are recorded in every case, so a hidden failed count is explained by the
        // state and not by a count of zero.
        r.failed_cnt = 3;
        r.left_time = 90;
        r.cur_run_time = 31 * 86400 + 3 * 3600 + 4 * 60;
        r.days = 12;
        // With no current item the running cases expect the result container hidden; the test of
        // the run's figures covers the case with a file name.
        r.cur_item = L"";
        report();
        EXPECT_TRUE(shown(L"fullBackup_haveTask"));
        EXPECT_FALSE(shown(L"fullBackup_noTask"));
        EXPECT_EQ(commonText(c.stateKey) + c.percentText, text(L"fullBackup_state_des"));
        // The tooltip has to follow the text, percentage included.
        EXPECT_EQ(text(L"fullBackup_state_des"),
                  std::wstring(ctl(L"fullBackup_state_des")->GetToolTip().GetData()));
        EXPECT_EQ(c.circleStatus, circle()->getStatus());
        EXPECT_EQ(c.circleAngle, circle()->getAngle());
        EXPECT_EQ(c.resultShown, shown(L"fullBackup_state_result"));
        EXPECT_EQ(c.countShown, shown(L"fullBackup_backupCount"));
        EXPECT_EQ(c.timeShown, shown(L"fullBackup_usedTime"));
        EXPECT_EQ(c.failedCountShown, shown(L"fullBackup_failed_count"));
        EXPECT_EQ(c.state == 4, ctl(L"fullBackup_failed_des")->IsEnabled())
            << "only failures make the line a link";
        // Offline (5) is the one state in the table that disables the cloud folder, the close
        // button and the settings button.
        EXPECT_EQ(c.state != 5, ctl(L"fullBackup_remotePath")->IsEnabled());
        EXPECT_EQ(c.state != 5, ctl(L"fullBackup_close")->IsEnabled());
        EXPECT_EQ(c.state != 5, ctl(L"fullBackup_setTask")->IsEnabled());
        if (c.failedCountShown) {
            EXPECT_EQ(L"3", text(L"fullBackup_failed_count"));
        }
    }
}

// One record is taken through three stages: running with a file in flight, running without one,
// and finished. Fields not assigned again keep their values from the stage before.
TEST_F(BackupPanelTest, TheFiguresOfARunReadAsTheLanguageWordsThem) {
    openPage();
    FullsaveTaskState& r = record();
    r.state = 1;
    r.remote_id = 4711;
    r.cur_size = 100 * kMiB;
    r.cur_cnt = 100;
    // Counters caught between two updates: more left than the run holds shows 99 % of the run.
    r.left_size = 150 * kMiB;
    // The file count is held at 99 % together with the size: the text expects 99 files, where 100
    // - 7 would have given 93.
    r.left_cnt = 7;
    // 31 days lies beyond the cap for estimates, so the text expected below is the "30" wording
    // for longer times, not 31 days with hours and minutes.
    r.left_time = 31 * 86400;
    r.cur_item = L"C:\\data\\report.docx";
    report();
    const std::wstring second = commonText(L"fullbackup_count_description_second");
    const std::wstring fourth = commonText(L"fullbackup_count_description_fourth");
    EXPECT_EQ(
        S(commonText(L"fullbackup_count_description_first") + L" " + B(Vessa::formatFileSize(100 * kMiB)) +
          L" " + second + L"100 " + commonText(L"fullbackup_count_description_third") + L" " +
          B(Vessa::formatFileSize(99 * kMiB)) + L" " + second + L"99 " + fourth),
        text(L"fullBackup_backupCount"));
    EXPECT_EQ(S(commonText(L"fullbackup_time_description") + L" " +
                B(L" 30" + commonText(L"fullbackup_time_decription_moreday"))),
              text(L"fullBackup_usedTime"));
    EXPECT_TRUE(shown(L"fullBackup_state_result"));
    EXPECT_TRUE(shown(L"fullBackup_failed_des"));
    // The tooltip carries the bare path, while the visible text has the description in front and
    // the font tags around it.
    EXPECT_EQ(L"C:\\data\\report.docx", std::wstring(ctl(L"fullBackup_failed_des")->GetToolTip().GetData()));
    EXPECT_EQ(S(commonText(L"fullbackup_backuping_description") + L"C:\\data\\report.docx"),
              text(L"fullBackup_failed_des"));

    // Without a file in flight the description line stays hidden; no estimate reads "--".
    r.cur_item = L"";
    r.left_time = -1;
    report();
    EXPECT_FALSE(shown(L"fullBackup_failed_des"));
    EXPECT_FALSE(shown(L"fullBackup_state_result"));
    EXPECT_EQ(S(commonText(L"fullbackup_time_description") + L" " + B(L"--")), text(L"fullBackup_usedTime"));

    // Finished: the days since the first run in green; the run's time uncapped.
    r.state = 3;
    // The same 31 days that were capped as an estimate are written out as a run time: 31 days, 2
    // hours, 5 minutes. The 9 seconds are dropped because seconds appear only below one hour.
    r.cur_run_time = 31 * 86400 + 2 * 3600 + 5 * 60 + 9;
    r.days = 12;
    report();
    const std::wstring green = L"{c #009900}";
    // Three green pieces joined by single spaces, with the number of days in size 13 between two
    // texts in size 12, all inside the usual size 12 wrapper.
    EXPECT_EQ(S(L"{f 12}" + green + commonText(L"fullbackup_failed_description_start") + L"{/c}{/f} {f 13}" +
                green + L"12{/c}{/f} {f 12}" + green + commonText(L"fullbackup_failed_description_end") +
                L"{/c}{/f}"),
              text(L"fullBackup_failed_des"));
    // Only the duration is searched for, so the words around it in the line are not fixed by this
    // test.
    EXPECT_NE(std::wstring::npos, text(L"fullBackup_usedTime")
                                      .find(B(L" 31 " + commonText(L"fullbackup_time_description_day") +
                                              L" 2 " + commonText(L"fullbackup_time_description_hour") +
                                              L" 5 " + commonText(L"fullbackup_time_description_minute"))));
}

TEST_F(BackupPanelTest, TheCloudFolderAndTheTimesShowDashesUntilTheyAreKnown) {
    openPage();
    FullsaveTaskState& r = record();
    r.state = 2;
    r.remote_id = 4711;
    r.root_name = L"";
    r.cur_start_time = 0;
    report();
    EXPECT_EQ(L"--", text(L"fullBackup_remotePath"));
    EXPECT_EQ(L"--", text(L"fullBackup_newTime"));
    EXPECT_EQ(L"--", text(L"fullBackup_nextTime")) << "the engine has no task row: no next start";
    // Setting the name and the start time and reporting again must replace the dashes: the folder
    // is expected below the localized My Files name.
    r.root_name = L"Backup of PC-7";
    r.cur_start_time = 1700000000;
    report();
    EXPECT_EQ(commonText(L"common_file_dialog_default_myfile_name") + L"\\Backup of PC-7",
              text(L"fullBackup_remotePath"));
    // Only the disappearance of the dashes is checked, not how the date is written.
    EXPECT_NE(L"--", text(L"fullBackup_newTime"));
    // No task at all: the no-task container, whatever the other fields hold.
    r.state = 0;
    report();
    EXPECT_TRUE(shown(L"fullBackup_noTask"));
    EXPECT_FALSE(shown(L"fullBackup_haveTask"));
}

// A duration with the pieces of its expected text. The spaces belong to the number texts, and a
// null key adds no unit, as for the negative duration.
struct DurationCase {
    int64_t seconds;
    bool capped;
    std::vector<std::pair<std::wstring, const wchar_t*>> parts;  // number text and key, in order
};

TEST_F(BackupPanelTest, DurationsReadInDaysHoursMinutesAndSeconds) {
    // The cases sit on the borders between units. Below one hour seconds are shown unless zero (60
    // is just 1 minute); from one hour they are dropped, so 3659 reads 1 hour; from one day hours
    // and minutes stay even when zero. The cap starts at exactly 30 days: one second less still
    // reads 29 days, 23 hours, 59 minutes.
    const DurationCase cases[] = {
        {-5, true, {{L"- -", nullptr}}},
        {0, false, {{L"", L"fullbackup_time_description_onesecond"}}},
        {59, false, {{L"59 ", L"fullbackup_time_description_second"}}},
        {60, false, {{L"1 ", L"fullbackup_time_description_minute"}}},
        {61,
         false,
         {{L"1 ", L"fullbackup_time_description_minute"}, {L" 1 ", L"fullbackup_time_description_second"}}},
        {3600 + 59, false, {{L"1 ", L"fullbackup_time_description_hour"}}},
        {7260,
         false,
         {{L"2 ", L"fullbackup_time_description_hour"}, {L" 1 ", L"fullbackup_time_description_minute"}}},
        {86400,
         true,
         {{L"1 ", L"fullbackup_time_description_day"},
          {L" 0 ", L"fullbackup_time_description_hour"},
          {L" 0 ", L"fullbackup_time_description_minute"}}},
        {29 * 86400 + 86399,
         true,
         {{L"29 ", L"fullbackup_time_description_day"},
          {L" 23 ", L"fullbackup_time_description_hour"},
          {L" 59 ", L"fullbackup_time_description_minute"}}},
        {30 * 86400, true, {{L"30", L"fullbackup_time_decription_moreday"}}},
        {30 * 86400,
         false,
         {{L"30 ", L"fullbackup_time_description_day"},
          {L" 0 ", L"fullbackup_time_description_hour"},
          {L" 0 ", L"fullbackup_time_description_minute"}}},
    };
    for (const DurationCase& c : cases) {
        // The formatter's result begins with a space, which is why the panel's expected texts
        // above also have one inside the highlighted figure.
        std::wstring expected = L" ";
        for (const auto& part : c.parts)
            expected += part.first + (part.second ? commonText(part.second) : L"");
        EXPECT_EQ(expected, Vessa::formatBackupDuration(c.seconds, c.capped))
            << c.seconds << (c.capped ? " capped" : "");
    }
    EXPECT_EQ(L"{f 13}{c #077BFF}x{/c}{/f}", Vessa::wrapFontColor(true, L"x", L"#077BFF"));
}

TEST_F(BackupPanelTest, TheCirclePausesAndResumesTheEngineButNotWhileOffline) {
    openPage();
    record().state = 1;
    record().remote_id = 4711;
    report();
    ASSERT_EQ(2, circle()->getStatus());
    // Counted before the click, so that the wait below is for the notification the engine sends
    // because of the pause.
    const size_t reports = received(242).size();
    ASSERT_TRUE(notify(L"fullBackup_roundprogress", L"click"));
    EXPECT_EQ(FULLSAVE_PAUSED, engine()->copyBackupTaskInfo().state) << "a running backup pauses";
    // The text already changes during the click; the circle's status is checked only after the
    // engine's 242 has arrived and been processed.
    EXPECT_EQ(commonText(L"backup_state_pause_description"), text(L"fullBackup_state_des"));
    ASSERT_TRUE(waitForReceived(242, reports + 1));
    pump();
    EXPECT_EQ(1, circle()->getStatus()) << "the engine's paused state: a click resumes";

    record().state = 5;
    report();
    ASSERT_EQ(5, circle()->getStatus());
    ASSERT_TRUE(notify(L"fullBackup_roundprogress", L"click"));
    EXPECT_EQ(FULLSAVE_OFFLINE, engine()->copyBackupTaskInfo().state) << "offline: the circle does nothing";
    EXPECT_EQ(5, circle()->getStatus());

    record().state = 4;
    report();
    ASSERT_TRUE(notify(L"fullBackup_roundprogress", L"click"));
    EXPECT_EQ(FULLSAVE_RUNNING, engine()->copyBackupTaskInfo().state)
        << "after a run with failures: a new run";
    // A position of 0 means the text starts with the running wording; the percentage after it is
    // left open.
    EXPECT_EQ(0u, text(L"fullBackup_state_des").find(commonText(L"backup_button_state_backup_text")));
}

TEST_F(BackupPanelTest, ClosingAsksFirstAndOnlyAConfirmationEndsTheTask) {
    openPage();
    record().state = 3;
    record().remote_id = 4711;
    report();
    // The answer has to be set before the click, because the question is asked and answered before
    // notify() returns.
    answerNotice(false);
    ASSERT_TRUE(notify(L"fullBackup_close", L"click"));
    EXPECT_EQ(FULLSAVE_FINISHED, engine()->copyBackupTaskInfo().state) << "cancelled: the task stays";
    answerNotice(true);
    ASSERT_TRUE(notify(L"fullBackup_close", L"click"));
    // Both clicks must have asked, the cancelled one too. This is an ASSERT because the next line
    // reads the second entry.
    ASSERT_EQ(2u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_fullbackup_closetips"), answeredNotices()[1]);
    EXPECT_EQ(FULLSAVE_CLOSED, engine()->copyBackupTaskInfo().state);
    // The engine is closed at once, but the panel may switch containers later, so this is waited
    // for.
    ASSERT_TRUE(waitFor([&] { return shown(L"fullBackup_noTask"); }));
    EXPECT_FALSE(shown(L"fullBackup_haveTask"));
}

TEST_F(BackupPanelTest, TheCloudFolderOpensTheBackupRootInMyFiles) {
    openPage();
    record().state = 3;
    record().remote_id = 4711;
    report();
    ASSERT_TRUE(notify(L"fullBackup_remotePath", L"click"));
    ASSERT_TRUE(waitForReceived(223, 1));
    // The message identifies the backup root by the record's remote_id as text, with "computer" as
    // its third value.
    const NotifyMsg msg = received(223).back();
    EXPECT_EQ(L"4711", msg.s1);
    EXPECT_EQ(L"", msg.s2);
    EXPECT_EQ(L"computer", msg.s3);
}

TEST_F(BackupPanelTest, ControlsWithoutAHandlerAndTheFirstSetupButton) {
    openPage();
    const size_t before = received(223).size();
    // Keys the panel does not know do nothing.
    ASSERT_TRUE(notify(L"fullBackup_state_des", L"click"));
    // This control does react to a click, so the case shows that the event type counts as well as
    // the control's name.
    ASSERT_TRUE(notify(L"fullBackup_remotePath", L"dbclick"));
    EXPECT_EQ(before, received(223).size());
    // No task yet: the start button opens the chooser for a first setup.
    int opened = 0;
    // The callback is registered before the click because the dialog is modal: notify() returns
    // only after it has closed, and the callback is what closes it.
    onModal(L"StartFullBackUpDialog", [&](DuiLib::CWindowWnd& window) {
        ++opened;
        pump();
        EXPECT_TRUE(ctl(L"fullBackUpTree_next")->IsVisible());
        // On opening, the next button is visible but disabled, and the finish button is hidden.
        EXPECT_FALSE(ctl(L"fullBackUpTree_next")->IsEnabled());
        EXPECT_FALSE(ctl(L"fullBackUpTree_finish")->IsVisible());
        // Posted rather than sent, so the callback can finish before the dialog handles its close.
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    ASSERT_TRUE(notify(L"fullBackup_start", L"click"));
    EXPECT_EQ(1, opened);
}

TEST_F(BackupPanelTest, TheSettingsScheduleReachesTheEngine) {
    // Without a task the engine has nowhere to keep a schedule.
    EXPECT_EQ(-1, panel()->setNextStartTime({L"_7:5", 1900000000}));
    panel()->showBackupError(-1);
    EXPECT_EQ(4, stripType());
    EXPECT_EQ(0u,
              stripText().find(commonText(L"backUpError_Create") + commonText(L"backUpError_Cause") + L" "));
    // Writes the number to the control directly; no record is changed and no report is needed.
    panel()->updateFailedCount(17);
    EXPECT_EQ(L"17", text(L"fullBackup_failed_count"));
}

}  // namespace
