// My Files transfers and opening in the real main window signed in to the test cloud: a file
// opened lands read-only in a private cache folder of its own and reaches the opener as one
// argument, a server name that is no local name makes nothing, the download number holds back a
// selection, chosen and dropped files upload after one question, and online addresses reach the
// browser or the preview window only when they are the server's own https pages without a
// credential.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/session/PathMgr.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/shelldlg/ClassicFileDialog.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/pages/filedialogs/OnlineEditFrame.h"
#include "zivra/pages/myfiles/tests/MyFileTransfersFixture.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

namespace fs = std::filesystem;

using myfilestest::kAlice;
using myfilestest::MyFileTransfersTest;

// Builds a text of the given size that is the same on every run. The step of 7 walks the alphabet
// (a, h, o, v, c, ...), and i / 4096 moves the pattern on by one letter per 4096 bytes, so
// neighbouring blocks differ: byte 4096 is 'v' where the plain step would give 'u'. A size of 0
// gives an empty string.
std::string bytesOf(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// ---- opening ----

TEST_F(MyFileTransfersTest, AnOpenedFileLandsReadOnlyInAFreshPrivateCacheFolderAndOpensAsOneArgument) {
    // 20u << 20 is 20971520 bytes, 20 MiB; the size is compared again below with that of the file
    // on disk.
    const std::string bytes = bytesOf(20u << 20);
    const int64_t id = putFile(0, "big report.docx", bytes);
    openPage();
    ASSERT_NE(rowOf(list(), id), nullptr);

    // The double-click offers the choice; "open" downloads into a cache folder.
    onModal(L"OpenFileDbClickDialog", [this](DuiLib::CWindowWnd& window) {
        // Should the button not take the click, the posted WM_CLOSE still ends the dialog, so the
        // test fails at the wait below and does not hang in the modal run.
        if (!click(L"OpenFile_Click_open")) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    // Scripted ahead of the action that brings the window up: a modal window without a script is
    // listed in unscriptedModals(), which has to be empty at the end.
    expectBusyWindow();
    enter(id);
    ASSERT_TRUE(waitForOpenerStarts(1));
    // The row's open button opens it again at once, into a folder of its own.
    expectBusyWindow();
    Vessa::CMyFileElementUI* row = rowOf(list(), id);
    ASSERT_NE(row, nullptr);
    // The click is sent to the button of this very row, found below the row element, since the
    // control name alone would not say which row is meant.
    mainManager().SendNotify(row->FindSubControl(L"myFile_isOpen"), L"click");
    ASSERT_TRUE(waitForOpenerStarts(2));

    // A set, so that two starts from the same folder would collapse into one entry and fail the
    // count of 2 after the loop.
    std::set<std::string> folders;
    for (const std::vector<std::string>& start : openerStarts()) {
        // ASSERT and not EXPECT, because start[0] is read next and an empty argument list has no
        // first element.
        ASSERT_EQ(1u, start.size()) << "the file alone, as one argument";
        const fs::path file(start[0]);
        EXPECT_EQ("big report.docx", file.filename().string());
        const fs::path folder = file.parent_path();
        EXPECT_EQ(drivePath("temp"), folder.parent_path().string()) << "directly in the temporary folder";
        EXPECT_EQ(0u, folder.filename().string().find("zivraCache_"));
        struct stat facts {};
        // lstat does not follow a symbolic link, so S_ISDIR holds only if the cache folder is a
        // real directory and not a link to one.
        ASSERT_EQ(0, lstat(folder.c_str(), &facts));
        EXPECT_TRUE(S_ISDIR(facts.st_mode));
        // The mask 0777 strips the file type bits from st_mode; what is left has to be 0700,
        // access for the owner and no one else.
        EXPECT_EQ(0700u, facts.st_mode & 0777u) << folder;
        EXPECT_EQ(bytes.size(), fs::file_size(file));
        // The opener got a Linux path, while GetFileAttributesW takes a Windows one, so the path
        // is mapped back through the drive map before the read-only attribute is asked for.
        const std::wstring windows = zplat::linuxToWindowsPath(file.string());
        EXPECT_NE(0u, GetFileAttributesW(windows.c_str()) & FILE_ATTRIBUTE_READONLY);
        folders.insert(folder.string());
    }
    EXPECT_EQ(2u, folders.size()) << "two openings, two folders, within one second too";
    EXPECT_TRUE(unscriptedModals().empty());
}

// The listing is the server's: a name that would climb out of the cache folder opens nothing and
// writes nothing anywhere.
TEST_F(MyFileTransfersTest, AFileTheListingNamesOutsideItsFolderWritesNothing) {
    // The file sits in a subfolder, so that the script below changes the listing of that folder
    // alone and the root page still loads from the server's own data.
    const int64_t folder = makeFolder(kAlice, 0, "inbox");
    const int64_t id = putFile(folder, "evil.docx", "payload");
    Json::Value body(Json::objectValue);
    body["limit"] = 1000;
    body["offset"] = 0;
    // The real listing is fetched first and only the name in it is replaced. The id and the other
    // fields stay those of an existing file, so the name is the one thing that can stop the
    // opening.
    Json::Value listing =
        serverCall("POST", "/ufm/api/v2/folders/1001/" + std::to_string(folder) + "/items", body);
    ASSERT_EQ(1u, listing["files"].size());
    listing["files"][0]["name"] = "..\\..\\evil.docx";
    Json::Value script(Json::objectValue);
    script["method"] = "POST";
    script["path"] = "*/folders/1001/" + std::to_string(folder) + "/items";
    script["status"] = 200;
    script["body"] = listing;
    // The changed listing is good for 50 answers, so a page that asks for the folder more than
    // once still sees the changed name.
    script["count"] = 50;
    ASSERT_TRUE(cloud().script(script));

    openPage();
    enter(folder);
    Vessa::CMyFileElementUI* row = rowOf(list(), id);
    ASSERT_NE(row, nullptr);
    // Proves that the changed name reached the row unaltered; without this the checks below could
    // pass on an ordinary name.
    EXPECT_EQ(L"..\\..\\evil.docx", row->getFileNode().fileInfo.name);
    std::set<std::string> before;
    // A snapshot of the paths below the whole drive root, not just of the temporary folder, since
    // the name climbs two levels up. It holds paths and no contents, which is why growing logs do
    // not disturb the comparison.
    for (const auto& entry : fs::recursive_directory_iterator(drivePath("")))
        before.insert(entry.path().string());
    // Drops the requests made so far, so that the check for a download address below sees only
    // what the opening itself sent.
    cloud().clearJournal();
    onModal(L"OpenFileDbClickDialog", [this](DuiLib::CWindowWnd& window) {
        if (!click(L"OpenFile_Click_open")) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    enter(id);
    // Time is moved on and messages are handled before looking for the absence of something; a
    // download begun late would otherwise be missed.
    advance(500);
    pump();
    std::set<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(drivePath("")))
        after.insert(entry.path().string());
    // Logs may grow, but no new entry appears, a cache folder included.
    EXPECT_EQ(before, after);
    EXPECT_TRUE(requests("GET", "/files/1001/" + std::to_string(id) + "/url").empty()) << "no download began";
    EXPECT_TRUE(openerStarts().empty());
}

// ---- downloads ----

TEST_F(MyFileTransfersTest, TheDownloadNumberHoldsBackASelectionLargerThanIt) {
    // Three files, and the numbers in the cases are chosen around that count.
    std::vector<int64_t> ids;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ids.push_back(putFile(0, name, std::string("bytes of ") + name));
    openPage();
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", std::wstring(L"C:\\down"));
    struct Case {
        int64_t number;  // what the server answers
        bool refused;
    };
    // With three files selected, 2 is too few and refuses, 3 is just enough and shows that the
    // bound is inclusive, and -1 lets the selection through although it is smaller than 3, so it
    // does not act as a plain limit.
    const Case cases[] = {{2, true}, {-1, false}, {3, false}};
    // Running count of the notices answered so far. It goes up in the refused case alone, so an
    // unexpected question in a later case shows as a difference.
    size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Each case starts with an empty folder. Otherwise the case of 3 would find the files that
        // the case of -1 had left and pass without downloading.
        fs::remove_all(drivePath("down"));
        fs::create_directories(drivePath("down"));
        Json::Value script(Json::objectValue);
        script["method"] = "POST";
        script["path"] = "*/users/getDownloadNumber/*";
        script["status"] = 200;
        Json::Value answer(Json::objectValue);
        answer["downloadNumber"] = static_cast<Json::Int64>(c.number);
        script["body"] = answer;
        // One answer per case: the script is used up by the click that follows and cannot leak its
        // number into the next case.
        script["count"] = 1;
        ASSERT_TRUE(cloud().script(script));
        selectSettled(ids);
        if (c.refused) {
            answerNotice(true);
        } else {
            expectBusyWindow();
        }
        ASSERT_TRUE(notify(L"myFile_download", L"click"));
        if (c.refused) {
            // The count is asserted before back() is called, which has no defined result on an
            // empty vector.
            ASSERT_EQ(++asked, answeredNotices().size());
            EXPECT_EQ(msgText(L"msg_downloadtimes_setting"), answeredNotices().back());
            advance(500);
            pump();
            EXPECT_TRUE(fs::is_empty(drivePath("down"))) << "nothing queued";
            continue;
        }
        EXPECT_EQ(asked, answeredNotices().size());
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            const std::string path = drivePath(std::string("down/") + name);
            // Compares the contents and not the mere presence, so a file that is still being
            // written keeps the wait going until its last byte is there.
            EXPECT_TRUE(
                waitFor([&] { return testkit::readFile(path) == std::string("bytes of ") + name; }, 60000))
                << name;
        }
    }
}

// ---- uploads ----

TEST_F(MyFileTransfersTest, ChosenFilesWithNamesTakenAskOnceAndAllReachTheServer) {
    // i * 70 gives f0.txt, f70.txt and f140.txt, all within the range f0 to f199 chosen below:
    // three names are taken and 197 are new.
    for (int i = 0; i < 3; ++i) putFile(0, "f" + std::to_string(i * 70) + ".txt", "old");
    openPage();
    std::vector<std::wstring> names;
    fs::create_directories(drivePath("up"));
    for (int i = 0; i < 200; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        ASSERT_TRUE(testkit::writeFile(drivePath("up/" + name), "new " + name));
        names.push_back(zplat::utf8ToWide(name));
    }
    size_t asked = 0;
    // The declined round has to come first: it leaves the server with its three old files, so the
    // accepted round starts from the same state. The other way round all 200 names would already
    // be taken.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        // The chooser opens in the folder of the last upload.
        Vessa::setUserConfigValue(L"SETTINGS", L"UploadPath", std::wstring(L"C:\\up\\f0.txt"));
        onModal(zplat::classicFileDialogClassName(), [&](DuiLib::CWindowWnd& window) {
            // The chooser's pending messages are handled before the selection is made.
            pump();
            auto& chooser = dynamic_cast<zplat::ClassicFileDialogWnd&>(window);
            EXPECT_TRUE(chooser.SelectItems(names));
            EXPECT_TRUE(chooser.PressOk());
            // PressOk normally ends the dialog; if it is still there the posted WM_CLOSE ends it,
            // so that a refused selection fails the expectations and does not block the test.
            if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
        answerNotice(accept);
        if (accept) expectBusyWindow();
        ASSERT_TRUE(notify(L"myFile_upload", L"click"));
        ASSERT_EQ(++asked, answeredNotices().size()) << "one question for the three names";
        EXPECT_EQ(msgText(L"msg_dragFile_tip_setting_text"), answeredNotices().back());
        if (!accept) {
            advance(500);
            pump();
            // Three entries are exactly the files put there at the start.
            EXPECT_EQ(3u, namesIn(0).size()) << "declined: nothing uploads";
            continue;
        }
        EXPECT_TRUE(waitFor(
            [&] {
                // A new set for every poll, since serverTree only adds to the one it is given. The
                // 197 new names and the three taken ones make 200 in the root; the taken names are
                // not to appear as further copies.
                std::set<std::string> files;
                serverTree(0, "", files);
                return files.size() == 200;
            },
            120000));
        EXPECT_EQ(1u, namesIn(0).count("f70.txt"));
    }
}

// Dropped files go into the folder row under the mouse; a drive root uploads nothing; the strip
// tells of an upload only when one started.
TEST_F(MyFileTransfersTest, DroppedFilesUploadIntoTheFolderRowUnderTheMouse) {
    const int64_t target = makeFolder(kAlice, 0, "Adrop target");
    putFile(0, "zz taken.txt", "old");
    openPage();
    ASSERT_EQ(target, rowsOf(list()).front()->getFileNode().fileInfo.id) << "the folder is the first row";
    // 1000 files at 100 per subfolder make d0 to d9; file 250, for example, is d2/f250.txt and has
    // to arrive as tree/d2/f250.txt.
    const std::vector<std::string> tree = localTree("tree", 1000, 100);

    // Needed for this drop only: the cases further down start no upload, so no busy window is
    // scripted for them.
    expectBusyWindow();
    ASSERT_TRUE(dropFiles(L"myFile_listItem", {L"C:\\tree"}));
    pump();
    // 0 is the strip's type once an upload has started; the cases below expect -1, which is what
    // is left after hideStrip() when no new message came.
    EXPECT_EQ(0, stripType());
    EXPECT_EQ(msgText(L"msg_dropFile_setting"), stripText());
    std::set<std::string> expected;
    for (const std::string& name : tree) expected.insert("tree/" + name);
    std::set<std::string> landed;
    EXPECT_TRUE(waitFor(
        [&] {
            // Cleared on each poll because serverTree adds to the set. The wait ends at >= and not
            // at ==, so surplus files end it too and are then reported by the comparison of the
            // two sets.
            landed.clear();
            serverTree(target, "", landed);
            return landed.size() >= expected.size();
        },
        180000));
    EXPECT_EQ(expected, landed);
    EXPECT_EQ(0u, namesIn(0).count("tree")) << "not into the shown folder";

    struct Case {
        const char* what;
        std::wstring path;
        bool accept;
        const wchar_t* notice;
    };
    // The local file bears the name of one already in the shown folder. That is why the drop has
    // to miss the folder row: in the folder itself the name is free and no question would come.
    ASSERT_TRUE(testkit::writeFile(drivePath("zz taken.txt"), "new"));
    const Case cases[] = {
        {"a drive root", L"C:\\", true, L"msg_dragFile_setting_text"},
        {"a name taken, declined", L"C:\\zz taken.txt", false, L"msg_dragFile_tip_setting_text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Strip and journal still hold the traces of the tree upload; both are emptied so that -1
        // and the empty list of PUT requests speak for this case alone.
        hideStrip();
        cloud().clearJournal();
        // Taken anew in each case, so that the check is for exactly one further notice, whatever
        // was answered before.
        const size_t asked = answeredNotices().size();
        answerNotice(c.accept);
        // Dropped on the empty room below the rows: into the shown folder, although the list
        // last had the pointer over the folder row.
        ASSERT_TRUE(dropFiles(L"myFile_listView", {c.path}));
        pump();
        ASSERT_EQ(asked + 1, answeredNotices().size());
        EXPECT_EQ(msgText(c.notice), answeredNotices().back());
        EXPECT_EQ(-1, stripType()) << "no upload started";
        EXPECT_TRUE(requests("PUT", "/files/1001/").empty());
    }
}

// In the tile view the folder tile under the mouse takes the drop; the room beside the tiles is the
// shown folder's, also right after the pointer was over the folder tile.
TEST_F(MyFileTransfersTest, InTheTileViewTheFolderTileUnderTheMouseTakesTheDrop) {
    // With b.txt beside it the shown folder starts with two tiles, the folder being the one at
    // index 0; the counts in the cases build on that.
    const int64_t target = makeFolder(kAlice, 0, "Adrop target");
    putFile(0, "b.txt", "b");
    openPage();
    ASSERT_TRUE(notify(L"myFile_largeIcon", L"selectchanged"));
    ASSERT_TRUE(waitFor([&] { return ctl(L"myFile_largeIconItem") != nullptr && tiles()->IsVisible(); }));
    // The pointer rests on the folder tile first: the view remembers it as the tile entered.
    const RECT tile = ctl(L"myFile_largeIconItem")->GetPos();
    // The message carries the centre of the tile in lParam, in the coordinates of the paint
    // window, which are those GetPos gives.
    SendMessageW(mainManager().GetPaintWindow(), WM_MOUSEMOVE, 0,
                 MAKELPARAM((tile.left + tile.right) / 2, (tile.top + tile.bottom) / 2));
    pump();
    // The precondition of the first case: without a remembered tile the drop beside the tiles
    // would prove nothing.
    ASSERT_EQ(0, tiles()->getEnteredIndex());
    struct Case {
        const wchar_t* droppedOn;
        const char* file;
        int64_t landsIn;
        size_t tilesAfter;  // in the shown folder once the drop has landed
    };
    // The order matters. The first drop adds a tile to the shown folder, 2 + 1 = 3; the second
    // goes into the folder tile, so the count stays 3. The file names double as contents and as
    // trace text.
    const Case cases[] = {
        {L"myFile_tileLayout_listView", "beside the tiles.txt", 0, 3},
        {L"myFile_largeIconItem", "on the folder tile.txt", target, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(testkit::writeFile(drivePath(c.file), c.file));
        hideStrip();
        expectBusyWindow();
        ASSERT_TRUE(dropFiles(c.droppedOn, {zplat::utf8ToWide(std::string("C:\\") + c.file)}));
        pump();
        EXPECT_EQ(0, stripType());
        EXPECT_TRUE(waitFor([&] { return namesIn(c.landsIn).count(c.file) == 1; }, 60000))
            << "in the folder: " << namesIn(target).count(c.file)
            << ", in the shown folder: " << namesIn(0).count(c.file);
        // Looks into the other of the two folders: for a drop meant for the shown folder that is
        // the target, and the other way round.
        EXPECT_EQ(0u, namesIn(c.landsIn == 0 ? target : 0).count(c.file));
        // The shown folder has caught up with the upload before the next drop.
        EXPECT_TRUE(waitFor([&] {
            // Time is moved on within each poll, so that the view's refresh can come due while the
            // test waits.
            advance(200);
            return static_cast<size_t>(tiles()->GetCount()) == c.tilesAfter;
        }));
    }
}

// An empty folder shows its empty area in place of the list: files dropped there upload into it.
TEST_F(MyFileTransfersTest, FilesDroppedOnAnEmptyFolderUploadIntoIt) {
    const int64_t empty = makeFolder(kAlice, 0, "empty");
    openPage();
    enter(empty);
    // Both areas are checked before the drop, so that their change of places at the end is known
    // to come from the upload.
    ASSERT_TRUE(ctl(L"myFile_noFiles")->IsVisible());
    ASSERT_FALSE(ctl(L"myFile_files")->IsVisible());
    ASSERT_TRUE(testkit::writeFile(drivePath("dropped.txt"), "dropped bytes"));
    expectBusyWindow();
    // Starts as DROPEFFECT_NONE, so an area that does not accept the drop leaves a value the
    // expectation below rejects.
    DWORD effect = DROPEFFECT_NONE;
    ASSERT_TRUE(dropFiles(L"myFile_noFiles", {L"C:\\dropped.txt"}, 0, &effect));
    pump();
    EXPECT_NE(static_cast<DWORD>(DROPEFFECT_NONE), effect) << "the empty area takes the drop";
    EXPECT_EQ(0, stripType());
    EXPECT_EQ(msgText(L"msg_dropFile_setting"), stripText());
    EXPECT_TRUE(waitFor([&] { return namesIn(empty).count("dropped.txt") == 1; }, 60000));
    EXPECT_EQ(0u, namesIn(0).count("dropped.txt")) << "not into the folder above";
    EXPECT_TRUE(ctl(L"myFile_files")->IsVisible());
    EXPECT_FALSE(ctl(L"myFile_noFiles")->IsVisible());
}

// ---- online addresses ----

TEST_F(MyFileTransfersTest, TheBrowserGetsOnlyTheServersOwnHttpsAddressWithoutACredential) {
    // Created before anything else in the test, so that the log lines of the sign-in data's later
    // use, the upload and the page are all captured for the search at the end.
    testkit::LogCapture programLog;
    const int64_t id = putFile(0, "plan.docx", "doc");
    openPage();
    selectSettled({id});
    const std::string host = serverBase().substr(serverBase().find("://") + 3);
    const std::string token = refreshToken();
    ASSERT_FALSE(token.empty());
    // Each address breaks one rule: plain http on the right host, https on another host, a scheme
    // that is no web address, the server's own page with the token in its query, and the server's
    // host with a user and password in front.
    const std::string refused[] = {
        "http://" + host + "/office/edit/1001/" + std::to_string(id),
        "https://other.example.test/office/edit/1001/" + std::to_string(id),
        "file:///etc/passwd",
        serverBase() + "/office/edit/1001/" + std::to_string(id) + "?rt=" + token,
        "https://alice:pw@" + host + "/office/edit",
    };
    for (const std::string& address : refused) {
        SCOPED_TRACE(address);
        Json::Value script(Json::objectValue);
        script["method"] = "POST";
        script["path"] = "*/office/checkIncrementService";
        script["status"] = 200;
        script["body"] = address;
        // Each script serves one request and is used up by the onlineOpen() of its round. The call
        // after the loop therefore gets the server's own answer.
        script["count"] = 1;
        ASSERT_TRUE(cloud().script(script));
        page()->onlineOpen();
        pump();
    }
    // The server's own answer is opened, as the one argument of the opener.
    page()->onlineOpen();
    ASSERT_TRUE(waitForOpenerStarts(1));
    // The wait above ends at the first start. The extra time lets a late start for a refused
    // address appear too, and the list is read again afterwards so that the count of 1 covers it.
    advance(500);
    const std::vector<std::vector<std::string>> starts = openerStarts();
    ASSERT_EQ(1u, starts.size()) << "none of the refused addresses was opened";
    ASSERT_EQ(1u, starts[0].size());
    EXPECT_EQ(serverBase() + "/office/edit/1001/" + std::to_string(id), starts[0][0]);
    // The token went to the server in the request's body, and into no log line.
    expectNoLogLineHolds(token, programLog);
}

// Runs page()->onlineEdit() against one accepted and four refused preview addresses. The handler
// of the window copies what the browser control was sent to; a refused address has to leave that
// list empty and bring one notice.
TEST_F(MyFileTransfersTest, ThePreviewWindowNavigatesOnlyToTheServersOwnHttpsAddress) {
    testkit::LogCapture programLog;
    const int64_t id = putFile(0, "plan.docx", "doc");
    openPage();
    selectSettled({id});
    const std::string host = serverBase().substr(serverBase().find("://") + 3);
    const std::string token = refreshToken();
    const std::string own = serverBase() + "/office/view/1001/" + std::to_string(id);
    struct Case {
        std::string scripted;  // empty: the server's own answer
        bool navigated;
    };
    const Case cases[] = {
        {"", true},
        {"http://" + host + "/office/view/1", false},
        {"https://other.example.test/office/view/1", false},
        {"file:///etc/passwd", false},
        {own + "?refresh=" + token, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripted);
        // An empty entry sets no script, so the request reaches the server's own handling and the
        // address should be the one in own.
        if (!c.scripted.empty()) {
            Json::Value answer(Json::objectValue);
            answer["preUrl"] = c.scripted;
            Json::Value script(Json::objectValue);
            script["method"] = "GET";
            script["path"] = "*/fileOnline/preview/*";
            script["status"] = 200;
            script["body"] = answer;
            script["count"] = 1;
            ASSERT_TRUE(cloud().script(script));
        }
        std::vector<std::wstring> navigated;
        const size_t asked = answeredNotices().size();
        // Only a refused address brings a notice to answer; in the accepted case the unchanged
        // count shows that none came.
        if (!c.navigated) answerNotice(true);
        onModal(L"DUI_ONLINEEDIT_CLS_NAME", [&](DuiLib::CWindowWnd& window) {
            // If the control is not there the cast gives null and the list stays empty, which the
            // accepted case then reports as a missing address.
            if (auto* browser = dynamic_cast<DuiLib::CWebBrowserUI*>(ctl(L"OnlineEdit_WebBrowser")))
                for (const DuiLib::CDuiString& address : browser->GetNavigated())
                    navigated.push_back(address.GetData());
            if (c.navigated) {
                EXPECT_TRUE(click(L"btn_close"));
            } else if (IsWindow(window.GetHWND())) {
                PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
            }
        });
        page()->onlineEdit();
        pump();
        if (c.navigated) {
            // The whole list is compared, so a second navigation, even to the same address, would
            // fail as well.
            EXPECT_EQ(std::vector<std::wstring>{zplat::utf8ToWide(own)}, navigated);
            EXPECT_EQ(asked, answeredNotices().size());
        } else {
            EXPECT_TRUE(navigated.empty());
            ASSERT_EQ(asked + 1, answeredNotices().size());
            EXPECT_EQ(msgText(L"msg_onlineedit_get_previewurl_fail"), answeredNotices().back());
        }
    }
    EXPECT_TRUE(unscriptedModals().empty());
    expectNoLogLineHolds(token, programLog);
}

// In edit mode the window asks for the edit address and names the edit's failure; the other pages
// open it in that mode.
TEST_F(MyFileTransfersTest, TheEditModeNavigatesToTheEditAddressOrNamesTheEditsFailure) {
    const int64_t editable = putFile(0, "sheet.xlsx", "xlsx");
    // No script is needed for the failure: the test cloud itself gives no edit address for this
    // file.
    const int64_t text = putFile(0, "notes.txt", "text");  // previewed, never edited online
    openPage();
    struct Case {
        int64_t id;
        const char* name;
        const wchar_t* failure;  // null: navigated
    };
    const Case cases[] = {{editable, "sheet.xlsx", nullptr},
                          {text, "notes.txt", L"msg_onlineedit_get_editurl_fail"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is filled in by hand because the window is opened without a page and its
        // selection; id, name, parent, owner and type describe the file put on the server above.
        Path path = userContext()->getPathMgr()->makePath();
        path.id = c.id;
        path.name = zplat::utf8ToWide(c.name);
        path.parentId = 0;
        path.ownerId = kAlice;
        path.type = FILE_TYPE_FILE;
        const size_t asked = answeredNotices().size();
        if (c.failure != nullptr) answerNotice(true);
        std::vector<std::wstring> navigated;
        std::wstring title;
        // The failure closes the window before its modal run, which then returns at once.
        onModal(L"DUI_ONLINEEDIT_CLS_NAME", [&](DuiLib::CWindowWnd& window) {
            if (auto* browser = dynamic_cast<DuiLib::CWebBrowserUI*>(ctl(L"OnlineEdit_WebBrowser")))
                for (const DuiLib::CDuiString& address : browser->GetNavigated())
                    navigated.push_back(address.GetData());
            if (c.failure != nullptr) {
                if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
                return;
            }
            title = ctl(L"onlineedit_logo_txt")->GetText().GetData();
            EXPECT_TRUE(click(L"btn_close"));
        });
        // The window is made directly, with 1 as its mode argument: it then goes to /office/edit,
        // where onlineEdit() of the page led to /office/view.
        auto frame = std::make_unique<Vessa::COnlineEditFrame>(mainFrame().GetHWND(), userContext(), path, 1,
                                                               RECT{0, 0, 0, 0});
        // A failure during construction may already have closed the window, so the handle is
        // checked before the modal run.
        if (frame->GetHWND() != nullptr && IsWindow(frame->GetHWND())) frame->ShowModal();
        // Destroyed before the results are compared and before the next case opens a window of the
        // same class.
        frame.reset();
        pump();
        if (c.failure == nullptr) {
            EXPECT_EQ(std::vector<std::wstring>{zplat::utf8ToWide(serverBase() + "/office/edit/1001/" +
                                                                  std::to_string(c.id))},
                      navigated);
            EXPECT_EQ(windowText(L"FRAMELANGUAGEINFO", L"onlineedit_edit_title"), title);
            EXPECT_EQ(asked, answeredNotices().size());
        } else {
            EXPECT_TRUE(navigated.empty());
            ASSERT_EQ(asked + 1, answeredNotices().size());
            EXPECT_EQ(msgText(c.failure), answeredNotices().back());
        }
    }
    EXPECT_TRUE(unscriptedModals().empty());
}

// An answer slower than DelayLoading shows the busy window until it comes, a quick one none; the
// window's maximise and restore buttons take each other's place.
TEST_F(MyFileTransfersTest, ThePreviewWindowIsBusyOnlyForASlowAnswerAndSwapsItsSizeButtons) {
    const int64_t id = putFile(0, "slow plan.docx", "doc");
    openPage();
    selectSettled({id});
    struct Case {
        const char* what;
        int delayMs;
        int busyWindows;
    };
    // The first delay lies 1500 ms above the configured one, so the busy window is due well before
    // the answer; with 0 the answer should come first.
    const Case cases[] = {{"past the delay", configuredDelay + 1500, 1}, {"quick", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value script(Json::objectValue);
        script["method"] = "GET";
        script["path"] = "*/fileOnline/preview/*";
        // The script sets a delay but no status or body: the test changes when the answer comes,
        // not what it says.
        script["delayMs"] = c.delayMs;
        script["count"] = 1;
        ASSERT_TRUE(cloud().script(script));
        int busyWindows = 0;
        bool overTheList = false;
        std::string where;  // the rectangles, for the message
        // The handler is set only where a busy window is due. In the quick case one would turn up
        // in unscriptedModals(), checked at the end, and not in the counter.
        if (c.busyWindows > 0) {
            onModal(L"CommonLoadingFrame", [&](DuiLib::CWindowWnd& window) {
                ++busyWindows;
                RECT busy{}, main{};
                GetWindowRect(window.GetHWND(), &busy);
                GetWindowRect(mainManager().GetPaintWindow(), &main);
                const RECT area = list()->GetPos();
                where = std::to_string(busy.left) + "," + std::to_string(busy.top) + "," +
                        std::to_string(busy.right) + "," + std::to_string(busy.bottom) + " main " +
                        std::to_string(main.left) + "," + std::to_string(main.top) + " area " +
                        std::to_string(area.left) + "," + std::to_string(area.top) + "," +
                        std::to_string(area.right) + "," + std::to_string(area.bottom);
                // The window rectangles are in screen coordinates and the list's is relative to
                // the main window, so its corner is added: with main.left 100 and area.left 200
                // the busy window may not begin left of 300.
                overTheList = busy.left >= main.left + area.left && busy.top >= main.top + area.top &&
                              busy.right <= main.left + area.right && busy.bottom <= main.top + area.bottom;
            });
        }
        std::vector<bool> maximiseShown, restoreShown;
        onModal(L"DUI_ONLINEEDIT_CLS_NAME", [&](DuiLib::CWindowWnd&) {
            // Three rounds: press maximise, press restore, then with the empty name press nothing
            // and read the buttons once more. Both vectors grow together, so equal indexes belong
            // to the same round.
            for (const wchar_t* button : {L"btn_max", L"btn_restor", L""}) {
                if (*button != L'\0') {
                    EXPECT_TRUE(click(button));
                }
                pump();
                maximiseShown.push_back(ctl(L"btn_max")->IsVisible());
                restoreShown.push_back(ctl(L"btn_restor")->IsVisible());
            }
            EXPECT_TRUE(click(L"btn_close"));
        });
        const auto started = std::chrono::steady_clock::now();
        page()->onlineEdit();
        pump();
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(c.busyWindows, busyWindows);
        if (c.busyWindows > 0) {
            EXPECT_TRUE(overTheList) << "the busy window lies over the list: " << where;
            // A lower bound only, as the measured time also holds the opening, the clicks and the
            // closing of the window. It shows that the call did not return before the delayed
            // answer.
            EXPECT_GE(waited, std::chrono::milliseconds(c.delayMs));
        }
        // After maximise, after restore, as the window opened last.
        EXPECT_EQ((std::vector<bool>{false, true, true}), maximiseShown);
        EXPECT_EQ((std::vector<bool>{true, false, false}), restoreShown);
    }
    EXPECT_TRUE(unscriptedModals().empty());
}

}  // namespace
