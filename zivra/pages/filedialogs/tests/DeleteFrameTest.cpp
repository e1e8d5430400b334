// The delete confirmation: every way of closing it against its two results, the local-file box
// offered or not, and the caption double click that must not maximise it; in both languages.
#include <gtest/gtest.h>

#include <functional>

#include "zivra/pages/filedialogs/DeleteFrame.h"
#include "zivra/testkit/ProgramWindowTest.h"

namespace {

using namespace DuiLib;

// Each test runs once per language, and builds its dialogs through run.
class DeleteFrameTest : public zivratest::LanguageParam {
protected:
    // Runs the dialog with the actions scripted inside its modal loop; the dialog afterwards.
    std::unique_ptr<Vessa::DeleteFrame> run(bool offerBox, const std::function<void(CWindowWnd&)>& actions,
                                            UINT* result = nullptr) {
        auto frame = std::make_unique<Vessa::DeleteFrame>(nullptr, nullptr, offerBox);
        // Registered before showModal, which blocks until the dialog closes; the actions therefore
        // have to close it themselves. The first pump lets waiting messages through before they
        // start.
        onModal(L"VessaDeleteMsgFrame", [this, actions](CWindowWnd& window) {
            pump();
            actions(window);
        });
        const UINT code = frame->showModal();
        if (result != nullptr) *result = code;
        return frame;
    }
};

TEST_P(DeleteFrameTest, EveryWayOfClosingGivesItsResult) {
    // Only OK and Return confirm. The two window messages are posted, not sent, so they pass
    // through the dialog's own message loop; in the Alt+F4 case bit 29 marks Alt as held down and
    // the 1 is the repeat count.
    struct Case {
        const char* what;
        std::function<void(CWindowWnd&)> close;
        bool confirmed;
    } cases[] = {
        {"OK button", [this](CWindowWnd&) { EXPECT_TRUE(click(L"btn_ok")); }, true},
        {"Return", [this](CWindowWnd&) { key(VK_RETURN); }, true},
        {"Cancel button", [this](CWindowWnd&) { EXPECT_TRUE(click(L"btn_cancel")); }, false},
        {"close button", [this](CWindowWnd&) { EXPECT_TRUE(click(L"btn_close")); }, false},
        {"Escape", [this](CWindowWnd&) { key(VK_ESCAPE); }, false},
        {"window menu's close", [](CWindowWnd& w) { PostMessageW(w.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0); },
         false},
        {"Alt+F4",
         [](CWindowWnd& w) { PostMessageW(w.GetHWND(), WM_SYSKEYDOWN, VK_F4, 1 | (LPARAM(1) << 29)); },
         false},
    };
    for (const Case& c : cases) {
        UINT result = 0;
        auto frame = run(true, c.close, &result);
        EXPECT_EQ(c.confirmed, frame->confirmed) << c.what;
        EXPECT_FALSE(frame->deleteLocalFile) << c.what << ": the box was not touched";
        // The modal result cannot tell a yes from a no, so a caller has to read confirmed.
        EXPECT_EQ(1u, result) << c.what << ": every way closes with 1";
    }
}

TEST_P(DeleteFrameTest, TheBoxIsOfferedForDownloadsAndReportsItsLastState) {
    // Each click flips the box, so an odd number leaves it ticked: one and three clicks give true,
    // two give false. An upload task has no visible box and reports false.
    struct Case {
        const char* what;
        bool offered;
        int clicks;  // on the box before OK
        bool deleteLocal;
    } cases[] = {
        {"download task, ticked", true, 1, true},
        {"download task, ticked and unticked", true, 2, false},
        {"download task, ticked three times", true, 3, true},
        {"upload task", false, 0, false},
    };
    for (const Case& c : cases) {
        // Capturing by reference works because run returns only after the dialog has closed, while
        // the case is still alive.
        auto frame = run(c.offered, [&](CWindowWnd&) {
            // The box exists in both forms of the dialog; when it is not offered it is only
            // hidden.
            CControlUI* box = ctl(L"check_deletefile");
            ASSERT_NE(nullptr, box) << c.what;
            EXPECT_EQ(c.offered, box->IsVisible()) << c.what;
            for (int i = 0; i < c.clicks; ++i) {
                EXPECT_TRUE(click(L"check_deletefile")) << c.what;
            }
            if (!c.offered) {
                EXPECT_FALSE(click(L"check_deletefile")) << c.what << ": a hidden box takes no click";
            }
            EXPECT_TRUE(click(L"btn_ok"));
        });
        EXPECT_TRUE(frame->confirmed) << c.what;
        EXPECT_EQ(c.deleteLocal, frame->deleteLocalFile) << c.what;
    }
    // Ticking and then cancelling reports not confirmed, with the box's state as it was.
    auto frame = run(true, [&](CWindowWnd&) {
        EXPECT_TRUE(click(L"check_deletefile"));
        key(VK_ESCAPE);
    });
    EXPECT_FALSE(frame->confirmed);
    // The tick survives a cancel, so deleteLocalFile means something only once confirmed is true.
    EXPECT_TRUE(frame->deleteLocalFile);
}

TEST_P(DeleteFrameTest, TheCaptionDoubleClickNeitherMaximisesNorCloses) {
    auto frame = run(false, [&](CWindowWnd& w) {
        RECT before{};
        GetWindowRect(w.GetHWND(), &before);
        SendMessageW(w.GetHWND(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
        // 0xF032 is SC_MAXIMIZE, 0xF030, with the caption's hit code 2 in the low bits, the form a
        // caption double click produces. A dialog comparing the unmasked value would miss it.
        SendMessageW(w.GetHWND(), WM_SYSCOMMAND, 0xF032, 0);
        // Lets any resize that was set off finish before the window is measured again.
        pump();
        RECT after{};
        GetWindowRect(w.GetHWND(), &after);
        // Width and height are compared, not the position, so a mere move would not fail the test.
        EXPECT_EQ(before.right - before.left, after.right - after.left);
        EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
        EXPECT_TRUE(IsWindow(w.GetHWND()));
        EXPECT_FALSE(ctl(L"text_delmsg")->GetText().IsEmpty()) << "the question is shown";
        EXPECT_TRUE(click(L"btn_ok"));
    });
    EXPECT_TRUE(frame->confirmed);
}

// Two languages for three tests make six runs; languageName supplies the suffix that tells them
// apart.
INSTANTIATE_TEST_SUITE_P(Languages, DeleteFrameTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
