// The download target dialog on a real X server in both languages: the folder typed with XTest
// keys, the download pressed with a real click, the new folder confirmed and the file arriving
// there. Screenshots go to ZIVRA_TEST_ARTEFACTS as
// download_<language>_<opened|typed>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "zivra/pages/filedialogs/DownloadFrame.h"
#include "zivra/pages/transfers/tests/StarterSupport.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;

class DownloadFrameX11Test : public zivratest::X11WindowTest<startertest::StarterTest> {
protected:
    bool startsInSetUp() const override { return false; }
    // Letters, digits, a colon and backslashes, pressed and released one by one; capitals and the
    // colon with the shift key held (the server's US layout).
    void keys(const std::string& text) {
        for (char c : text) {
            const bool shifted = c == ':' || (c >= 'A' && c <= 'Z');
            const unsigned long sym = c == '\\' ? XK_backslash : static_cast<unsigned long>(c);
            if (shifted) {
                ASSERT_TRUE(dui::x11input::key(XK_Shift_L, true));
            }
            ASSERT_TRUE(dui::x11input::key(sym, true));
            ASSERT_TRUE(dui::x11input::key(sym, false));
            if (shifted) {
                ASSERT_TRUE(dui::x11input::key(XK_Shift_L, false));
            }
        }
    }
};

TEST_P(DownloadFrameX11Test, TheTypedFolderIsCreatedAndTheFileArrivesThere) {
    startMainWindow();
    if (HasFatalFailure()) return;
    addListStandIn();
    const int64_t folder = uploadedFolder(isChinese() ? "下载" : "typed", {{"t.txt", "typed bytes"}});
    std::map<int64_t, Vessa::UIFileNode> nodes;
    for (const auto& child : serverChildren(folder)) nodes[child.second.id] = node(child.first, child.second);
    ASSERT_EQ(1u, nodes.size());

    onModal(L"DUI_DOWNLOADFRAME_CLS_NAME", [&](CWindowWnd&) {
        CPaintManagerUI* manager = managerOf(L"downloadframe_edtAutodir");
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(viewable(manager));
        EXPECT_TRUE(zivratest::whollyOnScreen(manager->GetPaintWindow()));
        screenshot("download", manager, "opened");
        EXPECT_FALSE(ctl(L"downloadframe_download")->IsEnabled()) << "nothing typed yet";

        xclick(L"downloadframe_edtAutodir");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"downloadframe_edtAutodir")->IsFocused(); }));
        keys("C:\\keyed");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"downloadframe_edtAutodir")->GetText() == L"C:\\keyed"; }))
            << zplat::wideToUtf8(ctl(L"downloadframe_edtAutodir")->GetText().GetData());
        ASSERT_TRUE(waitTyping([&] { return ctl(L"downloadframe_download")->IsEnabled(); }));
        EXPECT_TRUE(ctl(L"downloadframe_freespace")->IsVisible());
        screenshot("download", manager, "typed");

        answerNotice(true);
        expectBusyWindow();
        xclick(L"downloadframe_download");  // the dialog's own loop takes the click
    });
    Vessa::downloadSelection(userContext(), nullptr, nodes);
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"msg_notcdir_is_create"), answeredNotices()[0]);
    EXPECT_TRUE(waitForLocal("keyed/t.txt", "typed bytes"));
}

INSTANTIATE_TEST_SUITE_P(Languages, DownloadFrameX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
