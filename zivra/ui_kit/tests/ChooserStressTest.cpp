// Full-size runs of the two choosers: a local folder of 20 000 entries opened in the classic
// dialog, and a cloud folder of 5 000 children expanded in the picker, each shown whole and in
// order. The time each took to show is printed for the closing figures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "platform/ini/Ini.h"
#include "platform/shelldlg/ClassicFileDialog.h"
#include "platform/text/Text.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/MyFileCommonFileDialogNotify.h"
#include "zivra/controls/tests/NotifyTestSupport.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures real time; the clock that the tests move forward by hand has no part in it.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lists every child of a folder, page after page (the program's own notify shows the first page).
class WholeFolderNotify : public Vessa::MyFileCommonFileDialogNotify {
public:
    using MyFileCommonFileDialogNotify::MyFileCommonFileDialogNotify;
    // An item that is null, has no data or is at level 0 goes to the base class. Any other folder
    // is read in pages of 1000 and appended to items, 0 for success and -2 when a page fails; the
    // pages read before the failure stay in items.
    int listRootItems(const Vessa::CommonFileDialogItemPtr& item,
                      Vessa::CommonFileDialogItemList& items) override {
        if (!item || !item->data || item->data->level == 0)
            return MyFileCommonFileDialogNotify::listRootItems(item, items);
        UserContext* context = item->data->userContext;
        Path folder = context->getPathMgr()->makePath();
        folder.id = item->data->id;
        for (int64_t offset = 0;; offset += 1000) {
            PageParam page;
            page.offset = offset;
            page.limit = 1000;
            // Each page asks for the same order; with a different one, entries could be repeated
            // or missed where two pages meet.
            page.order.push_back(OrderParam("type", "asc"));
            page.order.push_back(OrderParam("name", "asc"));
            std::list<FILE_DIR_INFO> entries;
            int64_t total = 0;
            if (context->getSyncFileSystemMgr()->listPage(folder, entries, page, total) != 0) return -2;
            for (const FILE_DIR_INFO& entry : entries) {
                auto child = std::make_shared<Vessa::st_CommonFileDialogItem>();
                child->name = entry.name;
                child->path = item->path + L"\\" + entry.name;
                child->isFile = entry.type == 0 ? 0 : 1;
                child->expandable = 1;
                child->data = std::make_shared<st_CommonFileDialogItemData>();
                child->data->id = entry.id;
                // The child takes its parent's context, so its own expansion asks the same user's
                // file system.
                child->data->userContext = context;
                child->owner = this;
                items.push_back(child);
            }
            // A short page or a reached total ends the loop. With 5000 entries the fifth page, at
            // offset 4000, is the last and no empty sixth is asked for; with 1500 the second page
            // holds 500 and ends it.
            if (entries.size() < 1000 || offset + 1000 >= total) return 0;
        }
    }
};

// Signs a user in and prepares that user's settings folder, so that a chooser can read its
// remembered path from Config.ini.
class ChooserStressTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        // Alice's own settings file, where the chooser remembers its folder.
        ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", L"1001"));
        // The user id must be recorded first, since the path is built from it and is empty without
        // one. The folder is made here because writing a setting does not create it.
        ASSERT_EQ(0, createDirectories(getParentPath(Vessa::getUserConfigPath())));
    }
};

// Fills a folder with files, lets the chooser open there through its remembered path, and compares
// the whole list as well as the two paths picked.
TEST_F(ChooserStressTest, ALocalFolderOfManyEntriesShowsWholeInOrder) {
    const int count = testkit::stressSize(20000, 2000);
    const std::string folder = drivePath("many");
    ::mkdir(folder.c_str(), 0700);
    std::vector<std::wstring> expected;
    char name[32];
    for (int i = 0; i < count; ++i) {
        // Five digits with leading zeros make the order by name the order by number; without them
        // "f10" would come before "f2".
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        ASSERT_TRUE(testkit::writeFile(folder + "/" + name, "x"));
        expected.push_back(zplat::utf8ToWide(name));
    }
    // The remembered path names a file, not the folder, and must be written before the chooser is
    // shown.
    WritePrivateProfileStringW(L"SETTINGS", L"UploadPath", L"C:\\many\\f00000.txt",
                               Vessa::getUserConfigPath().c_str());
    double shownAfter = 0;
    // Taken before the chooser is built, so the figure includes opening the dialog and filling its
    // list.
    const Clock::time_point start = Clock::now();
    std::vector<std::wstring> listed;
    // Registered before show, which returns only when the dialog is closed; the checks run inside
    // that call.
    onModal(zplat::classicFileDialogClassName(), [&](DuiLib::CWindowWnd& window) {
        auto& d = dynamic_cast<zplat::ClassicFileDialogWnd&>(window);
        pump();
        // Read before the list is copied and compared, so the checks do not add to the time.
        shownAfter = secondsSince(start);
        listed = d.Listed();
        EXPECT_EQ(static_cast<DuiLib::CListUI*>(d.Manager().FindControl(L"cd_list"))->GetCount(), count);
        // The first and the last entry, so that both ends of the list are shown to be selectable
        // and to come back in order.
        EXPECT_TRUE(d.SelectItems({expected.front(), expected.back()}));
        EXPECT_TRUE(d.PressOk());
        // Posted, so it is handled after this handler has returned; should OK not have ended the
        // dialog, it closes all the same.
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    ShellFileDialogParam param;
    ShellCommonFileDialog chooser(&param);
    std::vector<std::wstring> paths;
    ASSERT_TRUE(chooser.show(paths));
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(paths,
              (std::vector<std::wstring>{L"C:\\many\\" + expected.front(), L"C:\\many\\" + expected.back()}));
    std::printf("figure local_chooser_entries: %d shown after %.2f s\n", count, shownAfter);
}

// Expands one large cloud folder in the picker and compares the nodes shown with the server's own
// list, so the paging of WholeFolderNotify is tested along with the tree.
TEST_F(ChooserStressTest, ACloudFolderOfManyChildrenExpandsWholeInOrder) {
    const int count = testkit::stressSize(5000, 1500);
    const std::string token = cloud().signIn("alice", "alice-pass");
    ASSERT_FALSE(token.empty());
    const int64_t big = notifytest::makeFolder(cloud(), token, notifytest::kAlice, 0, "big");
    notifytest::addChildren(cloud(), notifytest::kAlice, big, count, "c", 0);
    std::vector<std::wstring> expected;
    for (const std::string& s : notifytest::serverChildren(cloud(), token, notifytest::kAlice, big))
        expected.push_back(zplat::utf8ToWide(s));
    // Makes sure that the server holds all the children; a short expected list would make the
    // comparison below prove less.
    ASSERT_EQ(expected.size(), static_cast<size_t>(count));
    std::unique_ptr<Vessa::CommonFileDialog> dialog(
        Vessa::CommonFileDialog::create(L"skin\\en\\", nullptr, L"", L"VessaCommonFileDialog", L"picker", L"",
                                        L"", L"CommonFileDialogFrame.xml", nullptr));
    dialog->setNotify(new WholeFolderNotify(userContext(), 2057));
    for (int i = 0; i < 2; ++i) onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    double expandedIn = 0;
    onModal(L"VessaCommonFileDialog", [&](DuiLib::CWindowWnd& window) {
        DuiLib::CPaintManagerUI& m = *managerOf(L"CommonFileDialog_treeView");
        auto* tree = static_cast<DuiLib::CTreeViewUI*>(m.FindControl(L"CommonFileDialog_treeView"));
        // The root asks for its expansion a second after it is shown (on the tests' clock).
        ASSERT_TRUE(waitFor([&] {
            advance(200);
            // More than one item means that the root has got its children, among them "big".
            return tree->GetCount() > 1;
        }));
        Vessa::CommonFileDialogTreeNode* node = nullptr;
        // Nodes are found by name and not by position, since the root may hold other folders too.
        for (int i = 0; i < tree->GetCount(); ++i)
            if (auto* n = dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i)))
                if (n->item()->name == L"big") node = n;
        ASSERT_NE(node, nullptr);
        // Starts after the root's expansion, so only that of "big" is measured.
        const Clock::time_point start = Clock::now();
        // Sends the double-click notification itself, so the node need not be in view.
        m.SendNotify(node, DUI_MSGTYPE_ITEMDBCLICK);
        pump();
        expandedIn = secondsSince(start);
        std::vector<std::wstring> shown;
        // The tree is a flat list in which children follow their parent: with "big" at index 3,
        // its first child is at 4. The second bound in the loop keeps a tree that is too short
        // from being read past its end; the comparison then fails.
        const int first = tree->GetItemIndex(node) + 1;
        for (int i = first; i < first + count && i < tree->GetCount(); ++i)
            shown.push_back(dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i))->item()->name);
        EXPECT_EQ(shown, expected);
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    // Closing the picker without a choice gives -1. The call blocks until then, so the handler
    // above has run and expandedIn is set when it is printed.
    EXPECT_EQ(dialog->showModal(nullptr, 8), -1);
    std::printf("figure picker_children: %d shown after %.2f s\n", count, expandedIn);
}

}  // namespace
