#pragma once
// What the shared-with-me tests share: a cloud where three owners (bob, carol, dave) share with
// alice, directly and through the group "Readers" (owner bob, members alice and carol); the page
// as the main window made it, its views and rows, and the user's moves made the way the controls
// make them.
#include <gtest/gtest.h>
#include <json/json.h>

#include <set>
#include <string>
#include <vector>

#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/sharedwithme/Share2MeMgrImpl.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"
#include "zivra/ui_kit/CommonFileDialog.h"

namespace share2metest {

constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;
constexpr int64_t kCarol = 1003;
constexpr int64_t kDave = 1004;
constexpr int64_t kReaders = 7001;

inline const char* seed() {
    return R"({
  "users": [
    {"id": 1001, "loginName": "alice", "password": "alice-pass", "name": "Alice"},
    {"id": 1002, "loginName": "bob", "password": "bob-pass", "name": "Bob"},
    {"id": 1003, "loginName": "carol", "password": "carol-pass", "name": "Carol"},
    {"id": 1004, "loginName": "dave", "password": "dave-pass", "name": "Dave {b}"}
  ],
  "groups": [
    {"id": 7001, "name": "Readers", "owner": "bob", "members": [{"loginName": "alice"}, {"loginName": "carol"}]}
  ]
})";
}

class Share2MePage : public zivratest::PageWindowTest {
protected:
    // The cloud gets the owners first; the main window starts when the test opens the page.
    bool startsInSetUp() const override { return false; }
    void SetUp() override {
        zivratest::PageWindowTest::SetUp();
        if (HasFatalFailure()) return;
        const testcloud::HttpResult reply = cloud().request("POST", "/__control/reset", seed());
        ASSERT_EQ(200, reply.status) << reply.body;
    }

    Vessa::Share2MeMgrImpl* page() { return dynamic_cast<Vessa::Share2MeMgrImpl*>(mainFrame().share2MeMgr); }

    // The page from its root, as the left navigation opens it the first time.
    void openRoot() {
        if (!started_) {
            startMainWindow();
            started_ = true;
        }
        ASSERT_NE(page(), nullptr);
        // The first time as the left navigation opens the page (which shows it), later again.
        if (!opened_ && mainFrame().leftRegionMgr != nullptr) {
            mainFrame().leftRegionMgr->selectPage(2);
            opened_ = true;
        } else {
            page()->initPage();
        }
        pump();
    }

    static std::string login(int64_t owner) {
        switch (owner) {
            case kBob:
                return "bob";
            case kCarol:
                return "carol";
            case kDave:
                return "dave";
            default:
                return "alice";
        }
    }

    // The owner's node shared with alice (or with the group) in the role; true when the server
    // took it. The server clock moves a second on first, so that every share has its own time.
    bool shareWith(int64_t owner, int64_t node, const std::string& role, bool group = false) {
        Json::Value clock(Json::objectValue);
        clock["advanceSeconds"] = 1;
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        cloud().request("POST", "/__control/clock", Json::writeString(writer, clock));
        Json::Value body(Json::objectValue);
        body["sharedUser"]["id"] = static_cast<Json::Int64>(group ? kReaders : kAlice);
        body["sharedUser"]["type"] = group ? "group" : "user";
        body["roleName"] = role;
        int status = 0;
        serverCall("PUT", "/ufm/api/v2/shareships/" + std::to_string(owner) + "/" + std::to_string(node),
                   body, login(owner), &status);
        return status == 200;
    }

    // Children of an owner's folder, made as the owner.
    std::vector<int64_t> childrenOf(int64_t owner, int64_t parent, int count, const std::string& prefix,
                                    int type) {
        return makeChildren(owner, parent, count, prefix, type);
    }
    int64_t folderOf(int64_t owner, int64_t parent, const std::string& name) {
        return makeFolder(owner, parent, name, login(owner));
    }

    Vessa::CCustomListUI* list() { return dynamic_cast<Vessa::CCustomListUI*>(ctl(L"share2Me_List")); }
    Vessa::CTileLayoutListUI* tiles() {
        return dynamic_cast<Vessa::CTileLayoutListUI*>(ctl(L"share2Me_Tile"));
    }

    template <class View>
    std::vector<Vessa::CShare2MeElementUI*> rowsOf(View* view) {
        std::vector<Vessa::CShare2MeElementUI*> out;
        for (int i = 0; view != nullptr && i < view->GetCount(); ++i)
            if (auto* row = dynamic_cast<Vessa::CShare2MeElementUI*>(view->GetItemAt(i))) out.push_back(row);
        return out;
    }
    template <class View>
    std::vector<int64_t> idsOf(View* view) {
        std::vector<int64_t> ids;
        for (auto* row : rowsOf(view)) ids.push_back(row->getFileNode().fileInfo.id);
        return ids;
    }
    // The first row of the item (of the sharer type, when given).
    template <class View>
    Vessa::CShare2MeElementUI* rowOf(View* view, int64_t id, const std::string& sharerType = "") {
        for (auto* row : rowsOf(view))
            if (row->getFileNode().fileInfo.id == id &&
                (sharerType.empty() || row->shareData.sharerType == sharerType))
                return row;
        return nullptr;
    }
    Vessa::CShare2MeElementUI* rowNamed(const std::wstring& name) {
        for (auto* row : rowsOf(list()))
            if (row->getFileNode().fileInfo.name == name) return row;
        return nullptr;
    }

    // The list rows selected, then the list's notification.
    void selectRows(const std::vector<Vessa::CShare2MeElementUI*>& rows) {
        list()->UnSelectAllItems();
        for (auto* row : rows) {
            ASSERT_NE(row, nullptr);
            list()->SelectMultiItem(list()->GetItemIndex(row), false, false);
        }
        mainManager().SendNotify(list(), L"selectItemChanged");
        pump();
    }
    // The row double-clicked, as the row reports it.
    void enter(Vessa::CShare2MeElementUI* row) {
        ASSERT_NE(row, nullptr);
        list()->SelectItem(list()->GetItemIndex(row));
        pump();
        mainManager().SendNotify(row, L"itemdbclick");
        pump();
    }
    // A page key as the main window hands it on.
    void key(const wchar_t* name, WPARAM wParam = 0, LPARAM lParam = 0) {
        DuiLib::TNotifyUI msg{};
        msg.wParam = wParam;
        msg.lParam = lParam;
        page()->executeFunc(name, msg);
        pump();
    }

    // The ids of the history's nodes and the shown index.
    std::vector<int64_t> history() {
        std::vector<int64_t> ids;
        for (const auto& node : page()->history) ids.push_back(node.id);
        return ids;
    }

    // A core notification as the core posts it, handled by the main window.
    void deliver(const NotifyMsg& msg) {
        const size_t before = received(msg.number).size();
        userContext()->getNotifyMgr()->notify(msg);
        ASSERT_TRUE(waitForReceived(msg.number, before + 1));
        pump();
    }

    // The received shares the server lists for alice: "<node>/<sharer type>" entries.
    std::set<std::string> serverShares() {
        Json::Value body(Json::objectValue);
        body["offset"] = 0;
        body["limit"] = 1000;
        const Json::Value reply = serverCall("POST", "/ufm/api/v2/shares/received", body, "alice");
        std::set<std::string> out;
        for (const Json::Value& entry : reply["contents"])
            out.insert(std::to_string(entry["nodeId"].asInt64()) + "/" + entry["sharedUserType"].asString());
        return out;
    }

    // The folder picker of the operation (its window class is its title): the named top-level
    // folder is chosen and the button pressed ("ok", "copy", "move"); the names the tree showed
    // at its top are kept.
    void pickFolder(const std::wstring& className, const std::wstring& name, const wchar_t* button) {
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
        onModal(className, [this, name, button](DuiLib::CWindowWnd& window) {
            DuiLib::CPaintManagerUI* m = managerOf(L"CommonFileDialog_treeView");
            ASSERT_NE(m, nullptr);
            auto* tree = static_cast<DuiLib::CTreeViewUI*>(m->FindControl(L"CommonFileDialog_treeView"));
            Vessa::CommonFileDialogTreeNode* target = nullptr;
            EXPECT_TRUE(waitFor([&] {
                advance(200);
                pickerNames.clear();
                for (int i = 0; i < tree->GetCount(); ++i) {
                    auto* node = dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i));
                    if (node == nullptr) continue;
                    pickerNames.push_back(node->item()->name);
                    if (node->item()->name == name) target = node;
                }
                return target != nullptr;
            })) << zplat::wideToUtf8(name);
            choosePickerNode(target, button, window);
        });
    }
    std::vector<std::wstring> pickerNames;

    // The server tasks alice started, in order: their "type" and "method".
    std::vector<std::string> tasksStarted() {
        std::vector<std::string> out;
        for (const Json::Value& body : serverTasks())
            out.push_back(body["type"].asString() + "/" + body["method"].asString());
        return out;
    }

private:
    bool started_ = false;
    bool opened_ = false;
};

inline bool unique(const std::vector<int64_t>& ids) {
    return std::set<int64_t>(ids.begin(), ids.end()).size() == ids.size();
}

}  // namespace share2metest
