#pragma once
// What the team-space page's tests share: the page as the main window made it, opened as the left
// navigation opens it, team spaces and memberships made on the test cloud, and the page's views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"

namespace teamspacetest {

constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;
constexpr int64_t kTeamOne = 5001;  // alice's; bob is a member with "auther", carol a viewer

// One team space of a test's own seed: its owner and the other members with their team role
// ("manager", "member") and role.
struct SeedSpace {
    int64_t id;
    std::string name, owner;
    struct Member {
        std::string loginName, teamRole, role;
    };
    std::vector<Member> members;
};

class TeamSpacePage : public zivratest::PageWindowTest {
protected:
    // Team spaces of the test's own seed (the accounts stay those of the kit); none keeps the kit's
    // seed, where alice is a member of more than a thousand team spaces, the first (5001) her own.
    virtual std::vector<SeedSpace> seedSpaces() const { return {}; }
    bool startsInSetUp() const override { return seedSpaces().empty(); }
    // Whether SetUp starts the main window once it has planted the test's own seed; a test that
    // must choose the backend first says no and calls startMainWindow itself.
    virtual bool startsAfterSeed() const { return true; }
    void SetUp() override {
        zivratest::PageWindowTest::SetUp();
        if (HasFatalFailure() || seedSpaces().empty()) return;
        Json::Value seed(Json::objectValue);
        int64_t id = kAlice;
        for (const char* name : {"alice", "bob", "carol"}) {
            Json::Value user(Json::objectValue);
            user["id"] = static_cast<Json::Int64>(id++);
            user["loginName"] = name;
            user["password"] = std::string(name) + "-pass";
            user["name"] = std::string(1, static_cast<char>(name[0] - 'a' + 'A')) + (name + 1);
            seed["users"].append(user);
        }
        for (const SeedSpace& space : seedSpaces()) {
            Json::Value team(Json::objectValue);
            team["id"] = static_cast<Json::Int64>(space.id);
            team["name"] = space.name;
            team["owner"] = space.owner;
            team["members"] = Json::Value(Json::arrayValue);
            for (const SeedSpace::Member& m : space.members) {
                Json::Value member(Json::objectValue);
                member["loginName"] = m.loginName;
                member["teamRole"] = m.teamRole;
                member["role"] = m.role;
                team["members"].append(member);
            }
            seed["teamspaces"].append(team);
        }
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        ASSERT_TRUE(cloud().reset(Json::writeString(writer, seed)));
        if (startsAfterSeed()) startMainWindow();
    }

    Vessa::TeamSpaceMgrImpl* page() {
        return dynamic_cast<Vessa::TeamSpaceMgrImpl*>(mainFrame().teamSpaceMgr);
    }

    // The page as the left navigation shows it the first time: its tiles of team spaces.
    void openPage() {
        ASSERT_NE(page(), nullptr) << "the program's team-space page is the real one";
        if (mainFrame().leftRegionMgr != nullptr) mainFrame().leftRegionMgr->selectPage(4);
        pump();
    }

    // ---- the server ----
    // A team space the account owns; its id.
    int64_t makeSpace(const std::string& name, const std::string& as = "alice",
                      const std::string& description = "") {
        Json::Value body(Json::objectValue);
        body["name"] = name;
        body["description"] = description;
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        const testcloud::HttpResult reply =
            cloud().request("POST", "/ufm/api/v2/teamspaces", Json::writeString(writer, body), tokenOf(as));
        EXPECT_EQ(201, reply.status) << name << " " << reply.body;
        return reply.json()["id"].asInt64();
    }
    // The user added to the team space with a team role ("manager", "member") and a role.
    void addMember(int64_t team, int64_t user, const std::string& teamRole, const std::string& role,
                   const std::string& as) {
        Json::Value body(Json::objectValue);
        body["member"]["id"] = static_cast<Json::Int64>(user);
        body["member"]["type"] = "user";
        body["teamRole"] = teamRole;
        body["role"] = role;
        int status = 0;
        serverCall("POST", "/ufm/api/v2/teamspaces/" + std::to_string(team) + "/memberships", body, as,
                   &status);
        EXPECT_EQ(201, status) << team;
    }
    void pin(int64_t team, const std::string& as = "alice") {
        int status = 0;
        serverCall("PUT", "/ufm/api/v2/teamspaces/" + std::to_string(team) + "/memberships/top",
                   Json::Value(), as, &status);
        EXPECT_EQ(200, status) << team;
    }
    // Flags the listings report for nodes (see the test cloud's README).
    void setFlags(int64_t owner, const std::vector<int64_t>& ids, const Json::Value& flags) {
        Json::Value body = flags;
        body["ownerId"] = static_cast<Json::Int64>(owner);
        for (int64_t id : ids) body["ids"].append(static_cast<Json::Int64>(id));
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        const testcloud::HttpResult reply =
            cloud().request("POST", "/__control/nodeflags", Json::writeString(writer, body));
        EXPECT_EQ(200, reply.status) << reply.body;
    }

    // Children named prefix + index + suffix, in one request; sizes grow by sizeStep and
    // modification times go back by timeStep ms per index. Their ids in index order.
    std::vector<int64_t> children(int64_t owner, int64_t parent, int count, const std::string& prefix,
                                  int type, const std::string& suffix = "", int64_t sizeStep = 0,
                                  int64_t timeStep = 0) {
        Json::Value body(Json::objectValue);
        body["ownerId"] = static_cast<Json::Int64>(owner);
        body["parent"] = static_cast<Json::Int64>(parent);
        body["count"] = count;
        body["prefix"] = prefix;
        body["type"] = type;
        body["suffix"] = suffix;
        body["size"] = type == 1 ? 1000 : 0;
        body["sizeStep"] = static_cast<Json::Int64>(sizeStep);
        body["timeStep"] = static_cast<Json::Int64>(timeStep);
        const std::vector<int64_t> ids = seedNodes(body);
        EXPECT_EQ(static_cast<size_t>(count), ids.size());
        return ids;
    }

    // ---- the views ----
    Vessa::CTileLayoutListUI* spaceTiles() {
        return dynamic_cast<Vessa::CTileLayoutListUI*>(ctl(L"teamSpace_tileLayout_listView"));
    }
    Vessa::CCustomListUI* spaceRows() {
        return dynamic_cast<Vessa::CCustomListUI*>(ctl(L"teamSpace_tileLayout_toplistView"));
    }
    Vessa::CCustomListUI* fileRows() {
        return dynamic_cast<Vessa::CCustomListUI*>(ctl(L"teamSpace_FilelistView"));
    }
    Vessa::CCustomListUI* searchRows() {
        return dynamic_cast<Vessa::CCustomListUI*>(ctl(L"teamSpace_SearchlistView"));
    }
    Vessa::CTileLayoutListUI* fileTiles() {
        return dynamic_cast<Vessa::CTileLayoutListUI*>(ctl(L"teamSpace_tile_FilelistView"));
    }
    // The team-space ids of the tiles (or rows), in view order.
    template <class View>
    std::vector<int64_t> spaceIdsOf(View* view) {
        std::vector<int64_t> ids;
        for (int i = 0; view != nullptr && i < view->GetCount(); ++i) {
            if (auto* tile =
                    dynamic_cast<Vessa::TeamSpaceTileLayoutListContainerElement*>(view->GetItemAt(i)))
                ids.push_back(tile->membership.teamspace.id);
            if (auto* row = dynamic_cast<Vessa::TeamspaceTopListElement*>(view->GetItemAt(i)))
                ids.push_back(row->membership.teamspace.id);
        }
        return ids;
    }
    template <class View>
    std::vector<Vessa::CTeamspaceFileElementUI*> itemsOf(View* view) {
        std::vector<Vessa::CTeamspaceFileElementUI*> out;
        for (int i = 0; view != nullptr && i < view->GetCount(); ++i)
            if (auto* item = dynamic_cast<Vessa::CTeamspaceFileElementUI*>(view->GetItemAt(i)))
                out.push_back(item);
        return out;
    }
    template <class View>
    std::vector<std::wstring> namesOf(View* view) {
        std::vector<std::wstring> names;
        for (auto* item : itemsOf(view)) names.push_back(item->getFileNode().fileInfo.name);
        return names;
    }
    // The element of the view that shows that team space.
    DuiLib::CControlUI* spaceElement(int64_t team, bool tiles = true) {
        DuiLib::CContainerUI* view = tiles ? static_cast<DuiLib::CContainerUI*>(spaceTiles())
                                           : static_cast<DuiLib::CContainerUI*>(spaceRows());
        for (int i = 0; view != nullptr && i < view->GetCount(); ++i) {
            DuiLib::CControlUI* item = view->GetItemAt(i);
            auto* tile = dynamic_cast<Vessa::TeamSpaceTileLayoutListContainerElement*>(item);
            auto* row = dynamic_cast<Vessa::TeamspaceTopListElement*>(item);
            if ((tile != nullptr && tile->membership.teamspace.id == team) ||
                (row != nullptr && row->membership.teamspace.id == team))
                return item;
        }
        return nullptr;
    }
    // A team space opened as a double click on its tile opens it.
    void openSpace(int64_t team) {
        DuiLib::CControlUI* tile = spaceElement(team);
        ASSERT_NE(tile, nullptr) << team;
        spaceTiles()->SelectItem(spaceTiles()->GetItemIndex(tile), false, false);
        DuiLib::TNotifyUI msg;
        msg.sType = L"itemdbclick";
        msg.pSender = tile;
        page()->executeFunc(L"largeIconItem_itemdbclick", msg);
        pump();
    }
    // A key of the page as the main window hands it on, from the named control.
    void handle(const std::wstring& key, const wchar_t* sender, const wchar_t* type = L"click",
                WPARAM wParam = 0, LPARAM lParam = 0) {
        DuiLib::TNotifyUI msg;
        msg.sType = type;
        msg.pSender = sender != nullptr ? ctl(sender) : nullptr;
        msg.wParam = wParam;
        msg.lParam = lParam;
        page()->executeFunc(key, msg);
        pump();
    }
    const Vessa::MyTeamSpaceFilesDirNode& current() { return page()->currentEntry(); }
    int tabOf(const wchar_t* name) {
        auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(ctl(name));
        return tab != nullptr ? tab->GetCurSel() : -1;
    }
    // The search box's text typed, then its Return.
    void searchFor(const std::wstring& keyword) {
        auto* box = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"teamSpace_fileSearchtxt"));
        ASSERT_NE(box, nullptr);
        box->setSearchText(keyword);
        handle(L"fileSearchtxt_return", L"teamSpace_fileSearchtxt", L"return");
    }
};

}  // namespace teamspacetest
