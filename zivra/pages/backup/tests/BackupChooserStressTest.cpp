// The folder chooser's acceptance run over a tree of 20 000 entries (2 010 by default; the full
// size with ZIVRA_STRESS_FULL=1) in the real main window signed in to the test cloud: a folder the
// server excludes by path shows grey and closed, one it excludes by attributes is not listed; a
// first setup with two subfolders unchecked finds the backup folder of the default name on the
// cloud page, "create" proposes "(1)", and finish hands the engine the task, whose cloud folder
// the test cloud then holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <set>
#include <string>

#include "common/resources/Path.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "tools/testkit/StressSize.h"
#include "zivra/controls/TreeNodes.h"
#include "zivra/testkit/PageWindowTest.h"

namespace {

// The user id used in the server paths. topFolders spells the same id out inside its literal path,
// so the two must change together.
constexpr int64_t kAlice = 1001;

class BackupChooserStressTest : public zivratest::PageWindowTest {
protected:
    // Looked up on every call rather than kept, because the test opens the dialog twice and each
    // window builds its own tree.
    DuiLib::CTreeViewUI* tree() {
        return dynamic_cast<DuiLib::CTreeViewUI*>(ctl(L"fullBackUpTree_localTreeView"));
    }
    // Matches the full local path exactly, with a drive written as "C:" without a backslash. It
    // sees only nodes already in the tree, so the parent must be opened first. A null parent gives
    // null, which leaves the failure to the caller's ASSERT.
    Vessa::BackupTreeNode* child(Vessa::BackupTreeNode* node, const std::wstring& path) {
        for (int i = 0; node != nullptr && i < node->GetCountChild(); ++i) {
            auto* c = dynamic_cast<Vessa::BackupTreeNode*>(node->GetChildNode(i));
            if (c != nullptr && c->itemInfo.item->path == path) return c;
        }
        return nullptr;
    }
    // Dereferences the node, so callers assert that it was found before asking for its box.
    static DuiLib::CCheckBoxUI* boxOf(Vessa::BackupTreeNode* node) {
        return dynamic_cast<DuiLib::CCheckBoxUI*>(node->FindSubControl(L"fullBackup_treeItem_check"));
    }
    // Opens a node the way a user's double click does. The queue is pumped before returning
    // because callers read the children at once, and work the dialog posts to itself must have run
    // by then.
    void open(Vessa::BackupTreeNode* node) {
        node->GetManager()->SendNotify(node, DUI_MSGTYPE_ITEMDBCLICK, 0, 0);
        pump();
        pump();
    }
    // Matches by prefix, so asking for the base name also returns the same name with "(1)"
    // appended. Names stay in the order the server lists them.
    std::vector<std::string> topFolders(const std::string& name) {
        std::vector<std::string> found;
        const Json::Value items =
            serverCall("POST", "/ufm/api/v2/folders/1001/0/items", Json::Value(Json::objectValue));
        for (const Json::Value& folder : items["folders"])
            if (folder["name"].asString().rfind(name, 0) == 0) found.push_back(folder["name"].asString());
        return found;
    }
};

TEST_F(BackupChooserStressTest,
       ATwentyThousandEntryTreeIsChosenWithTheServersExclusionsAndHandedToTheEngine) {
    // With the default 10 top folders this makes 10 * 20 * (9 + 1) + 10 = 2010 entries; with 100
    // it makes 20100. The checks below name d1, d2 and d3, so at least four are needed.
    const int top = testkit::stressSize(100, 10);
    const int below = 20;
    const int files = 9;
    for (int d = 0; d < top; ++d) {
        for (int s = 0; s < below; ++s) {
            const std::string folder = drivePath("big/d" + std::to_string(d) + "/s" + std::to_string(s));
            std::filesystem::create_directories(folder);
            for (int f = 0; f < files; ++f) std::ofstream(folder + "/f" + std::to_string(f) + ".txt") << f;
        }
    }
    // FILE_ATTRIBUTE_HIDDEN has the value 2, the number BackupDisableAttr carries in the rule
    // below, so d2 is excluded by attribute and d1 by path.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\big\\d2", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    Json::Value rule(Json::arrayValue);
    rule[0]["option"] = "backupForbiddenRule";
    rule[0]["value"] = "<BackupDisablePath=C:\\big\\d1><BackupDisableAttr=2>";
    Json::Value script(Json::objectValue);
    script["method"] = "GET";
    script["path"] = "*/config*";
    script["status"] = 200;
    script["body"] = rule;
    script["count"] = 50;
    ASSERT_TRUE(cloud().script(script));

    ASSERT_TRUE(notify(L"leftRegion_backup", L"selectchanged"));
    std::wstring device;
    // The handler is registered before the click because the dialog is modal. This first opening
    // only reads the root node's name, needed to build the default folder name. The close is
    // posted, so the handler returns before the window goes away.
    onModal(L"StartFullBackUpDialog", [&](DuiLib::CWindowWnd& window) {
        pump();
        device = dynamic_cast<Vessa::BackupTreeNode*>(tree()->GetItemAt(0))->itemInfo.item->name;
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    ASSERT_TRUE(notify(L"fullBackup_start", L"click"));
    const std::string base = zplat::wideToUtf8(commonText(L"myspace_backup_folder_name") + L" " + device);
    Json::Value folder(Json::objectValue);
    folder["name"] = base;
    folder["parent"] = 0;
    folder["extraType"] = "computer";
    int status = 0;
    serverCall("POST", "/ufm/api/v2/folders/" + std::to_string(kAlice) + "/", folder, "alice", &status);
    ASSERT_EQ(201, status);
    // The folder was created by a direct server call, so the client lists the top folder itself
    // before the dialog opens again. Only the return code is checked.
    Path myFiles = userContext()->getPathMgr()->makePath();
    myFiles.id = 0;
    std::list<FILE_DIR_INFO> listed;
    int64_t total = 0;
    ASSERT_EQ(0, ProxyMgr::getInstance(userContext())
                     ->listPage(userContext(), myFiles, listed, PageParam(), total, true));

    double listingMs = 0;
    onModal(L"StartFullBackUpDialog", [&](DuiLib::CWindowWnd&) {
        pump();
        auto* root = dynamic_cast<Vessa::BackupTreeNode*>(tree()->GetItemAt(0));
        open(root);
        Vessa::BackupTreeNode* c = child(root, L"C:");
        ASSERT_NE(nullptr, c);
        open(c);
        Vessa::BackupTreeNode* big = child(c, L"C:\\big");
        ASSERT_NE(nullptr, big);
        // The time covers the double click and both pumps for one level of the tree. It is printed
        // at the end and has no limit to meet.
        const auto start = std::chrono::steady_clock::now();
        open(big);
        listingMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Only d2 is missing: d1 still has a node, so 10 folders on disk give 9 children.
        EXPECT_EQ(top - 1, big->GetCountChild()) << "the hidden folder is not listed";
        EXPECT_EQ(nullptr, child(big, L"C:\\big\\d2"));
        Vessa::BackupTreeNode* excluded = child(big, L"C:\\big\\d1");
        ASSERT_NE(nullptr, excluded);
        EXPECT_FALSE(boxOf(excluded)->IsEnabled());
        open(excluded);
        EXPECT_EQ(0, excluded->GetCountChild()) << "grey and closed";
        Vessa::BackupTreeNode* d3 = child(big, L"C:\\big\\d3");
        ASSERT_NE(nullptr, d3);
        open(d3);
        ASSERT_EQ(below, d3->GetCountChild());
        // Nothing in the test checks a box beforehand: the subfolders start out checked along with
        // their drive, and activating these two clears them.
        for (const wchar_t* path : {L"C:\\big\\d3\\s0", L"C:\\big\\d3\\s1"}) {
            Vessa::BackupTreeNode* sub = child(d3, path);
            ASSERT_NE(nullptr, sub);
            boxOf(sub)->Activate();
            pump();
        }
        ASSERT_TRUE(click(L"fullBackUpTree_next"));
        auto* rows = dynamic_cast<DuiLib::CListUI*>(ctl(L"fullBackUpTree_remotePathList"));
        ASSERT_TRUE(rows->IsVisible());
        ASSERT_EQ(1, rows->GetCount());
        EXPECT_EQ(0, rows->GetCurSel()) << "the default folder's row is selected";
        EXPECT_TRUE(ctl(L"fullBackUpTree_finish")->IsEnabled());
        ASSERT_TRUE(click(L"fullBackUpTree_create"));
        // The default name is already taken by the folder created above, so the proposal gets the
        // suffix.
        EXPECT_EQ(commonText(L"myFile_base_name") + L"\\" + zplat::utf8ToWide(base) + L"(1)",
                  std::wstring(ctl(L"fullBackUpTree_remotePath")->GetText().GetData()));
        ASSERT_TRUE(click(L"fullBackUpTree_finish"));
    });
    ASSERT_TRUE(notify(L"fullBackup_start", L"click"));
    std::printf("listing %d folders of %d entries: %.0f ms\n", top, top * below * (files + 1) + top,
                listingMs);

    // A checked drive is handed over as the single path "C:", with only the exceptions listed
    // beside it. The hidden d2 appears in neither set, since it never had a node.
    std::set<std::wstring> selected, excluded;
    ASSERT_EQ(0, FullsaveMgr::getInstance(userContext())->getPathInfo(selected, excluded));
    EXPECT_EQ(std::set<std::wstring>{L"C:"}, selected);
    // The folder the server excludes stays unchecked below a checked drive: excluded as well.
    EXPECT_EQ((std::set<std::wstring>{L"C:\\big\\d1", L"C:\\big\\d3\\s0", L"C:\\big\\d3\\s1"}), excluded);
    // The existing folder must remain and the new one must stand beside it, in this order.
    EXPECT_EQ((std::vector<std::string>{base, base + "(1)"}), topFolders(base))
        << "the backup's own cloud folder";
}

}  // namespace
