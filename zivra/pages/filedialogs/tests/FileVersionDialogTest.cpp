// The version dialog over the test cloud: three uploads of one file give rows V3, V2, V1, the
// newest without delete or restore; deleting version 2 leaves two on the server, a refused delete
// keeps its row and says so; version 1 downloads with its own bytes, through the chooser when no
// default folder is set; an infected file offers no download; a version whose server name climbs
// out of the folder writes nothing outside it.
#include <gtest/gtest.h>

#include <functional>

#include "zivra/controls/NoticeFrame.h"
#include "zivra/pages/filedialogs/FileVersionDialog.h"
#include "zivra/pages/transfers/tests/StarterSupport.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;

// Drives the version dialog against the test cloud and then checks the screen, the server and the
// local disk. makeVersions must run first: it uploads one name repeatedly and stores the folder
// and file that fileNode and versionsOnServer read. runDialog opens the dialog and passes a
// callback to its modal loop, where the row helpers find and click controls by name. Answers to
// notices and choosers are queued before the click that raises them. Each callback ends by
// clicking a close button, because ShowModal returns only once the dialog is closed.
class FileVersionTest : public startertest::StarterTest {
protected:
    // A file of alice's whose contents were uploaded in this order: the newest last.
    void makeVersions(const std::vector<std::string>& contents) {
        folder_ = makeFolder(ownId(), 0, "versions");
        int n = 0;
        for (const std::string& bytes : contents) {
            ++n;
            // Every upload gets a local folder of its own, v1, v2 and so on, so the file name
            // stays doc.txt. The same name in the same cloud folder is what adds a version instead
            // of a second file.
            const std::wstring local = localFile("v" + std::to_string(n) + "/doc.txt", bytes);
            expectBusyWindow();
            ASSERT_EQ(0, Vessa::TransTaskMgr::startUpload({local}, folderNode(folder_)));
            ASSERT_TRUE(waitFor(
                [&] {
                    const auto children = serverChildren(folder_);
                    auto it = children.find("doc.txt");
                    // The name must be found first: versionsOnServer looks the file up by name
                    // while file_ is still unset. Waiting for the count as well as the size keeps
                    // the next upload from starting early, so version numbers follow the order of
                    // the contents.
                    return it != children.end() && it->second.size == static_cast<int64_t>(bytes.size()) &&
                           versionsOnServer().size() == static_cast<size_t>(n);
                },
                120000))
                << "upload " << n;
        }
        file_ = serverChildren(folder_)["doc.txt"];
    }
    Json::Value versionsOnServer() {
        // During makeVersions file_.id is still 0 and the id comes from the folder listing;
        // afterwards the stored id serves.
        const int64_t id = file_.id != 0 ? file_.id : serverChildren(folder_)["doc.txt"].id;
        return serverCall(
            "GET", "/ufm/api/v2/files/" + std::to_string(ownId()) + "/" + std::to_string(id) + "/versions",
            Json::Value())["versions"];
    }
    Vessa::UIFileNode fileNode(int status = 0) {
        Vessa::UIFileNode n = node("doc.txt", file_);
        // The status is set on the local node only. The server's file stays as uploaded, so a test
        // can show the dialog an infected file without infecting one.
        n.fileInfo.parent = folder_;
        n.fileInfo.status = status;
        return n;
    }
    // Runs the dialog as its opener does, with the actions inside its modal loop.
    void runDialog(const Vessa::UIFileNode& n,
                   const std::function<void(Vessa::FileVersionDialog&)>& actions) {
        Vessa::FileVersionDialog dialog(userContext(), n, ownId());
        // A failed ASSERT leaves only this helper, so the modal loop is never entered without a
        // window.
        ASSERT_NE(nullptr, dialog.Create(nullptr, L"FileVersionDialog", 0x96C80000, WS_EX_WINDOWEDGE));
        dialog.CenterWindow();
        // Registered before ShowModal, which blocks until the dialog closes. The dialog is
        // captured by reference, which holds because it lives on this stack frame for the whole
        // loop.
        onModal(L"FileVersionDialog", [this, &dialog, actions](CWindowWnd&) {
            pump();
            actions(dialog);
        });
        dialog.ShowModal();
    }
    // Reads the list afresh on each call, top row first, and gives an empty vector when the list
    // is missing. Call it again after a delete rather than keep pointers from before, since the
    // deleted row leaves the list.
    std::vector<Vessa::FileVersionListItem*> rows() {
        std::vector<Vessa::FileVersionListItem*> out;
        auto* list = dynamic_cast<CListUI*>(ctl(L"fileVersion_ListView"));
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
            if (auto* row = dynamic_cast<Vessa::FileVersionListItem*>(list->GetItemAt(i))) out.push_back(row);
        return out;
    }
    CControlUI* part(Vessa::FileVersionListItem* row, const wchar_t* name) {
        // The same control names occur in every row, so the search starts at the row and not at
        // the window's root.
        return managerOf(L"fileVersion_ListView")->FindSubControlByName(row, name);
    }
    ::testing::AssertionResult clickIn(Vessa::FileVersionListItem* row, const wchar_t* name) {
        CControlUI* button = part(row, name);
        if (button == nullptr) return ::testing::AssertionFailure() << "no " << zplat::wideToUtf8(name);
        // The click goes to the middle of the control: with left 100 and right 140, x is 120.
        const RECT r = button->GetPos();
        return clickAt(managerOf(L"fileVersion_ListView"),
                       POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    std::wstring textOf(CControlUI* c) {
        // A missing control yields a text that no expectation uses, so the comparison fails
        // instead of dereferencing null.
        return c != nullptr ? std::wstring(c->GetText().GetData()) : L"<none>";
    }

    int64_t folder_ = 0;
    startertest::ServerItem file_;
};

// In upload order: element 0 becomes version 1 and element 2 version 3. The lengths differ, so a
// size alone tells which version a row shows.
const std::vector<std::string> kContents = {"first version", "the second version, longer", "third"};

TEST_F(FileVersionTest, ThreeVersionsGiveRowsNewestFirstAndDeletingTheSecondLeavesTwo) {
    makeVersions(kContents);
    ASSERT_EQ(3u, versionsOnServer().size());
    runDialog(fileNode(), [&](Vessa::FileVersionDialog& dialog) {
        EXPECT_EQ(3u, dialog.versionCount());
        EXPECT_NE(0, dialog.permissions() & FP_deleteVersion) << "alice owns the file";
        std::vector<Vessa::FileVersionListItem*> r = rows();
        ASSERT_EQ(3u, r.size());
        const std::wstring labels[] = {L"V3", L"V2", L"V1"};
        // The byte lengths of kContents from the newest back: "third" has 5, the second text 26,
        // "first version" 13.
        const int64_t sizes[] = {5, 26, 13};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(labels[i], textOf(part(r[i], L"fileVersion_item_version"))) << i;
            EXPECT_EQ(Vessa::formatFileSize(sizes[i]), textOf(part(r[i], L"fileVersion_item_size"))) << i;
            EXPECT_EQ(i != 0, part(r[i], L"fileVersion_item_delete")->IsVisible())
                << i << ": the newest has no delete";
            EXPECT_EQ(i != 0, part(r[i], L"fileVersion_item_restore")->IsVisible()) << i;
            EXPECT_TRUE(part(r[i], L"fileVersion_item_down")->IsVisible()) << i;
            EXPECT_FALSE(part(r[i], L"fileVersion_item_virus")->IsVisible()) << i;
            // Only the older rows carry this image behind their label; row 0, the newest, must
            // not.
            EXPECT_EQ(i != 0, std::wstring(part(r[i], L"fileVersion_item_version")->GetBkImage())
                                      .find(L"ic_popup_view_version") != std::wstring::npos)
                << i;
        }
        EXPECT_EQ(commonText(L"myFile_version_start_text") + L" \u201Cdoc.txt\u201D " +
                      commonText(L"myFile_version_start_end"),
                  textOf(ctl(L"fileVersion_title")));

        // Declining keeps the row; confirming deletes version 2 on the server.
        answerNotice(false);
        EXPECT_TRUE(clickIn(r[1], L"fileVersion_item_delete"));
        EXPECT_EQ(3u, rows().size());
        answerNotice(true);
        // r[1] is still valid here because the declined question left the row in place. After this
        // click the rows are read anew.
        EXPECT_TRUE(clickIn(r[1], L"fileVersion_item_delete"));
        ASSERT_EQ(2u, rows().size());
        // V1 has moved up to index 1 but keeps its label: labels follow the version number, not
        // the position.
        EXPECT_EQ(L"V1", textOf(part(rows()[1], L"fileVersion_item_version")));
        EXPECT_EQ(msgText(L"msg_vesionfile_delConfirm_notice"), answeredNotices().back());
        EXPECT_TRUE(click(L"fileVersion_close_btn"));
    });
    // Asked of the server after the dialog has closed, so it proves more than a row removed on
    // screen. The remaining versions keep the numbers 3 and 1.
    const Json::Value left = versionsOnServer();
    ASSERT_EQ(2u, left.size());
    EXPECT_EQ("3", left[0]["version"].asString());
    EXPECT_EQ("1", left[1]["version"].asString());
}

TEST_F(FileVersionTest, ARefusedDeleteKeepsTheRowAndSaysSo) {
    makeVersions(kContents);
    // The listing is newest first, so index 1 is version 2. Each version has an id of its own, and
    // the delete request names that id.
    const int64_t second = versionsOnServer()[1]["id"].asInt64();
    Json::Value refuse(Json::objectValue);
    refuse["method"] = "DELETE";
    refuse["path"] = "/ufm/api/v2/files/" + std::to_string(ownId()) + "/" + std::to_string(second);
    refuse["status"] = 403;
    refuse["body"] = "{\"code\":\"Forbidden\",\"message\":\"no right\"}";
    refuse["count"] = 1;
    ASSERT_TRUE(cloud().script(refuse));
    runDialog(fileNode(), [&](Vessa::FileVersionDialog&) {
        ASSERT_EQ(3u, rows().size());
        answerNotice(true);  // the question
        answerNotice(true);  // the failure
        EXPECT_TRUE(clickIn(rows()[1], L"fileVersion_item_delete"));
        EXPECT_EQ(3u, rows().size()) << "the refused version keeps its row";
        // Two notices must have been answered before back() is read; with one, it would be the
        // question and not the failure.
        ASSERT_GE(answeredNotices().size(), 2u);
        EXPECT_EQ(msgText(L"msg_vesionfile_delete_failed"), answeredNotices().back());
        EXPECT_TRUE(click(L"fileVersion_close_icon_btn"));
    });
    EXPECT_EQ(3u, versionsOnServer().size());
}

TEST_F(FileVersionTest, VersionOneDownloadsWithItsOwnBytesThroughTheChooserOrTheDefaultFolder) {
    makeVersions(kContents);
    const std::wstring chosen = localFolder("chosen");
    runDialog(fileNode(), [&](Vessa::FileVersionDialog&) {
        std::vector<Vessa::FileVersionListItem*> r = rows();
        ASSERT_EQ(3u, r.size());
        // The cancelled chooser must start no download. It still counts as a request, which is why
        // two are expected at the end.
        cancelFileDialog();
        EXPECT_TRUE(clickIn(r[2], L"fileVersion_item_down"));
        answerFileDialog({chosen});
        expectBusyWindow();
        EXPECT_TRUE(clickIn(r[2], L"fileVersion_item_down"));
        // r[2] is V1, the first upload, so its bytes are kContents[0]; row i matches kContents[2 -
        // i].
        EXPECT_TRUE(waitForLocal("chosen/doc.txt", kContents[0]));
        // With a default folder there is no chooser: version 2 goes there at once.
        Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", localFolder("default"));
        expectBusyWindow();
        EXPECT_TRUE(clickIn(r[1], L"fileVersion_item_down"));
        EXPECT_TRUE(waitForLocal("default/doc.txt", kContents[1]));
        EXPECT_TRUE(click(L"fileVersion_close_btn"));
    });
    EXPECT_EQ(2u, fileDialogRequests().size()) << "the default folder needs no chooser";
    EXPECT_EQ(commonText(L"comment_download_title"), fileDialogRequests()[0].title);
}

TEST_F(FileVersionTest, AnInfectedFileShowsTheMarkAndNoDownload) {
    makeVersions({"one", "two"});
    for (int status : {5, 6}) {
        runDialog(fileNode(status), [&](Vessa::FileVersionDialog&) {
            ASSERT_EQ(2u, rows().size());
            for (Vessa::FileVersionListItem* row : rows()) {
                EXPECT_FALSE(part(row, L"fileVersion_item_down")->IsVisible()) << status;
                CControlUI* mark = part(row, L"fileVersion_item_virus");
                EXPECT_TRUE(mark->IsVisible()) << status;
                // Colours are ARGB here: full alpha and full red.
                EXPECT_EQ(0xFFFF0000u, static_cast<CLabelUI*>(mark)->GetTextColor()) << status;
            }
            EXPECT_TRUE(click(L"fileVersion_close_btn"));
        });
    }
}

TEST_F(FileVersionTest, AVersionNamedToClimbOutOfTheFolderWritesNothingOutsideIt) {
    makeVersions({"old bytes", "new bytes"});
    Json::Value listing(Json::objectValue);
    // Taken from the real server before the reply is scripted. Only the older version's name is
    // then changed, so the ids and sizes remain genuine.
    listing["versions"] = versionsOnServer();
    listing["totalCount"] = 2;
    listing["versions"][1]["name"] = "..\\..\\x";
    Json::Value scripted(Json::objectValue);
    scripted["method"] = "GET";
    scripted["path"] =
        "/ufm/api/v2/files/" + std::to_string(ownId()) + "/" + std::to_string(file_.id) + "/versions";
    scripted["status"] = 200;
    scripted["body"] = Json::writeString(Json::StreamWriterBuilder(), listing);
    scripted["count"] = 1;
    ASSERT_TRUE(cloud().script(scripted));
    // From deep/a/b the name climbs two levels and would land at deep/x. The nesting keeps that
    // spot inside the test's own folder, where it can be looked for.
    localFolder("deep/a/b");
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", windowsPath("deep/a/b"));
    // Messages received earlier must not satisfy the wait below, so it asks for one more than this
    // count.
    const size_t failedBefore = received(204).size();
    runDialog(fileNode(), [&](Vessa::FileVersionDialog&) {
        ASSERT_EQ(2u, rows().size());
        expectBusyWindow();
        EXPECT_TRUE(clickIn(rows()[1], L"fileVersion_item_down"));
        EXPECT_TRUE(waitForReceived(204, failedBefore + 1)) << "the engine refuses the name";
        EXPECT_TRUE(click(L"fileVersion_close_btn"));
    });
    // Covers both levels of the climb, the root, a temporary file, and deep/a/b/x, where a name
    // merely stripped of its dots would have been saved.
    for (const char* place : {"deep/x", "deep/a/x", "x", "deep/a/b/x", "deep/x.tmp"})
        EXPECT_FALSE(localExists(place)) << place;
}

}  // namespace
