// The double-click choice: each way of closing against its result, the choices offered with and
// without opening, the file's name and icon, and the caption rule the file dialogs share (drag by
// passive controls only); in both languages.
#include <gtest/gtest.h>

#include <functional>

#include "platform/text/Text.h"
#include "zivra/controls/CaptionHitTest.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/pages/filedialogs/OpenFileDbClickDialog.h"
#include "zivra/testkit/ProgramWindowTest.h"

namespace {

using namespace DuiLib;

// Opens the double-click dialog in each language and checks its modal result, the choices it shows
// and its hit test. run registers the given actions for the modal loop and returns what ShowModal
// gives, so the actions must end by closing the dialog. click, ctl and hitAt look controls up by
// name while that window is open, and are therefore used inside the actions.
class OpenFileDbClickTest : public zivratest::LanguageParam {
protected:
    Vessa::UIFileNode file(const std::wstring& name) {
        Vessa::UIFileNode node;
        node.fileInfo.id = 77;
        node.fileInfo.name = name;
        node.fileInfo.type = 1;
        node.fileInfo.size = 10;
        return node;
    }
    // Opens the dialog as its opener does and runs the actions in its modal loop; the modal result.
    UINT run(const Vessa::UIFileNode& node, bool canOpen, const std::function<void(CWindowWnd&)>& actions) {
        Vessa::OpenFileDbClickDialog dialog(nullptr, node, canOpen);
        // An EXPECT and not an ASSERT, because run returns a value and ASSERT macros need a void
        // function.
        EXPECT_NE(nullptr, dialog.Create(nullptr, L"OpenFileDbClickDialog", 0x96C80000, WS_EX_WINDOWEDGE));
        dialog.CenterWindow();
        // Must come before ShowModal, which does not return until one of the actions has closed
        // the window.
        onModal(L"OpenFileDbClickDialog", [this, actions](CWindowWnd& window) {
            pump();
            actions(window);
        });
        return dialog.ShowModal();
    }
    // The hit test of the window at the centre of the named control.
    LRESULT hitAt(CWindowWnd& window, const wchar_t* name) {
        CControlUI* control = ctl(name);
        EXPECT_NE(nullptr, control) << zplat::wideToUtf8(name);
        // The failure is already recorded. -1 equals neither HTCLIENT (1) nor HTCAPTION (2), so
        // the caller's comparison fails too.
        if (control == nullptr) return -1;
        const RECT r = control->GetPos();
        POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // GetPos is relative to the window's client area, while WM_NCHITTEST expects screen
        // coordinates.
        ClientToScreen(window.GetHWND(), &pt);
        return SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    }
};

TEST_P(OpenFileDbClickTest, EachChoiceClosesWithItsResult) {
    struct Case {
        const char* what;
        std::function<void(CWindowWnd&)> close;
        UINT result;
    } cases[] = {
        {"open", [this](CWindowWnd&) { EXPECT_TRUE(click(L"OpenFile_Click_open")); }, 1},
        {"save", [this](CWindowWnd&) { EXPECT_TRUE(click(L"OpenFile_Click_save")); }, 2},
        {"cancel", [this](CWindowWnd&) { EXPECT_TRUE(click(L"OpenFile_Click_cancel")); }, 0},
        {"close button", [this](CWindowWnd&) { EXPECT_TRUE(click(L"OpenFile_Click_close_btn")); }, 0},
        {"a click on the name",
         [this](CWindowWnd& w) {
             EXPECT_TRUE(click(L"OpenFile_Click_name"));
             // The window must survive the click on the name. The cancel that follows is what ends
             // the loop, hence the expected result 0.
             EXPECT_TRUE(IsWindow(w.GetHWND())) << "the name is no choice";
             EXPECT_TRUE(click(L"OpenFile_Click_cancel"));
         },
         0},
    };
    // Every case opens a dialog of its own, so no result carries over from the one before.
    for (const Case& c : cases) EXPECT_EQ(c.result, run(file(L"plan.docx"), true, c.close)) << c.what;
}

TEST_P(OpenFileDbClickTest, WithoutOpeningOnlySavingIsOfferedAndTheNameAndIconShow) {
    struct Case {
        bool canOpen;
        const wchar_t* name;
    } cases[] = {{true, L"report.pdf"}, {false, L"archive.unknownext"}};
    // Opening allowed goes with a known extension, opening refused with an unknown one, so two
    // runs cover both choices and both icons.
    for (const Case& c : cases) {
        run(file(c.name), c.canOpen, [&](CWindowWnd&) {
            // The open button and its tip appear together; the download tip takes their place when
            // opening is not offered.
            EXPECT_EQ(c.canOpen, ctl(L"OpenFile_Click_open")->IsVisible());
            EXPECT_EQ(c.canOpen, ctl(L"OpenFile_Click_tip")->IsVisible());
            EXPECT_EQ(!c.canOpen, ctl(L"OpenFile_Click_download_tip")->IsVisible());
            EXPECT_TRUE(ctl(L"OpenFile_Click_save")->IsVisible());
            CControlUI* name = ctl(L"OpenFile_Click_name");
            EXPECT_EQ(c.name, std::wstring(name->GetText().GetData()));
            EXPECT_EQ(c.name, std::wstring(name->GetToolTip().GetData()));
            // The layout around the label carries the name too, so hovering beside a short name
            // also shows it.
            EXPECT_EQ(c.name, std::wstring(name->GetParent()->GetToolTip().GetData()));
            // Without a signed-in cache the icon is the file type's, by extension.
            EXPECT_EQ(Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(1, c.name, 0),
                      std::wstring(ctl(L"OpenFile_Click_icon")->GetBkImage()));
            if (!c.canOpen) {
                EXPECT_FALSE(click(L"OpenFile_Click_open")) << "a hidden choice takes no click";
            }
            // Closes by saving because that is the choice visible in both cases.
            EXPECT_TRUE(click(L"OpenFile_Click_save"));
        });
    }
    // Gives the icon check above its meaning: if both names had the same icon, a dialog showing
    // one icon for everything would pass.
    EXPECT_NE(Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(1, L"report.pdf", 0),
              Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(1, L"archive.unknownext", 0))
        << "a known type and an unknown one have icons of their own";
}

TEST_P(OpenFileDbClickTest, TheCaptionDragsByLabelsAndLayoutsOnly) {
    run(file(L"a.txt"), true, [&](CWindowWnd& w) {
        EXPECT_EQ(HTCAPTION, hitAt(w, L"OpenFile_Click_title")) << "a label in the caption drags";
        EXPECT_EQ(HTCLIENT, hitAt(w, L"OpenFile_Click_close_btn"))
            << "a button in the caption takes the click";
        EXPECT_EQ(HTCLIENT, hitAt(w, L"OpenFile_Click_name")) << "below the caption nothing drags";
        EXPECT_EQ(HTCLIENT, hitAt(w, L"OpenFile_Click_save"));
        // The caption as tall as the window: the name's label in its layout drags, the buttons do not.
        DuiLib::CPaintManagerUI* manager = managerOf(L"OpenFile_Click_name");
        // GetCaptionRect gives a reference, so this changes the live window. The name, HTCLIENT a
        // moment ago, now answers HTCAPTION, while the save button keeps its click.
        manager->GetCaptionRect().bottom = -1;
        EXPECT_EQ(HTCAPTION, hitAt(w, L"OpenFile_Click_name"));
        EXPECT_EQ(HTCAPTION, hitAt(w, L"OpenFile_Click_tip")) << "a text drags";
        EXPECT_EQ(HTCLIENT, hitAt(w, L"OpenFile_Click_save"));
        EXPECT_TRUE(click(L"OpenFile_Click_cancel"));
    });
}

// Each test above runs twice, once per language, and languageName supplies the suffix that tells
// the runs apart.
INSTANTIATE_TEST_SUITE_P(Languages, OpenFileDbClickTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
