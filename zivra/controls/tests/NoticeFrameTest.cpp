// The notice box through the program's window fixture, in both languages: captions, icons and
// window titles by type, buttons by mode, answers by key, button and system command, the text
// fitted into windows of several heights, and a layout that stops at the first missing control.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/text/Text.h"
#include "zivra/controls/tests/NoticeTestSupport.h"

namespace {

using namespace DuiLib;
using noticetest::NoticeBoxTest;
using noticetest::textOfWidth;
using noticetest::titleOf;
using Vessa::NoticeFrame;
using Vessa::NoticeMgr;

std::string narrow(const std::wstring& text) { return zplat::wideToUtf8(text); }

// The fixture holds one manager at a time. The show helpers put a fresh one in place, the test
// looks at the box it opened, and done() clears both away. A loop over cases needs done() at the
// end of each round, so that box() and the box counts speak of the current case only.
class NoticeFrameTest : public NoticeBoxTest {
protected:
    // A fatal assertion in the base SetUp only returns from that function, so the check is needed
    // to keep the texts from being written into a fixture that never came up.
    void SetUp() override {
        NoticeBoxTest::SetUp();
        if (HasFatalFailure()) return;
        // A title key of the test's own, with a "%" that must show as itself.
        setMessageText(L"MSGTITLE", L"test_title", L"Quota 100% reached");
        // The text doubles as a bad format: it reads as the two conversions "% o" and "%s", so
        // neither one string nor one number can fill it. Shown without arguments it must come out
        // unchanged.
        setMessageText(L"MSGDESC", L"test_text", L"Done: 50% of %s");
    }
    // A modeless notice of a manager of its own.
    void showModeless(int buttonMode, int type, const std::wstring& titleKey, const std::wstring& textKey,
                      bool changePassword = false, bool restart = false, bool exitGroup = false) {
        // A modeless showNotice returns while its window is still open, so the manager is kept in
        // the fixture and not in a local.
        manager = std::make_unique<NoticeMgr>(nullptr, nullptr);
        manager->showNotice(buttonMode, type, Vessa::kShowModeless, changePassword, restart, exitGroup,
                            titleKey, textKey);
        pump();
    }
    // A modal notice whose loop runs the actions (they must close the box).
    void showModal(int buttonMode, int type, std::function<void()> actions, bool exitGroup = false) {
        manager = std::make_unique<NoticeMgr>(nullptr, nullptr);
        // The hook has to be in place before showNotice, which in modal mode does not return until
        // the box is closed. The actions therefore run inside that call, and the lambda keeps its
        // own copy of them.
        onModal(noticetest::boxClass(), [this, actions](CWindowWnd&) {
            pump();
            actions();
        });
        manager->showNotice(buttonMode, type, Vessa::kShowModal, false, false, exitGroup, L"test_title",
                            L"test_text");
        pump();
    }
    // Windows are closed first, while their manager still exists, and only then is the manager
    // dropped.
    void done() {
        closeBoxes();
        manager.reset();
    }
    std::unique_ptr<NoticeMgr> manager;
};

TEST_P(NoticeFrameTest, CaptionIconAndWindowTitleByType) {
    struct Case {
        int type;
        const wchar_t* titleKey;
        const wchar_t* captionKey;  // nullptr: the skin's caption stays
        const wchar_t* icon;        // nullptr: the skin's icon stays
    };
    // Each type is tried without and with a title key. The key's text becomes the caption for
    // types 1, 4 and 7, while 0, 2 and 3 keep their fixed caption. Type 7 stands for a type with
    // no caption or icon of its own: without a key, the skin's caption is left alone.
    const Case cases[] = {
        {0, L"", L"msg_success_title", L"ic_diago_info_success.png"},
        {0, L"test_title", L"msg_success_title", L"ic_diago_info_success.png"},
        {1, L"", L"msg_message_title", L"ic_diago_info_inform.png"},
        {1, L"test_title", L"test_title", L"ic_diago_info_inform.png"},
        {2, L"", L"msg_setting_confirm", L"ic_diago_info_quoto.png"},
        {2, L"test_title", L"msg_setting_confirm", L"ic_diago_info_quoto.png"},
        {3, L"", L"msg_warning_title", L"ic_diago_info_wranning.png"},
        {3, L"test_title", L"msg_warning_title", L"ic_diago_info_wranning.png"},
        {4, L"", L"msg_failure_title", L"ic_diago_info_wrong.png"},
        {4, L"test_title", L"test_title", L"ic_diago_info_wrong.png"},
        {7, L"", nullptr, nullptr},
        {7, L"test_title", L"test_title", nullptr},
    };
    const std::wstring skinCaption = isChinese() ? L"提示" : L"Notice";
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " title key \"" + narrow(c.titleKey) + "\"");
        showModeless(0, c.type, c.titleKey, L"test_text");
        CPaintManagerUI* m = box();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(boxText(L"label_caption"), c.captionKey ? title(c.captionKey) : skinCaption);
        EXPECT_FALSE(boxText(L"label_caption").empty());
        // The skin's own icon is the same picture that type 1 sets, so type 7 is expected to show
        // the inform icon too.
        const std::wstring icon =
            c.icon ? std::wstring(L"..\\Image\\") + c.icon : L"..\\Image\\ic_diago_info_inform.png";
        EXPECT_EQ(boxControl(L"btn_noticetype")->GetBkImage(), icon);
        // The window's own title is the title key's text, as it stands.
        EXPECT_EQ(titleOf(m->GetPaintWindow()), title(c.titleKey));
        // The box was given no arguments, so the "%s" must appear literally.
        EXPECT_EQ(boxText(L"text_noticemsg"), L"Done: 50% of %s");
        EXPECT_EQ(noticetest::classOf(m->GetPaintWindow()), L"VessaNoticeMsgFrame");
        EXPECT_TRUE(IsWindowVisible(m->GetPaintWindow()));
        done();
    }
    EXPECT_EQ(title(L"test_title"), L"Quota 100% reached");
}

TEST_P(NoticeFrameTest, ButtonsByMode) {
    struct Case {
        int mode;
        bool cancelShown;
        bool relabelled;  // btn_yes / btn_no
    };
    // Mode 0 shows OK alone, 1 adds Cancel, and 2 shows both with the yes and no captions. Mode 9
    // stands for a value outside these and must look like mode 1.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {9, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        showModeless(c.mode, 2, L"", L"test_text");
        EXPECT_TRUE(boxVisible(L"btn_ok"));
        EXPECT_EQ(boxVisible(L"btn_cancel"), c.cancelShown);
        const std::wstring okText = isChinese() ? L"确定" : L"OK";
        const std::wstring cancelText = isChinese() ? L"取消" : L"Cancel";
        EXPECT_EQ(boxText(L"btn_ok"), c.relabelled ? common(L"btn_yes") : okText);
        EXPECT_EQ(boxText(L"btn_cancel"), c.relabelled ? common(L"btn_no") : cancelText);
        // These buttons depend on the three flags, which showModeless leaves false here, and not
        // on the mode.
        for (const wchar_t* extra : {L"btn_changepwd", L"btn_restart", L"btn_exitgroup"})
            EXPECT_FALSE(boxVisible(extra)) << narrow(extra);
        done();
    }
    // Guards the comparisons above: an absent btn_yes text would otherwise let an empty caption
    // pass as a relabelled one.
    EXPECT_FALSE(common(L"btn_yes").empty());
}

TEST_P(NoticeFrameTest, EachWayOfClosingAnswers) {
    struct Case {
        const char* name;
        bool answer;
        std::function<::testing::AssertionResult()> act;
    };
    // Both helpers return a callable with the signature of Case::act, so clicks and keys can share
    // one table. The inner lambdas copy their argument because they run long after the helper has
    // returned.
    auto clickOn = [this](const wchar_t* name) { return [this, name] { return click(name); }; };
    auto keyOf = [this](UINT vk) {
        return [this, vk] {
            key(vk);
            return ::testing::AssertionSuccess();
        };
    };
    // The names are labels for the trace, not always control names: btn_yes and btn_no are the OK
    // and Cancel buttons under their mode 2 captions, so those two cases click btn_ok and
    // btn_cancel.
    const Case cases[] = {
        {"Enter", true, keyOf(VK_RETURN)},
        {"Escape", false, keyOf(VK_ESCAPE)},
        {"btn_ok", true, clickOn(L"btn_ok")},
        {"btn_yes", true, clickOn(L"btn_ok")},
        {"btn_no", false, clickOn(L"btn_cancel")},
        {"btn_close", false, clickOn(L"btn_close")},
        {"SC_CLOSE", false,
         [this] {
             // The command is only posted, so it takes the pump that follows to deliver it before
             // the loop checks whether the box has gone.
             PostMessageW(box()->GetPaintWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
             pump();
             return ::testing::AssertionSuccess();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        showModal(std::string(c.name) == "btn_yes" || std::string(c.name) == "btn_no" ? 2 : 1, 2, [&] {
            // The opposite of the expected answer, so that the box must write it.
            NoticeFrame::answer_ = !c.answer;
            EXPECT_TRUE(c.act());
            // Read while still inside the hook, to show that the action itself closed the box and
            // not some later clean-up.
            closed = noticetest::boxManagers().empty();
        });
        EXPECT_TRUE(closed) << "the box did not close in its loop";
        EXPECT_EQ(NoticeFrame::answer_, c.answer);
        EXPECT_EQ(noticetest::visibleBoxes(), 0);
        done();
    }
}

TEST_P(NoticeFrameTest, ModalShowReturnsTheCodeTheBoxClosedWith) {
    Vessa::NoticeInfo info;
    info.textKey = L"test_text";
    {
        NoticeFrame modal(nullptr, nullptr, false);
        // Escape closes the box even in mode 0, which has no Cancel button. The key is sent from
        // the hook because show() blocks until the box closes.
        onModal(noticetest::boxClass(), [this](CWindowWnd&) { key(VK_ESCAPE); });
        // The code is not the answer: Escape answers false, yet show() returns 1. A modeless show
        // returns 0 at once, with its window still open.
        EXPECT_EQ(modal.show(0, info, Vessa::kShowModal, false, false), 1);
    }
    auto box = std::make_unique<NoticeFrame>(nullptr, nullptr, false);
    EXPECT_EQ(box->show(0, info, Vessa::kShowModeless, false, false), 0);
    EXPECT_TRUE(IsWindowVisible(box->GetHWND()));
    // The object goes before its window: the window goes with it.
    const HWND window = box->GetHWND();
    // The handle was copied beforehand, since the object can no longer be asked for it after the
    // reset.
    box.reset();
    EXPECT_FALSE(IsWindow(window));
}

TEST_P(NoticeFrameTest, ExtraButtonTakesThePlaceOfOk) {
    struct Case {
        bool changePassword, restart, exitGroup;
        const wchar_t* shown;
        int englishWidth;
        int chineseWidth;  // the skin's
    };
    // The last two rows set several flags at once to fix the precedence: change password wins over
    // restart, and restart over exit group. Only one extra button is shown, and Cancel stays
    // because the mode is 1.
    const Case cases[] = {
        {true, false, false, L"btn_changepwd", 150, 96}, {false, true, false, L"btn_restart", 100, 80},
        {false, false, true, L"btn_exitgroup", 100, 80}, {true, true, true, L"btn_changepwd", 150, 96},
        {false, true, true, L"btn_restart", 100, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.shown));
        showModeless(1, 2, L"", L"test_text", c.changePassword, c.restart, c.exitGroup);
        EXPECT_FALSE(boxVisible(L"btn_ok"));
        EXPECT_TRUE(boxVisible(L"btn_cancel"));
        for (const wchar_t* extra : {L"btn_changepwd", L"btn_restart", L"btn_exitgroup"})
            EXPECT_EQ(boxVisible(extra), std::wstring(extra) == c.shown) << narrow(extra);
        EXPECT_EQ(boxControl(c.shown)->GetFixedWidth(), isChinese() ? c.chineseWidth : c.englishWidth);
        // Any button but close and cancel answers yes.
        NoticeFrame::answer_ = false;
        ASSERT_TRUE(click(c.shown));
        EXPECT_TRUE(NoticeFrame::answer_);
        EXPECT_EQ(noticetest::visibleBoxes(), 0);
        done();
    }
}

TEST_P(NoticeFrameTest, TextIsFittedIntoWindowsOfSeveralHeights) {
    struct Case {
        int textWidth;
        int windowHeight;  // as the skin gives it
        int insetTop;
        int layoutHeight;
        int grownHeight;
    };
    // Text widths fall into bands ending at 400, 800, 1100 and 1300, and the rows sit on both
    // sides of each edge. The window grows by what the layout gains over the skin's 100, but only
    // if it is at least 200 high: width 1100 in a 200 window gives layout 120 and height 220,
    // while 1101 in a 199 window gives layout 130 and stays 199.
    const Case cases[] = {
        {400, 210, 25, 100, 210},  {401, 210, 15, 100, 210},  {800, 210, 15, 100, 210},
        {801, 210, 10, 120, 230},  {900, 250, 10, 120, 270},  {900, 190, 10, 120, 190},
        {1100, 200, 10, 120, 220}, {1101, 199, 2, 130, 199},  {1300, 210, 2, 130, 240},
        {1301, 210, 10, 140, 250}, {3000, 250, 10, 140, 290}, {0, 210, 25, 100, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.textWidth) + " in a window " +
                     std::to_string(c.windowHeight) + " high");
        const std::wstring text = textOfWidth(c.textWidth, 14);
        // An empty text is right only for width 0. For other widths it means no text of that width
        // could be made, and the case would test nothing.
        ASSERT_TRUE(c.textWidth == 0 || !text.empty());
        setMessageText(L"MSGDESC", L"fit_text", text);
        // The untouched skin is kept so that it can be written back after the case. Without that,
        // the next edit would not find "500,210" to replace.
        std::string skin = skinText("NoticeMsgDailog.xml");
        editSkin("NoticeMsgDailog.xml", "size=\"500,210\"",
                 "size=\"500," + std::to_string(c.windowHeight) + "\"");
        showModeless(0, 1, L"", L"fit_text");
        CControlUI* shown = boxControl(L"text_noticemsg");
        ASSERT_NE(shown, nullptr);
        // Confirms that the control measures the text exactly as the table says, as one unit
        // decides between bands, for instance 400 and 401.
        EXPECT_EQ(shown->GetTextWidth(text.c_str(), 14), c.textWidth);
        auto* container = static_cast<CContainerUI*>(shown->GetInterface(L"Container"));
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->GetInset().top, c.insetTop);
        EXPECT_EQ(container->GetInset().left, 0);
        EXPECT_EQ(boxControl(L"layout_msg")->GetFixedHeight(), c.layoutHeight);
        RECT window{};
        GetWindowRect(box()->GetPaintWindow(), &window);
        EXPECT_EQ(window.bottom - window.top, c.grownHeight);
        EXPECT_EQ(window.right - window.left, 500);
        EXPECT_EQ(shown->GetText().str(), text);
        done();
        ASSERT_TRUE(testkit::writeFile(installPath(skinFolder() + "/NoticeMsgDailog.xml"), skin));
    }
}

TEST_P(NoticeFrameTest, TheHeightTheSkinGivesDecidesTheInset) {
    editSkin("NoticeMsgDailog.xml", "name=\"layout_msg\" height=\"100\"",
             "name=\"layout_msg\" height=\"130\"");
    setMessageText(L"MSGDESC", L"fit_text", textOfWidth(900, 14));
    showModeless(0, 1, L"", L"fit_text");
    auto* container = static_cast<CContainerUI*>(boxControl(L"text_noticemsg")->GetInterface(L"Container"));
    // The inset comes from the height in the skin, before the layout is resized: (130 - 80) / 2 =
    // 25. Taken from the new height of 120 it would be 20. With the usual 100 the same width gives
    // the 10 seen in the table above.
    EXPECT_EQ(container->GetInset().top, (130 - 80) / 2);
    EXPECT_EQ(boxControl(L"layout_msg")->GetFixedHeight(), 120);
}

TEST_P(NoticeFrameTest, LayoutStopsAtTheFirstMissingControl) {
    struct Case {
        const char* removed;  // the name attribute taken out of the skin
        int mode;
        bool textSet;
        bool iconSet;
    };
    // The rows trace the order of the layout: caption, text and its layout, buttons, icon. Without
    // layout_msg even the text stays unset. Without btn_cancel the text is set but the icon is
    // not, except in mode 1, which does not need to touch that button and so reaches the icon.
    const Case cases[] = {
        {"label_caption", 0, false, false},  // with a title key, the caption is needed first
        {"text_noticemsg", 0, false, false}, {"layout_msg", 0, false, false}, {"btn_cancel", 0, true, false},
        {"btn_cancel", 1, true, true},       {"btn_cancel", 2, true, false},  {"btn_ok", 2, true, false},
        {"btn_noticetype", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.removed) + " in mode " + std::to_string(c.mode));
        const std::string skin = skinText("NoticeMsgDailog.xml");
        editSkin("NoticeMsgDailog.xml", std::string("name=\"") + c.removed + "\"", "name=\"gone\"");
        // Type 4 is used because its icon differs from the skin's own, so an icon that was never
        // set can be told apart.
        showModeless(c.mode, 4, L"test_title", L"test_text");
        CPaintManagerUI* m = box();
        ASSERT_NE(m, nullptr);
        // The window is shown as far as the layout got.
        EXPECT_TRUE(IsWindowVisible(m->GetPaintWindow()));
        // The control renamed in this case is not found, so its own check is skipped and the
        // table's value for it has no effect.
        if (CControlUI* text = m->FindControl(L"text_noticemsg")) {
            EXPECT_EQ(!text->GetText().IsEmpty(), c.textSet);
        }
        if (CControlUI* icon = m->FindControl(L"btn_noticetype")) {
            EXPECT_EQ(std::wstring(icon->GetBkImage()) == L"..\\Image\\ic_diago_info_wrong.png", c.iconSet);
        }
        done();
        ASSERT_TRUE(testkit::writeFile(installPath(skinFolder() + "/NoticeMsgDailog.xml"), skin));
    }
}

TEST_P(NoticeFrameTest, TextsAreFormatsOnlyWithArgumentsAndStayWithin1023) {
    NoticeFrame frame(nullptr, nullptr, false);
    // With a 100-letter argument this would fill to 1100 characters. The limit of 1023 leaves the
    // 1000 x's and the first 23 y's.
    setMessageText(L"MSGDESC", L"long_text", std::wstring(1000, L'x') + L"%s");
    EXPECT_EQ(frame.getMsgDesc(L"test_text"), L"Done: 50% of %s");
    // A text whose conversions do not hold shows as it stands, arguments or not.
    EXPECT_EQ(frame.getMsgDesc(L"test_text", L"report.docx"), L"Done: 50% of %s");
    setMessageText(L"MSGDESC", L"format_text", L"Saved %s (100%%)");
    EXPECT_EQ(frame.getMsgDesc(L"format_text", L"report.docx"), L"Saved report.docx (100%)");
    // Without arguments no formatting takes place, so even "%%" stays doubled.
    EXPECT_EQ(frame.getMsgDesc(L"format_text"), L"Saved %s (100%%)");
    EXPECT_EQ(frame.getMsgTitle(L"test_title"), L"Quota 100% reached");
    const std::wstring filled = frame.getMsgDesc(L"long_text", std::wstring(100, L'y'));
    EXPECT_EQ(filled.size(), 1023u);
    EXPECT_EQ(filled, std::wstring(1000, L'x') + std::wstring(23, L'y'));
    // Arguments that the text does not take leave it as it stands.
    EXPECT_EQ(frame.getMsgDesc(L"test_text", 5), L"Done: 50% of %s");
    EXPECT_EQ(frame.getMsgDesc(L"no_such_key"), L"");
}

TEST_P(NoticeFrameTest, ModalConfirmShowsTheTextItself) {
    manager = std::make_unique<NoticeMgr>(nullptr, nullptr);
    bool seen = false;
    // The checks sit in the hook because the box exists only while showModalNotice is running. The
    // click at the end is what lets that call return.
    onModal(noticetest::boxClass(), [&](CWindowWnd&) {
        pump();
        seen = true;
        EXPECT_EQ(boxText(L"text_noticemsg"), L"Leave \"Team 1\"? 100%");
        EXPECT_EQ(boxText(L"label_caption"), title(L"msg_setting_confirm"));
        EXPECT_TRUE(boxVisible(L"btn_cancel"));
        EXPECT_TRUE(boxVisible(L"btn_exitgroup"));
        EXPECT_FALSE(boxVisible(L"btn_ok"));
        EXPECT_EQ(boxControl(L"btn_exitgroup")->GetFixedWidth(), isChinese() ? 80 : 100);
        EXPECT_EQ(titleOf(box()->GetPaintWindow()), title(L"test_title"));
        EXPECT_TRUE(click(L"btn_exitgroup"));
    });
    NoticeFrame::answer_ = false;
    // The title is passed as a key, but the message is the text itself, so its quotes and "%" must
    // show unchanged. The true asks for the exit group button.
    manager->showModalNotice(0, 0, true, L"test_title", L"Leave \"Team 1\"? 100%");
    // Had the hook not run, none of its checks would have run either, and nothing else would
    // report it.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(NoticeFrame::answer_);
    // The manager still lists the box after it has closed, so its mode and type can be read here.
    // The size is asserted first because the next lines index the list.
    ASSERT_EQ(manager->boxes().size(), 1u);
    EXPECT_EQ(manager->boxes()[0]->buttonMode(), 1);
    EXPECT_EQ(manager->boxes()[0]->info().type, 2);
}

TEST_P(NoticeFrameTest, CaptionDoubleClickAndMaximiseAreIgnored) {
    showModeless(0, 1, L"", L"test_text");
    const HWND window = box()->GetPaintWindow();
    RECT before{};
    GetWindowRect(window, &before);
    // Windows normally maximises a window on a caption double click, so both this message and the
    // explicit command are tried. Both are posted, and the pump delivers them before the size is
    // read again.
    PostMessageW(window, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    PostMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    pump();
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_FALSE(IsZoomed(window));
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_TRUE(IsWindowVisible(window));
}

INSTANTIATE_TEST_SUITE_P(Languages, NoticeFrameTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
