// The favourites window on a real X server (Xvfb) in both languages: opened by an XTest click on
// the main window's favourites button, a container expanded and the window closed by real
// clicks. Screenshots go to ZIVRA_TEST_ARTEFACTS as favourites_<language>_<top|expanded>.png.
#include <gtest/gtest.h>

#include "zivra/controls/TreeNodes.h"
#include "zivra/testkit/PageWindowTest.h"
#include "zivra/testkit/X11WindowTest.h"

namespace {

// The account that owns the folder and the files, and the ownedBy value in each favourite the test
// posts.
constexpr int64_t kAlice = 1001;

class CFavorFrameX11Test : public zivratest::X11WindowTest<zivratest::PageWindowTest> {
protected:
    // The test body calls startMainWindow itself, as its first step.
    bool startsInSetUp() const override { return false; }
    // Posts one favourites record, container or favourite, as alice and returns its id. A status
    // other than 201 is recorded as a failure, but the test runs on with whatever id came back.
    int64_t add(const Json::Value& body) {
        int status = 0;
        const Json::Value reply = serverCall("POST", "/ufm/api/v2/favorites", body, "alice", &status);
        EXPECT_EQ(201, status);
        return reply["id"].asInt64();
    }
};

TEST_P(CFavorFrameX11Test, TheUserAreaButtonOpensTheTreeAndAContainerExpands) {
    startMainWindow();
    const int64_t folder = makeFolder(kAlice, 0, isChinese() ? "收藏夹" : "Liked");
    const std::vector<int64_t> nodes = makeChildren(kAlice, folder, 3, "report-", 1);
    // One body serves both containers: the type stays and only the name changes between the posts.
    // Only the first id is kept, because the favourites all go into "MyFiles" and "Share" stays
    // empty.
    Json::Value container(Json::objectValue);
    container["type"] = "containor";
    container["name"] = "MyFiles";
    const int64_t mine = add(container);
    container["name"] = "Share";
    add(container);
    for (int64_t node : nodes) {
        Json::Value favourite(Json::objectValue);
        favourite["node"]["id"] = static_cast<Json::Int64>(node);
        favourite["node"]["ownedBy"] = static_cast<Json::Int64>(kAlice);
        favourite["parent"] = static_cast<Json::Int64>(mine);
        add(favourite);
    }
    ASSERT_TRUE(viewable(&mainManager()));
    xclick(L"btn_fav");
    ASSERT_TRUE(waitFor([] { return FindWindowW(L"DUI_CFAVORFRAME_CLS_NAME", nullptr) != nullptr; }));
    DuiLib::CPaintManagerUI* manager = managerOf(L"favorFrameTreeView");
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(viewable(manager));
    screenshot("favourites", manager, "top");

    xclick(L"favorFrame_treeItem_expand");  // the first container's
    auto* tree = static_cast<DuiLib::CTreeViewUI*>(manager->FindControl(L"favorFrameTreeView"));
    // Two containers and the three favourites of the expanded one make five rows.
    ASSERT_TRUE(waitFor([&] { return tree->GetCount() == 5; }));
    // The rows lie in display order: 0 is "MyFiles", 1 to 3 are its favourites and 4 is "Share".
    // Index 3 is therefore the third favourite, "report-2".
    auto* third = dynamic_cast<Vessa::FavorTreeNode*>(tree->GetItemAt(3));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(L"report-2", std::wstring(third->FindSubControl(L"favorFrame_treeItem_name")->GetText().GetData()));
    screenshot("favourites", manager, "expanded");
    xclick(L"favorFrame_close_btn");
    EXPECT_TRUE(waitFor([] { return FindWindowW(L"DUI_CFAVORFRAME_CLS_NAME", nullptr) == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(Languages, CFavorFrameX11Test, ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
