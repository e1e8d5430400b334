#pragma once
// What the tests of a team space's commands share: one team space ("Projects", 7001) of alice's
// with bob an editor and carol a viewer, opened at its root; rows chosen by name, the menus the
// page would open, the server's children and tasks, local files on drive C:, the folder picker
// answered, menu items chosen, the opener recorded and names committed in a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/session/UserContext.h"
#include "tools/testkit/TempDir.h"
#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"
#include "zivra/ui_kit/CommonFileDialog.h"

namespace teamspacetest {

constexpr int64_t kSpace = 7001;

class TeamSpaceCommands : public TeamSpacePage {
protected:
    std::vector<teamspacetest::SeedSpace> seedSpaces() const override {
        return {{kSpace, "Projects", "alice", {{"bob", "member", "editor"}, {"carol", "member", "viewer"}}}};
    }
    // The team space opened at its root, its rows loaded.
    void openProjects() {
        openPage();
        openSpace(kSpace);
        ASSERT_EQ(kSpace, current().context != nullptr ? current().context->id.id : 0);
    }
    Vessa::CTeamspaceFileElementUI* row(const std::wstring& name) {
        for (auto* item : itemsOf(fileRows()))
            if (item->getFileNode().fileInfo.name == name) return item;
        return nullptr;
    }
    // The named rows selected, then the list's notification.
    void selectRows(const std::vector<std::wstring>& names) {
        fileRows()->UnSelectAllItems();
        for (const std::wstring& name : names) {
            Vessa::CTeamspaceFileElementUI* r = row(name);
            ASSERT_NE(r, nullptr) << zplat::wideToUtf8(name);
            fileRows()->SelectMultiItem(fileRows()->GetItemIndex(r), false, false);
        }
        mainManager().SendNotify(fileRows(), L"selectItemChanged");
        pump();
    }
    // The visible items of the menu the sender would open, or {-1} when it does not open.
    std::set<int> menuOf(const wchar_t* sender) {
        DuiLib::CControlUI* owner = ctl(sender);
        EXPECT_NE(owner, nullptr);
        auto* menu = new DuiLib::CMenuWnd(owner, L"teamSpaceContextMenu.xml");
        EXPECT_TRUE(menu->Init(mainManager().GetPaintWindow(), POINT{10, 10}));
        DuiLib::TNotifyUI msg;
        msg.sType = L"menuadded";
        msg.pSender = owner;
        msg.wParam = reinterpret_cast<WPARAM>(menu);
        page()->prepareMenu(msg);
        std::set<int> shownItems;
        if (menu->GetHWND() == nullptr || !IsWindow(menu->GetHWND())) {
            shownItems.insert(-1);
        } else {
            for (int id = 0; id <= 14; ++id) {
                DuiLib::CMenuElementUI* item = menu->GetMenuItemById(id);
                if (item != nullptr && item->IsVisible()) shownItems.insert(id);
            }
            DestroyWindow(menu->GetHWND());
        }
        delete menu;
        return shownItems;
    }
    std::set<std::wstring> toolbarShown() {
        std::set<std::wstring> names;
        for (const wchar_t* name :
             {L"teamSpace_uploadFile", L"teamSpace_createDir", L"teamSpace_downFile", L"teamSpace_more",
              L"teamSpace_recover", L"teamSpace_realdelete", L"teamSpace_versionview"})
            if (shown(name)) names.insert(std::wstring(name).substr(10));
        return names;
    }
    std::map<std::string, int64_t> childrenOn(int64_t folder) { return serverChildren(kSpace, folder); }
    // A local file of the bytes at the Windows path "C:\<relative>" (folders made); its path.
    std::wstring localFile(const std::string& relative, const std::string& bytes) {
        const std::string path = drivePath(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(testkit::writeFile(path, bytes)) << relative;
        return windowsPath(relative);
    }
    static std::wstring windowsPath(const std::string& relative) {
        std::string path = "C:\\" + relative;
        for (char& c : path)
            if (c == '/') c = '\\';
        return zplat::utf8ToWide(path);
    }
    // The next folder picker: the named folder (below the named root, opened first when given)
    // is chosen and the button pressed ("ok", "copy", "move").
    void pickFolder(const std::wstring& root, const std::wstring& name, const wchar_t* button,
                    bool listsBelowRoot = true) {
        if (listsBelowRoot) onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
        onModal(commonText(L"comment_save"), [this, root, name, button](DuiLib::CWindowWnd& window) {
            ASSERT_NE(managerOf(L"CommonFileDialog_treeView"), nullptr);
            if (!root.empty()) {
                Vessa::CommonFileDialogTreeNode* top = waitForPickerNode(root);
                if (top != nullptr && top->item()->name != name) openPickerNode(top);
            }
            choosePickerNode(waitForPickerNode(name), button, window);
        });
    }
    std::wstring spacesTop() {
        return commonText(L"common_file_dialog_default_teamspace_name") + L"(Projects)";
    }
    // A menu item chosen for the selection, as the file rows' menu reports it.
    void chooseMenuItem(int id) {
        DuiLib::TNotifyUI msg;
        msg.sType = L"menuitemclick";
        msg.pSender = fileRows();
        msg.lParam = id;
        page()->onMenuItem(msg);
        pump();
    }
    // The strip after a drop: the drop's own text, or the end of its upload when that came first
    // (a small or already held file ends within the same turn of the message loop).
    ::testing::AssertionResult dropStripShown() {
        const std::wstring text = stripText();
        if (text == msgText(L"msg_dropFile_setting") || text == msgText(L"msg_uploaded_successful"))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the strip reads \"" << zplat::wideToUtf8(text) << "\"";
    }
    // Bob locks the named file of the space's root on the server; the reply, its status in status.
    Json::Value lockAsBob(int64_t file, const std::string& name, int* status) {
        Json::Value body(Json::objectValue);
        body["ownerId"] = static_cast<Json::Int64>(kSpace);
        body["parentId"] = 0;
        body["fileId"] = static_cast<Json::Int64>(file);
        body["expireType"] = 1;
        body["fileName"] = name;
        return serverCall("POST", "/ufm/api/v2/fileLocked/", body, "bob", status);
    }
    void commitName(Vessa::CTeamspaceFileElementUI* r, const std::wstring& name) {
        ASSERT_NE(r, nullptr);
        DuiLib::CControlUI* edit = r->FindSubControl(L"teamSpace_List_listName");
        ASSERT_NE(edit, nullptr);
        edit->SetText(name.c_str());
        mainManager().SendNotify(edit, L"killfocus");
        pump();
    }
};

}  // namespace teamspacetest
