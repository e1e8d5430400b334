#pragma once
// What the share dialog's tests share: alice signed in to the test cloud, an opener window with
// the notice strip, nodes of alice's and shares of them made on the server, the enterprise
// directory planted there, and the dialog run modally with a script of actions inside it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "tools/testkit/RestClientCloudTest.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/tests/NotifyTestSupport.h"
#include "zivra/pages/sharing/ShareFrameV3.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace sharetest {

using sessiontest::kAlice;
using sessiontest::kBob;
using sessiontest::kCarol;
constexpr wchar_t kDialogClass[] = L"VessaShareFrame";
constexpr wchar_t kNoticeClass[] = L"VessaNoticeMsgFrame";
constexpr wchar_t kBusyClass[] = L"CommonLoadingFrame";

inline std::string joined(const std::vector<int64_t>& ids) {
    std::string text;
    for (int64_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// A person of the planted directory.
struct Person {
    int64_t id;
    std::string name;
    int64_t department;
    std::string mobile;
    std::string email;
    std::string loginName;
};

struct Department {
    int64_t id;
    std::string name;
    int64_t parentId;
};

class ShareFrameTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // Where the dialog reads its two switches.
        useOwnSettingsFile();
        host_ = std::make_unique<zivratest::HostFrame>(
            L"<Window size=\"900,640\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
            L"<HorizontalLayout name=\"mianFrame_NoticeArea\" height=\"36\" visible=\"false\">"
            L"<Label name=\"text_simpleNoticeMsg\"/></HorizontalLayout></VerticalLayout></Window>");
    }
    void TearDown() override {
        if (host_ && IsWindow(host_->GetHWND())) DestroyWindow(host_->GetHWND());
        pump();
        host_.reset();
        SignedInWindowTest::TearDown();
    }

    void setSwitch(const wchar_t* key, int value) { Vessa::setUserConfigValue<int>(L"SETTINGS", key, value); }

    // ---- the server ----
    testcloud::HttpResult call(const std::string& method, const std::string& path, const Json::Value& body) {
        return cloud().request(method, path, body.isNull() ? std::string() : notifytest::jsonText(body),
                               cloudToken());
    }
    // A node of alice's under her root: a folder, or a file (type 1).
    Vessa::UIFileNode node(const std::string& name, int type = 0, int64_t owner = kAlice) {
        const std::vector<int64_t> ids = notifytest::addChildren(cloud(), owner, 0, 1, name, type);
        Vessa::UIFileNode out;
        out.fileInfo.id = ids.empty() ? 0 : ids.front();
        out.fileInfo.ownedBy = owner;
        out.fileInfo.type = type;
        out.fileInfo.name = utf8ToWString(name + "0");
        out.userContext = userContext();
        return out;
    }
    void shareUsers(const Vessa::UIFileNode& n, const std::vector<int64_t>& users, const std::string& role) {
        Json::Value body(Json::objectValue);
        body["sharedUserIds"] = joined(users);
        body["roleName"] = role;
        const auto reply = call(
            "PUT", "/ufm/api/v2/addShares/" + std::to_string(kAlice) + "/" + std::to_string(n.fileInfo.id),
            body);
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    int64_t makeGroup(const std::string& name) {
        Json::Value body(Json::objectValue);
        body["name"] = name;
        body["description"] = name + " people";
        const auto reply = call("POST", "/ufm/api/v2/groups", body);
        EXPECT_EQ(reply.status, 201) << reply.body;
        return reply.json()["id"].asInt64();
    }
    void shareGroup(const Vessa::UIFileNode& n, int64_t group, const std::string& role) {
        Json::Value body(Json::objectValue);
        body["sharedUser"]["id"] = static_cast<Json::Int64>(group);
        body["sharedUser"]["type"] = "group";
        body["roleName"] = role;
        const auto reply = call(
            "PUT", "/ufm/api/v2/shareships/" + std::to_string(kAlice) + "/" + std::to_string(n.fileInfo.id),
            body);
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    // The node's members on the server: "user:<id>" or "group:<id>" to the role.
    std::map<std::string, std::string> members(const Vessa::UIFileNode& n) {
        std::map<std::string, std::string> out;
        for (int64_t offset = 0;; offset += 1000) {
            const auto reply = cloud().request("GET",
                                               "/ufm/api/v2/shareships/" + std::to_string(kAlice) + "/" +
                                                   std::to_string(n.fileInfo.id) +
                                                   "?offset=" + std::to_string(offset) + "&limit=1000",
                                               "", cloudToken());
            EXPECT_EQ(reply.status, 200) << reply.body;
            const Json::Value page = reply.json();
            for (const Json::Value& m : page["contents"])
                out[m["sharedUserType"].asString() + ":" + std::to_string(m["sharedUserId"].asInt64())] =
                    m["roleName"].asString();
            if (page["contents"].size() < 1000) break;
        }
        return out;
    }
    void plant(const std::vector<Department>& departments, const std::vector<Person>& people) {
        Json::Value body(Json::objectValue);
        body["departments"] = Json::Value(Json::arrayValue);
        body["people"] = Json::Value(Json::arrayValue);
        for (const Department& d : departments) {
            Json::Value v(Json::objectValue);
            v["id"] = static_cast<Json::Int64>(d.id);
            v["name"] = d.name;
            v["parentId"] = static_cast<Json::Int64>(d.parentId);
            body["departments"].append(v);
        }
        for (const Person& p : people) {
            Json::Value v(Json::objectValue);
            v["id"] = static_cast<Json::Int64>(p.id);
            v["name"] = p.name;
            v["department"] = static_cast<Json::Int64>(p.department);
            v["mobile"] = p.mobile;
            v["email"] = p.email;
            if (!p.loginName.empty()) v["loginName"] = p.loginName;
            body["people"].append(v);
        }
        const auto reply = cloud().request("POST", "/__control/directory", notifytest::jsonText(body));
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    // Requests of a method whose target holds the text, since the journal was last cleared.
    int requestsOf(const std::string& method, const std::string& targetPart) {
        int n = 0;
        for (const Json::Value& e : cloud().journal())
            if (e["method"].asString() == method &&
                e["target"].asString().find(targetPart) != std::string::npos)
                ++n;
        return n;
    }
    int deletes(const std::string& targetPart) { return requestsOf("DELETE", targetPart); }
    // Withdrawals of a whole share (a removal of one member names it in the query).
    int cancels() {
        int n = 0;
        for (const Json::Value& e : cloud().journal()) {
            const std::string target = e["target"].asString();
            if (e["method"].asString() == "DELETE" && target.find("/shareships/") != std::string::npos &&
                target.find("userId=") == std::string::npos)
                ++n;
        }
        return n;
    }
    int puts(const std::string& targetPart) { return requestsOf("PUT", targetPart); }
    // Scripts the next reply of a route.
    void scriptReply(const std::string& method, const std::string& path, int status, const std::string& body,
                     int count = 1) {
        Json::Value s(Json::objectValue);
        s["method"] = method;
        s["path"] = path;
        s["status"] = status;
        s["body"] = body;
        s["count"] = count;
        ASSERT_TRUE(cloud().script(s));
    }

    // ---- the dialog ----
    // Runs the dialog over the opener with the actions inside its modal loop; the dialog is closed
    // afterwards unless the actions closed it. The modal result.
    unsigned runDialog(const Vessa::UIFileNode& n, const std::function<void(Vessa::ShareFrameV3&)>& actions) {
        return runShareDialog(dialog_, n, actions);
    }
    // The same for either share dialog, made into the holder (which keeps it after the run).
    template <class Frame>
    unsigned runShareDialog(std::unique_ptr<Frame>& holder, const Vessa::UIFileNode& n,
                            const std::function<void(Frame&)>& actions) {
        // Opened here, after the fixtures of other display backends have chosen theirs.
        if (host_->GetHWND() == nullptr) {
            EXPECT_TRUE(host_->open());
        }
        holder = std::make_unique<Frame>(userContext(), n, &host_->manager());
        Frame* dialog = holder.get();
        onModal(kDialogClass, [this, dialog, actions](DuiLib::CWindowWnd& window) {
            pump();
            actions(*dialog);
            if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
        return holder->doModal();
    }
    // The busy windows that the next jobs show: let run, they close themselves.
    void busyWindows(int count) {
        for (int i = 0; i < count; ++i) onModal(kBusyClass, [](DuiLib::CWindowWnd&) {});
    }
    // The next modal notice: its text key is recorded, then it is answered with OK or Cancel.
    void answerNotice(bool ok) {
        onModal(kNoticeClass, [this, ok](DuiLib::CWindowWnd& window) {
            pump();
            if (auto* box = dynamic_cast<Vessa::NoticeFrame*>(&window))
                modalKeys_.push_back(box->info().textKey);
            EXPECT_TRUE(click(ok ? L"btn_ok" : L"btn_cancel"));
        });
    }
    // The text keys of the dialog's modeless notices, oldest first.
    std::vector<std::wstring> modelessKeys(Vessa::ShareFrameV3& dialog) const {
        std::vector<std::wstring> keys;
        if (dialog.noticeManager() == nullptr) return keys;
        for (Vessa::NoticeFrame* box : dialog.noticeManager()->boxes())
            if (box->showMode() == Vessa::kShowModeless) keys.push_back(box->info().textKey);
        return keys;
    }
    // The strip's text in the opener, and the text that a message key gives.
    std::wstring stripText() {
        std::wstring text = host_->find(L"text_simpleNoticeMsg")->GetText().GetData();
        // The strip shows its text in font 12.
        for (const std::wstring tag : {L"{f 12}", L"{/f}"})
            for (size_t at = text.find(tag); at != std::wstring::npos; at = text.find(tag))
                text.erase(at, tag.size());
        return text;
    }
    std::wstring message(const wchar_t* key) const { return messageText(L"MSGDESC", key); }

    // ---- controls of the dialog ----
    DuiLib::CListUI* memberList() {
        return static_cast<DuiLib::CListUI*>(ctl(L"shareFrame_sharedUsersList"));
    }
    DuiLib::CListUI* resultList() { return static_cast<DuiLib::CListUI*>(ctl(L"shareFrame_listUserView")); }
    DuiLib::CTreeViewUI* tree() {
        return static_cast<DuiLib::CTreeViewUI*>(ctl(L"shareFrame_localTreeView"));
    }
    static DuiLib::CControlUI* inRow(DuiLib::CControlUI* row, const wchar_t* name) {
        return static_cast<DuiLib::CContainerUI*>(row)->FindSubControl(name);
    }
    // The member row of that id (null when none).
    DuiLib::CControlUI* memberRow(int64_t id) {
        for (int i = 0; i < memberList()->GetCount(); ++i) {
            auto* row = dynamic_cast<Vessa::ShareFrameListContainerElement*>(memberList()->GetItemAt(i));
            if (row != nullptr && row->shareNode.sharedUserId == id) return row;
        }
        return nullptr;
    }
    // The tree node whose record has that name (null when none).
    Vessa::MemberTreeNode* treeNode(const std::string& name) {
        for (int i = 0; i < tree()->GetCount(); ++i) {
            auto* n = dynamic_cast<Vessa::MemberTreeNode*>(tree()->GetItemAt(i));
            if (n != nullptr && n->memberData.member && n->memberData.member->name == name) return n;
        }
        return nullptr;
    }
    // Clicks a control inside a row or node through the queue (scrolled into view first).
    ::testing::AssertionResult clickIn(DuiLib::CControlUI* owner, const wchar_t* name) {
        DuiLib::CControlUI* target = inRow(owner, name);
        if (target == nullptr) return ::testing::AssertionFailure() << "no control named in the row";
        for (DuiLib::CControlUI* at = owner->GetParent(); at != nullptr; at = at->GetParent())
            if (auto* list = dynamic_cast<DuiLib::CListUI*>(at)) {
                list->EnsureVisible(list->GetItemIndex(owner));
                break;
            }
        pump();
        const RECT r = target->GetPos();
        return clickAt(target->GetManager(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    std::unique_ptr<zivratest::HostFrame> host_;
    std::unique_ptr<Vessa::ShareFrameV3> dialog_;
    std::vector<std::wstring> modalKeys_;
};

}  // namespace sharetest
