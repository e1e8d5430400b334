// The favourites window from the main window's user area, against the test cloud: containers at
// the top, their favourites listed from the server at each expansion, the row buttons of a
// favourite, showing its item in My Files and removing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/session/NotifyNumbers.h"
#include "platform/text/Text.h"
#include "zivra/controls/TreeNodes.h"
#include "zivra/pages/favourites/CFavorFrame.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"

namespace {

constexpr int64_t kAlice = 1001;
const wchar_t kFrameClass[] = L"DUI_CFAVORFRAME_CLS_NAME";

class CFavorFrameTest : public zivratest::PageWindowTest {
protected:
    // A container of alice's favourites at the top; its id.
    int64_t container(const std::string& name) {
        Json::Value body(Json::objectValue);
        body["type"] = "containor";
        body["name"] = name;
        int status = 0;
        const Json::Value reply = serverCall("POST", "/ufm/api/v2/favorites", body, "alice", &status);
        EXPECT_EQ(201, status) << name;
        return reply["id"].asInt64();
    }
    // A favourite of alice's node in the container; its id.
    int64_t favourite(int64_t node, int64_t inContainer) {
        Json::Value body(Json::objectValue);
        body["node"]["id"] = static_cast<Json::Int64>(node);
        body["node"]["ownedBy"] = static_cast<Json::Int64>(kAlice);
        body["parent"] = static_cast<Json::Int64>(inContainer);
        int status = 0;
        const Json::Value reply = serverCall("POST", "/ufm/api/v2/favorites", body, "alice", &status);
        EXPECT_EQ(201, status) << node;
        return reply["id"].asInt64();
    }
    // The favourites the server holds in a container.
    size_t serverCount(int64_t inContainer) {
        return serverCall("POST", "/ufm/api/v2/favorites/" + std::to_string(inContainer) + "/items", Json::Value())
            ["contents"]
                .size();
    }
    // The window as the user area's button opens it.
    HWND openFromUserArea() {
        EXPECT_TRUE(notify(L"btn_fav", L"click"));
        pump();
        HWND window = FindWindowW(kFrameClass, nullptr);
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window != nullptr && IsWindowVisible(window));
        tree_ = static_cast<DuiLib::CTreeViewUI*>(ctl(L"favorFrameTreeView"));
        return window;
    }
    std::vector<Vessa::FavorTreeNode*> rowsOf(Vessa::FavorTreeNode* parent) {
        std::vector<Vessa::FavorTreeNode*> out;
        if (parent == nullptr) {
            for (int i = 0; tree_ != nullptr && i < tree_->GetCount(); ++i) {
                auto* node = dynamic_cast<Vessa::FavorTreeNode*>(tree_->GetItemAt(i));
                if (node != nullptr && node->GetParentNode() == nullptr) out.push_back(node);
            }
            return out;
        }
        for (int i = 0; i < parent->GetCountChild(); ++i)
            out.push_back(dynamic_cast<Vessa::FavorTreeNode*>(parent->GetChildNode(i)));
        return out;
    }
    static std::wstring nameOf(Vessa::FavorTreeNode* node) {
        return node->FindSubControl(L"favorFrame_treeItem_name")->GetText().GetData();
    }
    // What the row's buttons send, as the frame receives them.
    void press(Vessa::FavorTreeNode* node, const wchar_t* button) {
        DuiLib::CControlUI* control = node->FindSubControl(button);
        ASSERT_NE(control, nullptr);
        control->GetManager()->SendNotify(control, DUI_MSGTYPE_CLICK);
        pump();
    }
    void send(Vessa::FavorTreeNode* node, const wchar_t* type) {
        node->GetManager()->SendNotify(node, type);
        pump();
    }
    static bool buttonsShown(Vessa::FavorTreeNode* node) {
        return node->FindSubControl(L"favorFrame_treeItem_openParentFolder")->IsVisible() &&
               node->FindSubControl(L"favorFrame_treeItem_delete")->IsVisible();
    }

    DuiLib::CTreeViewUI* tree_ = nullptr;
};

TEST_F(CFavorFrameTest, ContainersListTheirFavouritesFromTheServerAtEachExpansion) {
    const int64_t folder = makeFolder(kAlice, 0, "Liked");
    const std::vector<int64_t> nodes = makeChildren(kAlice, folder, 60, "f", 1);
    const std::vector<int64_t> containers = {container("MyFiles"), container("TeamSapce"), container("Share")};
    std::vector<int64_t> favourites;
    for (size_t i = 0; i < nodes.size(); ++i) favourites.push_back(favourite(nodes[i], containers[i / 20]));

    ASSERT_NE(openFromUserArea(), nullptr);
    const std::vector<Vessa::FavorTreeNode*> top = rowsOf(nullptr);
    ASSERT_EQ(3u, top.size());
    EXPECT_EQ(commonText(L"myFavorite_file_myFile"), nameOf(top[0]));
    EXPECT_EQ(commonText(L"myFavorite_file_teamSpace"), nameOf(top[1]));
    EXPECT_EQ(commonText(L"myFavorite_file_share2Me"), nameOf(top[2]));

    cloud().clearJournal();
    const std::string listing = "/favorites/" + std::to_string(containers[1]) + "/items";
    press(top[1], L"favorFrame_treeItem_expand");
    ASSERT_EQ(20u, rowsOf(top[1]).size());
    EXPECT_EQ(L"f20", nameOf(rowsOf(top[1]).front()));
    press(top[1], L"favorFrame_treeItem_expand");
    EXPECT_TRUE(rowsOf(top[1]).empty());
    // A double click on the row toggles it as its expand button does.
    send(top[1], DUI_MSGTYPE_ITEMDBCLICK);
    ASSERT_EQ(20u, rowsOf(top[1]).size());
    EXPECT_EQ(2u, requests("POST", listing).size()) << "listed from the server at each expansion";

    // Removing one leaves the others, there and on the server.
    Vessa::FavorTreeNode* fifth = rowsOf(top[1])[4];
    send(fifth, DUI_MSGTYPE_MOUSEENTER);
    EXPECT_TRUE(buttonsShown(fifth));
    press(fifth, L"favorFrame_treeItem_delete");
    EXPECT_EQ(19u, rowsOf(top[1]).size());
    EXPECT_EQ(19u, serverCount(containers[1]));
    EXPECT_EQ(59u, serverCount(containers[0]) + serverCount(containers[1]) + serverCount(containers[2]));
    EXPECT_EQ(3u, rowsOf(nullptr).size());

    // Showing a favourite's item in My Files: the main window is told its folder and its id.
    Vessa::FavorTreeNode* first = rowsOf(top[1])[0];
    press(first, L"favorFrame_treeItem_openParentFolder");
    ASSERT_TRUE(waitForReceived(NOTIFY_MSG_SHOW_IN_MYFILES, 1));
    const NotifyMsg shown = received(NOTIFY_MSG_SHOW_IN_MYFILES).front();
    EXPECT_EQ(std::to_wstring(folder), shown.s1);
    EXPECT_EQ(std::to_wstring(nodes[20]), shown.s2);

    // Closed by its button, the window goes and deletes itself.
    EXPECT_TRUE(click(L"favorFrame_close_btn"));
    EXPECT_TRUE(waitFor([] { return FindWindowW(kFrameClass, nullptr) == nullptr; }));
}

TEST_F(CFavorFrameTest, ContainerNamesRowButtonsAndAnItemThatCannotBeRead) {
    const int64_t folder = makeFolder(kAlice, 0, "Docs");
    const std::vector<int64_t> nodes = makeChildren(kAlice, folder, 2, "d", 1);
    const int64_t other = container("Elsewhere");
    container("ShareLink");
    favourite(nodes[0], other);
    favourite(nodes[1], other);
    ASSERT_NE(openFromUserArea(), nullptr);
    const std::vector<Vessa::FavorTreeNode*> top = rowsOf(nullptr);
    ASSERT_EQ(2u, top.size());
    // A name the window does not know shows the text of an empty key.
    EXPECT_EQ(commonText(L""), nameOf(top[0]));
    EXPECT_EQ(commonText(L"myFavorite_file_shareLink"), nameOf(top[1]));
    // Containers never offer the row buttons.
    send(top[0], DUI_MSGTYPE_MOUSEENTER);
    EXPECT_FALSE(buttonsShown(top[0]));

    press(top[0], L"favorFrame_treeItem_expand");
    std::vector<Vessa::FavorTreeNode*> children = rowsOf(top[0]);
    ASSERT_EQ(2u, children.size());
    EXPECT_EQ(L"d0", nameOf(children[0]));
    send(children[0], DUI_MSGTYPE_MOUSEENTER);
    EXPECT_TRUE(buttonsShown(children[0]));
    send(children[0], DUI_MSGTYPE_MOUSELEAVE);
    EXPECT_FALSE(buttonsShown(children[0]));
    // A favourite does not expand into anything.
    press(children[1], L"favorFrame_treeItem_expand");
    EXPECT_TRUE(rowsOf(children[1]).empty());

    // The item went to the trash: its folder cannot be read, nothing is sent to My Files and a
    // notice says so.
    ASSERT_TRUE(trashNode(kAlice, nodes[0], 1));
    press(children[0], L"favorFrame_treeItem_openParentFolder");
    pump();
    EXPECT_TRUE(received(NOTIFY_MSG_SHOW_IN_MYFILES).empty());
    DuiLib::CControlUI* notice = ctl(L"text_noticemsg");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(msgText(L"msg_favorite_openfolder_failed"), std::wstring(notice->GetText().GetData()));
}

}  // namespace
