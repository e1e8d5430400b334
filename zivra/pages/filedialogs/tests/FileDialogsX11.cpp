// The file dialogs on a real X server in both languages. The download target dialog: the folder
// typed with XTest keys, the download pressed with a real click, the new folder confirmed and the
// file arriving there. The others: each shown wholly on the screen and closed by a real click on
// its close button. Screenshots go to ZIVRA_TEST_ARTEFACTS as download_<language>_<opened|typed>.png
// and filedialog_<language>_<dialog>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "zivra/pages/filedialogs/DeleteFrame.h"
#include "zivra/pages/filedialogs/DownloadFrame.h"
#include "zivra/pages/filedialogs/FileLockDialog.h"
#include "zivra/pages/filedialogs/FileSecurityDialog.h"
#include "zivra/pages/filedialogs/FileVersionDialog.h"
#include "zivra/pages/filedialogs/OpenFileDbClickDialog.h"
#include "zivra/pages/transfers/tests/StarterSupport.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;

// Input goes through the X server and arrives asynchronously, so these tests wait for its effect
// before the next step. Modal callbacks are still queued before the loop they run in.
class DownloadFrameX11Test : public zivratest::X11WindowTest<startertest::StarterTest> {
protected:
    // Each test starts the main window itself and can stop there if that fails.
    bool startsInSetUp() const override { return false; }
    // Letters, digits, a colon and backslashes, pressed and released one by one; capitals and the
    // colon with the shift key held (the server's US layout).
    void keys(const std::string& text) {
        for (char c : text) {
            const bool shifted = c == ':' || (c >= 'A' && c <= 'Z');
            // For the letters, digits and colon used here the X key symbol equals the character
            // code, so a cast is enough.
            const unsigned long sym = c == '\\' ? XK_backslash : static_cast<unsigned long>(c);
            if (shifted) {
                // Shift is held for one character only: in "C:\keyed" it goes down and up for "C"
                // and again for ":", and the rest is typed without it. If it stayed down, the "k"
                // would arrive as a capital.
                ASSERT_TRUE(dui::x11input::key(XK_Shift_L, true));
            }
            ASSERT_TRUE(dui::x11input::key(sym, true));
            ASSERT_TRUE(dui::x11input::key(sym, false));
            if (shifted) {
                ASSERT_TRUE(dui::x11input::key(XK_Shift_L, false));
            }
        }
    }
    // Inside the modal loop of the window class: viewable, wholly on the screen, its screenshot, and
    // a real click on the close button.
    void shootAndClose(const wchar_t* windowClass, const char* shot, const wchar_t* closer) {
        // The callback runs after this method has returned, so it captures the pointers by value.
        // They must stay valid until then, which string literals do.
        onModal(windowClass, [this, shot, closer](CWindowWnd& window) {
            CPaintManagerUI* manager = managerOf(closer);
            ASSERT_NE(nullptr, manager) << shot;
            ASSERT_TRUE(viewable(manager)) << shot;
            EXPECT_TRUE(zivratest::whollyOnScreen(window.GetHWND())) << shot;
            screenshot("filedialog", manager, shot);
            // The click is only sent here; the dialog's own loop takes it once the callback has
            // returned.
            xclick(closer);
        });
    }
    template <typename Dialog>
    void showAndClose(Dialog& dialog, const wchar_t* windowClass, const char* shot, const wchar_t* closer) {
        // When the window cannot be created, the assertion leaves before ShowModal is reached.
        ASSERT_NE(nullptr, dialog.Create(nullptr, windowClass, 0x96C80000, WS_EX_WINDOWEDGE)) << shot;
        dialog.CenterWindow();
        // This only queues the callback, so it has to stand before ShowModal, which blocks until
        // the close button has been pressed.
        shootAndClose(windowClass, shot, closer);
        dialog.ShowModal();
        EXPECT_EQ(nullptr, FindWindowW(windowClass, nullptr)) << shot << " closed";
    }
};

TEST_P(DownloadFrameX11Test, TheTypedFolderIsCreatedAndTheFileArrivesThere) {
    startMainWindow();
    // A fatal assertion inside startMainWindow returns from that call only, so the test has to
    // look for it and stop itself.
    if (HasFatalFailure()) return;
    addListStandIn();
    const int64_t folder = uploadedFolder(isChinese() ? "下载" : "typed", {{"t.txt", "typed bytes"}});
    std::map<int64_t, Vessa::UIFileNode> nodes;
    for (const auto& child : serverChildren(folder)) nodes[child.second.id] = node(child.first, child.second);
    ASSERT_EQ(1u, nodes.size());

    // Capturing by reference works here because the callback runs inside downloadSelection below,
    // while the test's locals are still alive.
    onModal(L"DUI_DOWNLOADFRAME_CLS_NAME", [&](CWindowWnd&) {
        CPaintManagerUI* manager = managerOf(L"downloadframe_edtAutodir");
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(viewable(manager));
        EXPECT_TRUE(zivratest::whollyOnScreen(manager->GetPaintWindow()));
        screenshot("download", manager, "opened");
        EXPECT_FALSE(ctl(L"downloadframe_download")->IsEnabled()) << "nothing typed yet";

        xclick(L"downloadframe_edtAutodir");
        // Keys go to whatever has the focus, so typing before the click has taken effect would
        // lose the first characters.
        ASSERT_TRUE(waitTyping([&] { return ctl(L"downloadframe_edtAutodir")->IsFocused(); }));
        keys("C:\\keyed");
        // The key events are handled one by one, so the complete text is waited for before the
        // button and the free space are looked at.
        ASSERT_TRUE(waitTyping([&] { return ctl(L"downloadframe_edtAutodir")->GetText() == L"C:\\keyed"; }))
            << zplat::wideToUtf8(ctl(L"downloadframe_edtAutodir")->GetText().GetData());
        ASSERT_TRUE(waitTyping([&] { return ctl(L"downloadframe_download")->IsEnabled(); }));
        EXPECT_TRUE(ctl(L"downloadframe_freespace")->IsVisible());
        screenshot("download", manager, "typed");

        // Both expectations are set before the click, since the question and the busy window
        // follow from it.
        answerNotice(true);
        expectBusyWindow();
        xclick(L"downloadframe_download");  // the dialog's own loop takes the click
    });
    Vessa::downloadSelection(userContext(), nullptr, nodes);
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_notcdir_is_create"), answeredNotices()[0]);
    EXPECT_TRUE(waitForLocal("keyed/t.txt", "typed bytes"));
}

TEST_P(DownloadFrameX11Test, EachOtherDialogIsShownWhollyAndClosesByARealClick) {
    startMainWindow();
    if (HasFatalFailure()) return;
    addListStandIn();
    const int64_t folder = uploadedFolder("shown", {{"report.txt", "report bytes"}});
    // Indexing the map adds an empty entry when the name is missing, so the check of the id below
    // is what proves the file was found.
    const startertest::ServerItem item = serverChildren(folder)["report.txt"];
    ASSERT_NE(0, item.id);
    Vessa::UIFileNode file = node("report.txt", item);
    file.fileInfo.parent = folder;

    {
        Vessa::DeleteFrame frame(nullptr, nullptr, true);
        // This frame has a showModal of its own and is not created by the test, so only the
        // callback is shared with the other dialogs.
        shootAndClose(L"VessaDeleteMsgFrame", "delete", L"btn_close");
        frame.showModal();
        EXPECT_FALSE(frame.confirmed) << "closed, not confirmed";
    }
    {
        Vessa::OpenFileDbClickDialog dialog(nullptr, file, true);
        showAndClose(dialog, L"OpenFileDbClickDialog", "doubleclick", L"OpenFile_Click_close_btn");
    }
    {
        Vessa::FileVersionDialog dialog(userContext(), file, ownId());
        showAndClose(dialog, L"FileVersionDialog", "versions", L"fileVersion_close_btn");
    }
    {
        Vessa::FileLockDialog dialog(userContext(), file.fileInfo);
        showAndClose(dialog, L"FileLockDialog", "lock", L"filelock_close_btn");
    }
    {
        Vessa::FileApplyLockDialog dialog(userContext(), file.fileInfo);
        showAndClose(dialog, L"FileApplyLockDialog", "applylock", L"fileapplylock_close_btn");
    }
    {
        TeamspaceMembership membership;
        membership.teamspace.id = 5001;
        FILE_DIR_INFO teamFile = file.fileInfo;
        // The file's owner and the membership's team space must carry the same id for the file to
        // belong to that space.
        teamFile.ownedBy = 5001;
        Vessa::FileSecurityDialog dialog(userContext(), membership, teamFile);
        showAndClose(dialog, L"FileSecurityDialog", "security", L"FielSercurity_close_btn");
        // The close button gives the result 1, which is read after the loop has ended and before
        // the dialog goes out of scope.
        EXPECT_EQ(1, dialog.securityResult) << "closed by the close button";
    }
}

// Every test of the fixture runs twice, once for each language.
INSTANTIATE_TEST_SUITE_P(Languages, DownloadFrameX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
