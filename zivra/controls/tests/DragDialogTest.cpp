// The drag window on the shipped skin and texts: a real popup of class "DragDialog" owned by the
// list's window, its height for 1, 3 and 20 items with at most eight shown, its place in screen
// points, its opacity, the hint cut to its label, the object deleted with its window; and the
// copy or move hint that tiles write into it while a selection is dragged over them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "zivra/controls/tests/RowTestSupport.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

using namespace DuiLib;
using rowtest::HeldKeys;
using rowtest::TestTiles;
using Vessa::DragDialog;
using Vessa::DragItem;

// Tells when the window's final message deleted it.
class WatchedDragDialog : public DragDialog {
public:
    explicit WatchedDragDialog(bool* deleted) : deleted_(deleted) {}
    ~WatchedDragDialog() override { *deleted_ = true; }

private:
    bool* deleted_;
};

std::vector<DragItem> itemsOf(int n) {
    std::vector<DragItem> items;
    for (int i = 0; i < n; ++i)
        items.push_back({L"Image\\icon\\icon_docx.png", L"Report " + std::to_wstring(i) + L".docx"});
    return items;
}

class DragDialogTest : public rowtest::RowPageTest {
protected:
    void SetUp() override {
        RowPageTest::SetUp();
        // The shipped skins and texts in the install folder the setting key names.
        shipped_ = std::make_unique<rowtest::ShippedFiles>(
            [this](const std::string& file, const std::string& text) { writeFile(file, text); }, false);
        ASSERT_TRUE(shipped_->install(installFolder(), zivratest::kEnglish));
        ASSERT_NO_FATAL_FAILURE(openRows(rowtest::listPage(3)));
    }
    void TearDown() override {
        RowPageTest::TearDown();
        shipped_.reset();
    }
    // A drag window shown over the page at pt with n items.
    DragDialog* showDialog(int n, POINT pt = POINT{30, 40}, bool* deleted = nullptr) {
        DragDialog* dialog = deleted ? new WatchedDragDialog(deleted) : new DragDialog;
        dialog->show(frame->GetHWND(), pt, itemsOf(n));
        pump();
        return dialog;
    }
    POINT screenOf(POINT client) {
        ClientToScreen(frame->GetHWND(), &client);
        return client;
    }
    static RECT windowRect(HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }
    static void close(DragDialog* dialog) {
        dialog->Close();
        duitest::pump();
    }

private:
    std::unique_ptr<rowtest::ShippedFiles> shipped_;
};

// The window: its class, styles, owner and skin; placed at the anchor in screen points with the
// skin's size, then at its full size from the first move; 28 px taller for each item after the
// first, counting eight at most, and eight entries shown.
TEST_F(DragDialogTest, OneThreeAndTwentyItems) {
    struct Case {
        int items;
        int extraHeight;
        int shown;
    } cases[] = {{1, 0, 1}, {3, 56, 3}, {8, 196, 8}, {20, 196, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items");
        bool deleted = false;
        DragDialog* dialog = showDialog(c.items, POINT{30, 40}, &deleted);
        const HWND window = dialog->windowHandle();
        ASSERT_TRUE(IsWindow(window));
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        EXPECT_STREQ(className, L"DragDialog");
        const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
        EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU),
                  static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU));
        EXPECT_EQ(style & WS_CAPTION, 0u) << "the caption goes on creation";
        EXPECT_NE(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW, 0u);
        EXPECT_EQ(GetWindow(window, GW_OWNER), frame->GetHWND());
        EXPECT_TRUE(dialog->manager().IsShowShadow());
        EXPECT_NE(dialog->manager().FindControl(L"NoveName"), nullptr) << "the skin of the language";

        const POINT anchor = screenOf(POINT{30, 40});
        RECT r = windowRect(window);
        EXPECT_EQ(r.left, anchor.x);
        EXPECT_EQ(r.top, anchor.y);
        EXPECT_EQ(r.bottom - r.top, 62) << "the skin's size until the first move";
        EXPECT_EQ(dialog->width(), 240);
        EXPECT_EQ(dialog->height(), 62 + c.extraHeight);

        dialog->moveTo(POINT{100, 5});
        pump();
        r = windowRect(window);
        const POINT moved = screenOf(POINT{100, 5});
        EXPECT_EQ(r.left, moved.x);
        EXPECT_EQ(r.top, moved.y);
        EXPECT_EQ(r.right - r.left, 240);
        EXPECT_EQ(r.bottom - r.top, 62 + c.extraHeight);

        auto* box = static_cast<CContainerUI*>(dialog->manager().FindControl(L"DragDialog")->GetInterface(L"Container"));
        const int before = box->GetCount();
        dialog->setDragItems(itemsOf(c.items));
        pump();
        EXPECT_EQ(box->GetCount(), before + 2 * (c.shown - 1)) << "an icon and a name for each further item";
        CControlUI* logo = dialog->manager().FindControl(L"Draglogo");
        CControlUI* text = dialog->manager().FindControl(L"DragText");
        EXPECT_STREQ(logo->GetBkImage(), L"Image\\icon\\icon_docx.png");
        EXPECT_EQ(text->GetText().str(), L"Report 0.docx");
        for (int k = 1; k < c.shown; ++k) {
            CControlUI* icon = box->GetItemAt(before + 2 * (k - 1));
            CControlUI* name = box->GetItemAt(before + 2 * (k - 1) + 1);
            EXPECT_EQ(icon->GetPos().top, logo->GetPos().top + 28 * k) << k;
            EXPECT_EQ(icon->GetPos().left, logo->GetPos().left) << k;
            EXPECT_STREQ(icon->GetBkImage(), L"Image\\icon\\icon_docx.png");
            EXPECT_EQ(name->GetPos().top, text->GetPos().top + 28 * k) << k;
            EXPECT_EQ(name->GetPos().right, text->GetPos().right) << k;
            EXPECT_EQ(name->GetText().str(), L"Report " + std::to_wstring(k) + L".docx");
        }
        EXPECT_GE(dialog->manager().FindControl(L"NoveName")->GetPos().top,
                  logo->GetPos().top + 28 * (c.shown - 1) + 24)
            << "the hint stays below the last entry";

        close(dialog);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(deleted) << "the final message deletes the object";
    }
}

// Without items no window is made, and the object stays its maker's.
TEST_F(DragDialogTest, NoItemsNoWindow) {
    bool deleted = false;
    auto* dialog = new WatchedDragDialog(&deleted);
    dialog->show(frame->GetHWND(), POINT{1, 2}, {});
    pump();
    EXPECT_EQ(dialog->windowHandle(), nullptr);
    dialog->moveTo(POINT{5, 5});
    dialog->setDragText(L"nothing");
    dialog->setDragItems(itemsOf(2));
    EXPECT_FALSE(deleted);
    delete dialog;
    EXPECT_TRUE(deleted);
}

// Opacity is 255 less the value: the lists' 50 gives 205, 0 an opaque window.
TEST_F(DragDialogTest, Transparency) {
    struct Case {
        int value, opacity;
    } cases[] = {{50, 205}, {0, 255}, {255, 0}};
    DragDialog* dialog = showDialog(1);
    for (const Case& c : cases) {
        dialog->setTransparency(c.value);
        EXPECT_EQ(dialog->manager().GetTransparent(), c.opacity) << c.value;
    }
    close(dialog);
}

// The hint is rich text cut with "..." to its label's width; a short one shows whole.
TEST_F(DragDialogTest, TheHintIsCutToItsLabel) {
    struct Case {
        std::wstring text;
        bool cut;
    } cases[] = {
        {L"Move to {b}Plans{/b}", false},
        {L"Move to " + std::wstring(80, L'W'), true},
    };
    DragDialog* dialog = showDialog(2);
    dialog->moveTo(POINT{0, 0});
    auto* hint = static_cast<CLabelUI*>(dialog->manager().FindControl(L"NoveName")->GetInterface(L"Label"));
    for (const Case& c : cases) {
        dialog->setDragText(c.text);
        pump();
        EXPECT_EQ(hint->GetText().str(), c.text);
        EXPECT_TRUE(hint->IsShowHtml());
        dialog->manager().Paint();
        std::wstring drawn;
        const RECT area = hint->GetPos();
        for (const dui::DrawItem& item : dialog->manager().GetCanvas().items())
            if (item.kind == dui::DrawItem::Kind::Text && item.rect.top >= area.top && item.rect.bottom <= area.bottom)
                drawn += item.text;
        EXPECT_EQ(drawn.size() >= 3 && drawn.compare(drawn.size() - 3, 3, L"...") == 0, c.cut) << zplat::wideToUtf8(drawn);
        if (!c.cut) {
            EXPECT_EQ(drawn, L"Move to Plans");
        }
    }
    close(dialog);
}

// While a selection is dragged over tiles, an unselected folder tile writes "Move to <name>"
// (Ctrl: "Copy to <name>") into the tile list's drag window; a plain file or a tile of the
// dragged selection writes nothing; leaving an unselected folder tile writes the hint for the
// current folder ("Move to " without a name, Ctrl: "Copy to the current folder") and clears the
// entered tile.
TEST_F(DragDialogTest, TheHintOverFolderTiles) {
    closePage();
    std::wstring xml =
        L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
        L"<TestTiles name=\"tiles\" itemsize=\"100,100\">";
    for (int i = 0; i < 4; ++i) xml += rowtest::rowXml(i, L"ShadeRow", L"");
    xml += L"</TestTiles></Window>";
    ASSERT_NO_FATAL_FAILURE(openRows(xml, L"tiles"));
    auto* tiles = static_cast<TestTiles*>(ctl(L"tiles"));
    const wchar_t* names[] = {L"Plans", L"Budget", L"notes.txt", L"Photos"};
    const int types[] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        row(i)->getFileNode().fileInfo.name = names[i];
        row(i)->getFileNode().fileInfo.type = types[i];
    }
    row(1)->Select(true, false);  // the dragged selection
    DragDialog* dialog = showDialog(1);
    tiles->drag = dialog;
    tiles->mode = 2;
    auto* hint = dialog->manager().FindControl(L"NoveName");
    auto centre = [&](int i) {
        const RECT r = row(i)->GetPos();
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    auto moveOver = [&](int i) {
        PostMessageW(frame->GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, centre(i));
        pump();
    };
    struct Step {
        const char* what;
        int tile;
        bool ctrl;
        std::wstring hint;  // after the move
        int entered;
    } steps[] = {
        {"an unselected folder", 0, false, L"Move to Plans", 0},
        {"leaving it for a folder of the selection: the hint of the current folder", 1, false, L"Move to ", 1},
        {"a plain file: unchanged", 2, false, L"Move to ", 2},
        {"with Ctrl", 3, true, L"Copy to Photos", 3},
        {"leaving a folder with Ctrl", 2, true, L"Copy to the current folder", 2},
        {"back over a folder", 0, false, L"Move to Plans", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        HeldKeys keys(frame->GetHWND(), s.ctrl ? std::vector<UINT>{VK_CONTROL} : std::vector<UINT>{});
        moveOver(s.tile);
        EXPECT_EQ(hint->GetText().str(), s.hint);
        EXPECT_EQ(tiles->entered, s.entered);
    }
    // Leaving a folder tile for the empty space: the entered tile is cleared (mode 2).
    PostMessageW(frame->GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(395, 295));
    pump();
    EXPECT_EQ(tiles->entered, -1);
    EXPECT_EQ(hint->GetText().str(), L"Move to ");
    tiles->drag = nullptr;
    close(dialog);
}

}  // namespace
