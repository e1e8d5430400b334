// The window fixture's template members.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "docplug/DocplugSettings.h"
#include "platform/com/Com.h"
#include "platform/dui/GdiPlus.h"
#include "tools/plughosts/Registration.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/win/Handle.h"

namespace docplugtest {

template <class PageFixture>
void DocplugWindowTestOn<PageFixture>::SetUp() {
    plugintest::PluginWindowTestOn<PageFixture>::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    installShipped(this->installPath(""));
    engine = std::make_shared<OfficeEngine>();
    this->service = std::make_unique<plugintest::FakeService>(engine);
    ASSERT_NE(this->service->port(), 0);
    this->service->publish();
    plugintest::writeSetting(L"UserID", std::to_wstring(kUser));
    plugintest::writeSetting(L"PersonalOnOff", L"1");
    running_ = CreateEventW(nullptr, TRUE, FALSE, L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7");
    ASSERT_NE(running_, nullptr);
    writeSettings("");
}

template <class PageFixture>
void DocplugWindowTestOn<PageFixture>::TearDown() {
    plugintest::PluginWindowTestOn<PageFixture>::TearDown();
    if (running_ != nullptr) CloseHandle(running_);
    running_ = nullptr;
}

template <class PageFixture>
void DocplugWindowTestOn<PageFixture>::releaseRunningEvent() {
    if (running_ != nullptr) CloseHandle(running_);
    running_ = nullptr;
}

template <class PageFixture>
void DocplugWindowTestOn<PageFixture>::holdRunningEvent() {
    if (running_ == nullptr) running_ = CreateEventW(nullptr, TRUE, FALSE, L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7");
}

template <class PageFixture>
void DocplugWindowTestOn<PageFixture>::writeSettings(const std::string& lines, int language) {
    this->folders->writeUserConfig(kUser, "[SETTINGS]\r\nLanguage=" + std::to_string(language) + "\r\n" + lines);
    VessaDocplug::determineLoadLanguage();
    VessaDocplug::addinLanguageId = VessaDocplug::loadLanguageId();
}

template <class PageFixture>
std::string DocplugWindowTestOn<PageFixture>::readConfig() {
    const std::string id = std::to_string(kUser);
    std::ifstream in(this->folders->localAppData("Zivra/UserData/" + id + "/" + id + "/Config.ini"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef DOCPLUG_DLL
template <class PageFixture>
void OfficeHostTestOn<PageFixture>::SetUp() {
    DocplugWindowTestOn<PageFixture>::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    install_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_INSTALL_DIR", this->installPath(""));
    std::error_code error;
    std::filesystem::copy_file(DOCPLUG_DLL, this->installPath("docplug.dll"),
                               std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    std::filesystem::create_directories(this->drivePath("docs"));
    ASSERT_TRUE(testkit::writeFile(this->drivePath("docs/report.docx"), "a report"));
    CoInitialize(nullptr);
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
    // "user" in any case registers for this user only.
    ASSERT_EQ(plughosts::runRegistration(L"docplug.dll", "install", L"USER").hr, S_OK);
}

template <class PageFixture>
void OfficeHostTestOn<PageFixture>::TearDown() {
    if (word) {
        word->stop();
        word->dropApplication();
        word.reset();
    }
    this->pump();
    DocplugWindowTestOn<PageFixture>::TearDown();
    CoFreeUnusedLibraries();
    Gdiplus::GdiplusShutdown(gdiplus_);
    CoUninitialize();
    install_.reset();
}
#endif

}  // namespace docplugtest
