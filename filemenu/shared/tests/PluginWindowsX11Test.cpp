// The plug-ins' windows on a real X server, in both languages, driven only by XTest: a host window
// with the notice strip shown in it, the modeless notice box over it closed by a click on OK, the
// modal box closed by Alt+F4, and the busy box over the host refusing Alt+F4 until its job ends.
// Screenshots are test artefacts (ZIVRA_TEST_ARTEFACTS, else the working folder):
// plugin_notice_<ch|en>.png (host, strip and box), plugin_notice_modal_<ch|en>.png (the modal box
// with a long message) and plugin_busy_<ch|en>.png (host and busy box).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "filemenu/shared/CommonLoadingFrame.h"
#include "filemenu/shared/NoticeFrame.h"
#include "filemenu/shared/SimpleNoticeFrame.h"
#include "filemenu/shared/tests/support/PluginWindowTest.h"
#include "platform/dui/Picture.h"
#include "platform/dui/TextMetric.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/tests/X11PageTest.h"
#include "tools/testkit/TempDir.h"

namespace {

using namespace DuiLib;
using plugintest::kChinese;
using plugintest::kEnglish;
using Vessa::CommonLoadingFrame;
using Vessa::NoticeFrame;
using Vessa::SimpleNoticeFrame;

const uint32_t kStripFailure = 0xFFFCDDD7;
const uint32_t kBoxBackground = 0xFFFFFFFF;
const uint32_t kHostBackground = 0xFFEEF2F7;
const uint32_t kWarningIcon = 0xFFF5A623;
const uint32_t kFailureIcon = 0xFFE5484D;

struct Texts {
    const char* ok;
    const char* cancel;
    const char* msgFile;
    const char* messages;  // the message file's sections
    const char* windowFile;
    const char* windowNames;
    const wchar_t* strip;
    const wchar_t* host;
};

const Texts kTexts[] = {
    {"确定", "取消", "Language/ChineseMsg.ini",
     "[MSGTITLE]\nmsg_warning_title=警告\nmsg_failure_title=失败\n"
     "[MSGDESC]\nmsg_locked=“%s”已被其他用户锁定，是否仍要上传？\n"
     "msg_failed=%d 个文件未能上传到云盘，请检查网络连接后重试。这些文件已保留在本地，"
     "稍后会自动重新上传；如果问题持续出现，请联系管理员，并提供日志文件 %s 以便排查原因。\n",
     "Language/Chinese.ini", "[WINDOWNAME]\nwindowname_noticemsg_key=众存提示\n",
     L"3 个文件上传失败：网络连接已断开，众存将在连接恢复后自动重新上传这些文件，请不要关闭电脑或者"
     L"退出客户端，以免上传再次中断。",
     L"众存 · 我的文件"},
    {"OK", "Cancel", "Language/EnglishMsg.ini",
     "[MSGTITLE]\nmsg_warning_title=Warning\nmsg_failure_title=Failed\n"
     "[MSGDESC]\nmsg_locked=\"%s\" is locked by another user. Upload it anyway?\n"
     "msg_failed=%d files could not be uploaded to the cloud drive. Check the network connection "
     "and try again. The files stay on this computer and are uploaded again later; if this keeps "
     "happening, send the log file %s to your administrator.\n",
     "Language/English.ini", "[WINDOWNAME]\nwindowname_noticemsg_key=Zivra notice\n",
     L"3 files could not be uploaded: the network connection was lost. Zivra uploads them again as "
     L"soon as it is back; keep the computer on and the client running.",
     L"Zivra - My files"},
};

// The box's skin as the plug-ins lay it out, with the message in a rich edit.
std::string boxSkin(const Texts& t) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"500,210\" caption=\"0,0,0,40\">"
               "<Font id=\"12\" name=\"WenQuanYi Micro Hei\" size=\"12\" default=\"true\"/>"
               "<Font id=\"14\" name=\"WenQuanYi Micro Hei\" size=\"14\"/>"
               "<VerticalLayout bkcolor=\"#FFFFFFFF\" bordercolor=\"#FFB8C4D6\" bordersize=\"1\">"
               "<HorizontalLayout height=\"40\" bkcolor=\"#FFF3F6FA\" inset=\"16,0,8,0\">"
               "<Label name=\"label_caption\" font=\"14\" textcolor=\"#FF333333\"/>"
               "<Button name=\"btn_close\" width=\"24\" height=\"24\" padding=\"0,8,0,0\" text=\"x\" "
               "textcolor=\"#FF666666\"/></HorizontalLayout>"
               "<HorizontalLayout name=\"layout_msg\" height=\"100\" inset=\"24,0,24,0\" childpadding=\"12\">"
               "<Button name=\"btn_noticetype\" width=\"32\" height=\"32\" padding=\"0,34,0,0\" "
               "mouse=\"false\"/>"
               "<RichEdit name=\"text_noticemsg\" font=\"14\" textcolor=\"#FF333333\" readonly=\"true\" "
               "mouse=\"false\" inset=\"0,40,0,0\"/></HorizontalLayout><Control/>"
               "<HorizontalLayout height=\"46\" inset=\"0,0,16,14\" childpadding=\"10\">"
               "<Control name=\"ctrl_blankspace\" width=\"210\"/>"
               "<Button name=\"btn_ok\" width=\"80\" height=\"30\" text=\"") +
           t.ok +
           "\" bkcolor=\"#FF1E6FD9\" textcolor=\"#FFFFFFFF\"/>"
           "<Button name=\"btn_cancel\" width=\"80\" height=\"30\" text=\"" +
           t.cancel +
           "\" bkcolor=\"#FFFFFFFF\" bordercolor=\"#FFCCCCCC\" bordersize=\"1\" textcolor=\"#FF333333\"/>"
           "</HorizontalLayout></VerticalLayout></Window>";
}

std::wstring hostSkin(const Texts& t) {
    return std::wstring(
               L"<Window size=\"760,440\"><Font id=\"12\" name=\"WenQuanYi Micro Hei\" size=\"12\" "
               L"default=\"true\"/><Font id=\"16\" name=\"WenQuanYi Micro Hei\" size=\"16\"/>"
               L"<VerticalLayout bkcolor=\"#FFEEF2F7\">"
               L"<Label name=\"heading\" height=\"44\" font=\"16\" textpadding=\"16,0,0,0\" "
               L"bkcolor=\"#FF1E6FD9\" textcolor=\"#FFFFFFFF\" text=\"") +
           t.host +
           L"\"/><HorizontalLayout name=\"mianFrame_NoticeArea\" height=\"30\" visible=\"false\" "
           L"inset=\"16,0,0,0\"><Label name=\"text_simpleNoticeMsg\"/></HorizontalLayout>"
           L"<Control/></VerticalLayout></Window>";
}

// A round icon of one colour, as the box shows by the notice type.
dui::Picture roundIcon(uint32_t colour) {
    dui::Picture icon;
    icon.width = 32;
    icon.height = 32;
    icon.pixels.assign(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) <= 15.5 * 15.5)
                icon.pixels[y * 32 + x] = colour;
    return icon;
}

class PluginWindowsX11Test : public plugintest::PluginWindowTestOn<duitest::X11PageTest>,
                             public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        PluginWindowTestOn::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const Texts& t = texts();
        const std::string folder = chinese() ? "skin/ch/" : "skin/en/";
        writeFile(folder + "NoticeMsgDailog.xml", boxSkin(t));
        writeFile(folder + "CommonLoadingFrame.xml",
                  testkit::readFile(std::string(PLUGIN_SHIPPED_SKIN) + "/" + folder.substr(5) +
                                    "CommonLoadingFrame.xml"));
        writeFile(t.msgFile, t.messages);
        writeFile(t.windowFile, t.windowNames);
        const struct {
            const char* file;
            uint32_t colour;
        } icons[] = {{"ic_diago_info_wranning.png", kWarningIcon}, {"ic_diago_info_wrong.png", kFailureIcon}};
        writeFile("skin/Image/.folder", "");
        for (const auto& icon : icons)
            ASSERT_TRUE(dui::writePngFile(roundIcon(icon.colour),
                                          installPath(std::string("skin/Image/") + icon.file)));
        chooseLanguage(GetParam());
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    bool chinese() const { return GetParam() == kChinese; }
    const Texts& texts() const { return kTexts[chinese() ? 0 : 1]; }
    std::string language() const { return chinese() ? "ch" : "en"; }

    // Alt+F4 pressed and let go with the pointer over the window (without a window manager the
    // keyboard follows the pointer).
    static bool altF4(HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        return dui::x11input::moveTo((r.left + r.right) / 2, r.top + 10) &&
               dui::x11input::key(XK_Alt_L, true) && dui::x11input::key(XK_F4, true) &&
               dui::x11input::key(XK_F4, false) && dui::x11input::key(XK_Alt_L, false);
    }
    // The screen in the host's place, what lies over it included, written as an artefact.
    dui::Picture saveScreen(const std::string& name) {
        dui::Picture screen;
        EXPECT_TRUE(frame->manager().GetSurface()->grabScreen(&screen));
        const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
        const std::string path = std::string(folder && *folder ? folder : ".") + "/" + name;
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
        return screen;
    }
    // A pixel of a screenshot of the host at a screen point.
    uint32_t at(const dui::Picture& screen, POINT p) {
        RECT host{};
        GetWindowRect(frame->GetHWND(), &host);
        return screen.at(p.x - host.left, p.y - host.top);
    }
};

TEST_P(PluginWindowsX11Test, TheStripTheBoxesAndTheBusyBoxOverAHostWindow) {
    ASSERT_TRUE(dui::x11input::available());
    std::unique_ptr<SimpleNoticeFrame> strip;
    frame = std::make_unique<duitest::TestFrame>(hostSkin(texts()));
    frame->onMessage = [&](duitest::TestFrame& host, UINT message, WPARAM id, LPARAM) {
        if (message != WM_TIMER || id != SimpleNoticeFrame::kHideTimerId) return false;
        KillTimer(host.GetHWND(), id);
        strip->hide();
        return true;
    };
    ASSERT_TRUE(frame->Create(nullptr, L"host", WS_POPUP, 0, 40, 40, 0, 0));
    frame->ShowWindow(true);
    const HWND host = frame->GetHWND();
    ASSERT_TRUE(shown(host));
    strip = std::make_unique<SimpleNoticeFrame>(&frame->manager());

    // The strip with a text too long for it, then the modeless box over the host.
    strip->show(texts().strip, 4);
    const std::wstring cut = static_cast<CLabelUI*>(frame->find(L"text_simpleNoticeMsg"))->GetText().str();
    EXPECT_EQ(cut.substr(cut.size() - 7), L"...{/f}") << "cut at 668 pixels";
    Vessa::NoticeImpl* box = NoticeFrame::getInstance(host);
    box->show(1, 3, L"", L"msg_locked", {L"Q3 report.docx"});
    const HWND boxWindow = static_cast<NoticeFrame*>(box)->GetHWND();
    ASSERT_NE(boxWindow, nullptr);
    ASSERT_TRUE(shown(boxWindow));
    ASSERT_TRUE(shown(host));
    const dui::Picture notice = saveScreen("plugin_notice_" + language() + ".png");
    const RECT area = frame->find(L"mianFrame_NoticeArea")->GetPos();
    POINT inStrip{area.right - 4, (area.top + area.bottom) / 2};
    ClientToScreen(host, &inStrip);
    EXPECT_EQ(at(notice, inStrip), kStripFailure);
    RECT boxRect{};
    GetWindowRect(boxWindow, &boxRect);
    EXPECT_EQ(at(notice, POINT{boxRect.left + 30, boxRect.bottom - 30}), kBoxBackground);
    EXPECT_EQ(at(notice, POINT{boxRect.left - 5, boxRect.bottom - 30}), kHostBackground);
    EXPECT_EQ(at(notice, screenCentre(boxWindow, managerOf(boxWindow)->FindControl(L"btn_noticetype"))),
              kWarningIcon);

    // OK clicked by XTest closes the box; the host's timer 2 hides the strip after 5 s.
    ASSERT_TRUE(xclick(boxWindow, L"btn_ok"));
    ASSERT_TRUE(waitFor([&] { return !IsWindow(boxWindow); }, 30000)) << "OK did not close the box";
    EXPECT_TRUE(frame->find(L"mianFrame_NoticeArea")->IsVisible());
    advance(SimpleNoticeFrame::kHideAfterMs);
    EXPECT_TRUE(waitFor([&] { return !frame->find(L"mianFrame_NoticeArea")->IsVisible(); }));

    // The busy box over the host: Alt+F4 is refused while the job runs.
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    bool busyRan = false;
    onModal(L"CommonLoadingFrame", [&](CWindowWnd& busy) {
        busyRan = true;
        const HWND window = busy.GetHWND();
        ASSERT_TRUE(shown(window));
        ASSERT_TRUE(shown(host));
        const dui::Picture screen = saveScreen("plugin_busy_" + language() + ".png");
        RECT r{};
        GetWindowRect(window, &r);
        EXPECT_EQ(at(screen, POINT{r.left + 4, r.top + 4}), kBoxBackground);
        // Refused while the job runs: the F4 press has been taken (its toggle in the thread's key
        // state) and the box is still there. Keys an earlier test left down in that state are let
        // go first (a key held down does not toggle).
        for (const UINT vk : {VK_F4, VK_MENU})
            if (GetKeyState(vk) & 0x8000) PostMessageW(window, WM_KEYUP, vk, LPARAM(3) << 30);
        pump();
        const SHORT toggle = GetKeyState(VK_F4) & 1;
        ASSERT_TRUE(altF4(window));
        EXPECT_TRUE(waitFor([&] { return (GetKeyState(VK_F4) & 1) != toggle; }, 30000));
        EXPECT_TRUE(waitFor([&] { return (GetKeyState(VK_MENU) & 0x8000) == 0; }, 30000));
        EXPECT_TRUE(IsWindow(window)) << "closed while the job runs";
        release = true;
    });
    CommonLoadingFrame::create(installFolder() + skinFolder(GetParam()), host, [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ended = true;
    });
    EXPECT_TRUE(busyRan);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(IsWindowEnabled(host));
    EXPECT_EQ(FindWindowW(L"CommonLoadingFrame", nullptr), nullptr);
    // The modal box with a long message, grown by its width; Alt+F4 closes it.
    bool modalRan = false;
    onModal(L"VessaNoticeMsgFrame", [&](CWindowWnd& modal) {
        modalRan = true;
        const HWND window = modal.GetHWND();
        ASSERT_TRUE(shown(window));
        EXPECT_FALSE(IsWindowEnabled(host));
        CPaintManagerUI* m = managerOf(window);
        EXPECT_GT(m->FindControl(L"layout_msg")->GetFixedHeight(), 100) << "the long message grows the box";
        EXPECT_FALSE(m->FindControl(L"btn_cancel")->IsVisible());
        ASSERT_TRUE(shown(host));
        const dui::Picture screen = saveScreen("plugin_notice_modal_" + language() + ".png");
        EXPECT_EQ(at(screen, screenCentre(window, m->FindControl(L"btn_noticetype"))), kFailureIcon);
        ASSERT_TRUE(altF4(window));
        EXPECT_TRUE(waitFor([&] { return !IsWindow(window); }, 30000)) << "Alt+F4 did not close the box";
    });
    box->showModal(0, 4, L"", L"msg_failed", {3, L"Filemenu.log"});
    EXPECT_TRUE(modalRan);
    EXPECT_TRUE(IsWindowEnabled(host));

    strip.reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, PluginWindowsX11Test, ::testing::Values(kChinese, kEnglish),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kChinese ? "Chinese" : "English";
                         });

}  // namespace
