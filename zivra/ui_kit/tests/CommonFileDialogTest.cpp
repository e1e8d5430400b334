// The cloud folder picker over alice's own files on the test cloud: the tree filled through the
// notify behind the busy window, collapse, each mode's buttons, a new folder and its name, a
// creation and a rename the server refuses, and the chosen items with what they were chosen for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "platform/ini/Ini.h"
#include "platform/text/Text.h"
#include "zivra/controls/MyFileCommonFileDialogNotify.h"
#include "zivra/controls/tests/NotifyTestSupport.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using DuiLib::CControlUI;
using DuiLib::CTreeViewUI;
using Vessa::CommonFileDialog;
using Vessa::CommonFileDialogItemList;
using Vessa::CommonFileDialogItemPtr;
using Vessa::CommonFileDialogTreeNode;

const wchar_t kPickerClass[] = L"VessaCommonFileDialog";

class CommonFileDialogTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
        // Alice's own settings file, where the picker reads its limit number.
        useOwnSettingsFile();
    }

    int64_t folder(int64_t parent, const std::string& name) {
        return notifytest::makeFolder(cloud(), token_, notifytest::kAlice, parent, name);
    }

    // A picker over alice's files (the notify's one root, expanded once shown).
    std::unique_ptr<CommonFileDialog> picker(Vessa::ICommonFileDialogNotify* notify, int options = 14,
                                             const CommonFileDialogItemPtr& root = nullptr) {
        std::unique_ptr<CommonFileDialog> dialog(
            CommonFileDialog::create(L"skin\\en\\", nullptr, L"", kPickerClass, L"picker", L"Copy to", L"",
                                     L"CommonFileDialogFrame.xml", root));
        dialog->setOption(options);
        dialog->setNotify(notify);
        return dialog;
    }

    // Runs the actions in the picker's modal loop; a busy window per expansion is let run.
    void onPicker(std::function<void(DuiLib::CPaintManagerUI& manager)> actions) {
        onModal(kPickerClass, [this, actions](DuiLib::CWindowWnd& window) {
            pump();
            actions(*managerOf(L"CommonFileDialog_treeView"));
            PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);  // a script that left it open fails, not hangs
        });
    }
    void busyWindows(int count) {
        for (int i = 0; i < count; ++i) onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    }

    static CTreeViewUI* tree(DuiLib::CPaintManagerUI& m) {
        return static_cast<CTreeViewUI*>(m.FindControl(L"CommonFileDialog_treeView"));
    }
    // The rows' names in display order.
    static std::vector<std::wstring> rows(DuiLib::CPaintManagerUI& m) {
        std::vector<std::wstring> out;
        for (int i = 0; i < tree(m)->GetCount(); ++i)
            if (auto* node = dynamic_cast<CommonFileDialogTreeNode*>(tree(m)->GetItemAt(i)))
                out.push_back(node->item()->name);
        return out;
    }
    static CommonFileDialogTreeNode* row(DuiLib::CPaintManagerUI& m, const std::wstring& name) {
        for (int i = 0; i < tree(m)->GetCount(); ++i)
            if (auto* node = dynamic_cast<CommonFileDialogTreeNode*>(tree(m)->GetItemAt(i)))
                if (node->item()->name == name) return node;
        return nullptr;
    }
    // What the node sends on a double click and a click.
    static void doubleClickRow(DuiLib::CPaintManagerUI& m, const std::wstring& name) {
        CommonFileDialogTreeNode* node = row(m, name);
        ASSERT_NE(node, nullptr) << zplat::wideToUtf8(name);
        m.SendNotify(node, DUI_MSGTYPE_ITEMDBCLICK);
    }
    // A plain click selects the row alone first; with held keys the selection stays as it is.
    static void clickRow(DuiLib::CPaintManagerUI& m, const std::wstring& name, bool plain = true) {
        CommonFileDialogTreeNode* node = row(m, name);
        ASSERT_NE(node, nullptr) << zplat::wideToUtf8(name);
        if (plain) tree(m)->SelectItem(tree(m)->GetItemIndex(node));
        m.SendNotify(node, DUI_MSGTYPE_ITEMCLICK);
    }
    // The root asks for its expansion a second after it is shown (on the tests' clock).
    ::testing::AssertionResult rootExpanded(DuiLib::CPaintManagerUI& m) {
        return waitFor([&] {
            advance(200);
            return tree(m)->GetCount() > 1;
        });
    }
    static bool shown(DuiLib::CPaintManagerUI& m, const wchar_t* name) {
        CControlUI* c = m.FindControl(name);
        return c != nullptr && c->IsVisible();
    }
    static std::wstring noticeText(DuiLib::CPaintManagerUI& m) {
        CControlUI* strip = m.FindControl(L"mianFrame_NoticeArea");
        CControlUI* label = m.FindControl(L"text_simpleNoticeMsg");
        return strip && strip->IsVisible() && label ? label->GetToolTip().str() : L"";
    }
    std::wstring msg(const wchar_t* key) { return messageText(L"MSGDESC", key); }

    std::string token_;
};

TEST_F(CommonFileDialogTest, ATreeOfThreeLevelsExpandsInListOrderCollapsesAndMovesTheSelection) {
    const int64_t a = folder(0, "A");
    const int64_t wide = folder(a, "B1");
    const int64_t b2 = folder(a, "B2");
    folder(b2, "C");
    notifytest::addChildren(cloud(), notifytest::kAlice, wide, 500, "w", 0);
    const std::vector<std::string> server =
        notifytest::serverChildren(cloud(), token_, notifytest::kAlice, wide);
    ASSERT_EQ(server.size(), 500u);

    auto dialog = picker(new Vessa::MyFileCommonFileDialogNotify(userContext(), 2057));
    CommonFileDialogItemList chosen;
    busyWindows(4);
    onPicker([&](DuiLib::CPaintManagerUI& m) {
        // The root expands itself once shown.
        ASSERT_TRUE(rootExpanded(m));
        ASSERT_TRUE(row(m, L"A"));
        // A press on a row's name or icon is the row's own (it selects and opens the row); the
        // expand button keeps its presses.
        for (const wchar_t* part : {L"CommonFileDialogTreeViewItem_name", L"CommonFileDialogTreeViewItem_icon",
                                    L"CommonFileDialogTreeViewItem_expand"}) {
            SCOPED_TRACE(zplat::wideToUtf8(part));
            CControlUI* control = m.FindSubControlByName(row(m, L"A"), part);
            ASSERT_NE(control, nullptr);
            const RECT r = control->GetPos();
            const bool button = std::wstring(part) == L"CommonFileDialogTreeViewItem_expand";
            EXPECT_EQ(m.FindControl(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}),
                      button ? control : static_cast<CControlUI*>(row(m, L"A")));
        }
        doubleClickRow(m, L"A");
        EXPECT_EQ(rows(m), (std::vector<std::wstring>{L"My Files", L"A", L"B1", L"B2"}));
        doubleClickRow(m, L"B1");
        std::vector<std::wstring> expected{L"My Files", L"A", L"B1"};
        for (const std::string& s : server) expected.push_back(zplat::utf8ToWide(s));
        expected.push_back(L"B2");
        EXPECT_EQ(rows(m), expected);
        doubleClickRow(m, L"B2");
        doubleClickRow(m, L"B1");  // collapses: its children go
        EXPECT_EQ(rows(m), (std::vector<std::wstring>{L"My Files", L"A", L"B1", L"B2", L"C"}));
        EXPECT_FALSE(row(m, L"B1")->isExpandedFlag());
        // Two nodes selected (Ctrl acts on the tree with option bit 2), moved together.
        tree(m)->SelectItem(-1);
        tree(m)->SelectMultiItem(tree(m)->GetItemIndex(row(m, L"B1")));
        tree(m)->SelectMultiItem(tree(m)->GetItemIndex(row(m, L"C")));
        clickRow(m, L"C", false);
        EXPECT_FALSE(shown(m, L"CommonFileDialog_button_create"));  // another node is selected too
        ASSERT_TRUE(shown(m, L"CommonFileDialog_button_move"));
        EXPECT_TRUE(click(L"CommonFileDialog_button_move"));
    });
    EXPECT_EQ(dialog->showModal([&](const CommonFileDialogItemList& items) { chosen = items; }, 2), 0);
    EXPECT_EQ(dialog->getResult(), 1);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen.front()->name, L"B1");
    EXPECT_EQ(chosen.back()->name, L"C");
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(CommonFileDialogTest, EachModeShowsItsButtons) {
    folder(0, "A");
    ASSERT_TRUE(
        WritePrivateProfileStringW(L"SETTINGS", L"NoPermNumber", L"3", Vessa::getUserConfigPath().c_str()));
    struct Case {
        int mode;
        int options;
        bool cancel, move, copy, ok;
        bool limit;
        bool moveAfterSelection;
    } cases[] = {
        {2, 14, true, true, true, false, false, true},    {3, 14, true, false, false, true, true, true},
        {4, 6, true, false, false, false, false, true},   {8, 14, true, false, false, true, false, true},
        {10, 14, true, false, true, false, false, false}, {0, 6, false, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto dialog = picker(new Vessa::MyFileCommonFileDialogNotify(userContext(), 2057), c.options);
        busyWindows(1);
        onPicker([&](DuiLib::CPaintManagerUI& m) {
            EXPECT_EQ(shown(m, L"CommonFileDialog_button_cancel"), c.cancel);
            EXPECT_EQ(shown(m, L"CommonFileDialog_button_move"), c.move);
            EXPECT_EQ(shown(m, L"CommonFileDialog_button_copy"), c.copy);
            EXPECT_EQ(shown(m, L"CommonFileDialog_button_ok"), c.ok);
            EXPECT_EQ(shown(m, L"CommonFileDialog_label_LimitNum"), c.limit);
            if (c.limit) {
                EXPECT_EQ(m.FindControl(L"CommonFileDialog_label_LimitNum")->GetText().str(), L"3");
            }
            ASSERT_TRUE(rootExpanded(m));
            clickRow(m, L"A");
            // The notify allows create, copy and move on a folder, never OK.
            EXPECT_EQ(shown(m, L"CommonFileDialog_button_move"), c.moveAfterSelection);
            EXPECT_TRUE(shown(m, L"CommonFileDialog_button_create"));
            EXPECT_FALSE(shown(m, L"CommonFileDialog_button_ok"));
            EXPECT_TRUE(click(L"CommonFileDialog_button_close"));
        });
        EXPECT_EQ(dialog->showModal(nullptr, c.mode), -1);
        EXPECT_EQ(dialog->getResult(), -1);
    }
}

TEST_F(CommonFileDialogTest, ANewFolderTakesItsNameAndARefusedRenameKeepsTheOldOne) {
    const int64_t a = folder(0, "A");
    folder(a, "B");
    folder(a, "Taken");
    auto dialog = picker(new Vessa::MyFileCommonFileDialogNotify(userContext(), 2057));
    CommonFileDialogItemList chosen;
    busyWindows(2);
    onPicker([&](DuiLib::CPaintManagerUI& m) {
        ASSERT_TRUE(rootExpanded(m));
        clickRow(m, L"A");
        tree(m)->SelectItem(tree(m)->GetItemIndex(row(m, L"A")));
        // Create under A (expanded first): the new row sits right below A, its name being edited.
        EXPECT_TRUE(click(L"CommonFileDialog_button_create"));
        const int at = tree(m)->GetItemIndex(row(m, L"A")) + 1;
        auto* created = dynamic_cast<CommonFileDialogTreeNode*>(tree(m)->GetItemAt(at));
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(created->isNewFolder());
        EXPECT_TRUE(created->IsSelected());
        CControlUI* edit = m.FindSubControlByName(created, L"CommonFileDialogTreeViewItem_name");
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(m.GetFocus(), edit);
        const std::wstring defaultName = created->item()->name;
        edit->SetText(L"Reports");
        m.SetFocus(created);  // the edit ends: the name is committed
        EXPECT_EQ(noticeText(m), L"");
        // A rename the server refuses (the name is taken): the notice, then OK keeps the old name.
        auto* b = row(m, L"B");
        ASSERT_NE(b, nullptr);
        CControlUI* bEdit = m.FindSubControlByName(b, L"CommonFileDialogTreeViewItem_name");
        bEdit->SetMouseEnabled(true);
        bEdit->SetFocus();
        bEdit->SetText(L"Taken");
        m.SetFocus(b);
        EXPECT_EQ(noticeText(m), msg(L"msg_rename_failed"));
        EXPECT_EQ(bEdit->GetText().str(), L"Taken");
        tree(m)->SelectItem(-1);
        tree(m)->SelectMultiItem(at);
        tree(m)->SelectMultiItem(tree(m)->GetItemIndex(b));
        EXPECT_TRUE(click(L"CommonFileDialog_button_copy"));
        EXPECT_NE(defaultName, L"Reports");
    });
    EXPECT_EQ(dialog->showModal([&](const CommonFileDialogItemList& items) { chosen = items; }, 2), 0);
    EXPECT_EQ(dialog->getResult(), 0);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen.front()->name, L"Reports");
    EXPECT_EQ(chosen.back()->name, L"B");
    const std::vector<std::string> children =
        notifytest::serverChildren(cloud(), token_, notifytest::kAlice, a);
    EXPECT_EQ(children, (std::vector<std::string>{"B", "Reports", "Taken"}));
}

TEST_F(CommonFileDialogTest, ACreationTheSpaceRefusesShowsNoPermissions) {
    // 5002 is bob's team space; alice is a member whose role lets her see only.
    const std::string bob = cloud().signIn("bob", "bob-pass");
    ASSERT_FALSE(bob.empty());
    UserContext* space =
        UserContextMgr::getInstance()->createUserContext(userContext(), 5002, UserContext_Teamspace, L"team");
    ASSERT_NE(space, nullptr);
    const testcloud::HttpResult list =
        cloud().request("POST", "/ufm/api/v2/teamspaces/5002/memberships/items", "{}", bob);
    ASSERT_EQ(list.status, 200) << list.body;
    int64_t membership = 0;
    const Json::Value listed = list.json();
    for (const Json::Value& m : listed["memberships"])
        if (m["member"]["id"].asString() == "1001") membership = m["id"].asInt64();
    ASSERT_NE(membership, 0) << list.body;
    Json::Value role(Json::objectValue);
    role["teamRole"] = "member";
    role["role"] = "viewer";
    ASSERT_EQ(cloud()
                  .request("PUT", "/ufm/api/v2/teamspaces/5002/memberships/" + std::to_string(membership),
                           notifytest::jsonText(role), bob)
                  .status,
              200);
    auto* notify = new Vessa::MyFileCommonFileDialogNotify(userContext(), 2057);
    const CommonFileDialogItemPtr root = notifytest::folderItem(notify, space, 0, L"team", 0);
    auto dialog = picker(notify, 14, root);
    busyWindows(1);
    onPicker([&](DuiLib::CPaintManagerUI& m) {
        EXPECT_EQ(rows(m), std::vector<std::wstring>{L"team"});
        tree(m)->SelectItem(0);
        clickRow(m, L"team");
        EXPECT_TRUE(click(L"CommonFileDialog_button_create"));
        EXPECT_EQ(noticeText(m), msg(L"msg_no_permissions"));
        EXPECT_EQ(rows(m), std::vector<std::wstring>{L"team"});
        EXPECT_TRUE(click(L"CommonFileDialog_button_cancel"));
    });
    EXPECT_EQ(dialog->showModal(nullptr, 8), -1);
    EXPECT_TRUE(notifytest::serverChildren(cloud(), bob, 5002, 0).empty());
}

}  // namespace
