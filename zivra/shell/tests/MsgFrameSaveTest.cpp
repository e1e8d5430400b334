// Saving what a message names into My Files: the cloud folder picker over alice's files, the
// question when the target folder already holds the name, and the server-side task with its
// refusal while another one still runs (shown in the main window's notice strip).
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "common/session/PathMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/controls/tests/NotifyTestSupport.h"
#include "zivra/shell/tests/MsgFrameFixture.h"
#include "zivra/ui_kit/CommonFileDialog.h"

namespace {

// The picker's window class is the text it is made with.
const wchar_t kPicker[] = L"Save to My Files";

class MsgFrameSaveTest : public shelltest::MsgFrameFixture {
protected:
    void prepareSkin() override {
        // The main window's notice strip, where the refusals show.
        editSkin("mainFrame.xml", "<VerticalLayout name=\"mainframe_root\"",
                 "<VerticalLayout name=\"mainframe_root\"><HorizontalLayout name=\"mianFrame_NoticeArea\" "
                 "height=\"30\" "
                 "visible=\"false\"><Label name=\"text_simpleNoticeMsg\"/><Button name=\"btn_closeNotice\" "
                 "width=\"20\"/></HorizontalLayout><VerticalLayout");
        editSkin("mainFrame.xml", "</VerticalLayout>\n</Window>",
                 "</VerticalLayout></VerticalLayout>\n</Window>");
    }
    void SetUp() override {
        MsgFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        target = notifytest::makeFolder(cloud(), cloudToken(), 1001, 0, "Target");
        notifytest::addChildren(cloud(), 1001, target, 1, "taken", 1);  // "taken0"
        // The facade knows the target's children, as after the user has opened the folder.
        Path folder = userContext()->getPathMgr()->makePath();
        folder.id = target;
        std::list<FILE_DIR_INFO> children;
        int64_t count = 0;
        ASSERT_EQ(0, ProxyMgr::getInstance(userContext())
                         ->listPage(userContext(), folder, children, PageParam(), count, true));
        ASSERT_EQ(1, count);
    }
    // The picker chooses the target and saves (or is cancelled).
    void pickTarget(bool ok) {
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});  // the root's listing
        onModal(kPicker, [this, ok](DuiLib::CWindowWnd& window) {
            pump();
            DuiLib::CPaintManagerUI* m = managerOf(L"CommonFileDialog_treeView");
            ASSERT_NE(nullptr, m);
            auto* tree = static_cast<DuiLib::CTreeViewUI*>(m->FindControl(L"CommonFileDialog_treeView"));
            Vessa::CommonFileDialogTreeNode* chosen = nullptr;
            ASSERT_TRUE(waitFor([&] {
                advance(200);
                for (int i = 0; i < tree->GetCount() && chosen == nullptr; ++i) {
                    auto* node = dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i));
                    if (node != nullptr && node->item()->name == L"Target") chosen = node;
                }
                return chosen != nullptr;
            }));
            tree->SelectItem(tree->GetItemIndex(chosen));
            m->SendNotify(chosen, DUI_MSGTYPE_ITEMCLICK);
            if (!ok) {
                PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
                return;
            }
            EXPECT_TRUE(click(L"CommonFileDialog_button_ok"));
        });
    }
    int taskRequests() {
        int count = 0;
        for (const Json::Value& entry : cloud().journal())
            count +=
                entry["method"].asString() == "PUT" && entry["path"].asString() == "/ufm/api/v2/tasks/nodes";
        return count;
    }
    std::wstring stripText() {
        DuiLib::CControlUI* strip = host->find(L"mianFrame_NoticeArea");
        DuiLib::CControlUI* label = host->find(L"text_simpleNoticeMsg");
        return strip != nullptr && strip->IsVisible() && label != nullptr ? label->GetToolTip().GetData()
                                                                          : L"";
    }

    int64_t target = 0;
};

TEST_F(MsgFrameSaveTest, ATakenNameIsAskedAboutAndASecondTaskWaitsForTheFirst) {
    MsgNode fresh = shelltest::message(1, MSG_TYPE_SHARE);
    fresh.params.nodeName = "fresh";
    MsgNode taken = shelltest::message(2, MSG_TYPE_SHARE);
    taken.params.nodeName = "taken0";
    plantCached({fresh, taken});
    page->initPage();
    ASSERT_EQ(2, rows());  // newest first: row 0 "taken0", row 1 "fresh"
    // The server takes the task and never reports its end, so it runs on.
    Json::Value rule(Json::objectValue);
    rule["method"] = "PUT";
    rule["path"] = "/ufm/api/v2/tasks/nodes";
    rule["status"] = 201;
    rule["body"] = R"({"id":"task-1"})";
    rule["count"] = 5;
    ASSERT_TRUE(cloud().script(rule));
    ASSERT_TRUE(cloud().clearJournal());

    // Cancelled in the picker: nothing is saved.
    pickTarget(false);
    clickRow(1, L"msgFrame_view", L"savetomyfile_click");
    EXPECT_EQ(0, taskRequests());

    // A free name: the task is asked for at once.
    pickTarget(true);
    clickRow(1, L"msgFrame_view", L"savetomyfile_click");
    EXPECT_EQ(1, taskRequests());
    const Json::Value sent = cloud().lastRequest("/tasks/nodes");
    EXPECT_NE(std::string::npos, sent["body"].asString().find(std::to_string(target)))
        << sent["body"].asString();

    // The taken name asks first; a cancel saves nothing.
    pickTarget(true);
    bool asked = false;
    onModal(L"VessaNoticeMsgFrame", [&](DuiLib::CWindowWnd&) {
        asked = true;
        EXPECT_TRUE(click(L"btn_cancel"));
    });
    clickRow(0, L"msgFrame_view", L"savetomyfile_click");
    EXPECT_TRUE(asked);
    EXPECT_EQ(1, taskRequests());

    // Going on while the first task runs: refused, with that task's kind in the strip.
    pickTarget(true);
    onModal(L"VessaNoticeMsgFrame", [&](DuiLib::CWindowWnd&) { EXPECT_TRUE(click(L"btn_ok")); });
    clickRow(0, L"msgFrame_view", L"savetomyfile_click");
    EXPECT_EQ(1, taskRequests());
    EXPECT_EQ(Vessa::formatMsgDesc(L"msg_resttask_doing", messageText(L"MSGDESC", L"save")), stripText());
}

}  // namespace
