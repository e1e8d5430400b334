// The notice boxes and the strip on a real X server (Xvfb), in both languages and with real glyphs:
// a box of each type over a host window whose strip shows a failure, each box answered by the
// Enter key pressed through XTest. Screenshots go to ZIVRA_TEST_ARTEFACTS (else the working
// folder) as notice_<language>_<type>.png and notice_<language>_strip.png.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dui/X11Input.h"
#include "tools/testkit/XvfbDisplay.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/controls/tests/NoticeTestSupport.h"
#include "zivra/testkit/HostFrame.h"

namespace {

using namespace DuiLib;
using Vessa::NoticeFrame;
using Vessa::NoticeMgr;

class NoticeX11Test : public noticetest::NoticeBoxTest {
protected:
    static void SetUpTestSuite() {
        if (dui::test::XvfbDisplay::installed()) xvfb = new dui::test::XvfbDisplay();
    }
    // The display stays to the end of the process: its windows keep their connections open.

    void SetUp() override {
        NoticeBoxTest::SetUp();
        if (HasFatalFailure()) return;
        if (!dui::test::XvfbDisplay::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb && xvfb->running()) << "Xvfb did not start";
        ASSERT_TRUE(dui::x11input::available());
        dui::setBackendKind(dui::BackendKind::X11);
        dui::setTextMetric(std::make_shared<dui::PangoMetric>());
    }
    void TearDown() override {
        closeBoxes();
        if (host && IsWindow(host->GetHWND())) DestroyWindow(host->GetHWND());
        pump();
        host.reset();
        dui::setBackendKind(dui::BackendKind::Headless);
        NoticeBoxTest::TearDown();
    }
    ::testing::AssertionResult viewable(CPaintManagerUI& manager) {
        dui::WindowSurface* surface = manager.GetSurface();
        if (surface == nullptr) return ::testing::AssertionFailure() << "no surface";
        return waitFor([&] { return surface->isViewable() && surface->presentCount() > 0; }, 30000);
    }
    // What the screen shows of the host with the boxes over it: each window as the X server has
    // it (a window's image lacks what covers it), put together where the windows are.
    void screenshot(const std::string& name) {
        host->manager().Invalidate();
        for (CPaintManagerUI* m : noticetest::boxManagers()) m->Invalidate();
        pump();
        dui::Picture screen;
        ASSERT_TRUE(host->manager().GetSurface()->grabScreen(&screen));
        RECT hostRect{};
        GetWindowRect(host->GetHWND(), &hostRect);
        for (CPaintManagerUI* m : noticetest::boxManagers()) {
            dui::Picture box;
            ASSERT_TRUE(m->GetSurface()->grabScreen(&box));
            RECT r{};
            GetWindowRect(m->GetPaintWindow(), &r);
            for (int y = 0; y < box.height; ++y)
                for (int x = 0; x < box.width; ++x) {
                    const int sx = r.left - hostRect.left + x, sy = r.top - hostRect.top + y;
                    if (sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height)
                        screen.pixels[static_cast<size_t>(sy) * screen.width + sx] =
                            box.pixels[static_cast<size_t>(y) * box.width + x];
                }
        }
        const std::string path = zivratest::artefactPath(name);
        EXPECT_TRUE(dui::writePngFile(screen, path)) << path;
    }
    std::string language() const { return isChinese() ? "chinese" : "english"; }

    static dui::test::XvfbDisplay* xvfb;
    std::unique_ptr<zivratest::HostFrame> host;
};

dui::test::XvfbDisplay* NoticeX11Test::xvfb = nullptr;

TEST_P(NoticeX11Test, ABoxOfEachTypeAnsweredByEnter) {
    const bool zh = isChinese();
    setMessageText(L"MSGDESC", L"shot_strip",
                   zh ? L"文件“年度报告.docx”上传失败：空间不足。"
                      : L"\"Annual report.docx\" could not be uploaded: no space left.");
    const wchar_t* texts[] = {
        zh ? L"“年度报告.docx”已保存到“我的文件”。" : L"\"Annual report.docx\" was saved to My Files.",
        zh ? L"新版本已下载，将在下次启动时安装。"
           : L"The new version is downloaded and is installed at the next start.",
        zh ? L"确定要删除选中的 3 个文件吗？删除后可在回收站中找回。"
           : L"Delete the 3 selected files? You can restore them from the recycle bin.",
        zh ? L"团队空间“市场部”的容量即将用完，请及时清理。"
           : L"The team space \"Marketing\" is almost full. Please make room soon.",
        zh ? L"网络连接已断开，传输任务已暂停。" : L"The network connection was lost; transfers are paused.",
    };
    for (int type = 0; type < 5; ++type)
        setMessageText(L"MSGDESC", L"shot_" + std::to_wstring(type), texts[type]);

    host = std::make_unique<zivratest::HostFrame>(noticetest::stripHostSkin());
    ASSERT_TRUE(host->open());
    ASSERT_TRUE(viewable(host->manager()));
    Vessa::SimpleNoticeFrame strip(&host->manager());
    strip.adjustPos();
    strip.showNotice(4, L"shot_strip");
    ASSERT_TRUE(viewable(host->manager()));
    screenshot("notice_" + language() + "_strip.png");

    NoticeMgr manager(host->GetHWND(), nullptr);
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        bool answered = false;
        onModal(noticetest::boxClass(), [&](CWindowWnd& window) {
            CPaintManagerUI* box = noticetest::boxManagers().back();
            ASSERT_TRUE(viewable(*box));
            screenshot("notice_" + language() + "_type" + std::to_string(type) + ".png");
            // The keyboard follows the pointer: over the box, then Enter.
            RECT r{};
            GetWindowRect(window.GetHWND(), &r);
            ASSERT_TRUE(dui::x11input::moveTo((r.left + r.right) / 2, r.top + 20));
            ASSERT_TRUE(dui::x11input::key(XK_Return, true));
            ASSERT_TRUE(dui::x11input::key(XK_Return, false));
            answered = true;
        });
        NoticeFrame::answer_ = false;
        const int buttons = type == 2 ? 2 : type == 3 ? 1 : 0;
        manager.showNotice(buttons, type, Vessa::kShowModal, false, false, false, L"",
                           L"shot_" + std::to_wstring(type));
        EXPECT_TRUE(answered);
        EXPECT_TRUE(NoticeFrame::answer_) << "Enter answers yes";
        EXPECT_EQ(noticetest::visibleBoxes(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, NoticeX11Test,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
