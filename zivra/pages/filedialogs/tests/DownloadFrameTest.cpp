// The download target dialog in the real main window signed in to the test cloud, over the real
// transfer manager: a typed new folder created on confirmation and every file arriving byte for
// byte, the default folder that makes the next download skip the dialog, typed paths against what
// the dialog makes of them, the free space of the mapped folder, the chooser, and the information
// area (icon, names, size, tooltip).
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <functional>

#include "platform/fs/DriveMap.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/pages/filedialogs/DownloadFrame.h"
#include "zivra/pages/transfers/tests/StarterSupport.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;
using startertest::ServerItem;

// Each test picks its selection from the server's listing and queues its clicks and answers before
// the call that blocks on them, so the order inside a test matters: script first, then open or
// press, then check.
class DownloadFrameTest : public startertest::StarterTest {
protected:
    // The map is keyed by the server's id, so it iterates in id order whatever order the names
    // come in. It is a snapshot: items uploaded after the call are not in it.
    std::map<int64_t, Vessa::UIFileNode> nodesOf(int64_t folder) {
        std::map<int64_t, Vessa::UIFileNode> nodes;
        for (const auto& child : serverChildren(folder))
            nodes[child.second.id] = node(child.first, child.second);
        return nodes;
    }
    // Runs the dialog as the openers do, with the actions inside its modal loop.
    void runDialog(std::map<int64_t, Vessa::UIFileNode> nodes, const std::function<void()>& actions) {
        // The callback has to be registered before downloadSelection, which does not return until
        // the modal loop has ended. The actions are copied into it, and the first pump lets the
        // new window handle its waiting messages before they touch any control.
        onModal(L"DUI_DOWNLOADFRAME_CLS_NAME", [this, actions](CWindowWnd&) {
            pump();
            actions();
        });
        // nodes is this helper's own copy, so whatever the call does to the map never reaches the
        // caller's selection.
        Vessa::downloadSelection(userContext(), nullptr, nodes);
    }
    // The click gives the edit box the focus before the text is typed. A failed assertion returns
    // from this helper only, and the calling test goes on.
    void typePath(const std::wstring& text) {
        ASSERT_TRUE(click(L"downloadframe_edtAutodir"));
        type(text);
        pump();
    }
    // A missing control gives the marker text instead of a null access, so the comparison in the
    // test fails with something readable.
    std::wstring labelText(const wchar_t* name) {
        CControlUI* c = ctl(name);
        return c != nullptr ? std::wstring(c->GetText().GetData()) : L"<none>";
    }
    // The download button stands for the whole window: once the dialog is gone, the lookup by name
    // finds nothing.
    bool dialogOpen() { return ctl(L"downloadframe_download") != nullptr; }
    // The free-space text of the Linux folder's file system, as the dialog shows it.
    static std::wstring freeSpaceOf(const std::string& linuxFolder) {
        struct statvfs fs {};
        // The marker cannot equal a size text, so a failed query shows up as a failed comparison
        // rather than as zero bytes free.
        if (statvfs(linuxFolder.c_str(), &fs) != 0) return L"<statvfs failed>";
        // The blocks open to ordinary users are counted, not all the free ones, in units of the
        // fragment size: 1000 blocks of 4096 give 4096000 bytes. The cast comes before the
        // multiplication to keep the product in 64 bits.
        return Vessa::freeSpaceText(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize);
    }
};

TEST_F(DownloadFrameTest,
       ATypedNewFolderIsCreatedOnConfirmationAndEveryFileArrivesThenTheDefaultSkipsTheDialog) {
    // Only the presence of the variable counts, so even an empty value selects the 200 files.
    const int many = std::getenv("ZIVRA_STRESS_FULL") != nullptr ? 200 : 40;
    const int64_t top = makeFolder(ownId(), 0, "three-and-many");
    std::map<std::string, std::string> files = {{"one.txt", pattern("one", 10)},
                                                {"two.bin", pattern("two", 200 * 1024)},
                                                {"three.doc", pattern("three", 3333)}};
    std::list<std::wstring> paths;
    // The contents differ in seed and length, so a file that arrived under another one's name
    // would fail the comparison by bytes.
    for (const auto& f : files) paths.push_back(localFile("src/" + f.first, f.second));
    for (int i = 0; i < many; ++i)
        localFile("src/many/m" + std::to_string(i) + ".txt", pattern("m" + std::to_string(i), 100 + i));
    // The folder goes in as a single path beside the three files, so its content has to be found
    // by the upload itself.
    paths.push_back(windowsPath("src/many"));
    expectBusyWindow();
    ASSERT_EQ(0, Vessa::TransTaskMgr::startUpload(paths, folderNode(top)));
    // A size of -1 stands for a folder in the expected listing.
    ASSERT_TRUE(
        waitForServer(top, {{"one.txt", 10}, {"two.bin", 200 * 1024}, {"three.doc", 3333}, {"many", -1}}));
    const int64_t manyId = serverChildren(top)["many"].id;
    // The listing of the top folder says nothing about what is inside "many", so its children are
    // waited for on their own. Without this the download could start from a half-filled folder.
    ASSERT_TRUE(waitFor([&] { return serverChildren(manyId).size() == static_cast<size_t>(many); }, 180000));
    ASSERT_TRUE(waitFor([] { return startertest::countRaised(4) == 1; }));
    // This is a precondition as much as a check: with a saved folder the download would skip the
    // dialog and the actions scripted below would never run.
    EXPECT_EQ(L"", Vessa::getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L""));

    runDialog(nodesOf(top), [&] {
        EXPECT_FALSE(ctl(L"downloadframe_download")->IsEnabled()) << "nothing typed yet";
        auto* edit = static_cast<Vessa::CSearchTxtUI*>(ctl(L"downloadframe_edtAutodir"));
        // The qualified call runs the base class's GetText without virtual dispatch, so the check
        // sees the edit's own text and not what CSearchTxtUI may make of it.
        EXPECT_TRUE(edit->CEditUI::GetText().IsEmpty()) << "the box shows no placeholder";
        // Neither "fresh" nor "deep" exists yet, so one confirmation has to create two levels.
        typePath(L"C:\\fresh\\deep");
        EXPECT_TRUE(ctl(L"downloadframe_download")->IsEnabled());
        EXPECT_TRUE(ctl(L"downloadframe_freespace")->IsVisible());
        // The typed folder is not there yet, so the expected figure is taken from the root of the
        // mapped C: drive.
        EXPECT_EQ(freeSpaceOf(drivePath("")), labelText(L"downloadframe_freespace"));
        // Ticking the box is what makes the confirmed path the default folder, which the second
        // half of the test depends on.
        EXPECT_TRUE(click(L"downloadframe_autodir"));
        // The answer is queued before the click because the question comes up while the click is
        // being handled.
        answerNotice(true);
        expectBusyWindow();
        EXPECT_TRUE(click(L"downloadframe_download"));
    });
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_notcdir_is_create"), answeredNotices()[0]);
    for (const auto& f : files) EXPECT_TRUE(waitForLocal("fresh/deep/" + f.first, f.second)) << f.first;
    // Here the loop stops at the first missing file; going on could mean waiting out the time
    // limit for every one of them.
    for (int i = 0; i < many; ++i)
        ASSERT_TRUE(waitForLocal("fresh/deep/many/m" + std::to_string(i) + ".txt",
                                 pattern("m" + std::to_string(i), 100 + i)));
    EXPECT_EQ(L"C:\\fresh\\deep", Vessa::getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L""));

    // The default folder is set: the next download shows no dialog (none is scripted), asks once
    // about the names that are there and gives the new items the first free number.
    answerNotice(true);
    expectBusyWindow();
    std::map<int64_t, Vessa::UIFileNode> again = nodesOf(top);
    Vessa::downloadSelection(userContext(), nullptr, again);
    // The list of answered notices keeps growing through the test, so 2 means one new question for
    // all four names already there: the three files and the folder.
    ASSERT_EQ(2u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_transTask_has_same_folder"), answeredNotices()[1]);
    // The number goes before the extension of a file and at the end of a folder name. "one.txt" is
    // taken, so 2 is the first one tried that is free.
    EXPECT_TRUE(waitForLocal("fresh/deep/one (2).txt", files["one.txt"]));
    EXPECT_TRUE(waitForLocal("fresh/deep/three (2).doc", files["three.doc"]));
    EXPECT_TRUE(waitForLocal("fresh/deep/many (2)/m0.txt", pattern("m0", 100)));
    EXPECT_EQ(files["two.bin"], localBytes("fresh/deep/two.bin")) << "what was there stays";
}

TEST_F(DownloadFrameTest, TypedPathsAgainstWhatTheDialogMakesOfThem) {
    // D: a fixed drive, E: a removable one, F: no drive.
    std::filesystem::create_directories(drivePath("drive-d"));
    std::filesystem::create_directories(drivePath("drive-e"));
    const char* old = std::getenv("ZIVRA_DRIVES");
    // The new entries are appended to the old value, so the drives listed before stay in the map.
    // The old text is copied into a string before the variable is changed.
    testkit::ScopedEnv drives("ZIVRA_DRIVES", std::string(old != nullptr ? old : "") +
                                                  ";D=" + drivePath("drive-d") +
                                                  ";E=" + drivePath("drive-e") + ":removable");
    // The map has to be read again after the variable changes, or D: and E: would still be unknown
    // to the dialog.
    zplat::reloadDriveMap();
    const int64_t folder = uploadedFolder("typed", {{"t.txt", "typed bytes"}});
    localFolder("dl");
    // The first two rows cover trimming: trailing backslashes and blanks are dropped, so both end
    // in a folder named plain "dl". On C: it exists and nothing is asked; on D: it has to be
    // confirmed.
    struct Case {
        const wchar_t* typed;
        const wchar_t* notice;  // the warning or question, none when the download goes out
        // Used only when a notice is expected. For the plain warnings true merely dismisses them,
        // and the false in the first row is never read.
        bool acceptQuestion;
        // Checked after typing and before the click, so it tells which paths count as lying on a
        // usable drive. The declined folder on D: shows the space although nothing is downloaded.
        bool freeSpaceShown;
        const char* arrivesAt;  // relative to C:\ (nullptr: nothing downloads)
    } cases[] = {
        {L"C:\\dl\\\\  ", nullptr, false, true, "dl/t.txt"},
        {L"D:\\dl  \\", L"msg_notcdir_is_create", true, true, "drive-d/dl/t.txt"},
        {L"D:\\declined", L"msg_notcdir_is_create", false, true, nullptr},
        {L"C:\\a:b", L"msg_setsyncdir_invalidchar", true, false, nullptr},
        {L"C:\\a?b", L"msg_setsyncdir_invalidchar", true, false, nullptr},
        {L"E:\\stick", L"msg_setsyncdir_invalidpath", true, false, nullptr},
        {L"F:\\nowhere", L"msg_setsyncdir_invalidpath", true, false, nullptr},
        {L"dl", L"msg_setsyncdir_invalidpath", true, false, nullptr},
        {L"d\\relative", L"msg_setsyncdir_invalidpath", true, false, nullptr},
        {L"a\\b\\c", L"msg_setsyncdir_invalidpath", true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.typed));
        // Notices pile up over all the cases, so each case compares with the count it started
        // from.
        const size_t asked = answeredNotices().size();
        runDialog(nodesOf(folder), [&] {
            typePath(c.typed);
            EXPECT_EQ(c.freeSpaceShown, ctl(L"downloadframe_freespace")->IsVisible());
            if (c.freeSpaceShown) {
                // Only C: and D: rows show the space, so the first letter is enough to choose the
                // Linux folder to measure.
                EXPECT_EQ(freeSpaceOf(drivePath(c.typed[0] == L'D' ? "drive-d" : "")),
                          labelText(L"downloadframe_freespace"));
            }
            if (c.notice != nullptr) answerNotice(c.acceptQuestion);
            if (c.arrivesAt != nullptr) expectBusyWindow();
            EXPECT_TRUE(click(L"downloadframe_download"));
            EXPECT_EQ(c.arrivesAt != nullptr, !dialogOpen())
                << "the dialog closes only when the download went out";
            // A refused path or a declined question leaves the dialog open. It must be cancelled
            // here, since the modal loop would otherwise not end and runDialog would not return.
            if (dialogOpen()) {
                EXPECT_TRUE(click(L"downloadframe_cancel"));
            }
        });
        EXPECT_EQ(asked + (c.notice != nullptr ? 1 : 0), answeredNotices().size());
        // Without the count check, back() could read the notice of an earlier case, or an empty
        // list in the first one.
        if (c.notice != nullptr && answeredNotices().size() > asked) {
            EXPECT_EQ(msgText(c.notice), answeredNotices().back());
        }
        if (c.arrivesAt != nullptr) {
            EXPECT_TRUE(waitForLocal(c.arrivesAt, "typed bytes"));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(drivePath("drive-d/declined"))) << "a declined folder is not made";
    EXPECT_EQ(L"", Vessa::getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L""))
        << "the box was never ticked";
}

TEST_F(DownloadFrameTest, ClearingTheTypedPathKeepsTheButtonAndTheChooserFillsThePath) {
    const int64_t folder = uploadedFolder("chosen", {{"c.txt", "chosen bytes"}});
    const std::wstring chosen = localFolder("picked");
    runDialog(nodesOf(folder), [&] {
        typePath(L"C:\\x");
        // The text is cleared through the control and not by keys, after a typed path has enabled
        // the button.
        static_cast<Vessa::CSearchTxtUI*>(ctl(L"downloadframe_edtAutodir"))->setSearchText(L"");
        pump();
        EXPECT_TRUE(ctl(L"downloadframe_download")->IsEnabled()) << "clearing leaves the button enabled";
        answerNotice(true);
        EXPECT_TRUE(click(L"downloadframe_download"));
        // back() on an empty list is undefined, so the callback stops here if no warning came.
        ASSERT_FALSE(answeredNotices().empty());
        EXPECT_EQ(msgText(L"msg_setsyncdir_invalidpath"), answeredNotices().back());
        EXPECT_TRUE(dialogOpen());

        // Like the notices, the chooser's outcome is scripted before the click that opens it.
        cancelFileDialog();
        EXPECT_TRUE(click(L"downloadframe_Browse"));
        EXPECT_EQ(L"", std::wstring(ctl(L"downloadframe_edtAutodir")->GetText().GetData()))
            << "cancelled: no change";
        answerFileDialog({chosen});
        EXPECT_TRUE(click(L"downloadframe_Browse"));
        EXPECT_EQ(chosen, std::wstring(ctl(L"downloadframe_edtAutodir")->GetText().GetData()));
        EXPECT_TRUE(ctl(L"downloadframe_freespace")->IsVisible());
        expectBusyWindow();
        // No answer is queued this time: the chosen folder exists, so no question about creating
        // it is due.
        EXPECT_TRUE(click(L"downloadframe_download"));
    });
    // The cancelled chooser counts too, so there is one request for each of the two clicks on
    // Browse.
    ASSERT_EQ(2u, fileDialogRequests().size());
    EXPECT_EQ(commonText(L"comment_download_title"), fileDialogRequests()[0].title);
    EXPECT_TRUE(waitForLocal("picked/c.txt", "chosen bytes"));
}

TEST_F(DownloadFrameTest, ClosingQueuesAndSavesNothing) {
    const int64_t folder = uploadedFolder("closed", {{"z.txt", "z"}});
    localFolder("zdl");
    // The box is ticked before either way of closing, which shows that ticking alone saves
    // nothing. The folder exists and the path is valid, so closing is the only reason for the file
    // to stay away.
    for (const wchar_t* closer : {L"downloadframe_cancel", L"downloadframe_close_btn"}) {
        runDialog(nodesOf(folder), [&] {
            typePath(L"C:\\zdl");
            EXPECT_TRUE(click(L"downloadframe_autodir"));
            EXPECT_TRUE(click(closer));
        });
    }
    // Messages still waiting are handled first, so a download queued by mistake has a chance to
    // start before its absence is checked.
    pump();
    EXPECT_FALSE(localExists("zdl/z.txt"));
    EXPECT_EQ(L"", Vessa::getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L""));
}

TEST_F(DownloadFrameTest, TheInformationAreaShowsIconNamesSizeAndTooltip) {
    // The nodes are built by hand and need no files on the server. In the cases below type 1 is a
    // file and type 0 a folder.
    auto item = [this](int64_t id, const std::wstring& name, int type, int64_t size) {
        Vessa::UIFileNode n;
        n.fileInfo.id = id;
        n.fileInfo.name = name;
        n.fileInfo.type = type;
        n.fileInfo.size = size;
        n.userContext = userContext();
        return n;
    };
    struct Case {
        const char* what;
        std::vector<Vessa::UIFileNode> nodes;
        std::wstring names;
        std::wstring icon;
        bool sizeShown;
        // The sum leaves folders out: "docs" with 999 and "x.txt" with 10 give 10.
        uint64_t total;
    } cases[] = {
        {"two files in id order",
         {item(9, L"b", 1, 2048), item(3, L"a", 1, 1024)},
         L"a/b",
         L"..\\image\\icon\\icon_set.png",
         true,
         3072},
        {"a folder hides the size",
         {item(5, L"docs", 0, 999), item(6, L"x.txt", 1, 10)},
         L"docs/x.txt",
         L"..\\image\\icon\\icon_set.png",
         false,
         10},
        {"one file not cached",
         {item(7, L"plan.docx", 1, 5)},
         L"plan.docx",
         Vessa::SkinConfMgr::getInstance()->getSmallIconByNode(1, L"plan.docx", 0, L""),
         true,
         5},
    };
    for (const Case& c : cases) {
        // The frame is used directly, without a modal loop. Its window must be initialised before
        // the nodes are set, because they fill its controls.
        Vessa::DownloadFrame frame(userContext(), nullptr);
        frame.InitWindow();
        std::map<int64_t, Vessa::UIFileNode> nodes;
        // The map does the sorting: ids 9 and 3 are entered in that order and come out as 3 and 9,
        // hence "a/b", with 2048 and 1024 adding up to 3072.
        for (const Vessa::UIFileNode& n : c.nodes) nodes[n.fileInfo.id] = n;
        EXPECT_EQ(c.nodes.size(), frame.setDownloadNodes(nodes)) << c.what;
        EXPECT_TRUE(nodes.empty()) << c.what << ": the selection is taken over";
        pump();
        EXPECT_EQ(c.names, frame.namesText()) << c.what;
        EXPECT_EQ(c.names, labelText(L"downloadframe_infoName")) << c.what;
        EXPECT_EQ(c.icon, std::wstring(ctl(L"downloadframe_infoIcon")->GetBkImage())) << c.what;
        EXPECT_EQ(c.sizeShown, ctl(L"downloadframe_infoSize")->IsVisible()) << c.what;
        EXPECT_EQ(c.total, frame.totalSize()) << c.what;
        // The size text is filled in even when its label is hidden, so the folder case is compared
        // as well.
        EXPECT_EQ(Vessa::formatFileSize(static_cast<int64_t>(c.total)), labelText(L"downloadframe_infoSize"))
            << c.what;
    }
    // The tooltip holds the whole names text below 300 characters, else its first 300 and "...";
    // the label is cut to 450 pixels.
    for (size_t length : {299u, 300u, 1000u}) {
        Vessa::DownloadFrame frame(userContext(), nullptr);
        frame.InitWindow();
        const std::wstring name(length, L'n');
        std::map<int64_t, Vessa::UIFileNode> nodes = {{1, item(1, name, 1, 1)}};
        frame.setDownloadNodes(nodes);
        pump();
        CControlUI* label = ctl(L"downloadframe_infoName");
        const std::wstring tip = label->GetToolTip().GetData();
        // The boundary is strict: 299 characters stay as they are, while 300 already get the dots
        // although nothing is cut off, which makes a tooltip of 303.
        EXPECT_EQ(length < 300 ? name : name.substr(0, 300) + L"...", tip) << length;
        const std::wstring shown = label->GetText().GetData();
        EXPECT_LE(label->GetTextWidth(shown.c_str(), 12), 450) << length;
        // Even the shortest of the three names is too wide for the label, so the dots are expected
        // for each length.
        EXPECT_EQ(L"...", shown.substr(shown.size() - 3)) << length;
    }
}

}  // namespace
