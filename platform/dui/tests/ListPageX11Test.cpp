// One realistic page end to end on a real X server: a file list with a header, toolbar buttons,
// a context menu and a rename edit, driven only by XTest clicks and keys. The screenshot of the
// finished page is written as a test artefact (dui_list_page.png in ZIVRA_TEST_ARTEFACTS, else
// in the working folder).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "platform/dui/X11Input.h"
#include "platform/dui/tests/X11PageTest.h"

namespace {

using namespace DuiLib;
using duitest::TestFrame;

// Builds a file list page, selects a row, renames it through its context menu, then renames
// another with the toolbar button, and saves a picture of the result. Input goes to the X server
// as pointer moves, clicks and key presses, so the controls have to be on the screen before they
// are used. A handler installed on the frame does the renaming: a request puts one shared edit
// over the label of the selected row, and "return" copies the typed text back. The test waits for
// the edit to appear or vanish between its steps. The ids in this menu are what the handler gets
// as lParam.
const char* kMenu =
    "<Menu><MenuElement name=\"m_open\" id=\"1\" text=\"Open\"/>"
    "<MenuElement name=\"m_rename\" id=\"2\" text=\"Rename\"/>"
    "<MenuElement name=\"m_delete\" id=\"3\" text=\"Delete\"/></Menu>";

// The names tie the page to the test: each row's label is called name plus the row number, and the
// handler finds it from the selected index. The labels take no mouse, so a press on the text
// reaches the row. The edit starts hidden with a dummy place and is moved over a label when
// needed.
std::wstring pageSkin() {
    std::wstring xml =
        L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
        L"<VerticalLayout bkcolor=\"#FFFFFFFF\">"
        L"<HorizontalLayout height=\"32\" bkcolor=\"#FFF3F3F3\" childpadding=\"4\" inset=\"4,4,4,4\">"
        L"<Button name=\"tb_new\" text=\"New\" width=\"60\" bkcolor=\"#FF1E6FD9\" textcolor=\"#FFFFFFFF\"/>"
        L"<Button name=\"tb_rename\" text=\"Rename\" width=\"60\" bkcolor=\"#FFE0E0E0\"/></HorizontalLayout>"
        L"<List name=\"files\" vscrollbar=\"true\" menu=\"true\" menufile=\"listmenu.xml\" "
        L"itemselectedbkcolor=\"#FFCCE4F7\" itemlinecolor=\"#FFEEEEEE\">"
        L"<ListHeader height=\"24\" bkcolor=\"#FFFAFAFA\"><ListHeaderItem name=\"h_name\" text=\"Name\"/>"
        L"<ListHeaderItem name=\"h_size\" text=\"Size\" width=\"80\"/></ListHeader>";
    for (int i = 0; i < 6; ++i) {
        const std::wstring n = std::to_wstring(i);
        xml += L"<ListContainerElement name=\"row" + n + L"\" height=\"28\"><Label name=\"name" + n +
               L"\" text=\"Report " + n + L".docx\" mouse=\"false\"/><Label text=\"" + n +
               L"4 KB\" width=\"80\" mouse=\"false\"/></ListContainerElement>";
    }
    xml += L"</List><Edit name=\"rename_edit\" float=\"true\" pos=\"0,0,10,10\" visible=\"false\" "
           L"bkcolor=\"#FFFFFFFF\" bordercolor=\"#FF1E6FD9\" bordersize=\"1\"/></VerticalLayout></Window>";
    return xml;
}

class ListPageX11Test : public duitest::X11PageTest {
protected:
    // Control rectangles are relative to their window while the X pointer uses screen positions,
    // so the window's corner is added. With the window at 60,60, the New button (4,4 to 64,28) has
    // its centre at 94,76.
    POINT screenCentre(CPaintManagerUI& manager, CControlUI* c) {
        RECT w{};
        GetWindowRect(manager.GetPaintWindow(), &w);
        const RECT r = c->GetPos();
        return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
    }
    // The pointer is moved onto the control before the button is pressed. Button 1 is the left
    // one, 3 the right one.
    bool xclick(CPaintManagerUI& manager, CControlUI* c, int button = 1) {
        const POINT p = screenCentre(manager, c);
        return dui::x11input::moveTo(p.x, p.y) && dui::x11input::click(p.x, p.y, button);
    }
    // Sends the press and then the release of one key. A failed ASSERT leaves only this helper;
    // the calling test records the failure but runs on.
    void xkey(unsigned long sym) {
        ASSERT_TRUE(dui::x11input::key(sym, true));
        ASSERT_TRUE(dui::x11input::key(sym, false));
    }
};

TEST_F(ListPageX11Test, RenameThroughTheContextMenu) {
    ASSERT_TRUE(dui::x11input::available());
    // The name has to match menufile in the page, and the file has to be there before the right
    // click asks for the menu.
    writeFile("skin/listmenu.xml", kMenu);
    frame = std::make_unique<TestFrame>(pageSkin());
    // Carries the label from the request to the "return" that ends it; null means that no rename
    // is going on.
    CControlUI* renaming = nullptr;
    frame->onNotify = [&](TestFrame& f, TNotifyUI& msg) {
        auto* list = static_cast<CListUI*>(f.find(L"files")->GetInterface(L"List"));
        // Both ways of asking end in the same branch: menu item 2, which is Rename in kMenu, or
        // the toolbar button.
        const bool renameAsked = (msg.sType == L"menuitemclick" && msg.lParam == 2) ||
                                 (msg.sType == L"click" && msg.pSender->GetName() == L"tb_rename");
        // Without a selected row the index is -1 and there is no label to rename, so the request
        // is ignored.
        if (renameAsked && list->GetCurSel() >= 0) {
            renaming = f.find((L"name" + std::to_wstring(list->GetCurSel())).c_str());
            CControlUI* edit = f.find(L"rename_edit");
            const RECT r = renaming->GetPos();
            edit->SetFixedXY(SIZE{r.left, r.top});
            edit->SetFixedWidth(r.right - r.left);
            edit->SetFixedHeight(r.bottom - r.top);
            // The old name is not offered for editing: starting from empty text makes the typed
            // keys alone the new name.
            edit->SetText(L"");
            edit->SetVisible(true);
            f.manager().SetFocus(edit);
        } else if (msg.sType == L"return" && renaming) {
            // The edit takes its text back from its native window when it loses the focus.
            f.manager().SetFocus(nullptr);
            // The text is copied before the edit is hidden, so a test that sees the edit gone can
            // already read the new label.
            renaming->SetText(msg.pSender->GetText());
            msg.pSender->SetVisible(false);
            renaming = nullptr;
        }
    };
    ASSERT_TRUE(frame->Create(nullptr, L"files", WS_POPUP, 0, 60, 60, 0, 0));
    frame->ShowWindow(true);
    ASSERT_TRUE(viewable(frame->manager()));
    ASSERT_NE(frame->find(L"rename_edit"), nullptr);
    clearNotifications();

    // Select the third row, then ask for its menu with the right button.
    ASSERT_TRUE(xclick(frame->manager(), frame->find(L"row2")));
    ASSERT_TRUE(waitFor([&] { return !notificationsOf(L"files").empty(); }, 30000));
    auto* list = static_cast<CListUI*>(frame->find(L"files")->GetInterface(L"List"));
    EXPECT_EQ(list->GetSelects(), std::vector<int>{2});
    // Set up before the right click, so that the action is ready when the menu window comes up.
    onModal(L"DuiMenuWnd", [&](CWindowWnd& window) {
        auto& menu = dynamic_cast<CMenuWnd&>(window);
        ASSERT_TRUE(viewable(menu.Manager()));
        pump();
        ASSERT_TRUE(xclick(menu.Manager(), menu.GetMenuItemById(2)));
    });
    ASSERT_TRUE(xclick(frame->manager(), frame->find(L"row2"), 3));
    ASSERT_TRUE(waitFor([&] { return frame->find(L"rename_edit")->IsVisible(); }, 30000)) << "no rename edit";

    // Type the new name with the pointer back over the page (the keyboard follows it).
    const POINT over = screenCentre(frame->manager(), frame->find(L"rename_edit"));
    ASSERT_TRUE(dui::x11input::moveTo(over.x, over.y));
    for (unsigned long sym : {XK_m, XK_e, XK_m, XK_o}) xkey(sym);
    xkey(XK_Return);
    // Hiding is the handler's visible sign that "return" has arrived and the label has been set.
    ASSERT_TRUE(loopUntil([&] { return !frame->find(L"rename_edit")->IsVisible(); })) << "no return";
    EXPECT_EQ(frame->find(L"name2")->GetText().str(), L"memo");
    // The neighbouring row keeps its text, which shows that the rename went to the selected row
    // only.
    EXPECT_EQ(frame->find(L"name1")->GetText().str(), L"Report 1.docx");

    // The toolbar button renames the selection too.
    ASSERT_TRUE(xclick(frame->manager(), frame->find(L"row4")));
    ASSERT_TRUE(xclick(frame->manager(), frame->find(L"tb_rename")));
    ASSERT_TRUE(waitFor([&] { return frame->find(L"rename_edit")->IsVisible(); }, 30000));
    const POINT over2 = screenCentre(frame->manager(), frame->find(L"rename_edit"));
    ASSERT_TRUE(dui::x11input::moveTo(over2.x, over2.y));
    xkey(XK_q);
    xkey(XK_Return);
    ASSERT_TRUE(loopUntil([&] { return !frame->find(L"rename_edit")->IsVisible(); }));
    EXPECT_EQ(frame->find(L"name4")->GetText().str(), L"q");

    // Draws the page once more and lets the messages run, so the picture holds the final state.
    frame->manager().Invalidate();
    pump();
    dui::Picture screen;
    ASSERT_TRUE(frame->manager().GetSurface()->grabScreen(&screen));
    const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
    // A variable that is unset or empty means the working folder.
    const std::string path = std::string(folder && *folder ? folder : ".") + "/dui_list_page.png";
    EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    // The selected row shows its colour on the screen.
    const RECT row = frame->find(L"row4")->GetPos();
    // The point lies 4 px in from the upper right corner of the row. The mask drops the top byte,
    // leaving red, green and blue to compare with itemselectedbkcolor from the page.
    EXPECT_EQ(screen.at(row.right - 4, row.top + 4) & 0xFFFFFFu, 0xCCE4F7u);
}

}  // namespace
