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

    std::unique_ptr<PluginFolders> folders;
    std::unique_ptr<FakeService> service;
};

using PluginWindowTest = PluginWindowTestOn<duitest::PageTest>;

}  // namespace plugintest
