// The plug-ins' notice box through the UI fixture, in the language of the user the stand-in IPC
// server reports: its window, title and caption by type and title key, the message of the
// message file with its arguments, OK alone or OK and Cancel, the sizing of long messages in the
// modal box, and every way of closing it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "filemenu/shared/NoticeFrame.h"
#include "filemenu/shared/tests/support/PluginWindowTest.h"
#include "platform/dui/Container.h"
#include "tools/testkit/TempDir.h"

namespace {

using namespace DuiLib;
using plugintest::kChinese;
using plugintest::kEnglish;
using Vessa::NoticeFrame;

const char kClass[] = "VessaNoticeMsgFrame";

// The box's skin with every control the box looks for, the window 500 x height, the message a
// container or a rich edit.
std::string noticeSkin(const std::string& caption, int height = 210,
                       const std::string& message = "VerticalLayout") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"500," + std::to_string(height) +
           "\" caption=\"0,0,0,40\">"
           "<Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/><Font id=\"14\" name=\"fixed\" "
           "size=\"14\"/>"
           "<VerticalLayout bkcolor=\"#FFFFFFFF\">"
           "<HorizontalLayout height=\"40\"><Label name=\"label_caption\" text=\"" +
           caption +
           "\"/><Button name=\"btn_close\" width=\"24\"/></HorizontalLayout>"
           "<HorizontalLayout name=\"layout_msg\" height=\"100\">"
           "<Button name=\"btn_noticetype\" width=\"32\" height=\"32\" mouse=\"false\" bkimage=\"skin.png\"/>"
           "<" +
           message +
           " name=\"text_noticemsg\" font=\"14\"/></HorizontalLayout><Control/>"
           "<HorizontalLayout height=\"40\"><Control name=\"ctrl_blankspace\" width=\"100\"/>"
           "<Button name=\"btn_ok\" width=\"80\"/><Button name=\"btn_cancel\" width=\"80\"/>"
           "<Button name=\"btn_return\" width=\"80\"/></HorizontalLayout></VerticalLayout></Window>";
}

class NoticeFrameTest : public plugintest::PluginWindowTest {
protected:
    void SetUp() override {
        plugintest::PluginWindowTest::SetUp();
        writeFile("skin/en/NoticeMsgDailog.xml", noticeSkin("en skin"));
        writeFile("skin/ch/NoticeMsgDailog.xml", noticeSkin("ch skin"));
        const std::string titles =
            "msg_success_title=Success\nmsg_message_title=Notice\nmsg_setting_confirm=Confirm\n"
            "msg_warning_title=Warning\nmsg_failure_title=Failed\nVessa=Zivra\n";
        writeFile("Language/EnglishMsg.ini",
                  "[MSGTITLE]\n" + titles +
                      "[MSGDESC]\nmsg_count=%d files of %s failed.\nmsg_done=Done.\nmsg_percent=%d%% done\n");
        writeFile("Language/ChineseMsg.ini",
                  "[MSGTITLE]\nmsg_success_title=成功\nmsg_message_title=提示\nmsg_failure_title=失败\nVessa="
                  "众存\n[MSGDESC]\nmsg_"
                  "done=完成。\n");
        writeFile("Language/English.ini", "[WINDOWNAME]\nwindowname_noticemsg_key=Zivra notice\n");
        writeFile("Language/Chinese.ini", "[WINDOWNAME]\nwindowname_noticemsg_key=众存提示\n");
    }
    static NoticeFrame& box() { return *static_cast<NoticeFrame*>(NoticeFrame::getInstance(nullptr)); }
    static HWND window() { return box().GetHWND(); }
    std::wstring title() {
        wchar_t text[128] = {};
        GetWindowTextW(window(), text, 128);
        return text;
    }
    std::wstring textOf(const wchar_t* name) { return ctl(name)->GetText().str(); }
    std::wstring iconOf() { return static_cast<CControlUI*>(ctl(L"btn_noticetype"))->GetBkImage(); }
    RECT rect() {
        RECT r{};
        GetWindowRect(window(), &r);
        return r;
    }
    // Where the message's text starts (a layout or a rich edit, both containers).
    static int insetTop(CControlUI* text) {
        if (auto* container = static_cast<CContainerUI*>(text->GetInterface(L"Container")))
            return container->GetInset().top;
        ADD_FAILURE() << "the message is no container";
        return -1;
    }
};

// The box is one object for the process, shown over the first caller's window whatever parent
// later calls give while that window lives; once it is gone, the next caller's window takes its
// place, so the box can still be shown.
TEST_F(NoticeFrameTest, OneBoxForTheProcess) {
    duitest::TestFrame first(L"<Window size=\"100,100\"><Control/></Window>");
    ASSERT_TRUE(first.Create(nullptr, L"first", WS_POPUP, 0));
    Vessa::NoticeImpl* notice = NoticeFrame::getInstance(first.GetHWND());
    ASSERT_NO_FATAL_FAILURE(openPage(L"<Window size=\"100,100\"><Control/></Window>", L"page"));
    EXPECT_EQ(NoticeFrame::getInstance(frame->GetHWND()), notice);
    notice->show(0, 1, L"Vessa", L"msg_done");
    pump();
    EXPECT_EQ(GetWindow(window(), GW_OWNER), first.GetHWND()) << "the first call's parent";
    DestroyWindow(first.GetHWND());
    pump();
    EXPECT_EQ(NoticeFrame::getInstance(frame->GetHWND()), notice);
    notice->show(0, 1, L"Vessa", L"msg_done");
    pump();
    ASSERT_TRUE(IsWindowVisible(window()));
    EXPECT_EQ(GetWindow(window(), GW_OWNER), frame->GetHWND()) << "the next caller's window";
    EXPECT_EQ(textOf(L"text_noticemsg"), L"Done.");
}

// Icon and caption by type; the caption of type 1 is the title key's; an unknown type keeps the
// skin's icon and caption; the window title is the title key's text, the key itself without one,
// and the WINDOWNAME text without a title key.
TEST_F(NoticeFrameTest, TitleCaptionAndIconByType) {
    struct Case {
        int type;
        const wchar_t* titleKey;
        const wchar_t* title;
        const wchar_t* caption;
        const wchar_t* icon;
    } cases[] = {
        {0, L"Vessa", L"Zivra", L"Success", L"..\\Image\\ic_diago_info_success.png"},
        {1, L"Vessa", L"Zivra", L"Zivra", L"..\\Image\\ic_diago_info_inform.png"},
        {1, L"", L"Zivra notice", L"Notice", L"..\\Image\\ic_diago_info_inform.png"},
        {1, L"no_such_title", L"no_such_title", L"", L"..\\Image\\ic_diago_info_inform.png"},
        {2, L"Vessa", L"Zivra", L"Confirm", L"..\\Image\\ic_diago_info_quoto.png"},
        {3, L"Vessa", L"Zivra", L"Warning", L"..\\Image\\ic_diago_info_wranning.png"},
        {4, L"", L"Zivra notice", L"Failed", L"..\\Image\\ic_diago_info_wrong.png"},
        {5, L"", L"Zivra notice", L"en skin", L"skin.png"},
        {5, L"Vessa", L"Zivra", L"Zivra", L"skin.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + zplat::wideToUtf8(c.titleKey));
        box().show(1, c.type, c.titleKey, L"msg_done");
        pump();
        ASSERT_TRUE(IsWindowVisible(window()));
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(textOf(L"label_caption"), c.caption);
        EXPECT_EQ(iconOf(), c.icon);
        EXPECT_EQ(textOf(L"text_noticemsg"), L"Done.");
    }
    EXPECT_EQ(box().getTitleText(L"Vessa"), L"Zivra");
    EXPECT_EQ(box().getTitleText(L"no_such_title"), L"no_such_title");
}

// The modeless box: its window kind, centred on the screen, the message with its arguments, and
// the key itself for a key without a text.
TEST_F(NoticeFrameTest, TheModelessBoxAndItsMessage) {
    box().show(0, 3, L"Vessa", L"msg_count", {3, L"report.docx"});
    pump();
    // The window's frame is the skin's: the library takes the caption off the style.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window(), GWL_STYLE)) & 0x96C80000u,
              0x96C80000u & ~WS_CAPTION);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window(), GWL_EXSTYLE)) & 0x100u, 0x100u);
    wchar_t name[64] = {};
    GetClassNameW(window(), name, 64);
    EXPECT_EQ(zplat::wideToUtf8(name), kClass);
    EXPECT_EQ(rect().right - rect().left, 500);
    EXPECT_EQ(textOf(L"text_noticemsg"), L"3 files of report.docx failed.");
    box().show(0, 3, L"Vessa", L"msg_percent", {40});
    pump();
    EXPECT_EQ(textOf(L"text_noticemsg"), L"40% done");
    // Arguments that do not fit the text's conversions: the text as it stands.
    box().show(0, 3, L"Vessa", L"msg_count", {L"three"});
    pump();
    EXPECT_EQ(textOf(L"text_noticemsg"), L"%d files of %s failed.");
    box().show(0, 3, L"Vessa", L"msg_not_in_the_file");
    pump();
    EXPECT_EQ(textOf(L"text_noticemsg"), L"msg_not_in_the_file");
}

// The program's own notice skin in both languages: the box finds
// every control it lays out, and OK alone hides Cancel also where the skin has no spacer.
TEST_F(NoticeFrameTest, TheProgramsSkinInBothLanguages) {
    for (const int language : {kChinese, kEnglish}) {
        const std::string folder = language == kChinese ? "ch" : "en";
        SCOPED_TRACE(folder);
        const std::string shipped = std::string(PLUGIN_SHIPPED_SKIN) + "/" + folder + "/NoticeMsgDailog.xml";
        ASSERT_TRUE(std::filesystem::exists(shipped)) << "the program's notice skin is missing: " << shipped;
        writeFile("skin/" + folder + "/NoticeMsgDailog.xml", testkit::readFile(shipped));
        chooseLanguage(language);
        box().show(0, 4, L"", L"msg_done");
        pump();
        ASSERT_TRUE(IsWindowVisible(window()));
        for (const wchar_t* name : {L"label_caption", L"text_noticemsg", L"layout_msg", L"btn_noticetype",
                                    L"btn_ok", L"btn_cancel", L"btn_close"})
            ASSERT_NE(ctl(name), nullptr) << zplat::wideToUtf8(name);
        EXPECT_EQ(textOf(L"label_caption"), language == kChinese ? L"失败" : L"Failed");
        EXPECT_EQ(iconOf(), L"..\\Image\\ic_diago_info_wrong.png");
        EXPECT_EQ(textOf(L"text_noticemsg"), language == kChinese ? L"完成。" : L"Done.");
        EXPECT_TRUE(ctl(L"btn_ok")->IsVisible());
        EXPECT_FALSE(ctl(L"btn_cancel")->IsVisible());
        box().show(1, 4, L"", L"msg_done");
        pump();
        EXPECT_TRUE(ctl(L"btn_cancel")->IsVisible());
        ASSERT_TRUE(click(L"btn_ok"));
        EXPECT_FALSE(IsWindow(window()));
    }
}

// Button mode 0 shows OK alone and widens the spacer to 296 pixels; any other mode keeps Cancel.
TEST_F(NoticeFrameTest, OkAloneOrOkAndCancel) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        box().show(mode, 1, L"Vessa", L"msg_done");
        pump();
        EXPECT_TRUE(ctl(L"btn_ok")->IsVisible());
        EXPECT_EQ(ctl(L"btn_cancel")->IsVisible(), mode != 0);
        EXPECT_EQ(ctl(L"ctrl_blankspace")->GetFixedWidth(), mode == 0 ? 296 : 100);
    }
    // A skin without the spacer.
    std::string skin = noticeSkin("en skin");
    const std::string spacer = "<Control name=\"ctrl_blankspace\" width=\"100\"/>";
    ASSERT_NE(skin.find(spacer), std::string::npos);
    writeFile("skin/en/NoticeMsgDailog.xml", skin.replace(skin.find(spacer), spacer.size(), ""));
    box().show(0, 1, L"Vessa", L"msg_done");
    pump();
    EXPECT_TRUE(ctl(L"btn_ok")->IsVisible());
    EXPECT_FALSE(ctl(L"btn_cancel")->IsVisible());
}

// The language is the one of the client's user, read again at every showing: the Chinese skin
// and texts, then the English ones.
TEST_F(NoticeFrameTest, TheLanguageOfTheClientsUser) {
    chooseLanguage(kChinese);
    box().show(0, 0, L"", L"msg_done");
    pump();
    EXPECT_EQ(title(), L"众存提示");
    EXPECT_EQ(textOf(L"label_caption"), L"成功");
    EXPECT_EQ(textOf(L"text_noticemsg"), L"完成。");
    box().show(0, 5, L"", L"msg_done");
    pump();
    EXPECT_EQ(textOf(L"label_caption"), L"ch skin");
    chooseLanguage(kEnglish);
    box().show(0, 5, L"", L"msg_done");
    pump();
    EXPECT_EQ(textOf(L"label_caption"), L"en skin");
    EXPECT_EQ(textOf(L"text_noticemsg"), L"Done.");
}

// A box asked for while one is open takes its place: one window of the class at a time.
TEST_F(NoticeFrameTest, ANewBoxReplacesAnOpenOne) {
    box().show(0, 1, L"Vessa", L"msg_done");
    pump();
    const HWND first = window();
    box().show(1, 3, L"Vessa", L"msg_count", {2, L"a"});
    pump();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindowVisible(window()));
    EXPECT_EQ(FindWindowW(L"VessaNoticeMsgFrame", nullptr), window());
}

// The message area by the message's width: up to 800 px as it is, then 2, 3 and 4 lines more;
// the text's top inset from the area's height before; a window of at least 200 px grows with the
// area, a lower one keeps its height.
TEST_F(NoticeFrameTest, LongMessagesGrowTheBox) {
    struct Case {
        int width;
        int extraLines;
        int inset;  // (100 - taken) / 2
    } cases[] = {{0, 0, 5},    {800, 0, 5},  {801, 2, 5},  {1100, 2, 5},
                 {1101, 3, 2}, {1300, 3, 2}, {1301, 4, 0}, {5000, 4, 0}};
    for (const std::string message : {"VerticalLayout", "RichEdit"})
        for (int height : {210, 200, 199}) {
            writeFile("skin/en/NoticeMsgDailog.xml", noticeSkin("en skin", height, message));
            for (const Case& c : cases) {
                SCOPED_TRACE(message + ", " + std::to_string(height) + " px, text " +
                             std::to_string(c.width) + " px");
                box().show(0, 1, L"Vessa", L"msg_done");
                pump();
                const RECT before = rect();
                ASSERT_EQ(before.bottom - before.top, height);
                CControlUI* layout = ctl(L"layout_msg");
                CControlUI* text = ctl(L"text_noticemsg");
                box().fitText(c.width, layout, text);
                pump();
                EXPECT_EQ(layout->GetFixedHeight(), 100 + 10 * c.extraLines);
                EXPECT_EQ(insetTop(text), c.inset);
                const RECT after = rect();
                EXPECT_EQ(after.bottom - after.top, height >= 200 ? height + 10 * c.extraLines : height);
                EXPECT_EQ(after.left, before.left);
                EXPECT_EQ(after.right, before.right);
            }
        }
}

// The modal box measures its message in font 14: 1200 px of text make three lines more, the area
// 130 px high and the window 30 px taller. It returns when OK closes it.
TEST_F(NoticeFrameTest, TheModalBoxSizesItsMessage) {
    // 8 px for each capital and 7 px for every other letter in font 14 of the fixed metric.
    writeFile("Language/EnglishMsg.ini", "[MSGDESC]\nmsg_long=" + std::string(150, 'x') + "AAAAAAAAAA%s\n");
    bool ran = false;
    onModal(L"VessaNoticeMsgFrame", [&](CWindowWnd& modal) {
        ran = true;
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(modal.GetHWND(), GWL_STYLE)) & 0x10CF0000u,
                  0x10CF0000u & ~WS_CAPTION);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(modal.GetHWND(), GWL_EXSTYLE)) & 8u, 8u);
        EXPECT_EQ(ctl(L"text_noticemsg")->GetTextWidth(ctl(L"text_noticemsg")->GetText(), 14), 1200);
        EXPECT_EQ(ctl(L"layout_msg")->GetFixedHeight(), 130);
        EXPECT_EQ(insetTop(ctl(L"text_noticemsg")), 2);
        RECT r{};
        GetWindowRect(modal.GetHWND(), &r);
        EXPECT_EQ(r.bottom - r.top, 240);
        EXPECT_FALSE(ctl(L"btn_cancel")->IsVisible());
        EXPECT_TRUE(click(L"btn_ok"));
    });
    box().showModal(0, 4, L"Vessa", L"msg_long", {L"xxxxxxxxxx"});
    EXPECT_TRUE(ran);
    EXPECT_FALSE(IsWindow(window()));
}

// OK, Cancel, the close button and Return close the box, as do the system menu's Close and
// Alt+F4; a double click on the title does not maximise it; it can be dragged by its caption
// over texts and layouts, not over a button.
TEST_F(NoticeFrameTest, ClosingAndDraggingTheBox) {
    for (const wchar_t* button : {L"btn_ok", L"btn_cancel", L"btn_close", L"btn_return"}) {
        SCOPED_TRACE(zplat::wideToUtf8(button));
        box().show(1, 1, L"Vessa", L"msg_done");
        pump();
        ASSERT_TRUE(click(button));
        EXPECT_FALSE(IsWindow(window()));
    }
    box().show(1, 1, L"Vessa", L"msg_done");
    pump();
    PostMessageW(window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    pump();
    EXPECT_FALSE(IsWindow(window()));
    box().show(1, 1, L"Vessa", L"msg_done");
    pump();
    PostMessageW(window(), WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29);
    pump();
    EXPECT_FALSE(IsWindow(window())) << "Alt+F4";

    box().show(1, 1, L"Vessa", L"msg_done");
    pump();
    EXPECT_EQ(SendMessageW(window(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0), 0);
    EXPECT_FALSE(IsZoomed(window()));
    auto hitAt = [&](const wchar_t* name) {
        const RECT c = ctl(name)->GetPos();
        POINT p{(c.left + c.right) / 2, (c.top + c.bottom) / 2};
        ClientToScreen(window(), &p);
        return SendMessageW(window(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    };
    EXPECT_EQ(hitAt(L"label_caption"), HTCAPTION);
    EXPECT_EQ(hitAt(L"btn_close"), HTCLIENT);
    EXPECT_EQ(hitAt(L"btn_ok"), HTCLIENT) << "below the caption";
}

}  // namespace
