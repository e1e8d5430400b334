// The kit's windows and controls on a real X server, in both languages, driven only by XTest: the
// round backup picture clicked into its running state, the self-sizing button, the combo, and a
// busy window over the page while its job runs, then the rubber-band window. Screenshots are test
// artefacts: ui_kit_controls_<ch|en>.png (page with the busy window over it) and
// ui_kit_band_<ch|en>.png (page with the rubber band).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dui/X11Input.h"
#include "platform/dui/tests/X11PageTest.h"
#include "platform/shelldlg/ClassicFileDialog.h"
#include "tools/testkit/TempDir.h"
#include "zivra/ui_kit/CCustomComboUI.h"
#include "zivra/ui_kit/CRoundGifUI.h"
#include "zivra/ui_kit/CScaleButtonUI.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/SelectDialog.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"
#include "zivra/testkit/X11WindowTest.h"
#include "zivra/ui_kit/tests/support/ProgramSkins.h"

namespace {

using namespace DuiLib;
using duitest::PageTest;
using duitest::TestFrame;

// Names below skin/Image that SetUp copies for the round picture. The spelling must match the
// shipped files exactly, the double underscore and the "erro" ending included.
const char* kImages[] = {"ic_backup_circle_gray.png",           "ic_backup_circle_gradient.png",
                         "ic_backup_circle_refresh.png",        "ic_backup_circle_refresh__gray.png",
                         "ic_backup_circle_state_play.png",     "ic_backup_circle_state_pause.png",
                         "ic_backup_circle_state_finish.png",   "ic_backup_circle_state_finish_erro.png",
                         "ic_backup_circle_state_play_gray.png"};

// Captions of the test page in one language; the pointers refer to string literals, so nothing has
// to be freed.
struct Texts {
    const wchar_t* backup;
    const wchar_t* tidy;
    const wchar_t* daily;
    const wchar_t* weekly;
};

// Builds the page with the captions joined in as they are, without escaping, so a caption must not
// hold a quote, an ampersand or a less-than sign. The tags RoundGif, ScaleButton and CustomCombo
// are resolved by the createControl callback in the test, and the names are what find() looks up.
std::wstring pageSkin(const Texts& t) {
    return std::wstring(
               L"<Window size=\"460,240\"><Font id=\"12\" name=\"WenQuanYi Micro Hei\" size=\"12\" "
               L"default=\"true\"/>"
               L"<Font id=\"14\" name=\"WenQuanYi Micro Hei\" size=\"14\"/>"
               L"<HorizontalLayout bkcolor=\"#FFFFFFFF\" inset=\"20,20,20,20\" childpadding=\"24\">"
               L"<RoundGif name=\"gif\" width=\"120\" height=\"120\"/>"
               L"<VerticalLayout childpadding=\"12\">"
               L"<HorizontalLayout height=\"30\"><ScaleButton name=\"backup\" text=\"") +
           t.backup +
           L"\" font=\"14\" height=\"30\" maxwidth=\"200\" addwidth=\"10\" bkcolor=\"#FF1E6FD9\" "
           L"textcolor=\"#FFFFFFFF\" textpadding=\"8,0,8,0\"/>"
           L"<Control name=\"follower\" height=\"4\" bkcolor=\"#FF36C3FF\"/></HorizontalLayout>"
           L"<CustomCombo name=\"combo\" height=\"28\" bkcolor=\"#FFF3F6FA\" bordercolor=\"#FFD9D9D9\" "
           L"bordersize=\"1\" textpadding=\"6,0,6,0\">"
           L"<ListLabelElement text=\"" +
           t.daily + L"\" height=\"24\"/><ListLabelElement text=\"" + t.weekly +
           L"\" height=\"24\"/></CustomCombo>"
           L"<Button name=\"tidy\" text=\"" +
           t.tidy +
           L"\" height=\"30\" bkcolor=\"#FFE0E0E0\"/>"
           L"</VerticalLayout></HorizontalLayout></Window>";
}

// Runs each test once per language. The parameter decides the skin folder, the captions and the
// ending of the screenshot names, so the two runs write separate pictures.
class UiKitX11Test : public duitest::X11PageTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        X11PageTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends just that function, not this one, so it
        // has to be asked for here before the skins are installed.
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* image : kImages)
            writeFile(std::string("skin/Image/") + image,
                      uikittest::programSkin(std::string("Image/") + image));
        // Both language folders are filled whichever language is being tested; the resource path
        // below then selects one of them.
        for (const std::string folder : {"ch", "en"})
            for (const char* skin :
                 {"/CommonLoadingFrame.xml", "/SelectDialog.xml", "/ClassicFileDialog.xml"})
                writeFile("skin/" + folder + skin, uikittest::programSkin(folder + skin));
        CPaintManagerUI::SetResourcePath((installFolder() + skinFolder()).c_str());
        // The band finds its skin below the install folder.
        ASSERT_EQ(Vessa::writeRegistryValue(Vessa::kSettingKey, L"AppPath", installFolder()), 0);
        // Text is measured with Pango from here on. It is set before a test creates its page,
        // since the self-sizing button depends on measured text.
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    std::string language() const { return GetParam(); }
    std::wstring skinFolder() const { return language() == "ch" ? L"skin\\ch\\" : L"skin\\en\\"; }
    Texts texts() const {
        if (language() == "ch") return Texts{L"立即备份", L"整理文件", L"每天", L"每周"};
        return Texts{L"Back up now", L"Tidy up files", L"Every day", L"Every week"};
    }
    // Finds the paint manager behind a window handle among those of the calling thread, and gives
    // null when none of them paints that window.
    static CPaintManagerUI* managerOf(HWND window) {
        for (CPaintManagerUI* m : dui::managersOfThisThread())
            if (m->GetPaintWindow() == window) return m;
        return nullptr;
    }
    // Adds the window's upper left corner to a client point. This is enough because the page is a
    // WS_POPUP window without a frame, so client and window origin coincide: client 20,20 in a
    // window at 40,40 is 60,60 on the screen.
    POINT screenPoint(CPaintManagerUI& manager, POINT client) {
        RECT w{};
        GetWindowRect(manager.GetPaintWindow(), &w);
        return POINT{w.left + client.x, w.top + client.y};
    }
    // Middle of the control in screen coordinates. A control from x 20 to x 140 has its middle at
    // 80, which is 120 on the screen for a window at x 40. The position must be laid out already,
    // so callers pump first.
    POINT centreOf(CControlUI* c) {
        const RECT r = c->GetPos();
        return screenPoint(frame->manager(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // Moves the real pointer and presses the left button there. The result tells just that the
    // input was sent; whether the control reacted has to be awaited separately.
    bool xclick(CControlUI* c) {
        const POINT p = centreOf(c);
        return dui::x11input::moveTo(p.x, p.y) && dui::x11input::click(p.x, p.y, 1);
    }
    // What the screen shows in the page's place, the popup over it included.
    void saveScreen(const std::string& name) {
        dui::Picture screen;
        ASSERT_TRUE(frame->manager().GetSurface()->grabScreen(&screen));
        // An unset and an empty variable are treated alike: the picture then goes to the current
        // directory.
        const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
        const std::string path = std::string(folder && *folder ? folder : ".") + "/" + name;
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    }
};

TEST_P(UiKitX11Test, ControlsAndTheBusyWindowOverThePage) {
    ASSERT_TRUE(dui::x11input::available());
    frame = std::make_unique<TestFrame>(pageSkin(texts()));
    // Supplies the kit's own classes for the tags of the page. Null for any other class name means
    // that this callback has no control of its own for it.
    frame->createControl = [](LPCTSTR cls) -> CControlUI* {
        const std::wstring c = cls;
        if (c == L"RoundGif") return new Vessa::CRoundGifUI;
        if (c == L"CustomCombo") return new Vessa::CCustomComboUI;
        if (c == L"ScaleButton") return new CScaleButtonUI;
        return nullptr;
    };
    // Shared between the job's thread and the test's thread, hence atomic. The job spins until
    // release is set and then reports through jobEnded.
    std::atomic<bool> release{false};
    std::atomic<bool> jobEnded{false};
    bool busyShown = false;
    frame->onNotify = [&](TestFrame& f, TNotifyUI& msg) {
        // Clicks of the other controls arrive here too, so everything except a click on the tidy
        // button is passed over.
        if (msg.sType != L"click" || msg.pSender->GetName() != L"tidy") return;
        // The job waits until the test has seen the busy window on the screen.
        // The resource path is the language folder already.
        Vessa::CommonLoadingFrame::create(L"", f.GetHWND(), [&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            jobEnded = true;
        });
    };
    ASSERT_TRUE(frame->Create(nullptr, L"kit", WS_POPUP, 0, 40, 40, 0, 0));
    frame->ShowWindow(true);
    ASSERT_TRUE(viewable(frame->manager()));
    auto* button = static_cast<CScaleButtonUI*>(frame->find(L"backup"));
    button->setLinkedControl(frame->find(L"follower"));
    // Asks for a new layout after the link was made and lets it happen, so that the positions read
    // for the clicks below are the final ones.
    frame->manager().NeedUpdate();
    pump();

    // The round button: a click on its middle starts the turning.
    auto* gif = static_cast<Vessa::CRoundGifUI*>(frame->find(L"gif"));
    // Status 1 is the state before the click and 2 the running state. The click travels through
    // the X server, so the change is waited for instead of being checked at once.
    ASSERT_EQ(gif->getStatus(), 1);
    ASSERT_TRUE(xclick(gif));
    ASSERT_TRUE(waitFor([&] { return gif->getStatus() == 2; }, 30000)) << "the round button took no click";
    gif->setAngle(250);
    // The combo keeps its choice under the wheel.
    auto* combo = static_cast<CComboUI*>(frame->find(L"combo"));
    combo->SelectItem(0);
    const POINT overCombo = centreOf(combo);
    ASSERT_TRUE(dui::x11input::moveTo(overCombo.x, overCombo.y));
    // X reports a wheel turn as a button press, and button 5 is one step down. With the first of
    // two entries chosen, a combo that followed the wheel would move to index 1.
    ASSERT_TRUE(dui::x11input::click(overCombo.x, overCombo.y, 5));
    pump();
    EXPECT_EQ(combo->GetCurSel(), 0);

    // Registered before the click on the tidy button, because the script has to be in place when
    // the busy window comes up.
    onModal(L"CommonLoadingFrame", [&](CWindowWnd& busy) {
        busyShown = true;
        CPaintManagerUI* m = managerOf(busy.GetHWND());
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(viewable(*m));
        // A paint after the window is on the screen, so that the grab shows it.
        const int shown = m->GetSurface()->presentCount();
        m->Invalidate();
        EXPECT_TRUE(waitFor([&] { return m->GetSurface()->presentCount() > shown; }, 30000));

        // The close request is delivered by pump while the job is still held back by release, so
        // the window must refuse it and stay.
        PostMessageW(busy.GetHWND(), WM_CLOSE, 0, 0);
        pump();
        EXPECT_TRUE(IsWindow(busy.GetHWND())) << "closed while the job runs";
        saveScreen("ui_kit_controls_" + language() + ".png");
        // Set after the picture is taken: once the job ends the busy window may go away, and the
        // screenshot would no longer show it.
        release = true;
    });
    ASSERT_TRUE(xclick(frame->find(L"tidy")));
    // The end of the job alone is not enough. The page must also be enabled again, as the busy
    // window blocks it while it is up.
    ASSERT_TRUE(waitFor([&] { return jobEnded.load() && IsWindowEnabled(frame->GetHWND()); }, 30000));
    EXPECT_TRUE(busyShown);

    // The rubber band over the page's right half, as a list shows it during a band selection.
    auto* band = new Vessa::SelectDialog;
    const RECT right = frame->find(L"combo")->GetPos();
    // popup gets the corner in the page's own coordinates, while MoveWindow below needs the same
    // corner on the screen, hence the conversion between the two calls.
    band->popup(frame->GetHWND(), right.left - 10, right.top - 50);
    const POINT at = screenPoint(frame->manager(), POINT{right.left - 10, right.top - 50});
    MoveWindow(band->GetHWND(), at.x, at.y, 200, 140, TRUE);
    ASSERT_TRUE(viewable(band->getPaintManager()));
    pump();
    saveScreen("ui_kit_band_" + language() + ".png");
    DestroyWindow(band->GetHWND());
    pump();
}

// The local chooser's classic dialog on the screen: a file and a folder picked with the mouse and
// Ctrl, then OK; both come back whole.
TEST_P(UiKitX11Test, TheChooserPicksAFileAndAFolderByTheMouse) {
    ASSERT_TRUE(dui::x11input::available());
    // Points the chooser's desktop at the test's own drive. The files are written one level above
    // the install folder, which is why the result paths start with C:\Desktop.
    testkit::ScopedEnv desktop("ZIVRA_DESKTOP", drivePath("Desktop"));
    writeFile("../Desktop/notes.txt", "n");
    writeFile("../Desktop/photos/p.jpg", "p");
    writeFile("../Desktop/zeta.txt", "z");
    // Stays false if the dialog never appears, so the expectation after show() tells a script that
    // did not run from one that passed.
    bool scripted = false;
    onModal(zplat::classicFileDialogClassName(), [&](CWindowWnd& window) {
        scripted = true;
        // The cast is to a reference, so a window of another class throws std::bad_cast here
        // instead of giving a null pointer.
        auto& d = dynamic_cast<zplat::ClassicFileDialogWnd&>(window);
        CPaintManagerUI& m = d.Manager();
        ASSERT_TRUE(viewable(m));
        // Centred on the test's screen, wholly on it.
        EXPECT_TRUE(zivratest::whollyOnScreen(d.GetHWND()));
        pump();
        auto* list = static_cast<CListUI*>(m.FindControl(L"cd_list"));
        const std::vector<std::wstring> shown = d.Listed();
        // Maps a name to its row through its index in the listed names, which relies on the list
        // control holding its rows in the same order. An absent name gives null, and this is
        // asserted before the rows are clicked.
        auto rowOf = [&](const std::wstring& name) {
            const auto it = std::find(shown.begin(), shown.end(), name);
            return it == shown.end() ? nullptr : list->GetItemAt(static_cast<int>(it - shown.begin()));
        };
        auto at = [&](CControlUI* c) {
            RECT w{};
            GetWindowRect(m.GetPaintWindow(), &w);
            const RECT r = c->GetPos();
            return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
        };
        auto xclickIn = [&](CControlUI* c) {
            const POINT p = at(c);
            return dui::x11input::moveTo(p.x, p.y) && dui::x11input::click(p.x, p.y, 1);
        };
        ASSERT_NE(rowOf(L"notes.txt"), nullptr);
        ASSERT_NE(rowOf(L"photos"), nullptr);
        ASSERT_TRUE(xclickIn(rowOf(L"notes.txt")));
        ASSERT_TRUE(waitFor([&] { return d.IsOkEnabled(); }, 30000)) << "the row took no click";
        // Ctrl is held down across the second click, so the folder is added to the selection.
        // Without it the click would replace the file.
        ASSERT_TRUE(dui::x11input::key(XK_Control_L, true));
        ASSERT_TRUE(xclickIn(rowOf(L"photos")));
        ASSERT_TRUE(dui::x11input::key(XK_Control_L, false));
        // Waits for both signs of the second pick, two selected rows and the folder in the name
        // field, because OK is pressed soon afterwards.
        ASSERT_TRUE(waitFor(
            [&] { return list->GetSelectCount() == 2 && d.NameText().find(L"photos") != std::wstring::npos; },
            30000))
            << "the second row was not added";
        const int painted = m.GetSurface()->presentCount();
        m.Invalidate();
        EXPECT_TRUE(waitFor([&] { return m.GetSurface()->presentCount() > painted; }, 30000));
        dui::Picture screen;
        ASSERT_TRUE(m.GetSurface()->grabScreen(&screen));
        const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
        const std::string path =
            std::string(folder && *folder ? folder : ".") + "/ui_kit_chooser_" + language() + ".png";
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
        ASSERT_TRUE(xclickIn(m.FindControl(L"cd_ok")));
        EXPECT_TRUE(waitTyping([&] { return !IsWindow(window.GetHWND()); }, 30000)) << "OK did not close it";
        // Reached even when OK failed, as the line above does not stop the script. It closes a
        // dialog that is still open, so that show() can return and the test ends.
        PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
    ShellFileDialogParam param;
    ShellCommonFileDialog chooser(&param);
    std::vector<std::wstring> paths;
    // The script above runs while this call has the dialog open; the paths are filled in by the
    // time it returns.
    EXPECT_TRUE(chooser.show(paths));
    EXPECT_TRUE(scripted);
    // Compared as whole vectors, so the count, the order and the full paths all matter. The file
    // zeta.txt was listed but not picked and must be absent.
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"C:\\Desktop\\notes.txt", L"C:\\Desktop\\photos"}));
}

INSTANTIATE_TEST_SUITE_P(Languages, UiKitX11Test, ::testing::Values("ch", "en"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The parameter is a character pointer, so it is made a std::string
                             // first; comparing it directly with the literal would compare
                             // addresses.
                             return std::string(info.param) == "ch" ? "Chinese" : "English";
                         });

}  // namespace
