// A My Files list on a real X server in both languages: rows filled from records (a shared folder,
// a document with versions and links, a picture whose thumbnail arrives from the test cloud, an
// infected file), one row active with its operation buttons, and a rename opened with F2 and typed
// with XTest keys. The screenshot with the rename edit open is a test artefact:
// myfiles_rows_<Chinese|English>.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "metastore/ThumbMgr.h"
#include "metastore/tests/ThumbTestSupport.h"
#include "platform/dui/X11Input.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "zivra/controls/tests/MyFilesRowsSupport.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

using namespace DuiLib;
using myfilestest::record;
using Vessa::MyFilesListContainerElement;

constexpr int64_t kAlice = 1001;

// A picture the screen can show: a small landscape of sky, hill and sun.
std::string landscapePng() {
    dui::Picture p;
    p.width = 64;
    p.height = 64;
    p.pixels.resize(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t c = 0xFF000000u | (0x6F + y) << 16 | (0xB0 + y / 2) << 8 | 0xF0;  // sky
            if ((x - 46) * (x - 46) + (y - 16) * (y - 16) < 64) c = 0xFFFFD34Du;      // sun
            if (y > 40 + (x - 32) * (x - 32) / 60) c = 0xFF3FA34Du;                    // hill
            p.pixels[static_cast<size_t>(y) * 64 + x] = c;
        }
    const std::vector<uint8_t> bytes = dui::encodePng(p);
    return std::string(bytes.begin(), bytes.end());
}

class MyFilesRowsX11Test : public zivratest::X11WindowTest<zivratest::SignedInWindowTest> {
protected:
    void TearDown() override {
        host_.reset();
        X11WindowTest::TearDown();
    }
    MyFilesListContainerElement* add(const FILE_DIR_INFO& info) {
        auto* row = myfilestest::buildRow<MyFilesListContainerElement>(host_->manager(), L"myFileListItem.xml");
        EXPECT_NE(row, nullptr);
        if (row == nullptr) return nullptr;
        list_->Add(row);
        row->setFileNode(info, userContext());
        row->fillListItem(true);
        return row;
    }
    ::testing::AssertionResult viewable() { return X11WindowTest::viewable(&host_->manager()); }
    POINT screenCentre(CControlUI* c) {
        RECT w{};
        GetWindowRect(host_->GetHWND(), &w);
        const RECT r = c->GetPos();
        return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
    }
    void xkey(unsigned long sym) {
        ASSERT_TRUE(dui::x11input::key(sym, true));
        ASSERT_TRUE(dui::x11input::key(sym, false));
    }
    std::unique_ptr<zivratest::HostFrame> host_;
    CListUI* list_ = nullptr;
};

TEST_P(MyFilesRowsX11Test, FilledRowsWithARenameOpen) {
    ASSERT_TRUE(dui::x11input::available());
    const bool chinese = GetParam() == zivratest::kChinese;
    const std::wstring pictureName = chinese ? L"团队合影.png" : L"Team photo.png";
    const int64_t picture = thumbtest::putFile(cloud(), cloudToken(), kAlice, 0, "photo.png", landscapePng());
    ASSERT_NE(picture, 0);

    host_ = std::make_unique<zivratest::HostFrame>(myfilestest::pageSkin(760, 330));
    ASSERT_TRUE(host_->open());
    MoveWindow(host_->GetHWND(), 30, 30, 760, 330, TRUE);
    list_ = static_cast<CListUI*>(host_->find(L"files")->GetInterface(L"List"));
    ASSERT_NE(list_, nullptr);
    constexpr int kShare = FILE_DIR_INFO::FLAG_SHARE, kLinks = FILE_DIR_INFO::FLAG_SHARELINK;
    add(record(91, chinese ? L"项目资料" : L"Projects", FILE_TYPE_DIR, 0, kShare));
    MyFilesListContainerElement* report =
        add(record(92, chinese ? L"季度报告.docx" : L"Quarterly report.docx", FILE_TYPE_FILE, 1843200, kShare | kLinks, 3));
    MyFilesListContainerElement* photo = add(record(picture, pictureName, FILE_TYPE_FILE, 52000));
    add(record(94, chinese ? L"安装程序.exe" : L"setup.exe", FILE_TYPE_FILE, 7340032, 0, 1, 5));
    MyFilesListContainerElement* notes = add(record(95, chinese ? L"会议记录.txt" : L"meeting notes.txt", FILE_TYPE_FILE, 2300));
    add(record(96, chinese ? L"归档.zip" : L"archive.zip", FILE_TYPE_FILE, 99000000, kLinks, 2));
    ASSERT_TRUE(report && photo && notes);
    ASSERT_TRUE(viewable());

    // The picture's thumbnail arrives from the cloud and goes into its row.
    ASSERT_TRUE(photo->isThumbnailPending());
    const std::string key = std::to_string(kAlice) + "_" + std::to_string(picture) + "_0";
    ASSERT_TRUE(waitFor([&] { return !ThumbMgr::getInstance()->getShowPath(key).empty(); }, 30000));
    ASSERT_TRUE(photo->setListIcon(key));
    // The report is the active row: its state icons are buttons.
    report->showOperations();

    // Select the notes with a click, then F2 and the new name's letters.
    const POINT at = screenCentre(notes);
    ASSERT_TRUE(dui::x11input::moveTo(at.x, at.y));
    ASSERT_TRUE(dui::x11input::click(at.x, at.y, 1));
    ASSERT_TRUE(waitFor([&] { return list_->GetCurSel() == notes->GetIndex(); }, 30000)) << "not selected";
    auto* edit = dynamic_cast<Vessa::CRenameRichEditUI*>(notes->FindSubControl(L"myFile_listName"));
    ASSERT_NE(edit, nullptr);
    xkey(XK_F2);
    ASSERT_TRUE(waitFor([&] { return edit->IsFocused(); }, 30000)) << "F2 opened no rename";
    pump();
    for (unsigned long sym : {XK_m, XK_i, XK_n, XK_u, XK_t, XK_e, XK_s}) xkey(sym);
    ASSERT_TRUE(waitTyping([&] { return edit->GetText().str() == L"minutes.txt"; }))
        << zplat::wideToUtf8(edit->GetText().str());

    host_->manager().Invalidate();
    pump();
    dui::Picture screen;
    ASSERT_TRUE(host_->manager().GetSurface()->grabScreen(&screen));
    const std::string file = std::string("myfiles_rows_") + (chinese ? "Chinese" : "English") + ".png";
    EXPECT_TRUE(dui::writePngFile(screen, zivratest::artefactPath(file)));
    // The selected row shows the list's colour on the screen.
    const RECT row = notes->GetPos();
    EXPECT_EQ(screen.at(row.right - 4, row.top + 4) & 0xFFFFFFu, 0xDCEAFBu);

    // Return ends the edit with the typed name.
    clearNotifications();
    xkey(XK_Return);
    ASSERT_TRUE(waitTyping([&] { return !notificationsOf(L"myFile_listName").empty(); }));
    EXPECT_EQ(notificationsOf(L"myFile_listName").back(), L"return");
    EXPECT_EQ(edit->GetText().str(), L"minutes.txt");
}

INSTANTIATE_TEST_SUITE_P(Languages, MyFilesRowsX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
