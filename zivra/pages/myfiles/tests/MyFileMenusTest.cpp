// The My Files menus and moving by drag in the real main window signed in to the test cloud: one
// table of selections against the items both menus show, the items' operations, and selected
// items dragged onto a folder row.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cloudwire/model/LoginInfo.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/pages/myfiles/tests/MyFileTransfersFixture.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using myfilestest::kAlice;
using myfilestest::MyFileTransfersTest;

// Puts files and folders into the test cloud, opens the page, selects rows and then drives the
// page mostly through notifications rather than real mouse work. What a menu shows depends on the
// selection and on two switches, so these must be in place before shownItems builds one. It hands
// the menu to the page and reads back what was left visible. The later tests send item choices or
// a drag notification and read the outcome from the page's history, the row's focus, the answered
// notices, the server's tasks and the folders' contents.
class MyFileMenusTest : public MyFileTransfersTest {
protected:
    // The ids the menu shows once the page has handled its "menuadded"; null when the page hid
    // the whole menu.
    std::unique_ptr<std::set<int>> shownItems(const wchar_t* owner, const wchar_t* menuFile) {
        DuiLib::CControlUI* control = ctl(owner);
        EXPECT_NE(control, nullptr);
        if (control == nullptr) return nullptr;
        auto* menu = new DuiLib::CMenuWnd(control, menuFile);
        EXPECT_TRUE(menu->Init(mainFrame().GetHWND(), POINT{10, 10}));
        mainManager().SendNotify(control, L"menuadded", reinterpret_cast<WPARAM>(menu));
        pump();
        std::unique_ptr<std::set<int>> shown;
        // A window that is gone after the notification is how a hidden menu is told from one that
        // stayed open with no visible item. The first gives null, the second an empty set.
        if (menu->GetHWND() != nullptr && IsWindow(menu->GetHWND())) {
            shown = std::make_unique<std::set<int>>();
            for (int id = 0; id <= 20; ++id) {
                DuiLib::CMenuElementUI* item = menu->GetMenuItemById(id);
                if (item != nullptr && item->IsVisible()) shown->insert(id);
            }
            // The window goes before the object that serves it is deleted. The ids were copied
            // into the set, so nothing returned refers to the menu.
            DestroyWindow(menu->GetHWND());
        }
        delete menu;
        return shown;
    }
    // Reads the current flags first and writes them all back, so only the unzip flag changes and
    // the others keep their values.
    void setUnzipSwitch(bool on) {
        VipRespInfo flags;
        userContext()->getUserInfoMgr()->getVipFlags(flags);
        flags.packageOnlineCompressionable = on;
        userContext()->getUserInfoMgr()->setVipFlags(flags);
    }
};

// Makes the failure text for a set of ids: 3 and 14 give "3 14 ", null gives "no menu", and an
// empty set gives an empty text.
std::string describe(const std::unique_ptr<std::set<int>>& ids) {
    if (!ids) return "no menu";
    std::string text;
    for (int id : *ids) text += std::to_string(id) + " ";
    return text;
}

TEST_F(MyFileMenusTest, EachSelectionShowsTheItemsItsMenusAllow) {
    // Ids in this order: the device folders before the infected file (the walk meets them first).
    const int64_t folder = makeFolder(kAlice, 0, "Folder");
    const int64_t computer = seedOne(0, "Computer", 0, "computer");
    const int64_t disk = seedOne(0, "Disk", 0, "disk");
    const int64_t text = seed(0, 1, "notes", 1, ".txt").front();
    const int64_t doc = seed(0, 1, "plan", 1, ".docx").front();
    const int64_t zip = seed(0, 1, "bundle", 1, ".zip").front();
    const int64_t upperZip = seed(0, 1, "CAPS", 1, ".ZIP").front();
    const int64_t bare = seed(0, 1, "README", 1).front();
    const int64_t infected = seed(0, 1, "bad", 1, ".exe", "", 5).front();
    openPage();

    using Ids = std::set<int>;
    // The expected sets are held by pointer so that null can mean that no menu opens. They point
    // at the locals below, which must outlive the table.
    struct Case {
        const char* what;
        std::vector<int64_t> selected;
        bool unzipSwitch;
        int onlineEditOnOff;
        const Ids* context;  // null: no menu
        const Ids* more;
    };
    // The sets differ by a few ids. From this plain file set, the preview switch adds 11 for a
    // text or a document, a document has 12 whatever that switch says, and a lower-case .zip adds
    // 13 while unzip is on. Several selected items bring 14.
    const Ids fileItems{1, 2, 3, 6, 7, 8, 9, 10};
    const Ids textPreview{1, 2, 3, 6, 7, 8, 9, 10, 11};
    const Ids docBoth{1, 2, 3, 6, 7, 8, 9, 10, 11, 12};
    const Ids docEdit{1, 2, 3, 6, 7, 8, 9, 10, 12};
    const Ids zipItems{1, 2, 3, 6, 7, 8, 9, 10, 13};
    const Ids folderItems{0, 1, 2, 3, 6, 7, 8, 9};
    const Ids deviceItems{0, 1, 2, 3, 9};
    const Ids severalItems{3, 6, 7, 8, 14};
    const Ids severalWithDevice{3, 14};
    const Ids moreFile{0, 1, 2, 3, 4, 5, 6};
    const Ids moreText{0, 1, 2, 3, 4, 5, 6, 11};
    const Ids moreDocBoth{0, 1, 2, 3, 4, 5, 6, 11, 12};
    const Ids moreDocEdit{0, 1, 2, 3, 4, 5, 6, 12};
    const Ids moreFolder{0, 1, 2, 3, 4, 5};
    const Ids moreDevice{5};
    const Ids moreSeveral{2, 3, 4};
    // Not the same as null: the More menu opens but none of its probed items is visible.
    const Ids none{};
    // An infected file takes away only the context menu; the More menu stays as it would be
    // otherwise. The last two rows show that order matters: with the disk met first, the context
    // menu still opens with 3 and 14, although an infected file is selected too.
    const Case cases[] = {
        {"nothing selected", {}, true, 1, nullptr, nullptr},
        {"an infected file", {infected}, true, 1, nullptr, &moreFile},
        {"a text, online preview off", {text}, true, 0, &fileItems, &moreFile},
        {"a text, online preview on", {text}, true, 1, &textPreview, &moreText},
        {"a document, online preview on", {doc}, true, 1, &docBoth, &moreDocBoth},
        {"a document, online preview absent", {doc}, true, 0, &docEdit, &moreDocEdit},
        {"an archive, unzip on", {zip}, true, 0, &zipItems, &moreFile},
        {"an archive, unzip off", {zip}, false, 0, &fileItems, &moreFile},
        {"an archive in capitals", {upperZip}, true, 0, &fileItems, &moreFile},
        {"a file without extension", {bare}, true, 1, &fileItems, &moreFile},
        {"a folder", {folder}, true, 1, &folderItems, &moreFolder},
        {"a computer folder", {computer}, true, 1, &deviceItems, &moreDevice},
        {"a file and a folder", {text, folder}, true, 1, &severalItems, &moreSeveral},
        {"three with a disk", {text, disk, doc}, true, 1, &severalWithDevice, &none},
        {"several with an infected file", {text, folder, infected}, true, 1, nullptr, &moreSeveral},
        {"a disk met before the infected file", {disk, infected}, true, 1, &severalWithDevice, &none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both switches are set for every row, so no row depends on what the one before it left
        // behind.
        setUnzipSwitch(c.unzipSwitch);
        Vessa::setUserConfigValue(L"SETTINGS", L"OnlineEditOnOff", c.onlineEditOnOff);
        // With no row to select, the selection is cleared and the page is told of it explicitly,
        // then pumped, so that it has handled the empty selection before the menus are built.
        if (c.selected.empty()) {
            list()->UnSelectAllItems();
            mainManager().SendNotify(list(), L"selectItemChanged");
            pump();
        } else {
            selectSettled(c.selected);
        }
        const std::unique_ptr<std::set<int>> context =
            shownItems(L"myFile_listView", L"myFileContextMenu.xml");
        // Presence is compared first and the contents only when both sides exist, so a missing
        // menu is reported as a failure and never dereferenced.
        EXPECT_EQ(c.context != nullptr, context != nullptr) << describe(context);
        if (c.context != nullptr && context) {
            EXPECT_EQ(*c.context, *context) << describe(context);
        }
        const std::unique_ptr<std::set<int>> more = shownItems(L"myFile_more", L"myFileMoreMenu.xml");
        EXPECT_EQ(c.more != nullptr, more != nullptr) << describe(more);
        if (c.more != nullptr && more) {
            EXPECT_EQ(*c.more, *more) << describe(more);
        }
    }
}

TEST_F(MyFileMenusTest, MenuItemsRunTheirOperationsAndUnknownIdsNothing) {
    const int64_t folder = makeFolder(kAlice, 0, "Folder");
    seedOne(folder, "inside", 1);
    openPage();
    selectSettled({folder});
    cloud().clearJournal();
    // An id outside either table does nothing.
    ASSERT_TRUE(notify(L"myFile_listView", L"menuitemclick", 0, 15));
    // 7 is an item of the context menu but not of the More menu, so this also shows that an id is
    // looked up by the menu it came from.
    ASSERT_TRUE(notify(L"myFile_more", L"menuitemclick", 0, 7));
    pump();
    EXPECT_EQ(1u, history().size());
    EXPECT_TRUE(unscriptedModals().empty());
    // Item 0 enters the folder.
    ASSERT_TRUE(notify(L"myFile_listView", L"menuitemclick", 0, 0));
    pump();
    EXPECT_EQ((std::vector<int64_t>{0, folder}), history());
}

// The "More" button opens its own menu for the selection (a folder: no versions), and the item
// chosen there runs: its rename opens the row's name.
TEST_F(MyFileMenusTest, TheMoreButtonOpensItsMenuAndItsChoiceRuns) {
    const int64_t file = makeFolder(kAlice, 0, "Folder");
    openPage();
    selectSettled({file});
    ASSERT_TRUE(ctl(L"myFile_more")->IsVisible());
    std::set<int> shown;
    // The handler is set before the click because the menu is handled while the click is still
    // being processed. An ASSERT inside it leaves only the handler, so the results are checked
    // again afterwards.
    onModal(L"DuiMenuWnd", [&](DuiLib::CWindowWnd& window) {
        auto& menu = dynamic_cast<DuiLib::CMenuWnd&>(window);
        EXPECT_EQ(ctl(L"myFile_more"), menu.GetOwner());
        for (int id = 0; id <= 20; ++id) {
            DuiLib::CMenuElementUI* item = menu.GetMenuItemById(id);
            if (item != nullptr && item->IsVisible()) shown.insert(id);
        }
        DuiLib::CMenuElementUI* rename = menu.GetMenuItemById(5);
        ASSERT_NE(rename, nullptr);
        menu.Chosen(rename);
    });
    ASSERT_TRUE(click(L"myFile_more"));
    pump();
    EXPECT_TRUE(unscriptedModals().empty());
    EXPECT_EQ((std::set<int>{0, 1, 2, 3, 4, 5}), shown);
    DuiLib::CControlUI* name = rowOf(list(), file)->FindSubControl(L"myFile_listName");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->IsFocused()) << "the menu's rename opened the name";
    EXPECT_FALSE(ctl(L"myFile_more")->IsContextMenuUsed()) << "the button's own right-click stays off";
}

// Two files dragged onto a folder that holds one of their names: the move is confirmed, then the
// name clash, and both move.
TEST_F(MyFileMenusTest, FilesDraggedOntoAFolderRowMoveThereAfterBothQuestions) {
    const int64_t box = makeFolder(kAlice, 0, "Abox");
    seedOne(box, "same", 1);  // "same0"
    const int64_t same = seedOne(0, "same", 1);
    const int64_t other = seedOne(0, "other", 1);
    const int64_t third = seedOne(0, "third", 1);
    openPage();
    ASSERT_EQ(box, rowsOf(list()).front()->getFileNode().fileInfo.id);

    // The length of answers is also the number of questions expected: {true, false} means the move
    // is accepted, the clash question follows, and it is declined.
    struct Case {
        const char* what;
        int64_t target;             // the row under the mouse
        std::vector<bool> answers;  // the questions the user answers, in order
        bool moved;
    };
    // Only the last row moves anything, and it has to stay last: all rows share the same two
    // dragged files, which must still be in the root folder when the next row selects them.
    const Case cases[] = {
        {"onto a selected row", same, {}, false},   {"onto a file", third, {}, false},
        {"the move declined", box, {false}, false}, {"the name clash declined", box, {true, false}, false},
        {"both accepted", box, {true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud().clearJournal();
        // Both counts are taken before the drag because ends and notices add up over the rows.
        // Starting from no notices, the two declined rows leave 1 + 2 = 3, so the last row finds
        // its questions at indexes 3 and 4.
        const size_t ends = taskEnds();
        const size_t asked = answeredNotices().size();
        for (bool answer : c.answers) answerNotice(answer);
        selectSettled({same, other});
        // The pointer over the target row, where the drag ends.
        const RECT over = rowOf(list(), c.target)->GetPos();
        // The drag notification carries no target, so the list must already have the row under the
        // mouse as its current one. The move goes to the middle of the row, and the next line
        // checks that it was taken before the drag ends.
        SendMessageW(mainManager().GetPaintWindow(), WM_MOUSEMOVE, 0,
                     MAKELPARAM((over.left + over.right) / 2, (over.top + over.bottom) / 2));
        ASSERT_EQ(list()->GetItemIndex(rowOf(list(), c.target)), list()->GetCurEnter());
        ASSERT_TRUE(notify(L"myFile_listView", L"itemDragMove"));
        pump();
        ASSERT_EQ(asked + c.answers.size(), answeredNotices().size());
        if (!c.answers.empty()) {
            EXPECT_EQ(msgText(L"msg_moveConfirm_notice"), answeredNotices()[asked]);
        }
        if (c.answers.size() > 1) {
            EXPECT_EQ(msgText(L"msg_savefile_copymove_text_key"), answeredNotices()[asked + 1]);
        }
        if (!c.moved) {
            EXPECT_TRUE(serverTasks().empty());
            continue;
        }
        ASSERT_EQ(1u, serverTasks().size());
        EXPECT_EQ((std::set<int64_t>{same, other}), idsOfTask(serverTasks().front()));
        // The task's end is awaited before the folders are read, since the files may not have
        // moved when the task first appears.
        waitForTaskEnds(ends, 1);
        // Three names are the seeded "same0", "other0" and the renamed clash. The root folder is
        // checked too, since a copy would give the same three names here but leave the originals
        // behind.
        EXPECT_EQ(3u, namesIn(box).size()) << "both moved, the clashing one under a new name";
        EXPECT_EQ(1u, namesIn(box).count("other0"));
        EXPECT_EQ(0u, namesIn(0).count("other0"));
        EXPECT_EQ(0u, namesIn(0).count("same0"));
    }
}

}  // namespace
