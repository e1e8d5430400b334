// The archive dialogs and the online preview window of My Files on a real X server (Xvfb) in both
// languages, driven through XTest: the archive's entries listed and its unzip pressed, the
// password typed key by key into the password dialog and OK pressed, the archive unpacked into the
// chosen folder; the preview window navigated to the server's address, maximised and restored by
// its buttons and closed by its close button. Screenshots go to ZIVRA_TEST_ARTEFACTS as
// myfiledialogs_<language>_<archive|password|preview|maximised>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/X11Input.h"
#include "zivra/pages/myfiles/tests/MyFileArchives.h"
#include "zivra/pages/myfiles/tests/MyFileTransfersFixture.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using myfilestest::kAlice;
using myfilestest::MyFileTransfersTest;

// Lower-case letters and digits only: they need no shift key.
const char kPassword[] = "typed42";

class MyFileDialogsX11Test : public zivratest::X11WindowTest<MyFileTransfersTest> {
protected:
    void keys(const std::string& text) {
        for (char c : text) {
            ASSERT_TRUE(dui::x11input::key(static_cast<unsigned long>(c), true));
            ASSERT_TRUE(dui::x11input::key(static_cast<unsigned long>(c), false));
        }
    }
    // Inside a dialog's modal loop: mapped, drawn and wholly on the screen.
    void shownWhole(const wchar_t* control, const char* what) {
        DuiLib::CPaintManagerUI* manager = managerOf(control);
        ASSERT_NE(nullptr, manager) << what;
        ASSERT_TRUE(viewable(manager)) << what;
        EXPECT_TRUE(zivratest::whollyOnScreen(manager->GetPaintWindow())) << what;
    }
};

TEST_P(MyFileDialogsX11Test, AnArchiveUnpacksWithATypedPasswordAndThePreviewWindowMaximisesAndRestores) {
    const std::string name = isChinese() ? "资料包.zip" : "bundle.zip";
    std::vector<myfilestest::ArchiveEntry> entries = myfilestest::textEntries(4, 1);
    entries[3].name = isChinese() ? "说明.txt" : "readme.txt";
    const int64_t archive = putFile(0, name, myfilestest::zipOf(drivePath("bundle.zip"), entries, kPassword));
    const int64_t out = makeFolder(kAlice, 0, isChinese() ? "解压" : "out");
    const int64_t doc = putFile(0, isChinese() ? "计划.docx" : "plan.docx", "doc");
    openPage();
    ASSERT_TRUE(viewable(&mainManager()));

    // The archive: its entries, then unzip pressed with the mouse.
    selectSettled({archive});
    int rows = 0;
    onModal(L"FileUnZipDialog", [&](DuiLib::CWindowWnd&) {
        shownWhole(L"fileUnzip_ListView", "archive");
        auto* list = dynamic_cast<DuiLib::CListUI*>(ctl(L"fileUnzip_ListView"));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(waitFor([&] { return list->GetCount() == 4; }));
        rows = list->GetCount();
        EXPECT_EQ(zplat::utf8ToWide(name), std::wstring(ctl(L"fileUnzip_title")->GetText().GetData()));
        ASSERT_TRUE(waitTyping([&] { return ctl(L"fileUnzip_unzip_btn")->IsEnabled(); }));
        screenshot("myfiledialogs", managerOf(L"fileUnzip_ListView"), "archive");
        xclick(L"fileUnzip_unzip_btn");
    });
    pickFolder(L"fileUnzipToDir", L"", isChinese() ? L"解压" : L"out", L"copy");
    // The password typed with the keyboard into the focused edit; OK pressed with the mouse.
    onModal(L"FileUnZipPWDialog", [&](DuiLib::CWindowWnd&) {
        shownWhole(L"fileUnzipPW_password", "password");
        xclick(L"fileUnzipPW_password");
        ASSERT_TRUE(waitTyping([&] { return ctl(L"fileUnzipPW_password")->IsFocused(); }));
        keys(kPassword);
        ASSERT_TRUE(waitTyping([&] { return ctl(L"fileUnzipPW_password")->GetText() == L"typed42"; }));
        screenshot("myfiledialogs", managerOf(L"fileUnzipPW_password"), "password");
        xclick(L"fileUnzipPW_ok_btn");
    });
    const size_t boxes = messageBoxTexts().size();
    page()->unzipClick();
    pump();
    EXPECT_EQ(4, rows);
    EXPECT_EQ(boxes, messageBoxTexts().size()) << "no failure";
    EXPECT_TRUE(unscriptedModals().empty());
    EXPECT_EQ(4u, namesIn(out).size());
    EXPECT_EQ(1u, namesIn(out).count(isChinese() ? "说明.txt" : "readme.txt"));

    // The preview window: on the screen with the server's page, maximised and restored.
    selectSettled({doc});
    std::vector<std::wstring> navigated;
    bool zoomed = false, zoomedAfterRestore = true;
    onModal(L"DUI_ONLINEEDIT_CLS_NAME", [&](DuiLib::CWindowWnd& window) {
        shownWhole(L"OnlineEdit_WebBrowser", "preview");
        if (auto* browser = dynamic_cast<DuiLib::CWebBrowserUI*>(ctl(L"OnlineEdit_WebBrowser")))
            for (const DuiLib::CDuiString& address : browser->GetNavigated())
                navigated.push_back(address.GetData());
        DuiLib::CPaintManagerUI* manager = managerOf(L"OnlineEdit_WebBrowser");
        screenshot("myfiledialogs", manager, "preview");
        xclick(L"btn_max");
        ASSERT_TRUE(
            waitTyping([&] { return ctl(L"btn_restor")->IsVisible() && !ctl(L"btn_max")->IsVisible(); }));
        zoomed = IsZoomed(window.GetHWND()) != FALSE;
        screenshot("myfiledialogs", manager, "maximised");
        xclick(L"btn_restor");
        ASSERT_TRUE(
            waitTyping([&] { return ctl(L"btn_max")->IsVisible() && !ctl(L"btn_restor")->IsVisible(); }));
        zoomedAfterRestore = IsZoomed(window.GetHWND()) != FALSE;
        xclick(L"btn_close");
    });
    page()->onlineEdit();
    pump();
    EXPECT_EQ(std::vector<std::wstring>{zplat::utf8ToWide(serverBase() + "/office/view/1001/" +
                                                          std::to_string(doc))},
              navigated);
    EXPECT_TRUE(zoomed) << "maximised by its button";
    EXPECT_FALSE(zoomedAfterRestore) << "restored by its button";
    EXPECT_EQ(nullptr, FindWindowW(L"DUI_ONLINEEDIT_CLS_NAME", nullptr)) << "closed";
    EXPECT_TRUE(unscriptedModals().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, MyFileDialogsX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
