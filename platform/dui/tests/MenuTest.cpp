// Context menus and message boxes as the modal windows they are: what the owner hears, rows hidden
// and submenus, a menu dismissed or outliving its owner, and message boxes answered by script.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using duitest::TestFrame;

// Row 4 holds the submenu. Its row of id 0 comes last, so moving up from the submenu's first row
// wraps round to it, which the key cases rely on.
const char* kMenu =
    "<Menu>"
    "<MenuElement name=\"m_open\" id=\"1\" text=\"Open\"/>"
    "<MenuElement name=\"m_rename\" id=\"2\" text=\"Rename\"/>"
    "<MenuElement name=\"m_delete\" id=\"3\" text=\"Delete\"/>"
    "<MenuElement name=\"m_share\" id=\"4\" text=\"Share\">"
    "<MenuElement name=\"m_link\" id=\"21\" text=\"Link\"/>"
    "<MenuElement name=\"m_mail\" id=\"22\" text=\"Mail\"/>"
    "<MenuElement name=\"m_first\" id=\"0\" text=\"First\"/>"
    "</MenuElement>"
    "</Menu>";

// Both buttons ask for a menu on a right click, but only "owner" names a file to build it from.
const wchar_t* kPage =
    L"<Window size=\"300,200\"><VerticalLayout>"
    L"<Button name=\"owner\" height=\"40\" menu=\"true\" menufile=\"menu.xml\"/>"
    L"<Button name=\"plain\" height=\"40\" menu=\"true\"/>"
    L"</VerticalLayout></Window>";

class MenuTest : public PageTest {
protected:
    // Writes the menu file before any test can right-click, then opens the page with a handler
    // that sorts the menu messages. The wrapper around openPage stops the setup if the page fails
    // to open, since the tests need its frame.
    void SetUp() override {
        PageTest::SetUp();
        writeFile("skin/menu.xml", kMenu);
        ASSERT_NO_FATAL_FAILURE(openPage(kPage, L"page", [this](TestFrame& f) {
            f.onNotify = [this](TestFrame&, TNotifyUI& msg) {
                // The menu window arrives in wParam. The callback is tested first because calling
                // an empty std::function throws.
                if (msg.sType == L"menuadded" && onMenuAdded)
                    onMenuAdded(reinterpret_cast<CMenuWnd*>(msg.wParam));
                if (msg.sType == L"menuitemclick") chosen.push_back(static_cast<int>(msg.lParam));
            };
        }));
        clearNotifications();
    }
    // Returns one sender's menu messages in the order they came. Searching backwards from position
    // 0 can match only at the start, so this is a prefix test.
    std::vector<std::wstring> typesFrom(const wchar_t* sender) {
        std::vector<std::wstring> out;
        for (const auto& n : notifications())
            if (n.sender == sender && n.type.rfind(L"menu", 0) == 0) out.push_back(n.type);
        return out;
    }
    // Runs while the menu is being announced, which gives a test the chance to change rows before
    // the menu is inspected or driven.
    std::function<void(CMenuWnd*)> onMenuAdded;
    std::vector<int> chosen;
};

TEST_F(MenuTest, ContextMenuTellsItsOwnerWhatWasChosen) {
    // A row of id 0 is a choice like any other (rows may be numbered from 0); only a dismissed
    // menu sends nothing.
    struct Case {
        int choose;  // -1: dismissed with Escape
        std::vector<int> chosen;
    } cases[] = {{3, {3}}, {1, {1}}, {21, {21}}, {22, {22}}, {0, {0}}, {-1, {}}};
    for (const Case& c : cases) {
        clearNotifications();
        chosen.clear();
        // The script is set before the click, because the menu is modal and the click returns only
        // after the menu has closed.
        if (c.choose >= 0)
            menu().choose(c.choose);
        else
            menu().dismiss();
        ASSERT_TRUE(rightClick(L"owner"));
        EXPECT_EQ(chosen, c.chosen) << c.choose;
        // A dismissed menu still announces itself and asks its owner, so the first two messages
        // are expected for -1 too.
        std::vector<std::wstring> expected{L"menuadded", L"menu"};
        if (c.choose >= 0) expected.push_back(L"menuitemclick");
        EXPECT_EQ(typesFrom(L"owner"), expected) << c.choose;
    }
    // The submenu's rows went back to their row each time.
    clearNotifications();
    // Filled in while the menu is open and afterwards only compared with null, never followed,
    // since the menu has closed by then.
    CMenuElementUI* share = nullptr;
    onMenuAdded = [&](CMenuWnd* m) { share = m->GetMenuItemById(4); };
    menu().choose(21);
    ASSERT_TRUE(rightClick(L"owner"));
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(chosen.back(), 21);
}

TEST_F(MenuTest, AControlWithoutMenuFileOnlyAsks) {
    ASSERT_TRUE(rightClick(L"plain"));
    EXPECT_EQ(typesFrom(L"plain"), std::vector<std::wstring>{L"menu"});
}

TEST_F(MenuTest, HiddenRowsTakeNoRoomAndCannotBeChosen) {
    int heightAll = 0, heightHidden = 0;
    // Nothing is hidden on the first opening, so it gives the full height to compare with.
    onMenuAdded = [&](CMenuWnd*) {};
    menu().inspect([&](CMenuWnd& m) {
        RECT r{};
        GetWindowRect(m.GetHWND(), &r);
        heightAll = r.bottom - r.top;
    });
    ASSERT_TRUE(rightClick(L"owner"));
    // Finding an id returns true and an unknown one, 99, returns false. The padding adds 4 at the
    // top and 4 at the bottom.
    onMenuAdded = [&](CMenuWnd* m) {
        EXPECT_TRUE(m->hiddenMenuItemById(2));
        EXPECT_FALSE(m->hiddenMenuItemById(99));
        m->SetMenuPadding(RECT{0, 4, 0, 4});
        m->SetMenuPaddingEnabled(true);
    };
    menu().inspect([&](CMenuWnd& m) {
        RECT r{};
        GetWindowRect(m.GetHWND(), &r);
        heightHidden = r.bottom - r.top;
        EXPECT_FALSE(m.GetMenuItemById(2)->IsVisible());
        // The row below moved up into its room.
        EXPECT_EQ(m.GetMenuItemById(3)->GetPos().top, m.GetMenuItemById(1)->GetPos().bottom);
    });
    ASSERT_TRUE(rightClick(L"owner"));
    // One row of 28 goes and 8 of padding comes in, so the second menu must be exactly 20 lower
    // than the first.
    EXPECT_EQ(heightHidden, heightAll - 28 + 8);
    EXPECT_TRUE(chosen.empty());
    // Passes only if the block reports a test failure whose message contains "hidden". The
    // callback set above is still in place, so row 2 is hidden again in this opening.
    EXPECT_NONFATAL_FAILURE(
        {
            menu().choose(2);
            rightClick(L"owner");
        },
        "hidden");
}

TEST_F(MenuTest, KeysAndPressesElsewhere) {
    // Rows: 1 Open, 2 Rename, 3 Delete, 4 Share (submenu 21 Link, 22 Mail).
    using Steps = std::vector<std::function<void()>>;
    // Builds a step to run later, inside the menu's modal loop. The key is captured by value
    // because the step outlives this call.
    auto keyStep = [this](UINT vk) { return std::function<void()>([this, vk] { key(vk); }); };
    auto pressOn = [this](const wchar_t* name) {
        return std::function<void()>([this, name] { EXPECT_TRUE(click(name)); });
    };
    // The message goes to the frame, not to the menu, so closing every level depends on the menus
    // noticing that the application was deactivated.
    std::function<void()> deactivate = [this] {
        SendMessageW(frame->GetHWND(), WM_ACTIVATEAPP, FALSE, 0);
        pump();
    };
    // A step that opens a submenu returns only when that submenu has closed, so the second level's
    // steps run in the middle of the first's. In the "left goes back" case, Up selects 4 and Right
    // opens the submenu, where Left closes it; the first level then goes on with Up to 3 and
    // Enter, giving {3}. Right also selects the submenu's first row, 21, so Down and Enter there
    // choose 22, while Up and Enter wrap to 0.
    struct Case {
        const char* what;
        std::vector<Steps> levels;  // what is done in the menu, then in each submenu it opens
        std::vector<int> chosen;
        bool hideRename;
    } cases[] = {
        {"down and enter", {{keyStep(VK_DOWN), keyStep(VK_RETURN)}}, {1}, false},
        {"three down", {{keyStep(VK_DOWN), keyStep(VK_DOWN), keyStep(VK_DOWN), keyStep(VK_RETURN)}}, {3}, false},
        {"hidden rows are stepped over", {{keyStep(VK_DOWN), keyStep(VK_DOWN), keyStep(VK_RETURN)}}, {3}, true},
        {"up wraps to the last row and enter opens its submenu",
         {{keyStep(VK_UP), keyStep(VK_RETURN)}, {keyStep(VK_RETURN)}}, {21}, false},
        {"right opens, down moves in the submenu",
         {{keyStep(VK_UP), keyStep(VK_RIGHT)}, {keyStep(VK_DOWN), keyStep(VK_RETURN)}}, {22}, false},
        {"left goes back to the menu, which stays",
         {{keyStep(VK_UP), keyStep(VK_RIGHT), keyStep(VK_UP), keyStep(VK_RETURN)}, {keyStep(VK_LEFT)}}, {3}, false},
        {"the submenu's row of id 0 chosen by Enter",
         {{keyStep(VK_UP), keyStep(VK_RIGHT)}, {keyStep(VK_UP), keyStep(VK_RETURN)}}, {0}, false},
        {"escape in the submenu leaves the menu open; escape there chooses nothing",
         {{keyStep(VK_UP), keyStep(VK_RIGHT), keyStep(VK_ESCAPE)}, {keyStep(VK_ESCAPE)}}, {}, false},
        {"escape", {{keyStep(VK_DOWN), keyStep(VK_ESCAPE)}}, {}, false},
        {"a press on the window behind closes the menu and is used up", {{pressOn(L"plain")}}, {}, false},
        {"a press behind closes the submenu and the menu",
         {{keyStep(VK_UP), keyStep(VK_RIGHT)}, {pressOn(L"plain")}}, {}, false},
        {"a press on the menu closes only the submenu",
         {{keyStep(VK_UP), keyStep(VK_RIGHT), keyStep(VK_UP), keyStep(VK_RETURN)}, {pressOn(L"m_open")}}, {3}, false},
        {"the application losing activation closes every level",
         {{keyStep(VK_UP), keyStep(VK_RIGHT)}, {deactivate}}, {}, false},
    };
    for (const Case& c : cases) {
        chosen.clear();
        frame->clicks.clear();
        const bool hide = c.hideRename;
        // Set anew for each case, so a hidden row does not carry over. The flag is copied because
        // the callback is a fixture member and outlives this pass of the loop.
        onMenuAdded = [hide](CMenuWnd* m) {
            if (hide) m->hiddenMenuItemById(2);
        };
        for (const Steps& level : c.levels) {
            // One handler is registered for each level, outermost first and before the click that
            // opens the menu. Each holds its own copy of the steps.
            onModal(L"DuiMenuWnd", [level](CWindowWnd& window) {
                for (const auto& step : level) step();
                // A level the steps left open is dismissed, so the run cannot hang.
                if (IsWindow(window.GetHWND())) window.Close(0);
            });
        }
        ASSERT_TRUE(rightClick(L"owner")) << c.what;
        // Runs whatever is still queued, so a late choice or click would show up in the checks
        // below.
        pump();
        EXPECT_EQ(chosen, c.chosen) << c.what;
        EXPECT_TRUE(frame->clicks.empty()) << c.what << ": the press that closed the menu went on";
        // Every level must be gone, including those closed by a press elsewhere or by
        // deactivation; a leftover popup would disturb the next case.
        EXPECT_TRUE(dui::openPopups().empty()) << c.what;
    }
}

TEST_F(MenuTest, OwnerRemovedWhileTheMenuIsOpen) {
    // The callback runs while the menu is open, so the owner disappears between the opening of the
    // menu and the choice.
    menu().inspect([&](CMenuWnd& m) {
        // Removal goes through the parent container. GetInterface hands back an untyped pointer,
        // so the name asked for must match the type in the cast.
        auto* box = static_cast<CContainerUI*>(frame->find(L"owner")->GetParent()->GetInterface(L"Container"));
        box->Remove(frame->find(L"owner"));
        // Chosen after its owner went: nobody hears of it.
        m.Chosen(m.GetMenuItemById(3));
    });
    ASSERT_TRUE(rightClick(L"owner"));
    pump();
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(frame->find(L"owner"), nullptr);
}

TEST_F(MenuTest, MessageBoxAnswers) {
    // Each row presses a button that its box type really has, and the call must return that
    // button's id unchanged. The icon flag on one row must not affect the answer.
    struct Case {
        UINT type;
        int press;
        int result;
    } cases[] = {
        {MB_YESNO, IDNO, IDNO},
        {MB_YESNO, IDYES, IDYES},
        {MB_OK, IDOK, IDOK},
        {MB_OKCANCEL, IDCANCEL, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDRETRY, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY, IDRETRY},
    };
    for (const Case& c : cases) {
        // The answer has to be waiting before the call, which does not return until the box is
        // closed.
        answerMessageBox(c.press);
        EXPECT_EQ(MessageBoxW(frame->GetHWND(), L"Delete 3 files?", L"Zivra", c.type), c.result) << c.type;
    }
    // Each box shown adds one text, so seven cases give seven. It is an ASSERT because front() on
    // an empty list would be undefined.
    ASSERT_EQ(messageBoxTexts().size(), sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(messageBoxTexts().front(), L"Delete 3 files?");
    // The owner works again once the box is gone.
    EXPECT_TRUE(IsWindowEnabled(frame->GetHWND()));
}

TEST_F(MenuTest, MessageBoxShowsMarkupAsText) {
    std::wstring shown;
    // The cast to a reference throws if some other window turns up. The text is copied out before
    // Close, while the control still exists.
    onModal(dui::messageBoxClassName(), [&](CWindowWnd& w) {
        auto& box = dynamic_cast<CMessageBoxWnd&>(w);
        shown = box.Manager().FindControl(L"mb_text")->GetText().str();
        box.Close(IDOK);
    });
    // The text has angle brackets, an ampersand and quotes, which would break or vanish if it were
    // pasted into the box's markup unescaped. The null owner also shows that a box needs no window
    // behind it.
    EXPECT_EQ(MessageBoxW(nullptr, L"<Window/> & \"x\"", L"c", MB_OK), IDOK);
    EXPECT_EQ(shown, L"<Window/> & \"x\"");
}

// Enter takes Yes in a Yes/No box. Escape means Cancel where there is such a button, but a box
// with only OK has no other way out and returns IDOK.
TEST_F(MenuTest, MessageBoxKeys) {
    struct Case {
        UINT type;
        UINT vk;
        int result;
    } cases[] = {
        {MB_YESNO, VK_RETURN, IDYES},
        {MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
        {MB_OK, VK_ESCAPE, IDOK},
    };
    for (const Case& c : cases) {
        // The key is sent from inside the box's modal loop. Capturing by reference works because
        // the handler runs during the call below, in the same pass of the loop.
        onModal(dui::messageBoxClassName(), [&](CWindowWnd&) { key(c.vk); });
        EXPECT_EQ(MessageBoxW(frame->GetHWND(), L"t", L"c", c.type), c.result) << c.vk;
    }
}

// A box nobody scripted must report a failure and still return, rather than wait for an answer. It
// returns IDCANCEL, which a Yes/No box has no button for, so the result cannot be mistaken for a
// real answer.
TEST_F(MenuTest, UnscriptedMessageBoxFails) {
    int result = 0;
    EXPECT_NONFATAL_FAILURE(result = MessageBoxW(frame->GetHWND(), L"t", L"c", MB_YESNO), "unscripted modal");
    EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
