#pragma once
// The message centre's fixture: the page in a window of the main window's skin, signed in to the
// test cloud as alice, with messages planted in the user's message cache (and, where the server
// must know them, on the server first), and the core notifications it posts recorded.
#include <gtest/gtest.h>
#include <json/json.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/model/MsgNode.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "metastore/CacheMsgInfo.h"
#include "metastore/MsgListener.h"
#include "metastore/ProxyMgr.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MsgFrame.h"
#include "zivra/shell/tests/PagesTestSupport.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace shelltest {

inline MsgNode message(int64_t id, int type = MSG_TYPE_SHARE, MsgStatus status = MSG_STATUS_READ) {
    MsgNode m;
    m.id = id;
    m.type = static_cast<MsgType>(type);
    m.status = status;
    m.createdAt = 1700000000 + id;
    m.providerId = 1002;
    m.providerName = "Bob";
    m.params.nodeId = 500 + id;
    m.params.nodeName = "item-" + std::to_string(id);
    m.params.nodeType = 1;
    m.params.teamSpaceId = 5001;
    m.params.teamSpaceName = "Team";
    m.params.parentId = 0;
    return m;
}

// The host of the pages: hands the notifications of the message centre's and the navigation's
// controls to them as the main window's router does (the name without its prefix, "_" and the
// type), and opens the message centre on "btn_msg" as the main window does.
class PageHost : public zivratest::HostFrame {
public:
    using HostFrame::HostFrame;
    Vessa::MsgFrame* page = nullptr;
    Vessa::LeftRegionMgr* navigation = nullptr;
    void Notify(DuiLib::TNotifyUI& msg) override {
        const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"";
        const std::wstring type = msg.sType.GetData();
        if (page != nullptr && name.rfind(L"msgFrame_", 0) == 0)
            page->executeFunc(name.substr(9) + L"_" + type, msg);
        if (navigation != nullptr && name.rfind(L"leftRegion_", 0) == 0)
            navigation->executeFunc(name.substr(11) + L"_" + type, msg);
        if (page != nullptr && name == L"btn_msg" && type == L"click") {
            find(L"mainFrame")->SetVisible(false);
            find(L"msgFrame")->SetVisible(true);
            page->initPage();
        }
        HostFrame::Notify(msg);
    }
};

class MsgFrameFixture : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        ASSERT_TRUE(shelltest::recordSignedInUser(userContext()));
        ASSERT_EQ(S_OK, CoInitialize(nullptr));  // as the program's start does, for the folder chooser
        prepareSkin();
        host = std::make_unique<PageHost>(L"mainFrame.xml");
        ASSERT_TRUE(host->open());
        userContext()->getNotifyMgr()->addNotifyWnd(mainWindow.handle());
        page = Vessa::MsgFrame::getInstance(userContext(), &host->manager());
        host->page = page;
    }
    void TearDown() override {
        if (host) host->page = nullptr;
        delete page;  // joins the read updates before the facade goes
        if (userContext() != nullptr) {
            delete ProxyMgr::getInstance(userContext());
            userContext()->getNotifyMgr()->removeNotifyWnd(mainWindow.handle());
        }
        host.reset();
        CoUninitialize();
        SignedInWindowTest::TearDown();
    }

    // Changes the installed skins before the window is made.
    virtual void prepareSkin() {}

    CacheMsgInfo& cache() { return *MsgListener::getInstance(userContext())->getCacheMsgInfo(); }
    void plantCached(const std::list<MsgNode>& messages) { ASSERT_EQ(0, cache().replaceMsg(messages)); }
    void plantCached(int count) {
        std::list<MsgNode> messages;
        for (int id = 1; id <= count; ++id) messages.push_back(message(id));
        plantCached(messages);
    }
    // Messages the server knows too, unread there and in the cache; their ids.
    std::vector<int64_t> plantOnServer(int count) {
        std::vector<int64_t> ids;
        std::list<MsgNode> messages;
        for (int i = 0; i < count; ++i) {
            const auto reply = cloud().request(
                "POST", "/__control/messages",
                R"({"userId":1001,"type":"share","status":"unread","providerId":1002,"params":{"nodeId":7}})");
            EXPECT_EQ(200, reply.status) << reply.body;
            const int64_t id = reply.json()["id"].asInt64();
            ids.push_back(id);
            messages.push_back(message(id, MSG_TYPE_SHARE, MSG_STATUS_UNREAD));
        }
        plantCached(messages);
        return ids;
    }
    int serverCount(const char* status) {
        const auto reply = cloud().request(
            "POST", "/ufm/api/v2/messages/items",
            std::string(R"({"status":")") + status + R"(","offset":0,"limit":1})", cloudToken());
        return reply.status == 200 ? reply.json()["totalCount"].asInt() : -1;
    }
    int serverUnread() { return serverCount("unread"); }

    DuiLib::CListUI* list() { return static_cast<DuiLib::CListUI*>(host->find(L"msgFrame_listView")); }
    int rows() { return list()->GetCount(); }
    DuiLib::CControlUI* rowControl(int row, const wchar_t* name) {
        auto* element = static_cast<DuiLib::CContainerUI*>(list()->GetItemAt(row));
        return element != nullptr ? element->FindSubControl(name) : nullptr;
    }
    void clickRow(int row, const wchar_t* button, const wchar_t* key) {
        DuiLib::TNotifyUI n{};
        n.sType = L"click";
        n.pSender = rowControl(row, button);
        ASSERT_NE(nullptr, n.pSender);
        page->executeFunc(key, n);
    }
    void nextPage(WPARAM extent, LPARAM position) {
        DuiLib::TNotifyUI n{};
        n.sType = L"nextPage";
        n.pSender = list();
        n.wParam = extent;
        n.lParam = position;
        page->executeFunc(L"listView_nextPage", n);
    }
    std::wstring totalText() { return host->find(L"msgFrame_msgTotal")->GetText().GetData(); }
    // The core notifications the page posted, with their first strings.
    std::vector<std::string> posted() {
        std::vector<std::string> out;
        for (const auto& r : mainWindow.received()) {
            std::string line = std::to_string(r.number);
            for (size_t i = 0; i < 4 && i < r.strings.size(); ++i)
                line += "|" + zplat::wideToUtf8(std::wstring(r.strings[i].begin(), r.strings[i].end()));
            out.push_back(line);
        }
        return out;
    }

    // Scripts the server's answer about the user's rights on a node of another owner.
    void answerPermissions(int64_t owner, int64_t node, int status, bool download) {
        Json::Value rule(Json::objectValue);
        rule["method"] = "GET";
        rule["path"] =
            "/ufm/api/v2/permissions/" + std::to_string(owner) + "/" + std::to_string(node) + "/1001";
        rule["status"] = status;
        rule["body"] = std::string(R"({"permission":{"browse":1,"preview":1,"download":)") +
                       (download ? "1" : "0") + R"(,"upload":0}})";
        rule["count"] = 10;
        ASSERT_TRUE(cloud().script(rule));
    }

    std::unique_ptr<PageHost> host;
    sessiontest::RecordingWindow mainWindow;
    Vessa::MsgFrame* page = nullptr;
};

}  // namespace shelltest
