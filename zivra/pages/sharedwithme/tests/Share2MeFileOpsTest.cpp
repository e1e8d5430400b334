// Work inside a received share by its rights: drops, new folders and renames in an "editor"
// share, uploads refused in a "viewer" one (and by the server when sent anyway), and one table of
// rights and selections against the toolbar's buttons and both menus' rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/dui/DragDrop.h"
#include "platform/shelldlg/ClassicFileDialog.h"
#include "zivra/pages/sharedwithme/tests/Share2MePageFixture.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace share2metest;

class Share2MeFileOpsTest : public Share2MePage {
protected:
    // A folder of the owner shared with alice in the role, opened from the root.
    int64_t openShared(int64_t owner, const std::string& name, const std::string& role, int files = 1) {
        const int64_t folder = folderOf(owner, 0, name);
        if (files > 0) childrenOf(owner, folder, files, "file", 1);
        EXPECT_TRUE(shareWith(owner, folder, role));
        openRoot();
        enter(rowOf(list(), folder));
        EXPECT_EQ(folder, page()->currentNode().id);
        return folder;
    }
    std::string localFile(const std::string& relative, const std::string& content) {
        const std::string path = drivePath(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << content;
        return path;
    }
    // Files dropped on the list below its rows, as the shell drops them.
    void dropOnList(const std::vector<std::wstring>& paths) {
        IDataObject* data = dui::createFileDataObject(paths);
        DWORD effect = DROPEFFECT_COPY;
        const RECT area = list()->GetPos();
        list()->OnDrop(data, 0, POINTL{area.left + 5, area.bottom - 5}, &effect);
        data->Release();
        pump();
    }
    DuiLib::CControlUI* nameEdit(Vessa::CShare2MeElementUI* row) {
        return row->FindSubControl(L"share2Me_filename");
    }
    // The edit's text typed and the edit left, as the user ends a rename.
    void commitName(Vessa::CShare2MeElementUI* row, const std::wstring& name) {
        DuiLib::CControlUI* edit = nameEdit(row);
        ASSERT_NE(edit, nullptr);
        edit->SetText(name.c_str());
        mainManager().SendNotify(edit, L"killfocus");
        pump();
    }
};

TEST_F(Share2MeFileOpsTest, AnEditorShareTakesADropAFolderAndARenameInTheOwnersSpace) {
    const int64_t work = openShared(kBob, "Work", "editor");
    EXPECT_TRUE(shown(L"share2Me_upload"));
    EXPECT_FALSE(shown(L"share2Me_count")) << "the hint is for shares the user cannot change";

    localFile("up/drop.txt", "dropped");
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    dropOnList({L"C:\\up\\drop.txt"});
    EXPECT_EQ(0, stripType());
    EXPECT_EQ(msgText(L"msg_dropFile_setting"), stripText());
    EXPECT_TRUE(waitFor([&] { return serverNames(kBob, work, "bob").count("drop.txt") == 1; }));
    EXPECT_TRUE(waitFor([&] { return stripText() == msgText(L"msg_uploaded_successful"); }));
    // The finished upload reloads the shown folder at a moment of its own, which would drop the
    // placeholder below: its row shows once that reload has come.
    EXPECT_TRUE(waitFor([&] {
        pump();
        return rowNamed(L"drop.txt") != nullptr;
    }));

    // A new folder: a placeholder in rename mode, made when the name is committed.
    key(L"create_click");
    std::vector<Vessa::CShare2MeElementUI*> rows = rowsOf(list());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(-1, rows.front()->getFileNode().fileInfo.id);
    EXPECT_FALSE(rows.front()->isRenameDisabled());
    commitName(rows.front(), L"Plans");
    EXPECT_EQ(msgText(L"msg_createdir_successful"), stripText());
    EXPECT_NE(-1, rows.front()->getFileNode().fileInfo.id);
    EXPECT_EQ(1u, serverNames(kBob, work, "bob").count("Plans"));
    // A dot first: no server call, the placeholder goes.
    key(L"create_click");
    rows = rowsOf(list());
    cloud().clearJournal();
    commitName(rows.front(), L".hidden");
    EXPECT_EQ(msgText(L"msg_createdir_failed_point_home"), stripText());
    // No creation (POST ".../folders/1002/"); a reload's listing below that path may come.
    for (const Json::Value& entry : requests("POST", "/folders/1002/")) {
        const std::string path = entry["path"].asString();
        EXPECT_FALSE(path.size() >= 14 && path.compare(path.size() - 14, 14, "/folders/1002/") == 0) << path;
    }
    pump();
    EXPECT_EQ(nullptr, rowOf(list(), -1));

    // A file being edited online: only its strip.
    key(L"flush_click");
    Vessa::CShare2MeElementUI* file = rowNamed(L"file0");
    ASSERT_NE(file, nullptr);
    Json::Value script(Json::objectValue);
    script["method"] = "PUT";
    script["path"] = "*/files/1002/" + std::to_string(file->getFileNode().fileInfo.id);
    script["count"] = 1;
    script["status"] = 423;
    script["body"] = R"({"code":"FileLocked","message":"being edited"})";
    ASSERT_TRUE(cloud().script(script));
    // The edit keeps the typed text (the row's next paint shows its tooltip, the row's name).
    DuiLib::CControlUI* edit = nameEdit(file);
    edit->SetText(L"typed.txt");
    mainManager().SendNotify(edit, L"killfocus");
    EXPECT_EQ(L"typed.txt", std::wstring(edit->GetText().GetData()));
    pump();
    EXPECT_EQ(msgText(L"msg_file_editing"), stripText());
    // Nothing else changes: the record, the tooltip, the server's name.
    EXPECT_EQ(L"file0", file->getFileNode().fileInfo.name);
    EXPECT_EQ(L"file0", std::wstring(nameEdit(file)->GetToolTip().GetData()));
    EXPECT_EQ(1u, serverNames(kBob, work, "bob").count("file0"));
    // The same name again changes nothing and shows nothing; another name renames.
    hideStrip();
    commitName(file, L"file0");
    EXPECT_EQ(-1, stripType());
    commitName(file, L"renamed.txt");
    EXPECT_EQ(msgText(L"msg_rename_successful"), stripText());
    EXPECT_EQ(1u, serverNames(kBob, work, "bob").count("renamed.txt"));
}

TEST_F(Share2MeFileOpsTest, AViewerShareRefusesUploadsAndTheServerRefusesOneSentAnyway) {
    const int64_t folder = openShared(kCarol, "ReadOnly", "viewer");
    EXPECT_FALSE(shown(L"share2Me_upload"));
    EXPECT_FALSE(shown(L"share2Me_create"));
    EXPECT_TRUE(shown(L"share2Me_count"));
    EXPECT_NE(text(L"share2Me_count").find(L"Carol"), std::wstring::npos);

    localFile("up/x.txt", "x");
    // The user picks the file in the chooser; the page refuses the upload afterwards.
    bool chosen = false;
    onModal(zplat::classicFileDialogClassName(), [&](DuiLib::CWindowWnd& window) {
        auto& dialog = dynamic_cast<zplat::ClassicFileDialogWnd&>(window);
        pump();
        chosen = dialog.Navigate(L"C:\\up") && dialog.SelectItems({L"x.txt"}) && dialog.PressOk();
        if (!chosen) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    cloud().clearJournal();
    key(L"upload_click");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(4, stripType());
    EXPECT_EQ(msgText(L"msg_no_permissions"), stripText());
    hideStrip();
    dropOnList({L"C:\\up\\x.txt"});
    EXPECT_EQ(msgText(L"msg_no_permissions"), stripText());
    EXPECT_TRUE(requests("PUT", "/files/1003/").empty()) << "nothing went to the server";

    Json::Value body(Json::objectValue);
    body["parent"] = static_cast<Json::Int64>(folder);
    body["name"] = "x.txt";
    body["size"] = 1;
    int status = 0;
    serverCall("PUT", "/ufm/api/v2/files/1003/", body, "alice", &status);
    EXPECT_EQ(403, status);
    EXPECT_EQ(0u, serverNames(kCarol, folder, "carol").count("x.txt"));
}

// At the root each received folder is its own target: a drop on one goes by that share's rights,
// never by an upload right assumed for every row.
TEST_F(Share2MeFileOpsTest, ADropOnARootRowGoesByThatSharesOwnRights) {
    const int64_t editable = folderOf(kBob, 0, "EditHere");
    const int64_t readOnly = folderOf(kCarol, 0, "LookOnly");
    ASSERT_TRUE(shareWith(kBob, editable, "editor"));
    ASSERT_TRUE(shareWith(kCarol, readOnly, "viewer"));
    openRoot();
    localFile("up/root.txt", "at the root");
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    struct Case {
        int64_t folder;
        int64_t owner;
        bool uploads;
    } cases[] = {{readOnly, kCarol, false}, {editable, kBob, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        hideStrip();
        cloud().clearJournal();
        Vessa::CShare2MeElementUI* row = rowOf(list(), c.folder);
        ASSERT_NE(row, nullptr);
        // The pointer over the row, as the drag brings it there.
        list()->setCurEnter(list()->GetItemIndex(row));
        dropOnList({L"C:\\up\\root.txt"});
        const std::string login = c.owner == kBob ? "bob" : "carol";
        if (c.uploads) {
            EXPECT_EQ(msgText(L"msg_dropFile_setting"), stripText());
            EXPECT_TRUE(
                waitFor([&] { return serverNames(c.owner, c.folder, login).count("root.txt") == 1; }));
            EXPECT_TRUE(waitFor([&] { return stripText() == msgText(L"msg_uploaded_successful"); }));
        } else {
            EXPECT_EQ(msgText(L"msg_no_permissions"), stripText());
            pump();
            EXPECT_TRUE(requests("PUT", "/files/" + std::to_string(c.owner) + "/").empty());
            EXPECT_EQ(0u, serverNames(c.owner, c.folder, login).count("root.txt"));
        }
    }
}

TEST_F(Share2MeFileOpsTest, TheOwnersNameInTheHintIsShownAsTextNeverAsMarkup) {
    openShared(kDave, "Odd", "viewer");
    const std::wstring hint = text(L"share2Me_count");
    EXPECT_NE(hint.find(L"Dave {{}b}"), std::wstring::npos) << zplat::wideToUtf8(hint);
}

// The rows each menu shows, by id; none when the page dismissed it.
std::set<int> shownRows(DuiLib::CMenuWnd* menu, const std::vector<int>& ids) {
    std::set<int> out;
    if (menu->GetHWND() == nullptr || !IsWindow(menu->GetHWND())) return out;
    for (int id : ids) {
        DuiLib::CMenuElementUI* item = menu->GetMenuItemById(id);
        if (item != nullptr && item->IsVisible()) out.insert(id);
    }
    return out;
}

TEST_F(Share2MeFileOpsTest, RightsAndSelectionsGiveTheButtonsAndBothMenusRows) {
    const int64_t folder = folderOf(kBob, 0, "Mixed");
    const int64_t sub = folderOf(kBob, folder, "Sub");
    childrenOf(kBob, folder, 1, "plain", 1);
    ASSERT_TRUE(shareWith(kBob, folder, "editor"));
    openRoot();

    const int kView = FP_browse | FP_preview | FP_download;
    const int kEdit = kView | FP_upload | FP_editFile | FP_delete | FP_newFolder | FP_deleteFile | FP_copy |
                      FP_renameFile | FP_viewVersion;
    enum Pick { kRoot, kFile, kFolder, kBoth };
    const struct Case {
        const char* what;
        int flags;
        Pick pick;
        int personal;
        std::set<std::wstring> buttons;
        std::set<int> listMenu;
        std::set<int> moreMenu;
    } cases[] = {
        {"root, one folder", 0, kRoot, 1, {L"download", L"save", L"exit"}, {0, 2, 6, 8}, {}},
        {"root, no personal space", 0, kRoot, 0, {L"download", L"exit"}, {0, 2, 8}, {}},
        {"view only, a file", kView, kFile, 1, {L"download", L"more", L"save", L"version"}, {2, 6, 7}, {}},
        {"editor, a file",
         kEdit,
         kFile,
         1,
         {L"upload", L"create", L"download", L"more", L"version"},
         {2, 3, 4, 5, 6, 7},
         {0, 1, 2, 4}},
        {"editor, a file, no personal space",
         kEdit,
         kFile,
         0,
         {L"upload", L"create", L"download", L"more", L"version"},
         {2, 3, 4, 5, 7},
         {0, 1, 2, 4}},
        {"editor, a folder",
         kEdit,
         kFolder,
         1,
         {L"upload", L"create", L"download", L"more"},
         {0, 2, 6},
         {0, 1, 2}},
        {"editor, both", kEdit, kBoth, 1, {L"upload", L"create", L"download"}, {2, 6}, {}},
        {"links, a file",
         kView | FP_publishLink,
         kFile,
         1,
         {L"share", L"download", L"more", L"save", L"version"},
         {1, 2, 5, 6, 7},
         {}},
        {"browse only, a file", FP_browse, kFile, 1, {L"version"}, {7}, {}},
    };
    const wchar_t* const buttons[] = {L"upload", L"create", L"share",   L"download",
                                      L"save",   L"exit",   L"version", L"more"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vessa::setUserConfigValue(L"SETTINGS", L"PersonalOnOff", c.personal);
        if (c.pick == kRoot) {
            if (page()->currentNode().id != 0) key(L"groupMain_0_click");
            selectRows({rowOf(list(), folder)});
        } else {
            if (page()->currentNode().id != folder) enter(rowOf(list(), folder));
            page()->history[page()->current].permissions = c.flags;
            std::vector<Vessa::CShare2MeElementUI*> picked;
            if (c.pick != kFile) picked.push_back(rowOf(list(), sub));
            if (c.pick != kFolder) picked.push_back(rowNamed(L"plain0"));
            selectRows(picked);
        }
        std::set<std::wstring> visible;
        for (const wchar_t* name : buttons)
            if (shown((L"share2Me_" + std::wstring(name)).c_str())) visible.insert(name);
        EXPECT_EQ(c.buttons, visible);

        const std::wstring skins = Vessa::processLanguage().getSkinFolder();
        auto listMenu = std::make_unique<DuiLib::CMenuWnd>(list(), L"share2MeContextMenu.xml", skins.c_str());
        ASSERT_TRUE(listMenu->Init(mainFrame().GetHWND(), POINT{0, 0}));
        DuiLib::TNotifyUI msg{};
        msg.pSender = list();
        msg.wParam = reinterpret_cast<WPARAM>(listMenu.get());
        page()->listMenuAdded(msg);
        EXPECT_EQ(c.listMenu, shownRows(listMenu.get(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12}));

        auto moreMenu =
            std::make_unique<DuiLib::CMenuWnd>(ctl(L"share2Me_more"), L"share2MeMoreMenu.xml", skins.c_str());
        ASSERT_TRUE(moreMenu->Init(mainFrame().GetHWND(), POINT{0, 0}));
        msg.pSender = ctl(L"share2Me_more");
        msg.wParam = reinterpret_cast<WPARAM>(moreMenu.get());
        page()->moreMenuAdded(msg);
        EXPECT_EQ(c.moreMenu, shownRows(moreMenu.get(), {0, 1, 2, 3, 4, 11}));
    }
}

// A move started two levels below a share's top folder: the picker's tree starts at that top
// folder (no more of the owner's space), and the chosen folder there gets the file.
TEST_F(Share2MeFileOpsTest, AMoveBelowAShareOffersItsTopFolderAsThePickersRoot) {
    const int64_t top = openShared(kBob, "Top", "editor", 0);
    const int64_t target = folderOf(kBob, top, "Target");
    const int64_t mid = folderOf(kBob, top, "Mid");
    const int64_t file = childrenOf(kBob, mid, 1, "deep", 1).front();
    key(L"flush_click");
    enter(rowOf(list(), mid));
    ASSERT_EQ(mid, page()->currentNode().id);
    selectRows({rowOf(list(), file)});
    std::vector<std::wstring> shownFirst, shownOpened;
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});  // the top folder's opening
    onModal(commonText(L"comment_copymove"), [&](DuiLib::CWindowWnd& window) {
        DuiLib::CPaintManagerUI* m = managerOf(L"CommonFileDialog_treeView");
        ASSERT_NE(m, nullptr);
        auto* tree = static_cast<DuiLib::CTreeViewUI*>(m->FindControl(L"CommonFileDialog_treeView"));
        auto names = [&] {
            std::vector<std::wstring> out;
            for (int i = 0; i < tree->GetCount(); ++i)
                if (auto* node = dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i)))
                    out.push_back(node->item()->name);
            return out;
        };
        auto rowNamed = [&](const std::wstring& name) -> Vessa::CommonFileDialogTreeNode* {
            for (int i = 0; i < tree->GetCount(); ++i) {
                auto* node = dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i));
                if (node != nullptr && node->item()->name == name) return node;
            }
            return nullptr;
        };
        pump();
        shownFirst = names();
        // The user opens the top folder and picks the target in it.
        if (Vessa::CommonFileDialogTreeNode* root = rowNamed(L"Top")) {
            if (!root->IsExpanded()) m->SendNotify(root, DUI_MSGTYPE_ITEMDBCLICK);
        }
        Vessa::CommonFileDialogTreeNode* picked = nullptr;
        EXPECT_TRUE(waitFor([&] {
            advance(200);
            return (picked = rowNamed(L"Target")) != nullptr;
        }));
        shownOpened = names();
        if (picked != nullptr) {
            tree->SelectItem(tree->GetItemIndex(picked));
            m->SendNotify(picked, DUI_MSGTYPE_ITEMCLICK);
            pump();
            EXPECT_TRUE(click(L"CommonFileDialog_button_move"));
        }
        pump();
        if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    cloud().clearJournal();
    page()->copyMoveClick();
    pump();
    EXPECT_EQ((std::vector<std::wstring>{L"Top"}), shownFirst) << "the tree starts at the share's top folder";
    EXPECT_EQ((std::vector<std::wstring>{L"Top", L"Mid", L"Target"}), shownOpened);
    EXPECT_EQ((std::vector<std::string>{"move/"}), tasksStarted());
    EXPECT_TRUE(waitFor([&] { return serverNames(kBob, target, "bob").count("deep0") == 1; }));
    EXPECT_EQ(0u, serverNames(kBob, mid, "bob").count("deep0"));
}

TEST_F(Share2MeFileOpsTest, TheDeleteKeyAsksTheDeleteRightNotTheMoreButton) {
    openShared(kBob, "Keys", "editor", 2);
    Vessa::CShare2MeElementUI* first = rowNamed(L"file0");
    Vessa::CShare2MeElementUI* second = rowNamed(L"file1");
    // Two selected items hide the more button; the key still deletes with the right.
    selectRows({first, second});
    EXPECT_FALSE(shown(L"share2Me_more"));
    answerNotice(true);
    key(L"List_itemdelete");
    EXPECT_EQ(1u, answeredNotices().size());
    EXPECT_EQ((std::vector<std::string>{"delete/"}), tasksStarted());

    // Without the delete right the key does nothing, however the toolbar looks.
    page()->history[page()->current].permissions = FP_browse | FP_preview | FP_download;
    selectRows({rowNamed(L"file0")});
    cloud().clearJournal();
    key(L"List_itemdelete");
    EXPECT_EQ(1u, answeredNotices().size());
    EXPECT_TRUE(tasksStarted().empty());
}

}  // namespace
