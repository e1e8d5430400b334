// The full backup's folder chooser in the real main window signed in to the test cloud, over the
// real backup engine: the drives it offers (NTFS, not hidden by the policy), the folders the
// server excludes by path (grey, closed) and by attributes (not listed), the check boxes and the
// next button of a first setup, the cloud page with folders backed up before, the finish that
// hands the paths to the engine, and a change of the task opening its paths by itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "common/resources/Path.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/TreeNodes.h"
#include "zivra/pages/backup/FullBackUpTreeDialog.h"
#include "zivra/testkit/PageWindowTest.h"

namespace {

// Works a modal folder chooser from inside its own message loop: chooser() selects the backup
// page, registers a callback for the dialog's class and clicks the start button, and the callback
// runs while the dialog is up. SetUp comes first, because it lays out the drive map and the policy
// value that decide which drives appear. Tests then walk the tree from the computer down with
// open() and child(), since in a first setup a node has no children until it was opened. Controls
// are checked while the dialog lives, the engine's stored paths after it has closed.
constexpr int64_t kAlice = 1001;
const wchar_t kChooserClass[] = L"StartFullBackUpDialog";

class BackupChooserTest : public zivratest::PageWindowTest {
protected:
    // The base runs first, so that the drive map read below is the one it leaves in the
    // environment and is extended rather than replaced.
    void SetUp() override {
        PageWindowTest::SetUp();
        // Beside the test's own C: (NTFS), a FAT32 D: and an NTFS E: that the policy hides.
        const char* drives = std::getenv("ZIVRA_DRIVES");
        // Entries are separated by semicolons and read letter=folder, with the file system as an
        // optional suffix, so D gets ":FAT32" and E counts as NTFS. The old value is copied into a
        // string before the variable is changed, so the pointer from getenv is not used
        // afterwards.
        driveMap_ = std::make_unique<testkit::ScopedEnv>(
            "ZIVRA_DRIVES",
            std::string(drives ? drives : "") + ";D=" + other_.path() + "/d:FAT32;E=" + other_.path() + "/e");
        std::filesystem::create_directories(other_.path() + "/d");
        std::filesystem::create_directories(other_.path() + "/e");
        HKEY key = nullptr;
        // Creates the key or opens the one that is there, so the test does not depend on what the
        // registry held before.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", 0,
                                  nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        // The mask has one bit for each letter, counted from A as bit 0: E is bit 4, which gives
        // 16.
        const DWORD hideE = 1u << 4;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"NoDrives", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE*>(&hideE), sizeof(hideE)));
        RegCloseKey(key);
    }

    // The server's backup rule: folders excluded by path and an attribute mask.
    void serverRule(const std::wstring& rule) {
        // The answer is an array holding one option/value object. Call this before chooser(), so
        // that the rule is in place when the dialog asks for it.
        Json::Value body(Json::arrayValue);
        Json::Value item(Json::objectValue);
        item["option"] = "backupForbiddenRule";
        item["value"] = zplat::wideToUtf8(rule);
        body.append(item);
        Json::Value script(Json::objectValue);
        script["method"] = "GET";
        // The wildcards on both ends let the script match whatever prefix and query the request
        // carries.
        script["path"] = "*/config*";
        script["status"] = 200;
        script["body"] = body;
        script["count"] = 50;
        ASSERT_TRUE(cloud().script(script));
    }

    DuiLib::CTreeViewUI* tree() {
        return dynamic_cast<DuiLib::CTreeViewUI*>(ctl(L"fullBackUpTree_localTreeView"));
    }
    // Direct children in the order of the tree. A null node gives an empty list, so child() on a
    // missing parent returns null instead of failing.
    std::vector<Vessa::BackupTreeNode*> childrenOf(Vessa::BackupTreeNode* node) {
        std::vector<Vessa::BackupTreeNode*> out;
        for (int i = 0; node != nullptr && i < node->GetCountChild(); ++i)
            out.push_back(dynamic_cast<Vessa::BackupTreeNode*>(node->GetChildNode(i)));
        return out;
    }
    // The computer is the first item of the tree. Null while there is no tree or it is still
    // empty.
    Vessa::BackupTreeNode* root() {
        return tree() != nullptr && tree()->GetCount() > 0
                   ? dynamic_cast<Vessa::BackupTreeNode*>(tree()->GetItemAt(0))
                   : nullptr;
    }
    // Compares the whole path exactly, as in C:\tree and not just tree; a drive is written C: with
    // no backslash. Null means the folder is not listed, which one test relies on.
    Vessa::BackupTreeNode* child(Vessa::BackupTreeNode* node, const std::wstring& path) {
        for (Vessa::BackupTreeNode* c : childrenOf(node))
            if (c->itemInfo.item->path == path) return c;
        return nullptr;
    }
    // Reads the text on the control rather than the item's name, so it sees what the user sees.
    static std::wstring nameOf(Vessa::BackupTreeNode* node) {
        return node->FindSubControl(L"fullBackup_treeItem_name")->GetText().GetData();
    }
    static DuiLib::CCheckBoxUI* boxOf(Vessa::BackupTreeNode* node) {
        return dynamic_cast<DuiLib::CCheckBoxUI*>(node->FindSubControl(L"fullBackup_treeItem_check"));
    }
    // A double click as the node sends it, then the deferred clicks of the nodes it added.
    void open(Vessa::BackupTreeNode* node) {
        node->GetManager()->SendNotify(node, DUI_MSGTYPE_ITEMDBCLICK, 0, 0);
        pump();
        pump();
    }
    // A click on a node's check box through the window's input.
    void press(Vessa::BackupTreeNode* node) {
        DuiLib::CCheckBoxUI* box = boxOf(node);
        ASSERT_NE(nullptr, box);
        // This is a toggle: two presses bring an enabled box back to where it was.
        box->Activate();
        pump();
    }
    // Runs the chooser as the panel's start button opens it.
    void chooser(const std::function<void(DuiLib::CWindowWnd&)>& actions) {
        // The start button belongs to the backup page, so that page is selected before the button
        // is used.
        ASSERT_TRUE(notify(L"leftRegion_backup", L"selectchanged"));
        pump();
        int ran = 0;
        // Registered before the click, because the click does not return until the dialog has
        // ended.
        onModal(kChooserClass, [&](DuiLib::CWindowWnd& window) {
            ++ran;
            pump();
            pump();
            // A failed ASSERT inside the actions leaves only that callback, so control still comes
            // back here and the dialog is closed below instead of blocking the test.
            actions(window);
            // Finish may have closed or hidden the window already, so only a window still on
            // screen is told to close. The message is posted, not sent, so the dialog is not torn
            // down while this callback is still on the stack.
            if (IsWindow(window.GetHWND()) && IsWindowVisible(window.GetHWND()))
                PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
        ASSERT_TRUE(notify(L"fullBackup_start", L"click"));
        // Exactly one run: zero would mean that the dialog never opened and that the checks in the
        // actions were silently skipped.
        ASSERT_EQ(1, ran);
    }
    // Takes a path below the folder that stands for C:, so "data/a" becomes C:\data\a; missing
    // parents are created too.
    void makeDir(const std::string& relative) { std::filesystem::create_directories(drivePath(relative)); }

    // Holds the folders behind the extra drive letters. It is declared before driveMap_, and
    // members are destroyed in reverse order, so the map goes before the folders it points to.
    testkit::TempDir other_;
    std::unique_ptr<testkit::ScopedEnv> driveMap_;
};

TEST_F(BackupChooserTest, OnlyNtfsDrivesThePolicyLeavesAreOfferedAndAFirstSetupChecksThem) {
    chooser([&](DuiLib::CWindowWnd&) {
        ASSERT_NE(nullptr, root());
        EXPECT_FALSE(boxOf(root())->IsVisible()) << "the computer has no box of its own";
        EXPECT_TRUE(childrenOf(root()).empty()) << "the computer stays closed until the user opens it";
        open(root());
        const std::vector<Vessa::BackupTreeNode*> drives = childrenOf(root());
        ASSERT_EQ(1u, drives.size()) << "D: is FAT32, E: is hidden by the policy";
        EXPECT_EQ(L"C:", drives[0]->itemInfo.item->path);
        // Only the end of the name is checked, because the text before the letter may vary.
        EXPECT_NE(std::wstring::npos, nameOf(drives[0]).find(L" (C:)"));
        EXPECT_TRUE(boxOf(drives[0])->GetCheck()) << "a first setup offers every drive checked";
        EXPECT_FALSE(ctl(L"fullBackUpTree_next")->IsEnabled()) << "next waits for the first click on a box";
        // The drive starts checked, so the first press leaves nothing checked and next stays
        // disabled; the second checks it again and enables next.
        press(drives[0]);
        EXPECT_FALSE(boxOf(drives[0])->GetCheck());
        EXPECT_FALSE(ctl(L"fullBackUpTree_next")->IsEnabled()) << "nothing checked";
        press(drives[0]);
        EXPECT_TRUE(ctl(L"fullBackUpTree_next")->IsEnabled());
    });
}

TEST_F(BackupChooserTest, FoldersTheServerExcludesAreGreyOrNotListed) {
    makeDir("tree/keep/inner");
    makeDir("tree/skip/inner");
    makeDir("tree/hid");
    std::filesystem::create_directories(drivePath("tree"));
    // The hidden attribute has the value 2, the same bit as the mask in the rule below. The
    // folder's attributes are 0x10 | 0x02, so they meet the mask, while the plain folders beside
    // it do not.
    ASSERT_TRUE(SetFileAttributesW(L"C:\\tree\\hid", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    serverRule(L"<BackupDisablePath=C:\\tree\\skip><BackupDisableAttr=2>");
    chooser([&](DuiLib::CWindowWnd&) {
        open(root());
        Vessa::BackupTreeNode* c = child(root(), L"C:");
        ASSERT_NE(nullptr, c);
        open(c);
        // From here on the local name hides the fixture's tree() method inside this callback.
        Vessa::BackupTreeNode* tree = child(c, L"C:\\tree");
        ASSERT_NE(nullptr, tree);
        open(tree);
        EXPECT_EQ(nullptr, child(tree, L"C:\\tree\\hid")) << "its attributes exclude it";
        Vessa::BackupTreeNode* keep = child(tree, L"C:\\tree\\keep");
        Vessa::BackupTreeNode* skip = child(tree, L"C:\\tree\\skip");
        ASSERT_NE(nullptr, keep);
        ASSERT_NE(nullptr, skip);
        EXPECT_TRUE(boxOf(keep)->IsEnabled());
        EXPECT_FALSE(boxOf(skip)->IsEnabled());
        EXPECT_FALSE(boxOf(skip)->GetCheck());
        auto* label = dynamic_cast<DuiLib::CLabelUI*>(skip->FindSubControl(L"fullBackup_treeItem_name"));
        // Opaque light grey: the top byte is the alpha, the other three the colour.
        EXPECT_EQ(0xFFBBBBBBu, label->GetTextColor());
        // The folder does have a subfolder on the disk, so an empty result shows that opening was
        // refused and not that there was nothing to list.
        open(skip);
        EXPECT_TRUE(childrenOf(skip).empty()) << "an excluded folder cannot be opened";
        press(skip);
        EXPECT_FALSE(boxOf(skip)->GetCheck()) << "nor checked";
        // Opened before it is pressed, because the check below needs a listed child whose box can
        // follow its parent's.
        open(keep);
        EXPECT_EQ(1u, childrenOf(keep).size());
        // Unchecking a folder unchecks what was listed below it.
        press(keep);
        EXPECT_FALSE(boxOf(childrenOf(keep)[0])->GetCheck());
    });
}

TEST_F(BackupChooserTest, AFirstSetupFindsTheDefaultFolderOnTheCloudPageAndFinishHandsThePathsToTheEngine) {
    makeDir("data/a");
    makeDir("data/b");
    // A folder of the default name that an earlier backup of this computer left in My Files, and
    // one with "(1)".
    std::wstring device;
    // This first run sets up no task: it reads the computer's name, which the default folder name
    // is built from, and is then closed by chooser(). The name is copied out because the nodes
    // belong to the dialog.
    chooser([&](DuiLib::CWindowWnd&) { device = root()->itemInfo.item->name; });
    const std::string base = zplat::wideToUtf8(commonText(L"myspace_backup_folder_name") + L" " + device);
    // With both the plain name and "(1)" taken, the first free number is 2, which the create step
    // below expects.
    for (const std::string& name : {base, base + "(1)"}) {
        Json::Value body(Json::objectValue);
        body["name"] = name;
        body["parent"] = 0;
        body["extraType"] = "computer";
        int status = 0;
        serverCall("POST", "/ufm/api/v2/folders/" + std::to_string(kAlice) + "/", body, "alice", &status);
        ASSERT_EQ(201, status);
    }
    // The cloud page reads My Files from the cache: list it once as the My Files page would.
    Path top = userContext()->getPathMgr()->makePath();
    top.id = 0;
    std::list<FILE_DIR_INFO> listed;
    int64_t total = 0;
    PageParam page;
    // Has to come before the second run of the chooser, whose cloud page would otherwise have no
    // rows to show.
    ASSERT_EQ(0,
              ProxyMgr::getInstance(userContext())->listPage(userContext(), top, listed, page, total, true));

    const std::wstring myFiles = commonText(L"myFile_base_name") + L"\\";
    chooser([&](DuiLib::CWindowWnd& window) {
        open(root());
        Vessa::BackupTreeNode* c = child(root(), L"C:");
        ASSERT_NE(nullptr, c);
        open(c);
        Vessa::BackupTreeNode* data = child(c, L"C:\\data");
        ASSERT_NE(nullptr, data);
        open(data);
        // Everything below C: starts checked, so this press takes one folder out of a fully
        // selected drive.
        press(child(data, L"C:\\data\\b"));
        ASSERT_TRUE(ctl(L"fullBackUpTree_next")->IsEnabled());
        ASSERT_TRUE(click(L"fullBackUpTree_next"));
        // With folders to choose from, the page starts on the existing ones: the list shows and
        // the field for a new name is hidden.
        EXPECT_TRUE(ctl(L"fullBackUpTree_remotePathList")->IsVisible());
        EXPECT_FALSE(ctl(L"fullBackUpTree_remotePath")->IsVisible());
        EXPECT_TRUE(ctl(L"fullBackUpTree_finish")->IsEnabled()) << "the default folder's row is selected";
        auto* rows = dynamic_cast<DuiLib::CListUI*>(ctl(L"fullBackUpTree_remotePathList"));
        ASSERT_EQ(2, rows->GetCount());
        // "create" proposes the first free number.
        ASSERT_TRUE(click(L"fullBackUpTree_create"));
        EXPECT_EQ(myFiles + zplat::utf8ToWide(base) + L"(2)",
                  std::wstring(ctl(L"fullBackUpTree_remotePath")->GetText().GetData()));
        // Goes back to the existing folders, so finish uses the selected row and not the proposed
        // name; finish being enabled shows that the selection survived the switch.
        ASSERT_TRUE(click(L"fullBackUpTree_exist"));
        EXPECT_TRUE(ctl(L"fullBackUpTree_finish")->IsEnabled());
        ASSERT_TRUE(click(L"fullBackUpTree_finish"));
        EXPECT_FALSE(IsWindowVisible(window.GetHWND()));
    });
    EXPECT_EQ(L"", stripText()) << "no failure to set the task up";
    std::set<std::wstring> selected, excluded;
    ASSERT_EQ(0, FullsaveMgr::getInstance(userContext())->getPathInfo(selected, excluded));
    // The drive stands for everything on it, so C:\data\a appears in neither set and only the
    // unchecked folder is stored as an exception.
    EXPECT_EQ(std::set<std::wstring>{L"C:"}, selected);
    EXPECT_EQ(std::set<std::wstring>{L"C:\\data\\b"}, excluded);
    // The panel follows the engine with a delay, so this waits instead of checking at once.
    EXPECT_TRUE(waitFor([&] { return ctl(L"fullBackup_haveTask")->IsVisible(); }));

    // Reopened to change the task: the folders on the way to its paths open by themselves.
    onModal(kChooserClass, [&](DuiLib::CWindowWnd& window) {
        pump();
        // A change of the paths has no cloud page to go on to, so finish takes the place of next.
        EXPECT_FALSE(ctl(L"fullBackUpTree_next")->IsVisible());
        EXPECT_TRUE(ctl(L"fullBackUpTree_finish")->IsVisible());
        // Only the computer is opened by hand; the two expanded folders below must come from the
        // stored paths.
        open(root());
        Vessa::BackupTreeNode* c = child(root(), L"C:");
        ASSERT_NE(nullptr, c);
        EXPECT_TRUE(c->IsExpanded()) << "C: opened by itself";
        Vessa::BackupTreeNode* data = child(c, L"C:\\data");
        ASSERT_NE(nullptr, data);
        EXPECT_TRUE(data->IsExpanded()) << "C:\\data opened by itself";
        ASSERT_NE(nullptr, child(data, L"C:\\data\\b"));
        EXPECT_FALSE(boxOf(child(data, L"C:\\data\\b"))->GetCheck());
        EXPECT_TRUE(boxOf(child(data, L"C:\\data\\a"))->GetCheck());
        // This callback does not go through chooser(), so it has to close the dialog itself or the
        // click below would not return.
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    ASSERT_TRUE(notify(L"fullBackup_setTask", L"click"));
}

TEST_F(BackupChooserTest, EveryDriveUpToZIsOffered) {
    // Twenty-six drive letters: their roots need more room than a small fixed buffer holds.
    const char* drives = std::getenv("ZIVRA_DRIVES");
    std::string map = drives ? drives : "";
    // Cuts at the first semicolon, so "C=x;D=y:FAT32;E=z" becomes "C=x" and the entries from SetUp
    // are dropped; with no semicolon the whole text stays.
    map = map.substr(0, map.find(';'));  // the test's own C:
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // C is in the map already, and a second entry for it would be a duplicate.
        if (letter == 'C') continue;
        const std::string folder = other_.path() + "/all/" + std::string(1, letter);
        std::filesystem::create_directories(folder);
        map += ";" + std::string(1, letter) + "=" + folder;
    }
    // Ends with the test body, before the fixture's own setting is undone, so the two unwind in
    // the right order.
    testkit::ScopedEnv all("ZIVRA_DRIVES", map);
    HKEY key = nullptr;
    ASSERT_EQ(
        ERROR_SUCCESS,
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
                      0, KEY_WRITE, &key));
    // Clears the bit that SetUp set for E; with it left in place only 25 drives would be offered.
    const DWORD none = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"NoDrives", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&none), sizeof(none)));
    RegCloseKey(key);
    chooser([&](DuiLib::CWindowWnd&) {
        open(root());
        const std::vector<Vessa::BackupTreeNode*> offered = childrenOf(root());
        ASSERT_EQ(26u, offered.size());
        // The map begins with C, yet A must come first, so the order is by letter and not by
        // entry.
        EXPECT_EQ(L"A:", offered.front()->itemInfo.item->path);
        EXPECT_EQ(L"Z:", offered.back()->itemInfo.item->path);
    });
}

}  // namespace
