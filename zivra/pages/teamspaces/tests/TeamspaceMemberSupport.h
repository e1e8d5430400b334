#pragma once
// What the member window's tests share: the window opened by the page's command over a team space
// of the test's seed, the enterprise directory planted on the test cloud, and reads of the rows,
// the tree and the server's memberships.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/teamspaces/TeamspaceMemberMgr.h"
#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"

namespace teamspacetest {

class MemberWindowTest : public TeamSpacePage {
protected:
    void selectSpace(int64_t team) {
        DuiLib::CControlUI* tile = spaceElement(team);
        ASSERT_NE(tile, nullptr) << team;
        spaceTiles()->SelectItem(spaceTiles()->GetItemIndex(tile), false, false);
        handle(L"tileLayout_listView_selectchanged", L"teamSpace_tileLayout_listView", L"selectchanged");
    }
    // The member window over the selected team space, opened by the page's command, with the steps
    // inside it; closed by its close button afterwards unless the steps closed it.
    void runWindow(const std::function<void(Vessa::TeamspaceMemberMgr&)>& steps,
                   const wchar_t* command = L"member_mgr_click",
                   const wchar_t* sender = L"teamSpace_member_mgr") {
        onModal(L"TeamspaceMemberMgrFrame", [this, steps](DuiLib::CWindowWnd& window) {
            pump();
            auto* members = dynamic_cast<Vessa::TeamspaceMemberMgr*>(&window);
            ASSERT_NE(members, nullptr);
            steps(*members);
            // The window's own close button: notice boxes over it have buttons of that name too.
            if (!IsWindow(window.GetHWND())) return;
            DuiLib::CControlUI* list = ctl(L"teamspace_sharedUsersList");
            DuiLib::CControlUI* cancel = list != nullptr && list->GetManager() != nullptr
                                             ? list->GetManager()->FindControl(L"btn_cancel")
                                             : nullptr;
            const RECT r = cancel != nullptr ? cancel->GetPos() : RECT{0, 0, 0, 0};
            if (cancel == nullptr ||
                !clickAt(cancel->GetManager(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2})) {
                ADD_FAILURE() << "the close button cannot be clicked";
                PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
            }
        });
        handle(command, sender);
    }
    std::string spacePath(int64_t team) const { return "/ufm/api/v2/teamspaces/" + std::to_string(team); }
    // The team space's memberships on the server: member id to {teamRole, role}.
    std::map<int64_t, std::pair<std::string, std::string>> serverMembers(int64_t team) {
        std::map<int64_t, std::pair<std::string, std::string>> out;
        for (int64_t offset = 0;; offset += 1000) {
            Json::Value body(Json::objectValue);
            body["offset"] = static_cast<Json::Int64>(offset);
            body["limit"] = 1000;
            const Json::Value page = serverCall("POST", spacePath(team) + "/memberships/items", body);
            for (const Json::Value& m : page["memberships"])
                out[std::stoll(m["member"]["id"].asString())] = {m["teamRole"].asString(),
                                                                 m["role"].asString()};
            if (page["memberships"].size() < 1000) break;
        }
        return out;
    }
    // People planted in the directory: {id, loginName, name, department}; departments {id, name, parent}.
    struct Person {
        int64_t id;
        std::string loginName, name;
        int64_t department;
        std::string mobile, email;
    };
    struct Department {
        int64_t id;
        std::string name;
        int64_t parent;
    };
    void plant(const std::vector<Department>& departments, const std::vector<Person>& people) {
        Json::Value body(Json::objectValue);
        body["departments"] = Json::Value(Json::arrayValue);
        body["people"] = Json::Value(Json::arrayValue);
        for (const Department& d : departments) {
            Json::Value v(Json::objectValue);
            v["id"] = static_cast<Json::Int64>(d.id);
            v["name"] = d.name;
            v["parentId"] = static_cast<Json::Int64>(d.parent);
            body["departments"].append(v);
        }
        for (const Person& p : people) {
            Json::Value v(Json::objectValue);
            v["id"] = static_cast<Json::Int64>(p.id);
            v["loginName"] = p.loginName;
            v["name"] = p.name;
            v["department"] = static_cast<Json::Int64>(p.department);
            v["mobile"] = p.mobile;
            v["email"] = p.email;
            body["people"].append(v);
        }
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        const testcloud::HttpResult reply =
            cloud().request("POST", "/__control/directory", Json::writeString(writer, body));
        ASSERT_EQ(200, reply.status) << reply.body;
    }
    // Users added as plain members with the role, in one request.
    void addMembers(int64_t team, const std::vector<int64_t>& users, const std::string& role = "viewer",
                    const std::string& as = "alice") {
        for (size_t at = 0; at < users.size(); at += 100) {
            Json::Value batch(Json::objectValue);
            batch["role"] = role;
            batch["userIds"] = Json::Value(Json::arrayValue);
            for (size_t i = at; i < users.size() && i < at + 100; ++i) {
                Json::Value u(Json::objectValue);
                u["id"] = static_cast<Json::Int64>(users[i]);
                u["type"] = "user";
                batch["userIds"].append(u);
            }
            int status = 0;
            serverCall("POST", spacePath(team) + "/memberships/batch", batch, as, &status);
            ASSERT_EQ(201, status);
        }
    }

    // ---- the window's controls ----
    DuiLib::CListUI* memberList() {
        return dynamic_cast<DuiLib::CListUI*>(ctl(L"teamspace_sharedUsersList"));
    }
    DuiLib::CListUI* resultList() { return dynamic_cast<DuiLib::CListUI*>(ctl(L"teamspace_listUserView")); }
    DuiLib::CTreeViewUI* tree() {
        return dynamic_cast<DuiLib::CTreeViewUI*>(ctl(L"teamSpace_localTreeView"));
    }
    static DuiLib::CControlUI* inRow(DuiLib::CControlUI* row, const wchar_t* name) {
        auto* container = dynamic_cast<DuiLib::CContainerUI*>(row);
        return container != nullptr ? container->FindSubControl(name) : nullptr;
    }
    // The row of the member (a user's or group's id), null when none.
    Vessa::TeamspaceMemberElement* memberRow(int64_t memberId) {
        for (int i = 0; memberList() != nullptr && i < memberList()->GetCount(); ++i) {
            auto* row = dynamic_cast<Vessa::TeamspaceMemberElement*>(memberList()->GetItemAt(i));
            if (row != nullptr && row->membership.member.id == memberId) return row;
        }
        return nullptr;
    }
    bool visibleIn(DuiLib::CControlUI* row, const wchar_t* name) {
        DuiLib::CControlUI* control = inRow(row, name);
        return control != nullptr && control->IsVisible();
    }
    std::wstring textIn(DuiLib::CControlUI* row, const wchar_t* name) {
        DuiLib::CControlUI* control = inRow(row, name);
        return control != nullptr ? std::wstring(control->GetText().GetData()) : L"";
    }
    // A click through the queue on a control inside a row or node, scrolled into view first.
    ::testing::AssertionResult clickIn(DuiLib::CControlUI* owner, const wchar_t* name) {
        if (owner == nullptr) return ::testing::AssertionFailure() << "no row";
        DuiLib::CControlUI* target = inRow(owner, name);
        if (target == nullptr) return ::testing::AssertionFailure() << "no control named in the row";
        for (DuiLib::CControlUI* at = owner->GetParent(); at != nullptr; at = at->GetParent())
            if (auto* list = dynamic_cast<DuiLib::CListUI*>(at)) {
                list->EnsureVisible(list->GetItemIndex(owner));
                break;
            }
        pump();
        const RECT r = target->GetPos();
        ::testing::AssertionResult clicked =
            clickAt(target->GetManager(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        pump();
        return clicked;
    }
    // The tree node whose record has that name, searched through the open levels.
    Vessa::MemberTreeNode* treeNode(const std::string& name) {
        for (int i = 0; tree() != nullptr && i < tree()->GetCount(); ++i) {
            auto* n = dynamic_cast<Vessa::MemberTreeNode*>(tree()->GetItemAt(i));
            if (n != nullptr && n->memberData.member && n->memberData.member->name == name) return n;
        }
        return nullptr;
    }
    // The node opened by a double click, as the tree sends it.
    void openNode(Vessa::MemberTreeNode* node) {
        ASSERT_NE(node, nullptr);
        DuiLib::TNotifyUI msg;
        msg.sType = L"itemdbclick";
        msg.pSender = node;
        node->GetManager()->SendNotify(msg);
        pump();
    }
    void busyWindows(int count) {
        for (int i = 0; i < count; ++i) onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    }
    // The text keys of the window's modeless notices, oldest first.
    std::vector<std::wstring> modelessKeys(Vessa::TeamspaceMemberMgr& window) {
        std::vector<std::wstring> keys;
        if (window.noticeManager() == nullptr) return keys;
        for (Vessa::NoticeFrame* box : window.noticeManager()->boxes())
            if (box->showMode() == Vessa::kShowModeless) keys.push_back(box->info().textKey);
        return keys;
    }
    // The bodies of the requests of exactly that path.
    std::vector<Json::Value> bodiesOf(const std::string& method, const std::string& path) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : requests(method, path)) {
            if (r["path"].asString() != path) continue;
            Json::Value body;
            Json::Reader().parse(r["body"].asString(), body);
            out.push_back(body);
        }
        return out;
    }
};

}  // namespace teamspacetest
