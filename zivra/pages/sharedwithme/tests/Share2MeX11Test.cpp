// The shared-with-me page on a real X server (Xvfb) in both languages: through XTest a double-click
// on a received share's row opens the owner's folder, and a right-click on a file there opens the
// row menu whose "download" brings the file's bytes to the download folder. Screenshots go to
// ZIVRA_TEST_ARTEFACTS as share2me_<language>_<root|folder|menu|downloaded>.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dui/X11Input.h"
#include "zivra/pages/sharedwithme/tests/Share2MePageFixture.h"
#include "zivra/testkit/X11WindowTest.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace share2metest;

class Share2MeX11Test : public zivratest::X11WindowTest<Share2MePage> {
protected:
    POINT centreOnScreen(DuiLib::CControlUI* control) {
        const RECT pos = control->GetPos();
        POINT p{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
        ClientToScreen(control->GetManager()->GetPaintWindow(), &p);
        return p;
    }
    // A file with its bytes uploaded by the owner into the folder, as the server's clients do;
    // its id.
    int64_t uploadAs(int64_t owner, int64_t parent, const std::string& name, const std::string& bytes) {
        Json::Value body(Json::objectValue);
        body["parent"] = static_cast<Json::Int64>(parent);
        body["name"] = name;
        body["size"] = static_cast<Json::Int64>(bytes.size());
        int status = 0;
        const Json::Value reply = serverCall("PUT", "/ufm/api/v2/files/" + std::to_string(owner) + "/", body,
                                             login(owner), &status);
        EXPECT_EQ(200, status) << reply.toStyledString();
        const std::string url = reply["uploadUrl"].asString();
        const size_t at = url.find("/content/");
        if (at == std::string::npos) return 0;
        const testcloud::HttpResult put = cloud().request("PUT", url.substr(at), bytes);
        EXPECT_EQ(200, put.status) << put.body;
        return reply["fileId"].asInt64();
    }
    std::string localBytes(const std::string& relative) {
        std::ifstream in(drivePath(relative), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

TEST_P(Share2MeX11Test, ADoubleClickOpensAShareAndItsRowMenuDownloadsAFile) {
    const std::string folderName = isChinese() ? "项目" : "Projects";
    const std::string fileName = isChinese() ? "报告.txt" : "report.txt";
    const std::string bytes = "the owner's report, line one\nline two\n";
    const int64_t folder = folderOf(kBob, 0, folderName);
    const int64_t file = uploadAs(kBob, folder, fileName, bytes);
    ASSERT_NE(0, file);
    childrenOf(kBob, folder, 3, isChinese() ? "计划" : "plan-", 1);
    ASSERT_TRUE(shareWith(kBob, folder, "editor"));
    ASSERT_TRUE(shareWith(kCarol, folderOf(kCarol, 0, isChinese() ? "预算" : "Budget"), "viewer"));
    openRoot();
    // The signed-in user's download folder is set: the download asks no target.
    std::filesystem::create_directories(drivePath("dl"));
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", std::wstring(L"C:\\dl"));
    DuiLib::CPaintManagerUI* manager = &mainManager();
    ASSERT_TRUE(viewable(manager));
    ASSERT_EQ(2u, rowsOf(list()).size());
    screenshot("share2me", manager, "root");

    // On the icon, which takes no mouse of its own: the row gets both clicks.
    Vessa::CShare2MeElementUI* row = rowOf(list(), folder);
    ASSERT_NE(row, nullptr);
    DuiLib::CControlUI* icon = row->FindSubControl(L"share2Me_fileicon");
    ASSERT_NE(icon, nullptr);
    const POINT p = centreOnScreen(icon);
    ASSERT_TRUE(dui::x11input::moveTo(p.x, p.y));
    ASSERT_TRUE(dui::x11input::click(p.x, p.y, 1));
    ASSERT_TRUE(dui::x11input::click(p.x, p.y, 1));
    ASSERT_TRUE(waitTyping([&] {
        return page()->currentNode().id == folder && rowOf(list(), file) != nullptr;
    })) << "shown: "
        << page()->currentNode().id;
    EXPECT_EQ(kBob, page()->currentNode().ownerId);
    EXPECT_EQ(4u, rowsOf(list()).size());
    screenshot("share2me", manager, "folder");

    // The row under the pointer is selected, then the menu opens; "download" is chosen in it.
    Vessa::CShare2MeElementUI* fileRow = rowOf(list(), file);
    selectRows({fileRow});
    const POINT at = centreOnScreen(fileRow->FindSubControl(L"share2Me_fileicon"));
    bool chose = false;
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    onModal(L"DuiMenuWnd", [&](DuiLib::CWindowWnd& window) {
        auto& menu = static_cast<DuiLib::CMenuWnd&>(window);
        ASSERT_TRUE(viewable(&menu.Manager()));
        screenshot("share2me", &menu.Manager(), "menu");
        DuiLib::CMenuElementUI* download = menu.GetMenuItemById(2);
        ASSERT_NE(download, nullptr);
        ASSERT_TRUE(download->IsVisible());
        const RECT r = download->GetPos();
        POINT item{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(window.GetHWND(), &item);
        ASSERT_TRUE(dui::x11input::click(item.x, item.y));
        chose = waitFor([&] { return !IsWindow(window.GetHWND()) || !IsWindowVisible(window.GetHWND()); });
    });
    ASSERT_TRUE(dui::x11input::click(at.x, at.y, 3));
    ASSERT_TRUE(waitFor([&] { return localBytes("dl/" + fileName) == bytes; }, 60000))
        << "the download folder holds: " << localBytes("dl/" + fileName);
    EXPECT_TRUE(chose);
    EXPECT_FALSE(requests("GET", "/files/1002/" + std::to_string(file) + "/url").empty())
        << "the address was asked in the owner's space";
    screenshot("share2me", manager, "downloaded");
}

INSTANTIATE_TEST_SUITE_P(Languages, Share2MeX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
