// A toolbar on a real X server, in both languages, driven only by XTest: a breadcrumb too long for
// its 300 px, whose menu button opens the menu of the hidden folders, the program's edit typed
// into through its native box, and the pointer's shape over them as the X server shows it; a
// search box and two user chips below them show their pictures.
// Screenshots of the open menu and of the typed edit are written as test artefacts
// (toolbar_menu_*.png and toolbar_edit_*.png, english and chinese, in ZIVRA_TEST_ARTEFACTS, else in
// the working folder).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/CEditSelfUI.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/CUserListControlUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/tests/X11TestSupport.h"

// The X library's names (None, Cursor, ...) are macros and types that the test framework's own
// headers must not meet: it comes last.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

namespace {

using namespace DuiLib;
using duitest::TestFrame;

// The pointer's picture as the X server shows it now.
struct PointerImage {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const PointerImage& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

PointerImage pointerImage(Display* d) {
    PointerImage out;
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
        out.width = image->width;
        out.height = image->height;
        out.pixels.assign(image->pixels, image->pixels + image->width * image->height);
        XFree(image);
    }
    return out;
}

// The picture of an X font cursor, shown over a small window of the test's own in the screen's
// corner (the page is elsewhere).
PointerImage fontCursorImage(Display* d, unsigned shape) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 20, 20, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &attributes);
    const Cursor cursor = XCreateFontCursor(d, shape);
    XDefineCursor(d, w, cursor);
    XMapRaised(d, w);
    XSync(d, False);
    dui::x11input::moveTo(10, 10);
    const PointerImage image = pointerImage(d);
    XDestroyWindow(d, w);
    XFreeCursor(d, cursor);
    XSync(d, False);
    return image;
}

class ToolbarX11Test : public x11test::ProgramX11Test {
protected:
    CGroupButtonUI* crumb() { return static_cast<CGroupButtonUI*>(frame->find(L"crumb")); }
    POINT screenCentre(CPaintManagerUI& manager, CControlUI* c) {
        RECT w{};
        GetWindowRect(manager.GetPaintWindow(), &w);
        const RECT r = c->GetPos();
        return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
    }
    bool xclick(CPaintManagerUI& manager, CControlUI* c) {
        const POINT p = screenCentre(manager, c);
        return dui::x11input::moveTo(p.x, p.y) && dui::x11input::click(p.x, p.y);
    }
    void xkey(unsigned long sym) {
        ASSERT_TRUE(dui::x11input::key(sym, true));
        ASSERT_TRUE(dui::x11input::key(sym, false));
    }
};

TEST_P(ToolbarX11Test, ABreadcrumbMenuAndATypedEdit) {
    const std::vector<std::wstring> english{L"Quarterly reports of the sales department", L"Finance", L"Team", L"Shared"};
    const std::vector<std::wstring> chinese{L"销售部门的季度报告和年度总结文件", L"财务", L"团队", L"共享"};
    const std::vector<std::wstring>& names = this->chinese() ? chinese : english;
    // The page's windows read their skins from "skin\": the language's menu file goes there.
    writeFile("skin/groupButtonContextMenu.xml",
              testkit::readFile(std::string(ZIVRA_SHIPPED_SKIN) + (this->chinese() ? "/ch" : "/en") +
                                "/groupButtonContextMenu.xml"));
    // The page's skin folder is "skin\", so the controls' "..\Image\" pictures are looked for
    // beside it: the shipped ones go there.
    for (const char* image : {"ic_toolmenu_arrowright.png", "ic_toolmenu_menutree.png", "icon/icon_folder.png",
                              "ic_input.png", "ic_popup_share_persondelete.png"})
        writeFile(std::string("Image/") + image,
                  testkit::readFile(std::string(ZIVRA_SHIPPED_SKIN) + "/Image/" + image));
    frame = std::make_unique<TestFrame>(
        L"<Window size=\"600,200\"><Font id=\"12\" name=\"WenQuanYi Micro Hei\" size=\"12\" default=\"true\"/>"
        L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><HorizontalLayout height=\"30\" bkcolor=\"#FF2B5797\">"
        L"<GroupButton name=\"crumb\" width=\"300\"/><Control/></HorizontalLayout>"
        L"<EditSelf name=\"ed\" height=\"30\" textcolor=\"#FF000000\" bordercolor=\"#FF999999\" bordersize=\"1\"/>"
        L"<HorizontalLayout height=\"30\" width=\"220\" padding=\"10,6,0,0\" inset=\"8,0,8,0\" "
        L"bkimage=\"file='..\\Image\\ic_input.png' source='0,0,40,30' corner='5,5,5,5'\">"
        L"<SearchTxt name=\"search\" textpadding=\"0,7,0,0\"/></HorizontalLayout>"
        L"<UserListControl name=\"users\" width=\"560\" height=\"25\" padding=\"10,6,0,0\"/>"
        L"<Control/></VerticalLayout></Window>");
    frame->createControl = [](LPCTSTR name) -> CControlUI* {
        const std::wstring n = name;
        if (n == L"GroupButton") return new CGroupButtonUI;
        if (n == L"EditSelf") return new Vessa::CEditSelfUI;
        if (n == L"SearchTxt") return new Vessa::CSearchTxtUI;
        if (n == L"UserListControl") return new CUserListControlUI;
        return nullptr;
    };
    frame->onNotify = [this](TestFrame&, TNotifyUI& msg) {
        if (msg.pSender && msg.pSender->GetName() == L"tb_groupMenu" &&
            (msg.sType == DUI_MSGTYPE_CLICK || msg.sType == DUI_MSGTYPE_MENUADDED))
            crumb()->showGroupMenu(L"tb", msg);
    };
    ASSERT_TRUE(frame->Create(nullptr, L"toolbar", WS_POPUP, 0, 60, 60, 0, 0));
    frame->ShowWindow(true);
    ASSERT_TRUE(viewable(frame->manager()));
    std::vector<GroupButtonItem> items;
    for (size_t i = 0; i < names.size(); ++i) items.push_back(GroupButtonItem{static_cast<int64_t>(i + 1), names[i]});
    crumb()->setGroupItems(L"tb", items);
    // Chips with their delete buttons under the search box.
    int height = 0;
    static_cast<CUserListControlUI*>(frame->find(L"users"))
        ->addUsers(this->chinese() ? std::vector<std::string>{"王小明", "李华"} : std::vector<std::string>{"Anna Berg", "Tom Li"},
                   &height);
    EXPECT_EQ(height, 25);
    frame->manager().Invalidate();
    pump();
    ASSERT_NE(frame->find(L"tb_groupMenu"), nullptr) << "the names fit";
    ASSERT_FALSE(crumb()->hiddenItems().empty());

    // The menu button opens the menu of the hidden folders, nearest the root last.
    std::vector<std::wstring> rows;
    onModal(L"DuiMenuWnd", [&](CWindowWnd& window) {
        auto& menu = dynamic_cast<CMenuWnd&>(window);
        ASSERT_TRUE(viewable(menu.Manager()));
        menu.Manager().Invalidate();
        pump();
        CMenuUI* list = menu.GetMenuUI();
        for (int i = 0; i < list->GetCount(); ++i)
            if (auto* row = static_cast<CContainerUI*>(list->GetItemAt(i)->GetInterface(L"MenuElement")))
                rows.push_back(row->GetItemAt(0)->GetText().str());
        dui::Picture screen;
        ASSERT_TRUE(waitFor([&] { return menu.Manager().GetSurface()->grabScreen(&screen); }));
        EXPECT_TRUE(dui::writePngFile(screen, artefact("toolbar_menu")));
        menu.Close(0);
    });
    ASSERT_TRUE(xclick(frame->manager(), frame->find(L"tb_groupMenu")));
    ASSERT_TRUE(waitFor([&] { return !rows.empty(); }, 30000)) << "no menu; traced: " << traced().size();
    std::vector<std::wstring> hidden;
    for (const GroupButtonItem& item : crumb()->hiddenItems()) hidden.push_back(item.name);
    EXPECT_EQ(rows, hidden);
    EXPECT_EQ(hidden.back(), names.back());

    // The edit: a click opens its native box, the keys go into it.
    auto* edit = static_cast<Vessa::CEditSelfUI*>(frame->find(L"ed"));
    ASSERT_TRUE(xclick(frame->manager(), edit));
    ASSERT_TRUE(waitFor([&] { return edit->nativeWindow() != nullptr; }, 30000)) << "no native box";
    // The keyboard follows the pointer: it goes over the page again (the menu held it).
    const POINT over = screenCentre(frame->manager(), edit);
    ASSERT_TRUE(dui::x11input::moveTo(over.x + 5, over.y));
    ASSERT_TRUE(dui::x11input::moveTo(over.x, over.y));
    pump();
    for (unsigned long sym : {XK_n, XK_o, XK_t, XK_e, XK_s}) xkey(sym);
    ASSERT_TRUE(loopUntil([&] { return edit->GetText().str() == L"notes"; }))
        << edit->GetText().str().size() << " open " << (edit->nativeWindow() != nullptr) << " focus "
        << (frame->manager().GetFocus() == edit) << " n " << notifications().size() << " "
        << (notifications().empty() ? "" : zplat::wideToUtf8(notifications().back().type));
    frame->manager().Invalidate();
    pump();
    dui::Picture screen;
    ASSERT_TRUE(waitFor([&] { return frame->manager().GetSurface()->grabScreen(&screen); }));
    EXPECT_TRUE(dui::writePngFile(screen, artefact("toolbar_edit")));

    // The pointer: the I-beam over the edit, the arrow again below it.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    int event = 0, error = 0;
    ASSERT_TRUE(XFixesQueryExtension(d, &event, &error));
    const PointerImage beam = fontCursorImage(d, XC_xterm);
    const PointerImage arrow = fontCursorImage(d, XC_left_ptr);
    ASSERT_FALSE(beam == arrow);
    ASSERT_TRUE(dui::x11input::moveTo(over.x, over.y));
    EXPECT_TRUE(loopUntil([&] { return pointerImage(d) == beam; })) << "no I-beam over the edit";
    const POINT below = toScreen(POINT{300, 185});
    ASSERT_TRUE(dui::x11input::moveTo(below.x, below.y));
    EXPECT_TRUE(loopUntil([&] { return pointerImage(d) == arrow; })) << "no arrow below the edit";
    XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolbarX11Test, ::testing::Values(x11test::kChinese, x11test::kEnglish),
                         x11test::languageName);

}  // namespace
