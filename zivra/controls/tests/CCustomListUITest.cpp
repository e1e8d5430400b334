// The list control driven through the window's queue: its keys as notifications, a press on the
// empty room, dragging the selected rows with the drag window (opacity, items, clamping, hiding
// over the dragged rows, copy or move at the release), files dropped from outside, selecting all
// rows with the page's check box, and clearing the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zivra/controls/SkinConfMgr.h"
#include "zivra/controls/tests/ListTestSupport.h"

namespace {

using namespace DuiLib;
using rowtest::HeldKeys;

class CCustomListUITest : public listtest::ListPageTest {
protected:
    Vessa::BaseContainerElement* rowAt(int i) { return static_cast<Vessa::BaseContainerElement*>(list()->GetItemAt(i)); }
    POINT rowPoint(int i, int dx = 0) {
        const RECT r = list()->GetItemRect(i);
        return POINT{r.right - 60 + dx, (r.top + r.bottom) / 2};
    }
    void clickRow(int i) {
        ASSERT_TRUE(clickAt(&frame->manager(), rowPoint(i)));
        advance(Vessa::BaseContainerElement::kDelayedClickMs);
    }
    // Rows 0..n-1 with files: even ones files "Report i.docx", odd ones folders "Folder i".
    void giveFiles(int n) {
        for (int i = 0; i < n; ++i)
            setFile(list(), i, i % 2 == 0 ? L"Report " + std::to_wstring(i) + L".docx" : L"Folder " + std::to_wstring(i),
                    i % 2 == 0 ? 1 : 0);
    }
    std::vector<std::wstring> listNotifications() {
        return of(L"list", {L"itemdelete", L"listselectall", L"back", L"itemDragCopy", L"itemDragMove", L"itemDragFile",
                            L"selectItemChanged"});
    }
};

// Keys reach the list from the focused list or from a focused row (which hands on Backspace and
// A): Delete is only a notification, Ctrl+A is one and the list still selects every row,
// Backspace is one.
TEST_F(CCustomListUITest, KeysAsNotifications) {
    struct Case {
        const char* what;
        bool fromRow;
        UINT key;
        std::vector<UINT> modifiers;
        std::vector<std::wstring> notified;
        size_t selectedAfter;
    } cases[] = {
        {"Delete on the list", false, VK_DELETE, {}, {L"itemdelete"}, 1},
        {"Ctrl+A on the list", false, 'A', {VK_CONTROL}, {L"listselectall"}, 4},
        {"A alone", false, 'A', {}, {}, 1},
        {"Backspace on the list", false, VK_BACK, {}, {L"back"}, 1},
        {"Ctrl+A on a row", true, 'A', {VK_CONTROL}, {L"listselectall"}, 4},
        {"Backspace on a row", true, VK_BACK, {}, {L"back"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(4)));
        clickRow(1);
        if (!c.fromRow) list()->SetFocus();
        ASSERT_EQ(list()->GetSelects(), std::vector<int>{1});
        clearNotifications();
        key(c.key, c.modifiers);
        EXPECT_EQ(listNotifications(), c.notified);
        EXPECT_EQ(list()->GetSelects().size(), c.selectedAfter);
        closePage();
    }
    // The list's own arrow keys still work (the base saw them), and Delete left the selection.
    ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(4)));
    clickRow(1);
    list()->SetFocus();
    key(VK_DELETE);
    EXPECT_EQ(list()->GetCurSel(), 1);
    key(VK_DOWN);
    EXPECT_EQ(list()->GetCurSel(), 2);
}

// A press on the room below the rows clears the selection.
TEST_F(CCustomListUITest, APressOnTheEmptyRoomClearsTheSelection) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(3)));
    clickRow(0);
    {
        HeldKeys ctrl(window(), {VK_CONTROL});
        clickRow(2);
    }
    ASSERT_EQ(list()->GetSelects(), (std::vector<int>{0, 2}));
    ASSERT_TRUE(clickAt(&frame->manager(), POINT{100, 250}));
    EXPECT_TRUE(list()->GetSelects().empty());
    EXPECT_EQ(list()->GetCurSel(), -1);
    EXPECT_FALSE(rowAt(0)->IsSelected());
}

// A press on a selected row moved past 10 px makes the drag window of the selected rows (their
// icons and names, 205 of 255 opaque); it follows the pointer held inside the list, hides over
// the dragged rows, and the release reports a copy (Ctrl) or a move (a current row) or nothing.
TEST_F(CCustomListUITest, DraggingTheSelectedRows) {
    struct Case {
        const char* what;
        std::wstring listAttributes;
        bool dragAllowed;
        bool allSelected;  // selectAllItem: every row, and no current row
        bool ctrlAtRelease;
        bool window;
        std::vector<std::wstring> notified;
    } cases[] = {
        {"a move", L"droptarget=\"true\"", true, false, false, true, {L"itemDragMove"}},
        {"a copy", L"droptarget=\"true\"", true, false, true, true, {L"itemDragCopy"}},
        {"no current row: no move", L"droptarget=\"true\"", true, true, false, true, {}},
        {"no current row: still a copy", L"droptarget=\"true\"", true, true, true, true, {L"itemDragCopy"}},
        {"a list that takes no drops", L"", true, false, false, false, {}},
        {"the page forbids the drag", L"droptarget=\"true\"", false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(5, c.listAttributes)));
        giveFiles(5);
        list()->setItemDragEnabled(c.dragAllowed);
        if (c.allSelected) {
            list()->selectAllItem(true);
        } else {
            clickRow(1);
            HeldKeys ctrl(window(), {VK_CONTROL});
            clickRow(2);
        }
        const std::vector<int> dragged = list()->GetSelects();
        clearNotifications();
        // 30 px to the left along row 2: the drag starts, the pointer still over a dragged row.
        pressAndMove(rowPoint(2), rowPoint(2, -30), 3);
        EXPECT_EQ(list()->GetMouseMoveType(), 2);
        Vessa::DragDialog* dialog = list()->dragWindow();
        ASSERT_EQ(dialog != nullptr, c.window);
        if (dialog) {
            const HWND handle = dialog->windowHandle();
            ASSERT_TRUE(IsWindow(handle));
            EXPECT_EQ(dialog->manager().GetTransparent(), 205);
            EXPECT_FALSE(IsWindowVisible(handle)) << "over the dragged rows";
            // The items: each selected row's small icon and name, in the selection's order.
            CControlUI* firstName = dialog->manager().FindControl(L"DragText");
            CControlUI* firstIcon = dialog->manager().FindControl(L"Draglogo");
            const Vessa::BaseContainerElement* first = rowAt(dragged.front());
            EXPECT_EQ(firstName->GetText().str(), first->getFileNode().fileInfo.name);
            EXPECT_EQ(std::wstring(firstIcon->GetBkImage()),
                      Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(first->getFileNode().fileInfo.type,
                                                                           first->getFileNode().fileInfo.name, 0));
            EXPECT_EQ(dialog->height(), 62 + 28 * (static_cast<int>(std::min<size_t>(dragged.size(), 8)) - 1));
            // Over a row that is not dragged it shows, at the pointer.
            const int unselected = c.allSelected ? -1 : 4;
            if (unselected >= 0) {
                post(WM_MOUSEMOVE, MK_LBUTTON, rowPoint(unselected));
                EXPECT_TRUE(IsWindowVisible(handle));
                RECT r{};
                GetWindowRect(handle, &r);
                POINT expected = rowPoint(unselected);
                ClientToScreen(window(), &expected);
                EXPECT_EQ(r.left, expected.x);
                EXPECT_EQ(r.top, expected.y);
            }
            // Outside the list the window stays at the list's edge.
            post(WM_MOUSEMOVE, MK_LBUTTON, POINT{450, 380});
            RECT r{};
            GetWindowRect(handle, &r);
            POINT corner{list()->GetPos().right, list()->GetPos().bottom};
            ClientToScreen(window(), &corner);
            EXPECT_EQ(r.left, corner.x);
            EXPECT_EQ(r.top, corner.y);
            post(WM_MOUSEMOVE, MK_LBUTTON, rowPoint(2));
        }
        {
            HeldKeys ctrl(window(), c.ctrlAtRelease ? std::vector<UINT>{VK_CONTROL} : std::vector<UINT>{});
            release(rowPoint(2));
        }
        EXPECT_EQ(listNotifications(), c.notified);
        EXPECT_EQ(list()->dragWindow(), nullptr);
        EXPECT_EQ(list()->GetMouseMoveType(), 0);
        closePage();
    }
}

// Files dragged in from outside: the drop's paths in drop order, "itemDragFile" once, also on an
// empty list and on a row; the drag window that stood for the drag is gone; a list that takes no
// drops gets nothing.
TEST_F(CCustomListUITest, FilesDroppedFromOutside) {
    const std::vector<std::wstring> paths{L"C:\\Users\\a\\b.txt", L"C:\\Users\\a\\季度报告.docx", L"D:\\photos",
                                          L"C:\\Users\\a\\a.txt"};
    struct Case {
        const char* what;
        int rows;
        std::wstring listAttributes;
        const wchar_t* target;
        bool taken;
    } cases[] = {
        {"an empty list", 0, L"droptarget=\"true\"", L"list", true},
        {"on a row", 3, L"droptarget=\"true\"", L"row1", true},
        {"a list that takes no drops", 0, L"", L"list", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(c.rows, c.listAttributes)));
        DWORD effect = DROPEFFECT_NONE;
        ASSERT_TRUE(dropFiles(c.target, paths, 0, &effect));
        EXPECT_EQ(listNotifications(), c.taken ? std::vector<std::wstring>{L"itemDragFile"} : std::vector<std::wstring>{});
        EXPECT_EQ(list()->getDropFiles(), c.taken ? paths : std::vector<std::wstring>{});
        EXPECT_EQ(effect != DROPEFFECT_NONE, c.taken);
        EXPECT_EQ(list()->dragWindow(), nullptr);
        if (c.taken) {
            // The next drop's paths replace these.
            clearNotifications();
            ASSERT_TRUE(dropFiles(c.target, {L"C:\\one.txt"}));
            EXPECT_EQ(list()->getDropFiles(), std::vector<std::wstring>{L"C:\\one.txt"});
            EXPECT_EQ(listNotifications(), std::vector<std::wstring>{L"itemDragFile"});
        }
        closePage();
    }
}

// While files from outside are over the list, an invisible drag window stands for the drag, and
// the pointer reaches the rows as a mouse move of the window; leaving closes it.
TEST_F(CCustomListUITest, AnOutsideDragInProgress) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(3, L"droptarget=\"true\"")));
    IDataObject* data = dui::createFileDataObject({L"C:\\a.txt"});
    POINT over = rowPoint(1);
    DWORD effect = DROPEFFECT_COPY;
    list()->OnDragEnter(data, 0, POINTL{over.x, over.y}, &effect);
    pump();
    Vessa::DragDialog* dialog = list()->dragWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowVisible(dialog->windowHandle()));
    EXPECT_EQ(dialog->manager().GetTransparent(), 0);
    EXPECT_EQ(list()->GetCurEnter(), 1) << "the row under the pointer saw it";
    over = rowPoint(2);
    list()->OnDragOver(0, POINTL{over.x, over.y}, &effect);
    pump();
    EXPECT_EQ(list()->GetCurEnter(), 2);
    EXPECT_EQ(list()->dragWindow(), dialog) << "one window for the whole drag";
    const HWND handle = dialog->windowHandle();
    list()->OnDragLeave();
    pump();
    EXPECT_EQ(list()->dragWindow(), nullptr);
    EXPECT_FALSE(IsWindow(handle));
    data->Release();
}

// selectAllItem: every row or none in the selection, the current row only when exactly one is
// selected, "selectItemChanged", and the header's "selectall" box ticked exactly when the list
// has rows and all are selected.
TEST_F(CCustomListUITest, SelectAllItem) {
    struct Case {
        int rows;
        bool select;
        std::vector<int> selected;
        int current;
        bool ticked;
    } cases[] = {
        {3, true, {0, 1, 2}, -1, true},
        {1, true, {0}, 0, true},
        {3, false, {}, -1, false},
        {1, false, {}, -1, false},
        {0, true, {}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.select ? " rows, all" : " rows, none"));
        std::wstring xml = listtest::listPage(c.rows);
        xml.insert(xml.find(L"<ListHeaderItem name=\"h0\""), L"<CheckBox name=\"selectall\" width=\"20\"/>");
        ASSERT_NO_FATAL_FAILURE(openList(xml));
        auto* box = static_cast<CCheckBoxUI*>(ctl(L"selectall"));
        if (c.rows > 0) clickRow(0);
        box->SetCheck(!c.ticked, false);
        clearNotifications();
        list()->selectAllItem(c.select);
        EXPECT_EQ(list()->GetSelects(), c.selected);
        EXPECT_EQ(list()->GetCurSel(), c.current);
        EXPECT_EQ(box->GetCheck(), c.ticked);
        for (int i = 0; i < c.rows; ++i) EXPECT_EQ(rowAt(i)->IsSelected(), c.select) << i;
        EXPECT_EQ(listNotifications(), std::vector<std::wstring>{L"selectItemChanged"});
        closePage();
    }
}

// A control in the list that is no row ends selectAllItem there, without a word.
TEST_F(CCustomListUITest, SelectAllItemStopsAtAControlThatIsNoRow) {
    std::wstring xml = listtest::listPage(3);
    xml.insert(xml.find(L"<ShadeRow name=\"row2\""), L"<Label name=\"plain\" height=\"30\"/>");
    ASSERT_NO_FATAL_FAILURE(openList(xml));
    list()->selectAllItem(true);
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(rowAt(3)->IsSelected());
    EXPECT_TRUE(listNotifications().empty());
}

// Clearing the list: no rows, no selection, "selectItemChanged", the box unticked.
TEST_F(CCustomListUITest, RemoveAll) {
    std::wstring xml = listtest::listPage(3);
    xml.insert(xml.find(L"<ListHeaderItem name=\"h0\""), L"<CheckBox name=\"selectall\" width=\"20\"/>");
    ASSERT_NO_FATAL_FAILURE(openList(xml));
    list()->selectAllItem(true);
    ASSERT_TRUE(static_cast<CCheckBoxUI*>(ctl(L"selectall"))->GetCheck());
    clearNotifications();
    list()->RemoveAll();
    EXPECT_EQ(list()->GetCount(), 0);
    EXPECT_TRUE(list()->GetSelects().empty());
    EXPECT_EQ(list()->GetCurSel(), -1);
    EXPECT_FALSE(static_cast<CCheckBoxUI*>(ctl(L"selectall"))->GetCheck());
    EXPECT_EQ(listNotifications(), std::vector<std::wstring>{L"selectItemChanged"});
    EXPECT_EQ(list()->GetHeader() != nullptr, true) << "the header stays";
}

TEST_F(CCustomListUITest, Interfaces) {
    ASSERT_NO_FATAL_FAILURE(openList(listtest::listPage(1)));
    Vessa::CCustomListUI* l = list();
    EXPECT_EQ(l->GetInterface(L"CCustomListUI"), static_cast<void*>(l));
    EXPECT_EQ(l->GetInterface(L"IListOwner"), static_cast<void*>(static_cast<IListOwnerUI*>(l)));
    EXPECT_EQ(l->GetInterface(L"List"), static_cast<void*>(static_cast<CListUI*>(l)));
    EXPECT_EQ(l->GetMode(), 1);
    EXPECT_EQ(rowAt(0)->GetOwner(), static_cast<IListOwnerUI*>(l));
}

}  // namespace
