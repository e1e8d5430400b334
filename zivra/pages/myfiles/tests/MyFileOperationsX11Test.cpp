// The My Files operations on a real X server (Xvfb) in both languages: through XTest the new-folder
// button opens a named row, the typed name and Return create the folder on the server, and F2 on
// the selected row renames it. Screenshots go to ZIVRA_TEST_ARTEFACTS as
// myfileops_<language>_<naming|created|renamed>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/dui/X11Input.h"
#include "zivra/pages/myfiles/tests/MyFileOperationsFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using myfilestest::MyFileOperationsTest;

class MyFileOperationsX11Test : public zivratest::X11WindowTest<MyFileOperationsTest> {
protected:
    void xkey(unsigned long sym) {
        ASSERT_TRUE(dui::x11input::key(sym, true));
        ASSERT_TRUE(dui::x11input::key(sym, false));
    }
    POINT centreOnScreen(DuiLib::CControlUI* control) {
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(mainManager().GetPaintWindow(), &p);
        return p;
    }
};

TEST_P(MyFileOperationsX11Test, ANewFolderNamedByTypingAndARenameWithF2) {
    ASSERT_TRUE(dui::x11input::available());
    seed(0, 3, isChinese() ? "报告" : "report-", 1, ".txt");
    openRoot();
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));

    xclick(L"myFile_create");
    ASSERT_TRUE(waitTyping([&] {
        const auto rows = rowsOf(list());
        return !rows.empty() && rows.front()->getFileNode().fileInfo.id == -1;
    }));
    screenshot("myfileops", manager, "naming");
    // The placeholder's name is selected in its open edit: the typed name takes its place.
    DuiLib::CControlUI* edit = rowsOf(list()).front()->FindSubControl(L"myFile_listName");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(waitTyping([&] { return edit->IsFocused(); })) << "the new row's edit is not open";
    pump();
    for (int i = 0; i < 20; ++i) xkey(XK_BackSpace);
    for (unsigned long sym : {XK_p, XK_l, XK_a, XK_n, XK_s}) xkey(sym);
    ASSERT_TRUE(waitTyping([&] { return edit->GetText().str() == L"plans"; }))
        << zplat::wideToUtf8(edit->GetText().str());
    screenshot("myfileops", manager, "typed");
    xkey(XK_Return);
    ASSERT_TRUE(waitTyping([&] { return children(0).count("plans") == 1; }))
        << zplat::wideToUtf8(stripText());
    const int64_t created = children(0)["plans"];
    ASSERT_TRUE(waitTyping([&] { return rowOf(list(), created) != nullptr; }));
    EXPECT_EQ(msgText(L"msg_createdir_successful"), stripText());
    screenshot("myfileops", manager, "created");

    // The row selected with a click on its icon, then F2 and the new name.
    Vessa::CMyFileElementUI* row = rowOf(list(), created);
    DuiLib::CControlUI* icon = row->FindSubControl(L"myFile_icon");
    ASSERT_NE(icon, nullptr);
    const POINT p = centreOnScreen(icon);
    ASSERT_TRUE(dui::x11input::click(p.x, p.y, 1));
    ASSERT_TRUE(waitTyping([&] {
        Vessa::CMyFileElementUI* shownRow = rowOf(list(), created);
        const std::vector<int> selects = list()->GetSelects();
        return shownRow != nullptr && selects.size() == 1u &&
               selects.front() == list()->GetItemIndex(shownRow);
    })) << list()->GetSelects().size();
    row = rowOf(list(), created);
    xkey(XK_F2);
    DuiLib::CControlUI* renamed = row->FindSubControl(L"myFile_listName");
    ASSERT_NE(renamed, nullptr);
    ASSERT_TRUE(waitTyping([&] { return renamed->IsFocused(); })) << "F2 opened no rename";
    pump();
    for (int i = 0; i < 20; ++i) xkey(XK_BackSpace);
    for (unsigned long sym : {XK_w, XK_o, XK_r, XK_k, XK_2}) xkey(sym);
    ASSERT_TRUE(waitTyping([&] { return renamed->GetText().str() == L"work2"; }))
        << zplat::wideToUtf8(renamed->GetText().str());
    xkey(XK_Return);
    ASSERT_TRUE(waitTyping([&] { return children(0).count("work2") == 1; }))
        << zplat::wideToUtf8(stripText());
    EXPECT_EQ(0u, children(0).count("plans"));
    EXPECT_EQ(msgText(L"msg_rename_successful"), stripText());
    screenshot("myfileops", manager, "renamed");
}

INSTANTIATE_TEST_SUITE_P(Languages, MyFileOperationsX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
