// The full backup's failure list in the real main window signed in to the test cloud, over the
// real backup engine and its databases: the first hundred rows and the count, the export of every
// entry with fields a spreadsheet cannot take for formulas, dropping one entry and then all,
// retrying the run, and an entry whose file is gone.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "platform/text/Text.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/backup/FullBackUpErrorDialog.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/pages/backup/tests/BackupPageFixture.h"
#include "zivra/testkit/PageWindowTest.h"

namespace {

// Starts from a task with chosen failed entries, made by failedTask(), opens the list from the
// panel and checks it in a callback that runs while the modal window is up. Callbacks, notice
// answers and file dialog answers are set before the click that needs them, because such a click
// does not return until its dialog has ended. Results are compared in the list's controls, in the
// engine's own state and in the exported file read back as bytes. One test calls the field,
// operation and file writing functions directly, without opening the list.
const wchar_t kListClass[] = L"FullBackUpErrorDialog";

class BackupFailuresTest : public backuptest::BackupPage<zivratest::PageWindowTest> {
protected:
    // Counts from zero: numbered(148) gives file0.txt to file147.txt.
    static std::vector<std::wstring> numbered(int count) {
        std::vector<std::wstring> names;
        for (int i = 0; i < count; ++i) names.push_back(L"file" + std::to_wstring(i) + L".txt");
        return names;
    }
    DuiLib::CListUI* list() { return dynamic_cast<DuiLib::CListUI*>(ctl(L"FullBackUpError_ListView")); }
    std::wstring countText() { return ctl(L"FullBackUpError_count")->GetText().GetData(); }
    // The export file as text, after checking its mark and its line ends.
    std::wstring readExport(const std::string& linuxPath) {
        std::ifstream in(linuxPath, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GE(bytes.size(), 2u);
        // EXPECT does not stop the function, so this return keeps a file that is too short from
        // being indexed below.
        if (bytes.size() < 2) return L"";
        // FF FE marks UTF-16 with the low byte first. Both sides are plain char, so the comparison
        // holds whether char is signed or not.
        EXPECT_EQ('\xFF', bytes[0]);
        EXPECT_EQ('\xFE', bytes[1]);
        std::u16string units;
        // Joins two bytes into one unit, low byte first: 3D 00 becomes 0x003D, an equals sign. The
        // casts to unsigned char keep a byte of 0x80 or more from being sign-extended over the
        // high half.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return zplat::utf16ToWide(units);
    }
    // Splits "a\r\nb\r\n" into a and b, with no empty line at the end. A tail without its line end
    // fails the check and is left out, and the break keeps the loop from running forever.
    static std::vector<std::wstring> lines(const std::wstring& text) {
        std::vector<std::wstring> out;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find(L"\r\n", at);
            EXPECT_NE(std::wstring::npos, end) << "every line ends with CR LF";
            if (end == std::wstring::npos) break;
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
};

TEST_F(BackupFailuresTest, AHundredRowsOfOneHundredFiftyAndTheExportOfAllWrittenSafely) {
    // 148 plain names and the two special ones below make 150 entries, above the hundred that the
    // list shows.
    std::vector<std::wstring> names = numbered(148);
    names.push_back(L"=HYPERLINK(\"http://x\")");
    names.push_back(L"say \"hi\".txt");
    failedTask(names);
    std::filesystem::create_directories(drivePath("out"));
    // The answer has no extension, while the file is looked for as errors.csv: the export adds the
    // ending.
    answerFileDialog({L"C:\\out\\errors"});
    bool ran = false;
    onModal(kListClass, [&](DuiLib::CWindowWnd& window) {
        ran = true;
        pump();
        ASSERT_NE(nullptr, list());
        EXPECT_EQ(100, list()->GetCount());
        EXPECT_EQ(L"{f 13}{c #000000}99+{/c}{/f} {c #666666}" + commonText(L"backUpError_Text") + L"{/c}",
                  countText());
        EXPECT_TRUE(click(L"FullBackUpError_export"));
        // The file can exist before it is completely written, so a second wait follows for the
        // export button to be enabled again; only then is the content worth reading.
        EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(drivePath("out/errors.csv")); }, 60000));
        EXPECT_TRUE(waitFor([&] { return ctl(L"FullBackUpError_export")->IsEnabled(); }, 60000));
        PostMessageW(window.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    ASSERT_TRUE(notify(L"fullBackup_failed_count", L"click"));
    // Without this, a list that never opened would pass, because the checks in the callback would
    // not have run.
    ASSERT_TRUE(ran);
    ASSERT_EQ(1u, fileDialogRequests().size());
    EXPECT_TRUE(fileDialogRequests()[0].overwritePrompt)
        << "an existing file is replaced only when the user says so";
    EXPECT_FALSE(fileDialogRequests()[0].fileMustExist);

    const std::vector<std::wstring> rows = lines(readExport(drivePath("out/errors.csv")));
    ASSERT_EQ(151u, rows.size()) << "the header and every failed entry, not only the rows shown";
    std::wstring header = commonText(L"backup_error_export_excel_title");
    // The title text separates its columns with commas, the export with tabs.
    for (wchar_t& c : header)
        if (c == L',') c = L'\t';
    EXPECT_EQ(header, rows[0]);
    // Begins with the quote that closes the name and stops before the server's description, so the
    // row is compared by its start only.
    const std::wstring rest = L"\"\t\"C:\\f\"\t\"" + commonText(L"backUpError_Upload") +
                              commonText(L"backUpError_Value") + L" -3 " + commonText(L"backUpError_Cause") +
                              L" ";
    EXPECT_EQ(0u, rows[1].find(L"\"file0.txt" + rest));
    int formulas = 0, quoted = 0;
    for (const std::wstring& row : rows) {
        // rfind with position 0 tests just the start of the row. The name gets an apostrophe in
        // front and its inner quotes are doubled.
        if (row.rfind(L"\"'=HYPERLINK(\"\"http://x\"\")\"\t", 0) == 0) ++formulas;
        if (row.rfind(L"\"say \"\"hi\"\".txt\"\t", 0) == 0) ++quoted;
        EXPECT_NE(0u, row.find(L"\"=")) << "no field starts a formula";
    }
    EXPECT_EQ(1, formulas);
    EXPECT_EQ(1, quoted);
}

TEST_F(BackupFailuresTest, ExportFieldsAndNamesOfDriveRoots) {
    // An apostrophe goes in front only when the first character is =, +, - or @, so x=1 keeps its
    // text. Every field is quoted, even the empty one, which is why a comma needs no treatment of
    // its own.
    const std::pair<std::wstring, std::wstring> fields[] = {
        {L"plain", L"\"plain\""},
        {L"=1+2", L"\"'=1+2\""},
        {L"+1", L"\"'+1\""},
        {L"-1", L"\"'-1\""},
        {L"@SUM(A1)", L"\"'@SUM(A1)\""},
        {L"a\"b", L"\"a\"\"b\""},
        {L"a,b", L"\"a,b\""},
        {L"", L"\"\""},
        {L"x=1", L"\"x=1\""},
    };
    for (const auto& field : fields)
        EXPECT_EQ(field.second, Vessa::backupExportField(field.first)) << field.first;
    // Where two bits are set, one text wins: 0x08 alone reads as an upload, but with 0x10 as a
    // create and with 0x40 as a move. A value that matches nothing gives an empty text.
    const std::pair<int, const wchar_t*> operations[] = {
        {0x10 | 0x08, L"backUpError_Create"},
        {0x20 | 0x40, L"backUpError_Rename"},
        {0x40 | 0x08, L"backUpError_Move"},
        {0x08, L"backUpError_Upload"},
        {0x100, nullptr},
    };
    for (const auto& operation : operations)
        EXPECT_EQ(operation.second ? commonText(operation.second) : L"",
                  Vessa::backupOperationText(operation.first))
            << operation.first;

    // A failed drive root reads as its letter; a description with commas is written as it is.
    setWindowText(L"COMMON", L"backUpError_Cause", L"Cause, as the server says:");
    FullsaveLocalNode root;
    root.path = L"D:\\";
    root.type = 0;
    root.op_type = FullsaveOpType::kCreate;
    root.error_code = -7;
    std::filesystem::create_directories(drivePath("out"));
    ASSERT_TRUE(Vessa::writeBackupErrorExport(L"C:\\out\\root.csv", {root}));
    const std::vector<std::wstring> rows = lines(readExport(drivePath("out/root.csv")));
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(0u, rows[1].find(L"\"D:\"\t"));
    EXPECT_NE(std::wstring::npos, rows[1].find(L"Cause, as the server says:"));
    // A missing folder is not created; the writer reports the failure through its result.
    EXPECT_FALSE(Vessa::writeBackupErrorExport(L"C:\\no such folder\\x.csv", {root}));
}

TEST_F(BackupFailuresTest, DroppingOneThenAllClosesTheListAndRefreshesThePanel) {
    failedTask({L"one", L"two", L"three"});
    onModal(kListClass, [&](DuiLib::CWindowWnd&) {
        pump();
        ASSERT_EQ(3, list()->GetCount());
        // The braces belong to the markup around the number, so 3 matches but 13 or 30 would not.
        EXPECT_NE(std::wstring::npos, countText().find(L"}3{"));
        // Cancelled: nothing changes.
        answerNotice(false);
        EXPECT_TRUE(click(L"fullBackupError_item_delete"));
        EXPECT_EQ(3, list()->GetCount());
        answerNotice(true);
        EXPECT_TRUE(click(L"fullBackupError_item_delete"));
        EXPECT_EQ(2, list()->GetCount());
        EXPECT_NE(std::wstring::npos, countText().find(L"}2{"));
        // One drop has to reach three places: the list, the engine and the panel. The panel lies
        // in the main window behind the list, hence the lookup through mainManager().
        EXPECT_EQ(2, engine()->copyBackupTaskInfo().failed_cnt);
        EXPECT_EQ(L"2",
                  std::wstring(mainManager().FindControl(L"fullBackup_failed_count")->GetText().GetData()));
        answerNotice(true);
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
        // Nothing here posts a close, so the notify below returns only because clearing the
        // entries closes the list.
        EXPECT_TRUE(click(L"FullBackUpError_clearAll"));
    });
    // Opens the list through the description text; the other tests use the count beside it.
    ASSERT_TRUE(notify(L"fullBackup_failed_des", L"click"));
    EXPECT_EQ(msgText(L"msg_backup_clearAll_notice"), answeredNotices().back());
    std::list<FullsaveLocalNode> left;
    engine()->getFailedList(left, 0, -1);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(FULLSAVE_FINISHED, engine()->copyBackupTaskInfo().state);
    ASSERT_TRUE(waitFor([&] {
        return std::wstring(ctl(L"fullBackup_state_des")->GetText().GetData()) ==
               commonText(L"backup_button_state_complete_text");
    }));
    EXPECT_FALSE(ctl(L"fullBackup_failed_count")->IsVisible());
}

TEST_F(BackupFailuresTest, TheLastSingleDropClosesTheList) {
    failedTask({L"only"});
    onModal(kListClass, [&](DuiLib::CWindowWnd&) {
        pump();
        answerNotice(true);
        // Dropping the last entry must end the modal list by itself, as no close is posted.
        EXPECT_TRUE(click(L"fullBackupError_item_delete"));
    });
    ASSERT_TRUE(notify(L"fullBackup_failed_count", L"click"));
    EXPECT_EQ(FULLSAVE_FINISHED, engine()->copyBackupTaskInfo().state);
    // A single drop asks with its own notice, not with the one for clearing everything.
    EXPECT_EQ(msgText(L"msg_backup_delConfirm_notice"), answeredNotices().back());
    EXPECT_TRUE(waitFor([&] { return !ctl(L"fullBackup_failed_count")->IsVisible(); }));
}

TEST_F(BackupFailuresTest, RetryRestartsTheRunAndAGoneFileIsSaidToBeGone) {
    failedTask({L"gone.txt"});
    onModal(kListClass, [&](DuiLib::CWindowWnd&) {
        pump();
        // The file is not on the disk: the link answers with a notice and starts nothing.
        answerNotice(true);
        EXPECT_TRUE(click(L"fullBackupError_item_filePath"));
        EXPECT_EQ(msgText(L"msg_tanserror_noexit"), answeredNotices().back());
        // Retry has to close the list too; otherwise the notify below would not return.
        EXPECT_TRUE(click(L"FullBackUpError_retry"));
    });
    ASSERT_TRUE(notify(L"fullBackup_failed_count", L"click"));
    EXPECT_EQ(FULLSAVE_RUNNING, engine()->copyBackupTaskInfo().state);
}

TEST_F(BackupFailuresTest, AnExportOutlivesItsWindowAndNeedsOnlyTheContext) {
    failedTask({L"a.txt", L"b.txt"});
    HWND gone = nullptr;
    onModal(kListClass, [&](DuiLib::CWindowWnd& window) {
        gone = window.GetHWND();
        EXPECT_TRUE(click(L"FullBackUpError_cancel"));
    });
    ASSERT_TRUE(notify(L"fullBackup_failed_count", L"click"));
    ASSERT_NE(nullptr, gone);
    // Makes sure that the handle is dead before the worker gets it, which is the case under test.
    ASSERT_FALSE(IsWindow(gone));
    // The worker as the export button starts it, after its window has gone: its word about the
    // button has nowhere to go, and the file is written all the same.
    std::filesystem::create_directories(drivePath("out"));
    answerFileDialog({L"C:\\out\\late.CSV"});
    // Runs on its own thread so that this one can go on handling messages in waitFor. The worker
    // gets the context and a bare handle, not the dialog object.
    std::thread worker([&] { Vessa::FullBackUpErrorDialog::ExportErrorList(userContext(), gone); });
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(drivePath("out/late.CSV")); }, 60000));
    // The file may show up before its last line is written, so it is read only after the worker
    // has ended.
    worker.join();
    EXPECT_FALSE(std::filesystem::exists(drivePath("out/late.CSV.csv"))) << "a .csv ending in capitals stays";
    // The header and the two entries.
    EXPECT_EQ(3u, lines(readExport(drivePath("out/late.CSV"))).size());
}

}  // namespace
