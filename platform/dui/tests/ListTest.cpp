// Lists and combos driven through the window's queue: the selection set that plain, Ctrl and
// Shift clicks build, the notifications and their order, band selection, keys, the header, and
// indices kept right when elements come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using duitest::TestFrame;

// Drives a list and a combo on small generated pages and checks what is selected, what was
// notified and where rows end up. Most tests open a page through ListTest::open, send clicks, keys
// or direct calls, then read the selection and the recorded notifications. Tables that need a
// clean start open a new page for each case and destroy it afterwards; other tables run on one
// page, each case starting from the state the last one left. TileOwnerUI stands in for an owner
// that is not a list, to show that list elements work with it through IListOwnerUI alone. Listed
// rows are named r0, r1 and so on, 20 px high below a 24 px header.
std::wstring listPage(int rows, const wchar_t* listAttributes = L"") {
    std::wstring xml =
        L"<Window size=\"300,400\"><VerticalLayout>"
        L"<List name=\"list\" vscrollbar=\"true\" ";
    xml += listAttributes;
    xml += L"><ListHeader height=\"24\"><ListHeaderItem name=\"h_name\" text=\"Name\"/>"
           L"<ListHeaderItem name=\"h_size\" text=\"Size\"/></ListHeader>";
    for (int i = 0; i < rows; ++i)
        xml += L"<ListLabelElement name=\"r" + std::to_wstring(i) + L"\" height=\"20\" text=\"row " +
               std::to_wstring(i) + L"\"/>";
    xml += L"</List><Combo name=\"combo\" height=\"24\">"
           L"<ListLabelElement name=\"c0\" text=\"zero\"/><ListLabelElement name=\"c1\" text=\"one\"/>"
           L"<ListLabelElement name=\"c2\" text=\"two\"/></Combo>"
           L"</VerticalLayout></Window>";
    return xml;
}

class ListTest : public PageTest {
protected:
    // The notifications of opening the page are thrown away, so a test sees only what its own
    // actions caused.
    void open(const std::wstring& xml) {
        ASSERT_NO_FATAL_FAILURE(openPage(xml, L"list page"));
        clearNotifications();
    }
    // The cast is right only together with the interface name, because GetInterface returns an
    // untyped pointer.
    CListUI* list() { return static_cast<CListUI*>(ctl(L"list")->GetInterface(L"List")); }
    CComboUI* combo() { return static_cast<CComboUI*>(ctl(L"combo")->GetInterface(L"Combo")); }
    // "itemselect w,l" for each itemselect the sender sent.
    std::vector<std::wstring> itemselects(const wchar_t* sender) {
        std::vector<std::wstring> out;
        for (const auto& n : notifications())
            if (n.sender == sender && n.type == L"itemselect")
                out.push_back(std::to_wstring(static_cast<long>(n.wParam)) + L"," +
                              std::to_wstring(static_cast<long>(n.lParam)));
        return out;
    }
};

TEST_F(ListTest, ClickSequencesBuildTheSelectionSet) {
    struct Click {
        int row;
        WPARAM keys;
    };
    // The clicks of a case run in order on one page. In "ctrl moves the anchor", the plain click
    // on 0 and Ctrl on 4 leave 0 and 4 selected with the anchor on 4; Shift on 6 then replaces the
    // set with the run 4, 5, 6, so 0 drops out.
    struct Case {
        const char* what;
        std::vector<Click> clicks;
        std::vector<int> selects;
        int current;
    } cases[] = {
        {"plain clicks select one", {{1, 0}, {3, 0}}, {3}, 3},
        {"ctrl adds", {{1, 0}, {3, MK_CONTROL}, {5, MK_CONTROL}}, {1, 3, 5}, 5},
        {"ctrl on a selected row takes it out", {{1, 0}, {3, MK_CONTROL}, {1, MK_CONTROL}}, {3}, 3},
        {"shift selects the run from the anchor", {{2, 0}, {5, MK_SHIFT}}, {2, 3, 4, 5}, 5},
        {"shift upwards", {{5, 0}, {2, MK_SHIFT}}, {2, 3, 4, 5}, 2},
        {"shift again keeps the anchor", {{2, 0}, {5, MK_SHIFT}, {3, MK_SHIFT}}, {2, 3}, 3},
        {"ctrl moves the anchor", {{0, 0}, {4, MK_CONTROL}, {6, MK_SHIFT}}, {4, 5, 6}, 6},
        {"shift without anchor selects one", {{3, MK_SHIFT}}, {3}, 3},
        {"plain click after a run", {{1, 0}, {4, MK_SHIFT}, {2, 0}}, {2}, 2},
    };
    for (const Case& c : cases) {
        // A new page for each case, since the selection and the anchor of the last case would
        // change what Shift and Ctrl do.
        open(listPage(8));
        for (const Click& k : c.clicks) {
            const std::wstring name = L"r" + std::to_wstring(k.row);
            ASSERT_TRUE(click(name.c_str(), k.keys)) << c.what;
        }
        EXPECT_EQ(list()->GetSelects(), c.selects) << c.what;
        EXPECT_EQ(list()->GetCurSel(), c.current) << c.what;
        // The list's set and each element's own mark are kept apart, so both are checked for every
        // row, the unselected ones included.
        for (int i = 0; i < 8; ++i) {
            auto* item = static_cast<IListItemUI*>(list()->GetItemAt(i)->GetInterface(L"ListItem"));
            const bool in = std::find(c.selects.begin(), c.selects.end(), i) != c.selects.end();
            EXPECT_EQ(item->IsSelected(), in) << c.what << " row " << i;
        }
        DestroyWindow(frame->GetHWND());
        pump();
        frame.reset();
    }
}

TEST_F(ListTest, ItemClickComesBeforeItemSelect) {
    open(listPage(5));
    ASSERT_TRUE(click(L"r2"));
    ASSERT_TRUE(click(L"r2"));  // the same row again: no change, no itemselect
    ASSERT_TRUE(click(L"r4"));
    std::vector<std::wstring> seen;
    // The two types are kept in one sequence, because the order between the row's notification and
    // the list's is what matters here.
    for (const auto& n : notifications())
        if (n.type == L"itemclick" || n.type == L"itemselect") seen.push_back(n.sender + L":" + n.type);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"r2:itemclick", L"list:itemselect", L"r2:itemclick",
                                                L"r4:itemclick", L"list:itemselect"}));
    // The second press on r2 adds no entry, and the one on r4 names 2 as the index before.
    EXPECT_EQ(itemselects(L"list"), (std::vector<std::wstring>{L"2,-1", L"4,2"}));
    clearNotifications();
    ASSERT_TRUE(doubleClick(L"r4"));
    EXPECT_NE(std::find(notificationsOf(L"r4").begin(), notificationsOf(L"r4").end(), L"itemdbclick"),
              notificationsOf(L"r4").end());
}

TEST_F(ListTest, SelectItemFromTheProgram) {
    open(listPage(3));
    // The cases build on each other. The second selects 1 again and so sends nothing; after -1 has
    // cleared the selection, selecting 0 reports -1 as the index before.
    struct Case {
        int index;
        bool ok;
        int current;
        std::vector<std::wstring> sent;
    } cases[] = {
        {1, true, 1, {L"1,-1"}},
        {1, true, 1, {}},           // unchanged: silent
        {9, false, 1, {}},          // past the end of a list: refused
        {-1, true, -1, {}},         // clears silently
        {0, true, 0, {L"0,-1"}},
    };
    for (const Case& c : cases) {
        clearNotifications();
        // The return value tells whether the index was accepted, not whether anything changed:
        // selecting the current row again is still true.
        EXPECT_EQ(list()->SelectItem(c.index), c.ok) << c.index;
        EXPECT_EQ(list()->GetCurSel(), c.current) << c.index;
        EXPECT_EQ(itemselects(L"list"), c.sent) << c.index;
    }
}

TEST_F(ListTest, ComboClampsPastTheEndAndClearsSilently) {
    open(listPage(1));
    // Unlike the list, the combo takes an index past its end: 9 becomes 2, the last of its three
    // elements, and the notification carries 2. Clearing with -1 empties the text and is not
    // notified.
    struct Case {
        int index;
        int current;
        std::vector<std::wstring> sent;
        const wchar_t* text;
    } cases[] = {
        {9, 2, {L"2,-1"}, L"two"},
        {0, 0, {L"0,2"}, L"zero"},
        {-1, -1, {}, L""},
        {1, 1, {L"1,-1"}, L"one"},
    };
    for (const Case& c : cases) {
        clearNotifications();
        EXPECT_TRUE(combo()->SelectItem(c.index));
        EXPECT_EQ(combo()->GetCurSel(), c.current);
        EXPECT_EQ(itemselects(L"combo"), c.sent) << c.index;
        EXPECT_EQ(combo()->GetText().str(), c.text);
    }
    // The elements stay inside the drop list: a click on the combo reaches the combo.
    EXPECT_TRUE(click(L"combo"));
    EXPECT_FALSE(ctl(L"c0")->GetPos().bottom > ctl(L"combo")->GetPos().top &&
                 ctl(L"c0")->IsVisible() && ctl(L"c0")->GetPos().top < ctl(L"combo")->GetPos().bottom);
    clearNotifications();
    // One step of the wheel moves the selection by one element, from the 1 left by the table to 2.
    ASSERT_TRUE(wheel(L"combo", true));
    EXPECT_EQ(combo()->GetCurSel(), 2);
    EXPECT_EQ(itemselects(L"combo"), (std::vector<std::wstring>{L"2,1"}));
}

TEST_F(ListTest, ComboDropDownOpensAndChooses) {
    enum Step { Open, Row0, Row1, Row2, Down, Enter, Escape, ComboDown, Elsewhere, Deactivate };
    // The steps run one after another on an open page, and sent lists every itemselect the combo
    // may send in the whole case. In "the combo's own keys while open", two presses of Down go
    // from 0 to 2 but only "2,0" is sent: moving through the open list is silent until Enter
    // chooses.
    struct Case {
        const char* what;
        int before;  // selected silently first
        std::vector<Step> steps;
        std::vector<std::wstring> sent;
        int current;
    } cases[] = {
        {"a row pressed chooses it", -1, {Open, Row1}, {L"1,-1"}, 1},
        {"a second press on the combo closes it", -1, {Open, Open}, {}, -1},
        {"escape closes without a change", 0, {Open, Escape}, {}, 0},
        {"keys in the list", -1, {Open, Down, Down, Enter}, {L"1,-1"}, 1},
        {"the combo's own keys while open", 0, {Open, ComboDown, ComboDown, Enter}, {L"2,0"}, 2},
        {"the current row again says nothing", 2, {Open, Row2}, {}, 2},
        {"a press elsewhere closes it and goes on", -1, {Open, Elsewhere}, {}, -1},
        {"losing the activation closes it", 1, {Open, Deactivate}, {}, 1},
        {"it opens again after a choice", -1, {Open, Row2, Open, Row0}, {L"2,-1", L"0,2"}, 0},
    };
    for (const Case& c : cases) {
        open(listPage(3));
        // The last argument false keeps this preparation from being notified.
        if (c.before >= 0) combo()->SelectItem(c.before, false, false);
        clearNotifications();
        for (Step step : c.steps) {
            // Fetched anew before each step, as the drop list comes and goes with the steps before
            // it; both pointers may be null while it is closed.
            CPaintManagerUI* drop = combo()->GetDropManager();
            auto* rows = drop ? static_cast<CListUI*>(drop->FindControl(L"combo_drop_list")) : nullptr;
            // Presses the middle of a row, in the coordinates of the drop window and through its
            // own manager. The pump comes first, so the rows have their places before the
            // rectangle is read. A failed ASSERT leaves only the lambda.
            auto pressRow = [&](int i) {
                ASSERT_NE(rows, nullptr) << c.what;
                pump();
                const RECT r = rows->GetItemAt(i)->GetPos();
                ASSERT_TRUE(clickAt(drop, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
            };
            switch (step) {
                case Open:
                    // Open is just a press on the combo, so a second one in the same case closes
                    // the list again.
                    ASSERT_TRUE(click(L"combo"));
                    break;
                case Row0: pressRow(0); break;
                case Row1: pressRow(1); break;
                case Row2: pressRow(2); break;
                case Down: key(VK_DOWN); break;
                case Enter: key(VK_RETURN); break;
                case Escape: key(VK_ESCAPE); break;
                case ComboDown:
                    // Posted to the page's window and not to the drop list, to show that the combo
                    // itself handles keys while its list is open.
                    PostMessageW(frame->GetHWND(), WM_KEYDOWN, VK_DOWN, 0);
                    pump();
                    break;
                case Elsewhere:
                    ASSERT_TRUE(click(L"r0"));
                    // The press that closes the drop list is not swallowed: the row under it is
                    // selected as well.
                    EXPECT_EQ(list()->GetCurSel(), 0) << c.what << ": the press reached the row";
                    break;
                case Deactivate:
                    // Tells the window that another application has become active.
                    SendMessageW(frame->GetHWND(), WM_ACTIVATEAPP, FALSE, 0);
                    pump();
                    break;
            }
            // The list may be closed after this step, as in the case that presses the combo twice,
            // so its content is checked only while it shows.
            if (step == Open && combo()->IsDropDownShown()) {
                // The list shows the elements' texts with the current one selected.
                drop = combo()->GetDropManager();
                rows = static_cast<CListUI*>(drop->FindControl(L"combo_drop_list"));
                ASSERT_NE(rows, nullptr);
                ASSERT_EQ(rows->GetCount(), 3);
                EXPECT_EQ(rows->GetItemAt(1)->GetText().str(), L"one");
                EXPECT_EQ(rows->GetCurSel(), combo()->GetCurSel()) << c.what;
            }
        }
        EXPECT_FALSE(combo()->IsDropDownShown()) << c.what;
        // The popup's window may go a little later than the combo's state changes, hence the wait.
        EXPECT_TRUE(waitFor([] { return dui::openPopups().empty(); })) << c.what;
        EXPECT_EQ(itemselects(L"combo"), c.sent) << c.what;
        EXPECT_EQ(combo()->GetCurSel(), c.current) << c.what;
        DestroyWindow(frame->GetHWND());
        pump();
        frame.reset();
    }
}

TEST_F(ListTest, ComboDropDownGoesWithTheCombo) {
    open(listPage(3));
    ASSERT_TRUE(click(L"combo"));
    ASSERT_TRUE(combo()->IsDropDownShown());
    // The handle is taken while the combo still exists; after the page is destroyed there may be
    // no combo left to ask.
    const HWND drop = combo()->GetDropManager()->GetPaintWindow();
    ASSERT_TRUE(IsWindow(drop));
    DestroyWindow(frame->GetHWND());
    EXPECT_TRUE(waitFor([drop] { return !IsWindow(drop); }));
    EXPECT_TRUE(dui::openPopups().empty());
    frame.reset();
}

// A tile layout of the program's kind that owns list elements itself (an owner of kind 2).
class TileOwnerUI : public CTileLayoutUI, public IListOwnerUI {
public:
    // The cast to IListOwnerUI comes before the pointer loses its type. With two base classes that
    // part lies at another address than the object's start, so returning plain this would give
    // callers a wrong pointer. Other names go on to the tile layout.
    LPVOID GetInterface(LPCTSTR name) override {
        if (std::wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
        return CTileLayoutUI::GetInterface(name);
    }
    // Gives a list element its owner and index before the layout takes it. GetCount does not
    // include the new child yet, so it is the index the child is about to get: the fifth tile
    // finds 4 there. Children that are not list elements are added unchanged.
    bool Add(CControlUI* c) override {
        if (auto* item = static_cast<IListItemUI*>(c->GetInterface(L"ListItem"))) {
            item->SetOwner(this);
            item->SetIndex(GetCount());
        }
        return CTileLayoutUI::Add(c);
    }
    TListInfoUI* GetListInfo() override { return &info; }
    int GetCurSel() const override { return current; }
    // With keep the new index joins the set, without it the others are unselected first. The
    // elements are told with false as second argument, so they do not call back into this method;
    // a call back would change selected while the loop walks through it.
    bool SelectItem(int i, bool keep, bool) override {
        if (!keep)
            for (int s : selected)
                if (s != i) item(s)->Select(false, false);
        if (!keep) selected.clear();
        selected.push_back(i);
        current = i;
        item(i)->Select(true, false);
        return true;
    }
    // Called by an element that was pressed. The keys hold the mouse button as well as Ctrl, so
    // the Ctrl bit is tested on its own instead of comparing the whole value.
    void ItemPressed(int i, WORD keys) override {
        presses.emplace_back(i, keys);
        SelectItem(i, (keys & MK_CONTROL) != 0, true);
    }
    void DoEvent(TEventUI& event) override { CTileLayoutUI::DoEvent(event); }
    int GetMode() const override { return 2; }
    // For indices of existing children that are list elements; neither lookup is checked.
    IListItemUI* item(int i) { return static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(L"ListItem")); }

    TListInfoUI info;
    int current = -1;
    // Kept in the order of selection, not sorted: pressing t4 and then t1 gives 4, 1.
    std::vector<int> selected;
    // Every press with its raw keys, for the test to compare.
    std::vector<std::pair<int, WORD>> presses;
};

TEST_F(ListTest, TilesAreListElementsOfTheirOwner) {
    std::wstring xml = L"<Window size=\"300,200\"><TileOwner name=\"tiles\" itemsize=\"100,100\">";
    for (int i = 0; i < 5; ++i)
        xml += L"<ListContainerElement name=\"t" + std::to_wstring(i) +
               L"\"><Label text=\"tile\" mouse=\"false\"/></ListContainerElement>";
    xml += L"</TileOwner></Window>";
    ASSERT_NO_FATAL_FAILURE(openPage(xml, L"tiles", [](TestFrame& f) {
        // The hook makes the tag TileOwner known. It is set while the page is being opened, before
        // the skin needs it, and returns null for every other name so that those are built as
        // usual.
        f.createControl = [](LPCTSTR name) -> CControlUI* {
            return std::wcscmp(name, L"TileOwner") == 0 ? new TileOwnerUI : nullptr;
        };
    }));
    auto* tiles = static_cast<TileOwnerUI*>(ctl(L"tiles"));
    auto* t4 = static_cast<IListItemUI*>(ctl(L"t4")->GetInterface(L"ListItem"));
    // The pointer is turned into an IListOwnerUI first, so both sides name the same part of the
    // object.
    ASSERT_EQ(t4->GetOwner(), static_cast<IListOwnerUI*>(tiles));
    EXPECT_EQ(t4->GetOwner()->GetMode(), 2);
    EXPECT_EQ(t4->GetIndex(), 4);
    // Tiles of 100 px in rows of three: t4 is the second of the second row.
    EXPECT_EQ(ctl(L"t4")->GetPos().left, 100);
    EXPECT_EQ(ctl(L"t4")->GetPos().top, 100);
    clearNotifications();
    ASSERT_TRUE(click(L"t4"));
    // Ctrl reaches the owner as keep, so t4 stays selected beside t1.
    ASSERT_TRUE(click(L"t1", MK_CONTROL));
    EXPECT_EQ(tiles->presses, (std::vector<std::pair<int, WORD>>{{4, MK_LBUTTON}, {1, MK_LBUTTON | MK_CONTROL}}));
    EXPECT_EQ(tiles->selected, (std::vector<int>{4, 1}));
    EXPECT_TRUE(t4->IsSelected());
    EXPECT_EQ(notificationsOf(L"t1"), (std::vector<std::wstring>{L"mouseenter", L"itemclick"}));
    // An element selected from code tells its owner.
    static_cast<IListItemUI*>(ctl(L"t2")->GetInterface(L"ListItem"))->Select(true, true);
    EXPECT_EQ(tiles->GetCurSel(), 2);
    DestroyWindow(frame->GetHWND());
    pump();
    frame.reset();
}

TEST_F(ListTest, TheSelectionSetFollowsTheElements) {
    open(listPage(8));
    ASSERT_TRUE(click(L"r2"));
    ASSERT_TRUE(click(L"r5", MK_CONTROL));
    // Each step works on what the last one left, starting from rows 2 and 5. The new row at 0
    // makes them 3 and 6; taking out index 1, which is the old r0, brings back 2 and 5; taking out
    // index 5 removes r5 itself. By then r7 stands at index 6, which is why selecting it gives 2,
    // 6.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<int> selects;
    } steps[] = {
        {"an element put in before them moves them on",
         [this] {
             auto* row = new CListLabelElementUI;
             row->SetFixedHeight(20);
             list()->AddAt(row, 0);
         },
         {3, 6}},
        {"one taken out before them moves them back", [this] { list()->RemoveAt(1); }, {2, 5}},
        {"a selected one taken out leaves the set", [this] { list()->RemoveAt(5); }, {2}},
        {"an element selected by the program joins it",
         [this] { static_cast<IListItemUI*>(ctl(L"r7")->GetInterface(L"ListItem"))->Select(true, false); },
         {2, 6}},
        {"and leaves it when unselected",
         [this] { static_cast<IListItemUI*>(ctl(L"r2")->GetInterface(L"ListItem"))->Select(false, false); },
         {6}},
        {"a selected element added keeps its mark",
         [this] {
             auto* row = new CListLabelElementUI;
             row->SetFixedHeight(20);
             // Marked before it has an owner, so the list must read the mark when the row is
             // added; it becomes index 7, after the seven rows still there.
             row->Select(true, false);
             list()->Add(row);
         },
         {6, 7}},
        {"all of them cleared", [this] { list()->SelectItem(-1); }, {}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(list()->GetSelects(), step.selects) << step.what;
        // The count is asked for separately, so a count that drifts from the set would show.
        EXPECT_EQ(list()->GetSelectCount(), static_cast<int>(step.selects.size())) << step.what;
    }
}

TEST_F(ListTest, OnlyTheRowsInViewArePlaced) {
    open(listPage(400));
    // Rows of 20 px below a 24-px header, in a list 376 px high: 18 rows and a part show.
    const int headerBottom = ctl(L"h_name")->GetPos().bottom;
    EXPECT_EQ(ctl(L"r0")->GetPos().top, headerBottom);
    // The rectangle can be asked for before the row has ever been placed: it is worked out from
    // the row's index, here 24 + 300 * 20 = 6024.
    EXPECT_EQ(list()->GetItemRect(300).top, headerBottom + 300 * 20);
    EXPECT_EQ(ctl(L"r300")->GetPos().bottom, 0) << "never in view, never placed";
    // 6000 px is exactly 300 rows, so r300 comes to stand right below the header.
    list()->SetScrollPos(SIZE{0, 300 * 20});
    pump();
    EXPECT_EQ(ctl(L"r300")->GetPos().top, headerBottom);
    // A row that left the view went above it, not left behind inside it.
    EXPECT_EQ(ctl(L"r0")->GetPos().top, headerBottom - 300 * 20);
    clearNotifications();
    // 25 px below the header is 5 px into the second visible row, which is 301.
    ASSERT_TRUE(clickAt(managerOf(L"list"), POINT{100, headerBottom + 25}));
    EXPECT_EQ(list()->GetSelects(), std::vector<int>{301});
    // A band over the scrolled view, and a row brought into view from far away.
    list()->SelectRange(POINT{10, headerBottom + 5}, POINT{100, headerBottom + 45});
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{300, 301, 302}));
    // Row 12 lies above the view and is brought just to its upper edge; row 399 below lies under
    // the view and is brought to its lower edge.
    list()->SelectItem(12);
    pump();
    EXPECT_EQ(ctl(L"r12")->GetPos().top, headerBottom);
    list()->SelectItem(399);
    pump();
    EXPECT_EQ(ctl(L"r399")->GetPos().bottom, list()->GetPos().bottom);
    // The last row at the bottom means the end of the range: 8000 px of rows in 352 px of room
    // gives 7648.
    EXPECT_EQ(list()->GetScrollPos().cy, list()->GetScrollRange().cy);
    // The view's rows are what paints: a row's text shows at its place.
    const RECT last = ctl(L"r399")->GetPos();
    EXPECT_EQ(managerOf(L"list")->FindControl(POINT{100, (last.top + last.bottom) / 2}), ctl(L"r399"));
}

TEST_F(ListTest, ARowWithoutAHeightIsLaidOutWithTheRest) {
    open(L"<Window size=\"300,200\"><List name=\"list\"><ListLabelElement name=\"a\" height=\"20\"/>"
         L"<ListContainerElement name=\"fill\"/><ListLabelElement name=\"b\" height=\"20\"/></List></Window>");
    // The element without a height takes the room the others leave, as in a vertical layout.
    EXPECT_EQ(ctl(L"fill")->GetPos().top, 20);
    EXPECT_EQ(ctl(L"fill")->GetPos().bottom, 180);
    EXPECT_EQ(ctl(L"b")->GetPos().top, 180);
}

TEST_F(ListTest, HeaderItemsSendClickAndHeaderClick) {
    open(listPage(3));
    ASSERT_TRUE(click(L"h_size"));
    // The order is part of the check: the focus arrives first, then the general click, then the
    // header's own notification.
    EXPECT_EQ(notificationsOf(L"h_size"), (std::vector<std::wstring>{L"setfocus", L"click", L"headerclick"}));
    // The header sits above the rows: the first row begins under it.
    EXPECT_EQ(ctl(L"r0")->GetPos().top, ctl(L"h_name")->GetPos().bottom);
}

TEST_F(ListTest, BandSelection) {
    // A band selects each row it touches, however little. From y 50 to 90 it starts in row 1 (44
    // to 64) and ends in row 3 (84 to 104). Moving the lower end from 84 to 83 is what drops row
    // 3. With multiselect off, only the first row touched is taken.
    struct Case {
        const wchar_t* attributes;
        POINT from, to;
        std::vector<int> selects;
    } cases[] = {
        // Rows are 20 px from y = 24: row i spans 24 + 20 i .. 44 + 20 i.
        {L"", {10, 50}, {100, 90}, {1, 2, 3}},
        // "encloseselect" allows bands from the rows; it does not narrow what a band selects.
        {L"encloseselect=\"true\"", {10, 50}, {100, 90}, {1, 2, 3}},
        {L"", {0, 44}, {299, 84}, {1, 2, 3}},  // a band's bottom row of pixels touches row 3
        {L"", {0, 44}, {299, 83}, {1, 2}},
        {L"", {5, 10}, {50, 20}, {}},  // the header's room holds no row
        {L"", {100, 90}, {10, 50}, {1, 2, 3}},  // either corner first
        {L"multiselect=\"false\"", {10, 50}, {100, 90}, {1}},
    };
    for (const Case& c : cases) {
        open(listPage(8, c.attributes));
        // Called directly, without the mouse, so the choice of rows is tested apart from the
        // dragging.
        list()->SelectRange(c.from, c.to);
        EXPECT_EQ(list()->GetSelects(), c.selects) << zplat::wideToUtf8(c.attributes);
        DestroyWindow(frame->GetHWND());
        pump();
        frame.reset();
    }
}

TEST_F(ListTest, DraggingOverEmptyRoomDrawsABand) {
    open(listPage(3, L"mousemovemode=\"1\""));
    CPaintManagerUI* m = managerOf(L"list");
    // Below the last row (y 84) is the list's own room.
    SendMessageW(frame->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 150));
    SendMessageW(frame->GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 40));
    EXPECT_TRUE(list()->IsSelectWndShown());
    // The band now runs from y 150 up to 40, which reaches the last 4 px of row 0.
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{0, 1, 2}));
    SendMessageW(frame->GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 60));
    // The set is worked out anew with each move: at y 60 the band no longer touches row 0, so that
    // row leaves the selection.
    EXPECT_EQ(list()->GetSelects(), (std::vector<int>{1, 2}));
    SendMessageW(frame->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(150, 60));
    EXPECT_FALSE(list()->IsSelectWndShown());
    // Both points keep the places of the press and the release, although the band itself is gone.
    EXPECT_EQ(list()->GetButtonDownPoint().y, 150);
    EXPECT_EQ(list()->GetButtonUpPoint().y, 60);
    // A plain press on empty room clears the set.
    ASSERT_TRUE(clickAt(m, POINT{150, 150}));
    EXPECT_TRUE(list()->GetSelects().empty());
}

TEST_F(ListTest, TheBandWindowCoversTheBand) {
    open(listPage(40, L"mousemovemode=\"1\""));
    TestFrame band(L"<Window size=\"10,10\"><Control bkcolor=\"#FF2D7DF6\"/></Window>");
    ASSERT_TRUE(band.Create(nullptr, L"band", WS_POPUP, 0));
    // From here on the list shows this window as its band.
    list()->SetSelectWnd(&band, band.GetHWND(), &band.manager());
    RECT window{};
    GetWindowRect(frame->GetHWND(), &window);
    const RECT box = list()->GetPos();
    // The anchor is where the button went down and current where the pointer is; they may be in
    // any order. The expected rectangle is relative to the page's window.
    struct Case {
        const char* what;
        POINT anchor, current;
        RECT expected;  // in the list's window
        bool scrolledDown;
    } cases[] = {
        {"inside the list", {20, 60}, {120, 100}, {20, 60, 120, 100}, false},
        {"either corner first", {120, 100}, {20, 60}, {20, 60, 120, 100}, false},
        {"held inside its right edge, short of the bar", {20, 60}, {900, 100}, {20, 60, box.right - 8, 100}, false},
        {"below the list: held at the bottom and a line scrolled", {20, 60}, {20, 900}, {20, 60, 20, box.bottom}, true},
    };
    for (const Case& c : cases) {
        // Both are set back for each case. The anchor is moved by the difference between the
        // scroll position now and at the press, so a leftover from the case before would shift it.
        list()->SetScrollPos(SIZE{0, 0});
        list()->SetScrollDownPoint(SIZE{0, 0});
        list()->ShowSelectWnd(true, c.anchor.x, c.anchor.y, c.current.x, c.current.y);
        RECT r{};
        GetWindowRect(band.GetHWND(), &r);
        // GetWindowRect gives screen positions; taking the page's corner off makes them comparable
        // with the table.
        EXPECT_EQ(r.left - window.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top - window.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right - window.left, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom - window.top, c.expected.bottom) << c.what;
        EXPECT_TRUE(IsWindowVisible(band.GetHWND())) << c.what;
        // One line is 8 px, and it is scrolled only when the pointer is below the list.
        EXPECT_EQ(list()->GetScrollPos().cy, c.scrolledDown ? 8 : 0) << c.what;
        // The up point keeps the pointer's real place even when the band is held at the edge: 900
        // in the last case, not the bottom of the list.
        EXPECT_EQ(list()->GetButtonUpPoint().y, c.current.y) << c.what;
    }
    EXPECT_EQ(band.manager().GetTransparent(), 50);
    // The anchor keeps to the content: scrolled 20 px since the press, it is 20 px higher.
    list()->SetScrollPos(SIZE{0, 20});
    list()->ShowSelectWnd(true, 20, 100, 120, 200);
    RECT r{};
    GetWindowRect(band.GetHWND(), &r);
    // The anchor was given as 100; the 20 px scrolled since the press bring it to 80.
    EXPECT_EQ(r.top - window.top, 80);
    // Hiding still takes the last two arguments as the up point, which the check of x below relies
    // on.
    list()->ShowSelectWnd(false, 0, 0, 5, 6);
    EXPECT_FALSE(IsWindowVisible(band.GetHWND()));
    EXPECT_EQ(list()->GetButtonUpPoint().x, 5);
    DestroyWindow(band.GetHWND());
    pump();
}

TEST_F(ListTest, KeysMoveTheSelection) {
    open(listPage(4));
    ASSERT_TRUE(click(L"r1"));
    clearNotifications();
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_DOWN);  // stays on the last row
    key(VK_HOME);
    // Four keys give three notifications: the third Down finds the last row already selected and
    // sends nothing, and Home goes straight from 3 to 0.
    EXPECT_EQ(itemselects(L"list"), (std::vector<std::wstring>{L"2,1", L"3,2", L"0,3"}));
    EXPECT_EQ(list()->GetSelects(), std::vector<int>{0});
}

TEST_F(ListTest, IndicesFollowInsertsAndRemovals) {
    open(listPage(4));
    ASSERT_TRUE(click(L"r2"));
    auto* added = new CListLabelElementUI();
    added->SetName(L"new");
    added->SetFixedHeight(20);
    ASSERT_TRUE(list()->AddAt(added, 0));
    // The same row r2 is still the current one; only its number has changed from 2 to 3, in the
    // list and in the element.
    EXPECT_EQ(list()->GetCurSel(), 3);
    EXPECT_EQ(static_cast<IListItemUI*>(ctl(L"r2")->GetInterface(L"ListItem"))->GetIndex(), 3);
    ASSERT_TRUE(list()->RemoveAt(1));  // r0
    EXPECT_EQ(list()->GetCurSel(), 2);
    EXPECT_EQ(list()->GetSelects(), std::vector<int>{2});
    // Lets the new layout happen, so the click below finds r3 at its present place.
    pump();
    ASSERT_TRUE(click(L"r3"));
    EXPECT_EQ(list()->GetCurSel(), 3);
    ASSERT_TRUE(list()->RemoveAt(3));  // the current one goes: nothing current is left
    // The selection does not pass to a neighbour when the current row is removed.
    EXPECT_EQ(list()->GetCurSel(), -1);
    EXPECT_TRUE(list()->GetSelects().empty());
}

// Rows built from one skin share their controls' names: the manager finds the first row still
// there as others go, and forgets each row that leaves the list, kept or deleted.
TEST_F(ListTest, RowsOfOneNameAreFoundWhileOthersGo) {
    open(listPage(0));
    // Holds the pointers beyond the life of some rows. Deleted ones are never followed, and
    // rows[2], the one kept alive, is the only one used again.
    std::vector<CListLabelElementUI*> rows;
    for (int i = 0; i < 4; ++i) {
        auto* row = new CListLabelElementUI();
        row->SetName(L"same");
        row->SetFixedHeight(20);
        ASSERT_TRUE(list()->Add(row));
        rows.push_back(row);
    }
    CPaintManagerUI* manager = managerOf(L"list");
    EXPECT_EQ(manager->FindControl(L"same"), rows[0]);
    // Removes a row that is not the first of its name, so the lookup must go on giving rows[0].
    ASSERT_TRUE(list()->RemoveAt(1));
    EXPECT_EQ(manager->FindControl(L"same"), rows[0]);
    ASSERT_TRUE(list()->RemoveAt(0));
    EXPECT_EQ(manager->FindControl(L"same"), rows[2]);
    ASSERT_TRUE(list()->RemoveAt(0, true));  // kept by the caller, no longer the manager's
    EXPECT_EQ(manager->FindControl(L"same"), rows[3]);
    ASSERT_TRUE(list()->Add(rows[2]));  // back again, now after the last
    // The row that came back stands behind rows[3], so the lookup goes by the present order and
    // not by which row was there earlier.
    EXPECT_EQ(manager->FindControl(L"same"), rows[3]);
    list()->RemoveAll();
    EXPECT_EQ(manager->FindControl(L"same"), nullptr);
}

TEST_F(ListTest, SelectingScrollsTheRowIntoView) {
    open(listPage(40));
    EXPECT_GT(list()->GetScrollRange().cy, 0);
    // Row 30 begins 600 px into the content, well outside the 352 px that show below the header.
    list()->SelectItem(30);
    pump();
    const RECT row = ctl(L"r30")->GetPos();
    const RECT box = list()->GetPos();
    // The upper limit is the header's lower edge, not the list's top, because a row between the
    // two would be covered by the header.
    EXPECT_GE(row.top, ctl(L"h_name")->GetPos().bottom);
    EXPECT_LE(row.bottom, box.bottom);
    // A click under the header never reaches a row scrolled beneath it.
    list()->SetScrollPos(SIZE{0, 10});
    pump();
    clearNotifications();
    ASSERT_TRUE(clickAt(managerOf(L"list"), POINT{100, 2}));
    for (const auto& n : notifications()) EXPECT_NE(n.type, L"itemclick") << zplat::wideToUtf8(n.sender);
}

}  // namespace
