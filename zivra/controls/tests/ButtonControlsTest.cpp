// The breadcrumb, the row and select-all check boxes and the program's buttons, under the fixed
// metric (font 12: a character 6 px, an upper-case letter 7 px, a CJK character 12 px).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/ButtonControls.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/CheckBoxes.h"
#include "zivra/controls/TextFit.h"

namespace {

using namespace DuiLib;

const wchar_t kFont[] = L"<Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>";

CControlUI* createButtonControl(LPCTSTR name) {
    const std::wstring n = name;
    if (n == L"GroupButton") return new CGroupButtonUI;
    if (n == L"ItemCheckBox") return new Vessa::CItemCheckBoxUI;
    if (n == L"SelectallCheckBox") return new Vessa::CSelectallCheckBoxUI;
    if (n == L"MouseButton") return new Vessa::CMouseButtonUI;
    if (n == L"ScaleIconButton") return new CScaleIconButtonUI;
    if (n == L"ScaleImgButton") return new CScaleImgButtonUI;
    if (n == L"CustomList") return new Vessa::CCustomListUI;
    return nullptr;
}

std::wstring lower(int count) { return std::wstring(static_cast<size_t>(count), L'b'); }
std::wstring upper(int count) { return std::wstring(static_cast<size_t>(count), L'A'); }

class ButtonPageTest : public duitest::PageTest {
protected:
    void open(const std::wstring& body, int width = 700, int height = 300) {
        const std::wstring xml = L"<Window size=\"" + std::to_wstring(width) + L"," + std::to_wstring(height) +
                                 L"\">" + kFont + L"<VerticalLayout>" + body + L"</VerticalLayout></Window>";
        ASSERT_NO_FATAL_FAILURE(openPage(xml, L"page", [this](duitest::TestFrame& f) {
            f.createControl = createButtonControl;
            f.onNotify = [this](duitest::TestFrame&, TNotifyUI& msg) {
                // The page's router: the menu button's notifications go to its breadcrumb.
                if (msg.pSender && msg.pSender->GetName() == L"pg_groupMenu" &&
                    (msg.sType == DUI_MSGTYPE_CLICK || msg.sType == DUI_MSGTYPE_MENUADDED))
                    crumb()->showGroupMenu(L"pg", msg);
            };
        }));
        clearNotifications();
    }
    CGroupButtonUI* crumb() { return static_cast<CGroupButtonUI*>(ctl(L"crumb")); }
    // A page whose breadcrumb is width px wide.
    void openCrumb(int width) {
        ASSERT_NO_FATAL_FAILURE(open(L"<HorizontalLayout height=\"30\"><GroupButton name=\"crumb\" width=\"" +
                                     std::to_wstring(width) + L"\"/><Control/></HorizontalLayout>"));
        ASSERT_EQ(crumb()->GetWidth(), width);
    }
    // The folders, current first, with ids 10, 11, ...
    void setFolders(const std::vector<std::wstring>& names) {
        std::vector<GroupButtonItem> items;
        for (size_t i = 0; i < names.size(); ++i) items.push_back(GroupButtonItem{static_cast<int64_t>(10 + i), names[i]});
        crumb()->setGroupItems(L"pg", items);
        pump();
    }
    std::vector<std::wstring> childNames() {
        std::vector<std::wstring> names;
        for (int i = 0; i < crumb()->GetCount(); ++i) names.push_back(crumb()->GetItemAt(i)->GetName().str());
        return names;
    }
    CButtonUI* button(const wchar_t* name) { return static_cast<CButtonUI*>(ctl(name)); }
};

// ---- fitting a name ----

TEST_F(ButtonPageTest, FittingCountsHeldBackCharactersOnlyWhenTheTextEndsWithinTheLimit) {
    ASSERT_NO_FATAL_FAILURE(open(L"<Control/>"));
    CPaintManagerUI* manager = &frame->manager();
    struct Case {
        std::wstring text;
        int width;
        std::wstring shown;
    };
    const std::wstring at238 = upper(4) + lower(35);  // 28 + 210
    const Case cases[] = {
        {lower(10), 60, lower(10)},
        {upper(4) + lower(37), 250, upper(4) + lower(37)},           // ends exactly at the limit
        {upper(4) + lower(38), 250, at238 + L"..."},                  // one past: cut at 238
        {upper(5) + lower(34) + lower(10), 233 + 12, upper(5) + lower(33) + L"..."},  // 239 is held back
        {lower(100), 234 + 12, lower(39) + L"..."},                   // a 600-px name
        {lower(5) + L"\n" + lower(100), 30, lower(5) + L"\n" + lower(100)},  // measured up to the line feed
        {L"", 0, L""},
    };
    for (const Case& c : cases) {
        const Vessa::FittedText fitted = Vessa::fitFontTwelve(manager, c.text, 238, 250, 0);
        EXPECT_EQ(fitted.width, c.width) << c.text.size();
        EXPECT_EQ(fitted.text, c.shown) << c.text.size();
    }
    EXPECT_EQ(Vessa::measureFontTwelve(manager, L"ab\ncd"), 12);
    EXPECT_EQ(Vessa::measureFontTwelve(manager, L"\x4e2d\x6587"), 24);
    // A whole text gets the extra width; a cut one does not.
    EXPECT_EQ(Vessa::fitFontTwelve(manager, lower(10), 538, 550, 28).width, 88);
}

// ---- the breadcrumb ----

// Short names fit in 300 px: every folder, the current one rightmost, white, disabled, its arrow
// without an image; the parents' arrows point on.
TEST_F(ButtonPageTest, ShortNamesShowEveryFolderWithTheCurrentOneRightmost) {
    ASSERT_NO_FATAL_FAILURE(openCrumb(300));
    setFolders({L"current", L"parent", L"root"});
    EXPECT_EQ(childNames(), (std::vector<std::wstring>{L"pg_groupMain_12", L"pg_groupSub_12", L"pg_groupMain_11",
                                                       L"pg_groupSub_11", L"pg_groupMain_10", L"pg_groupSub_10"}));
    CButtonUI* current = button(L"pg_groupMain_10");
    EXPECT_FALSE(current->IsEnabled());
    EXPECT_FALSE(button(L"pg_groupSub_10")->IsEnabled());
    EXPECT_EQ(current->GetTextColor(), 0xFFFFFFFFu);
    EXPECT_STREQ(button(L"pg_groupSub_10")->GetNormalImage(), L"");
    EXPECT_EQ(current->GetFixedWidth(), 42);
    EXPECT_STREQ(current->GetText().GetData(), L"current");
    CButtonUI* parent = button(L"pg_groupMain_11");
    EXPECT_TRUE(parent->IsEnabled());
    EXPECT_EQ(parent->GetTextColor(), 0xFF4E83FDu);
    EXPECT_EQ(parent->GetHotTextColor(), 0xFF077BFFu);
    EXPECT_EQ(parent->GetFont(), 12);
    EXPECT_EQ(parent->GetPadding().top, 6);
    EXPECT_STREQ(button(L"pg_groupSub_11")->GetNormalImage(),
                 L"file='..\\Image\\ic_toolmenu_arrowright.png' dest='2,0,12,10'");
    EXPECT_EQ(button(L"pg_groupSub_11")->GetFixedWidth(), 14);
    EXPECT_TRUE(crumb()->hiddenItems().empty());
    EXPECT_EQ(ctl(L"pg_groupMenu"), nullptr);
    // Laid out right to left from the root: the current folder ends rightmost.
    EXPECT_GT(current->GetPos().left, parent->GetPos().left);
    EXPECT_EQ(crumb()->getItem(0).id, -1);
}

// Three folders of 10 characters take 3 x (16 + 60) = 228 px: a budget of 228 (width 263) shows
// them all; one pixel less sends the root into the menu behind a menu button.
TEST_F(ButtonPageTest, TheBudgetIsHitExactlyAndMissedByOne) {
    struct Case {
        int width;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {263, {L"pg_groupMain_12", L"pg_groupSub_12", L"pg_groupMain_11", L"pg_groupSub_11", L"pg_groupMain_10",
               L"pg_groupSub_10"}},
        {262, {L"pg_groupMenu", L"pg_groupMain_11", L"pg_groupSub_11", L"pg_groupMain_10", L"pg_groupSub_10"}},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(openCrumb(c.width));
        setFolders({lower(10), lower(10), lower(10)});
        EXPECT_EQ(childNames(), c.names) << c.width;
        closePage();
    }
}

// Overflowing names: the menu button leftmost, the folders nearest the root in the menu (rows
// 0, 1, 2 in list order), a long name cut to at most 250 px; getItem gives them back by index.
TEST_F(ButtonPageTest, OverflowingNamesGoIntoTheMenuNearestTheRootFirst) {
    writeFile("skin/groupButtonContextMenu.xml", testkit::readFile(ZIVRA_SHIPPED_SKIN "/en/groupButtonContextMenu.xml"));
    ASSERT_NO_FATAL_FAILURE(openCrumb(300));
    setFolders({lower(100), lower(5), L"docs", L"team", L"root"});
    ASSERT_EQ(childNames(), (std::vector<std::wstring>{L"pg_groupMenu", L"pg_groupMain_10", L"pg_groupSub_10"}));
    EXPECT_EQ(button(L"pg_groupMain_10")->GetFixedWidth(), 246);
    EXPECT_EQ(button(L"pg_groupMenu")->GetFixedWidth(), 12);
    EXPECT_EQ(button(L"pg_groupMenu")->GetFixedHeight(), 15);
    const std::vector<std::wstring> hidden{lower(5), L"docs", L"team", L"root"};
    ASSERT_EQ(crumb()->hiddenItems().size(), hidden.size());
    for (size_t i = 0; i < hidden.size(); ++i) {
        EXPECT_EQ(crumb()->getItem(static_cast<int>(i)).name, hidden[i]);
        EXPECT_EQ(crumb()->getItem(static_cast<int>(i)).id, static_cast<int64_t>(11 + i));
    }
    EXPECT_EQ(crumb()->getItem(4).id, -1);
    EXPECT_EQ(crumb()->getItem(-1).name, L"");

    std::vector<std::wstring> rows;
    std::vector<int> ids;
    menu().inspect([&](CMenuWnd& m) {
        CMenuUI* list = m.GetMenuUI();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 6);  // a 20-px label, the four folders, a 10-px label
        EXPECT_EQ(list->GetItemAt(0)->GetFixedHeight(), 20);
        EXPECT_EQ(list->GetItemAt(5)->GetFixedHeight(), 10);
        for (int i = 1; i <= 4; ++i) {
            auto* row = static_cast<CMenuElementUI*>(list->GetItemAt(i)->GetInterface(L"MenuElement"));
            ASSERT_NE(row, nullptr);
            ids.push_back(row->GetId());
            EXPECT_EQ(row->GetFixedHeight(), 32);
            auto* label = static_cast<CLabelUI*>(row->GetItemAt(0));
            rows.push_back(label->GetText().str());
            EXPECT_EQ(label->GetTextPadding().left, 44);
        }
    });
    ASSERT_TRUE(click(L"pg_groupMenu"));
    EXPECT_EQ(rows, hidden);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(button(L"pg_groupMenu")->IsContextMenuUsed());

    // Each row can be chosen, the first (id 0) too: the page hears the row and asks getItem for
    // the folder; a dismissed menu tells it nothing.
    for (int row : {0, 3, -1}) {
        clearNotifications();
        if (row >= 0)
            menu().choose(row);
        else
            menu().dismiss();
        ASSERT_TRUE(click(L"pg_groupMenu"));
        std::vector<LPARAM> chosen;
        for (const auto& n : notifications())
            if (n.sender == L"pg_groupMenu" && n.type == DUI_MSGTYPE_MENUITEMCLICK) chosen.push_back(n.lParam);
        if (row < 0) {
            EXPECT_TRUE(chosen.empty());
            continue;
        }
        ASSERT_EQ(chosen, std::vector<LPARAM>{row});
        EXPECT_EQ(crumb()->getItem(static_cast<int>(chosen[0])).name, hidden[static_cast<size_t>(row)]);
    }
}

// A 600-px name keeps its full width while the folders fit.
TEST_F(ButtonPageTest, ALongNameKeepsItsWidthWhileTheFoldersFit) {
    ASSERT_NO_FATAL_FAILURE(openCrumb(651));  // budget 616 = 16 + 600
    setFolders({lower(100)});
    EXPECT_EQ(button(L"pg_groupMain_10")->GetFixedWidth(), 600);
    closePage();
    ASSERT_NO_FATAL_FAILURE(openCrumb(650));
    setFolders({lower(100)});
    EXPECT_EQ(button(L"pg_groupMain_10")->GetFixedWidth(), 246);
    EXPECT_TRUE(crumb()->hiddenItems().empty());
}

// A rebuild starts from nothing; a carriage return reaches the tooltip as a blank.
TEST_F(ButtonPageTest, ARebuildReplacesEveryChild) {
    ASSERT_NO_FATAL_FAILURE(openCrumb(262));
    setFolders({lower(10), lower(10), lower(10)});
    ASSERT_EQ(crumb()->hiddenItems().size(), 1u);
    setFolders({L"a\rb"});
    EXPECT_EQ(childNames(), (std::vector<std::wstring>{L"pg_groupMain_10", L"pg_groupSub_10"}));
    EXPECT_TRUE(crumb()->hiddenItems().empty());
    EXPECT_EQ(button(L"pg_groupMain_10")->GetToolTip(), L"a b");
}

// ---- the check boxes ----

std::wstring checkList(int rows) {
    std::wstring xml =
        L"<CustomList name=\"list\"><ListHeader height=\"20\"><HorizontalLayout width=\"30\">"
        L"<SelectallCheckBox width=\"20\"/></HorizontalLayout><ListHeaderItem name=\"h0\"/></ListHeader>";
    for (int i = 0; i < rows; ++i) {
        const std::wstring n = std::to_wstring(i);
        xml += L"<ListContainerElement name=\"row" + n + L"\" height=\"30\"><ItemCheckBox name=\"check" + n +
               L"\" width=\"20\"/><Label name=\"name" + n + L"\" text=\"File " + n + L"\"/></ListContainerElement>";
    }
    return xml + L"</CustomList>";
}

TEST_F(ButtonPageTest, ARowCheckBoxSelectsItsRowAndToggles) {
    ASSERT_NO_FATAL_FAILURE(open(checkList(3)));
    auto* list = static_cast<Vessa::CCustomListUI*>(ctl(L"list"));
    auto* box = static_cast<Vessa::CItemCheckBoxUI*>(ctl(L"check2"));
    ASSERT_TRUE(click(L"check2"));
    EXPECT_TRUE(box->GetCheck());
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(box->rowIndex(), 2);
    ASSERT_TRUE(click(L"check2"));
    EXPECT_FALSE(box->GetCheck());
    EXPECT_EQ(list->GetCurSel(), 2);
    // Hovering the box keeps the row's hover look: the row hears the mouse arrive.
    clearNotifications();
    ASSERT_TRUE(hover(L"check1"));
    const std::vector<std::wstring> row = notificationsOf(L"row1");
    EXPECT_NE(std::find(row.begin(), row.end(), L"mouseenter"), row.end());
}

TEST_F(ButtonPageTest, SelectAllSelectsEveryRowAndTellsTheList) {
    ASSERT_NO_FATAL_FAILURE(open(checkList(3)));
    auto* list = static_cast<Vessa::CCustomListUI*>(ctl(L"list"));
    auto* box = static_cast<CCheckBoxUI*>(ctl(L"selectall"));
    ASSERT_NE(box, nullptr);
    for (int round = 0; round < 2; ++round) {
        clearNotifications();
        ASSERT_TRUE(click(L"selectall"));
        const bool on = round == 0;
        EXPECT_EQ(box->GetCheck(), on);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(static_cast<IListItemUI*>(list->GetItemAt(i)->GetInterface(L"ListItem"))->IsSelected(), on);
        bool told = false;
        for (const auto& n : notifications())
            if (n.type == L"itemselectall" && n.sender == L"list") {
                EXPECT_EQ(n.wParam, on ? 1u : 0u);
                told = true;
            }
        EXPECT_TRUE(told);
    }
}

// Outside a row or a list, the boxes only toggle.
TEST_F(ButtonPageTest, CheckBoxesOutsideAListOnlyToggle) {
    ASSERT_NO_FATAL_FAILURE(open(L"<HorizontalLayout height=\"30\"><ItemCheckBox name=\"loose\" width=\"20\"/>"
                                 L"<SelectallCheckBox width=\"20\"/><Control/></HorizontalLayout>"));
    ASSERT_TRUE(click(L"loose"));
    EXPECT_TRUE(static_cast<CCheckBoxUI*>(ctl(L"loose"))->GetCheck());
    ASSERT_TRUE(click(L"selectall"));
    EXPECT_TRUE(static_cast<CCheckBoxUI*>(ctl(L"selectall"))->GetCheck());
    for (const auto& n : notifications()) EXPECT_NE(n.type, L"itemselectall");
}

// ---- buttons ----

TEST_F(ButtonPageTest, AMouseButtonReportsThePressAndTheClick) {
    ASSERT_NO_FATAL_FAILURE(open(L"<HorizontalLayout height=\"30\"><MouseButton name=\"mb\" width=\"60\"/><Control/>"
                                 L"</HorizontalLayout>"));
    CControlUI* mb = ctl(L"mb");
    auto pressAndClick = [this] {
        std::vector<std::wstring> seen;
        for (const std::wstring& type : notificationsOf(L"mb"))
            if (type == L"buttondown" || type == L"click") seen.push_back(type);
        return seen;
    };
    const RECT r = mb->GetPos();
    const POINT in{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    HWND h = frame->GetHWND();
    PostMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(in.x, in.y));
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(in.x, in.y));
    pump();
    EXPECT_EQ(pressAndClick(), (std::vector<std::wstring>{L"buttondown"}));
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(in.x, in.y));
    pump();
    EXPECT_EQ(pressAndClick(), (std::vector<std::wstring>{L"buttondown", L"click"}));
    // A release outside: no click.
    clearNotifications();
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(in.x, in.y));
    PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right + 50, in.y));
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(r.right + 50, in.y));
    pump();
    EXPECT_EQ(pressAndClick(), (std::vector<std::wstring>{L"buttondown"}));
}

TEST_F(ButtonPageTest, AnIconButtonTakesItsImagesInAnyCaseAndSizesToItsText) {
    ASSERT_NO_FATAL_FAILURE(open(L"<HorizontalLayout height=\"30\"><ScaleIconButton name=\"ib\" text=\"abcd\" "
                                 L"textpadding=\"20,2,5,2\" width=\"10\"/><Control/></HorizontalLayout>"));
    auto* ib = static_cast<CScaleIconButtonUI*>(ctl(L"ib"));
    ib->SetAttribute(L"IconImage", L"a.png");
    ib->SetAttribute(L"ICONHOTIMAGE", L"b.png");
    ib->SetAttribute(L"disabledIconImage", L"c.png");
    EXPECT_STREQ(ib->iconImage().GetData(), L"a.png");
    EXPECT_STREQ(ib->iconHotImage().GetData(), L"b.png");
    EXPECT_STREQ(ib->disabledIconImage().GetData(), L"c.png");
    // 24 px of text and 25 of padding; the fixed width does not limit it; 16 px line + 4.
    const SIZE size = ib->EstimateSize(SIZE{0, 0});
    EXPECT_EQ(size.cx, 49);
    EXPECT_EQ(size.cy, 20);
    // Images that do not draw are dropped after the first paint.
    ib->Invalidate();
    pump();
    EXPECT_STREQ(ib->iconImage().GetData(), L"");
}

TEST_F(ButtonPageTest, AnImageButtonSplitsItsAttributesAndOpensTheTextPartsMenu) {
    writeFile("skin/m.xml", "<Menu><MenuElement id=\"7\" text=\"Seven\"/></Menu>");
    ASSERT_NO_FATAL_FAILURE(open(L"<HorizontalLayout name=\"hl\" height=\"30\"><ScaleImgButton name=\"sb\" addwidth=\"20\" "
                                 L"text=\"Sort\" menufile=\"m.xml\" btnnormalimage=\"n.png\"/><Control/>"
                                 L"</HorizontalLayout>"));
    // Its parts carry its name as well: it is found through its layout.
    auto* sb = static_cast<CScaleImgButtonUI*>(static_cast<CContainerUI*>(ctl(L"hl"))->GetItemAt(0));
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->addWidth(), 20);
    EXPECT_EQ(sb->imagePart()->GetFixedWidth(), 20);
    EXPECT_EQ(sb->textPart()->getAddWidth(), 20);
    EXPECT_STREQ(sb->textPart()->GetText().GetData(), L"Sort");
    EXPECT_STREQ(sb->imagePart()->GetNormalImage(), L"n.png");
    EXPECT_STREQ(sb->textPart()->GetName().GetData(), L"sb");
    EXPECT_STREQ(sb->imagePart()->GetName().GetData(), L"sb");
    EXPECT_STREQ(sb->textPart()->GetContextMenuXmlFile().GetData(), L"m.xml");
    // The text part sizes the whole control: its text width plus the arrow part.
    EXPECT_EQ(sb->GetFixedWidth(), sb->textPart()->GetWidth() + 20);
    sb->SetToolTip(L"tip");
    EXPECT_EQ(sb->imagePart()->GetToolTip(), L"tip");

    // A press on the arrow opens the text part's menu.
    const RECT r = sb->imagePart()->GetPos();
    const POINT in{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    bool opened = false;
    menu().inspect([&](CMenuWnd& m) {
        opened = true;
        EXPECT_EQ(m.GetOwner(), sb->textPart());
    });
    ASSERT_TRUE(clickAt(&frame->manager(), in));
    EXPECT_TRUE(opened);
}

}  // namespace
