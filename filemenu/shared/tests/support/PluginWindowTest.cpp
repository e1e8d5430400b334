#include "filemenu/shared/tests/support/PluginWindowTest.h"

#include <string>

namespace plugintest {

void PluginWindowTest::SetUp() {
    PageTest::SetUp();
    folders = std::make_unique<PluginFolders>(
        [this](const std::string& relative) { return installPath("../" + relative); });
    service = std::make_unique<FakeService>(std::make_shared<SignedInService>());
    ASSERT_NE(service->port(), 0);
    service->publish();
    chooseLanguage(kEnglish);
}

void PluginWindowTest::TearDown() {
    PageTest::TearDown();
    // The port is withdrawn before its server stops, so the registry never names a server already
    // gone.
    removePublishedPort();
    service.reset();
    folders.reset();
}

void PluginWindowTest::chooseLanguage(int language) {
    folders->writeUserConfig(kUser, "[SETTINGS]\r\nLanguage=" + std::to_string(language) + "\r\n");
}

}  // namespace plugintest
