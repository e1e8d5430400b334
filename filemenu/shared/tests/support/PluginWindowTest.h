#pragma once
// The fixture of the plug-ins' window tests: the UI fixture's install folder "C:\zivra\" as the
// client's (AppPath), the user's local application data on the same drive C, a stand-in IPC
// server that reports the signed-in user kUser, whose Config.ini chooses the language, and the
// texts of the notice box in both languages. PluginWindowTestOn<duitest::X11PageTest> is the same
// on a real X server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ThriftService.h"
#include "filemenu/shared/tests/support/FakeService.h"
#include "filemenu/shared/tests/support/PluginTestSupport.h"
#include "platform/dui/X11Input.h"
#include "platform/dui/tests/PageTest.h"

namespace plugintest {

constexpr int64_t kUser = 1001;
constexpr int kChinese = 2052;
constexpr int kEnglish = 2057;

// The client's user, as its IPC server tells it.
class SignedInService : public VessaThriftService::ThriftServiceNull {
public:
    int64_t getCurrentUserId() override { return kUser; }
    int32_t getServiceStatus() override { return 0; }
};

template <class PageFixture>
class PluginWindowTestOn : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        folders = std::make_unique<PluginFolders>(
            [this](const std::string& relative) { return this->installPath("../" + relative); });
        service = std::make_unique<FakeService>(std::make_shared<SignedInService>());
        ASSERT_NE(service->port(), 0);
        service->publish();
        chooseLanguage(kEnglish);
    }
    void TearDown() override {
        PageFixture::TearDown();
        removePublishedPort();
        service.reset();
        folders.reset();
    }
    // The language of kUser's Config.ini.
    void chooseLanguage(int language) {
        folders->writeUserConfig(kUser, "[SETTINGS]\r\nLanguage=" + std::to_string(language) + "\r\n");
    }
    // The folder of the skins in that language below the install folder ("skin\en\").
    static std::wstring skinFolder(int language) {
        return language == kChinese ? L"skin\\ch\\" : L"skin\\en\\";
    }

    // ---- windows on a real X server (PluginWindowTestOn<duitest::X11PageTest>) ----
    static DuiLib::CPaintManagerUI* managerOf(HWND window) {
        for (DuiLib::CPaintManagerUI* m : dui::managersOfThisThread())
            if (m->GetPaintWindow() == window) return m;
        return nullptr;
    }
    // Waits until the window is on the screen with a paint made after it got there.
    ::testing::AssertionResult shown(HWND window) {
        DuiLib::CPaintManagerUI* m = managerOf(window);
        if (m == nullptr) return ::testing::AssertionFailure() << "no paint manager";
        ::testing::AssertionResult on = this->viewable(*m);
        if (!on) return on;
        const int presents = m->GetSurface()->presentCount();
        m->Invalidate();
        return this->waitFor([&] { return m->GetSurface()->presentCount() > presents; }, 30000);
    }
    // The screen point at the centre of the control.
    static POINT screenCentre(HWND window, DuiLib::CControlUI* c) {
        const RECT r = c->GetPos();
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(window, &p);
        return p;
    }
    // A click by XTest at the centre of the window's control of that name.
    bool xclick(HWND window, const wchar_t* name) {
        DuiLib::CPaintManagerUI* m = managerOf(window);
        DuiLib::CControlUI* c = m != nullptr ? m->FindControl(name) : nullptr;
        if (c == nullptr) return false;
        const POINT p = screenCentre(window, c);
        return dui::x11input::moveTo(p.x, p.y) && dui::x11input::click(p.x, p.y, 1);
    }

    std::unique_ptr<PluginFolders> folders;
    std::unique_ptr<FakeService> service;
};

using PluginWindowTest = PluginWindowTestOn<duitest::PageTest>;

}  // namespace plugintest
