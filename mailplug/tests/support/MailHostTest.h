#pragma once
// The fixture of the add-in's tests in the mail host of the test's own process: the UI fixture
// with the shipped skins and texts, the add-in's library registered from the install folder,
// the client's traces (its single-instance event, PersonalOnOff) and a mail host; a stand-in of
// the client's IPC server unless the test starts the real one. Helpers compose mails, read them,
// choose files with the mail's button and follow the upload window's list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thrift/TOutput.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "filemenu/shared/tests/support/PluginWindowTest.h"
#include "mailplug/tests/support/MailplugTestSupport.h"
#include "platform/com/Com.h"
#include "platform/dui/GdiPlus.h"
#include "platform/dui/List.h"
#include "platform/dui/Menu.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/win/Handle.h"
#include "tools/plughosts/MailHost.h"
#include "tools/plughosts/Registration.h"
#include "tools/testkit/SqliteProbe.h"

namespace mailplugtest {

using plughosts::AnswerLine;
using plughosts::MailHost;
using plughosts::parseAnswer;

template <class PageFixture>
class MailHostTestOn : public plugintest::PluginWindowTestOn<PageFixture> {
protected:
    void SetUp() override {
        plugintest::PluginWindowTestOn<PageFixture>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        // The add-in's texts are in the language of the client's user (the one the client records
        // as signed in), read once as its library loads.
        plugintest::writeSetting(L"UserID", std::to_wstring(plugintest::kUser));
        this->chooseLanguage(clientLanguage);
        apache::thrift::GlobalOutput.setOutputFunction([](const char*) {});
        mailplugtest::installShippedSkins([this](const std::string& r) { return this->installPath(r); });
        engine = std::make_shared<EngineService>();
        this->service = std::make_unique<plugintest::FakeService>(engine);
        ASSERT_NE(this->service->port(), 0);
        this->service->publish();
        install_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_INSTALL_DIR", this->installPath(""));
        chmod(this->installPath("").c_str(), 0755);
        std::error_code error;
        std::filesystem::copy_file(MAILPLUG_DLL, this->installPath("mailplug.dll"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << error.message();
        for (const char* name : {"a.txt", "b.docx"}) ASSERT_TRUE(onC(std::string("docs/") + name, "content"));
        plugintest::writeSetting(L"PersonalOnOff", L"1");
        running_ = CreateEventW(nullptr, TRUE, FALSE, L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7");
        ASSERT_NE(running_, nullptr);
        CoInitialize(nullptr);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
        ASSERT_EQ(plughosts::runRegistration(L"mailplug.dll", "install", L"user").hr, S_OK);
        if (heldClock) this->holdClock();
    }
    void TearDown() override {
        if (host) {
            host->stop();
            host->dropApplication();
            host.reset();
        }
        this->pump();
        plugintest::PluginWindowTestOn<PageFixture>::TearDown();
        CoFreeUnusedLibraries();
        Gdiplus::GdiplusShutdown(gdiplus_);
        CoUninitialize();
        if (running_ != nullptr) CloseHandle(running_);
        install_.reset();
    }
    bool onC(const std::string& relative, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(this->drivePath(relative)).parent_path());
        return testkit::writeFile(this->drivePath(relative), content);
    }
    AnswerLine start(LANGID language = 1033) {
        std::filesystem::create_directories(this->drivePath("mail"));
        host = std::make_unique<MailHost>(language, L"C:\\mail");
        return parseAnswer(host->start().line());
    }
    AnswerLine compose() { return parseAnswer(host->compose(L"bob@example.com", L"Figures").line()); }
    AnswerLine describe(int n) { return parseAnswer(host->describe(n).line()); }
    static std::wstring keyOf(const AnswerLine& mail) {
        for (const auto& field : mail.fields) {
            if (field.first.rfind("property", 0) == 0 && field.first != "properties" &&
                field.second.rfind("TransTaskGroupId=", 0) == 0)
                return utf8ToWString(field.second.substr(17));
        }
        return std::wstring();
    }
    int rows() {
        auto* list = static_cast<DuiLib::CListUI*>(this->ctl(L"transTask_ListView"));
        return list != nullptr ? list->GetCount() : -1;
    }
    // Files chosen with the mail's button, then the cycle that turns them into rows.
    ::testing::AssertionResult choose(int mail, const std::vector<std::wstring>& paths) {
        this->answerFileDialog(paths);
        const AnswerLine clicked = parseAnswer(host->click(mail, L"ButtonAddAttaches").line());
        if (clicked["hr"] != "0x00000000") return ::testing::AssertionFailure() << "click: " << clicked["hr"];
        const size_t before = uploadsSeen();
        nextCycle();
        return this->waitFor([&] { return uploadsSeen() >= before + paths.size() && listed(paths.size()); },
                       waitMs);
    }
    // Whether the list shows the chosen files: the stand-in keeps every upload listed until the
    // test finishes it, the real engine may finish small ones before the first refresh.
    virtual bool listed(size_t chosen) { return rows() >= int(chosen); }
    // The engine finishes every upload with a link; the next cycle writes the paragraph.
    ::testing::AssertionResult linkAll(int mail) {
        int n = 0;
        for (const auto& upload : engine->uploads()) {
            mailplugtest::writeShareLink(database(), utf8ToWString(upload.group),
                                         L"https://cloud.example/p/L" + std::to_wstring(++n));
            engine->finish(upload.group);
        }
        nextCycle();
        return this->waitFor([&] { return describe(mail)["body"].find("Zivra links:") != std::string::npos && rows() == 0; },
                       waitMs);
    }
    std::wstring database() const { return L"C:\\Users\\me\\AppData\\Local\\Zivra\\UserData\\1001\\1001\\outlook.db"; }
    size_t tableRows() { return testkit::SqliteProbe(database()).column("SELECT groupId FROM tb_outlook").size(); }

    // With the clock held the worker's cycles come when the test moves the clock on; with the real
    // IPC server they come every 2 s of real time.
    void nextCycle() {
        if (heldClock) this->advance(2000);
    }
    // The uploads the add-in started so far (the stand-in's; with the real server, the table's rows).
    virtual size_t uploadsSeen() { return engine->uploads().size(); }

    bool heldClock = true;
    int waitMs = 10000;
    int clientLanguage = plugintest::kEnglish;
    std::shared_ptr<EngineService> engine;
    std::unique_ptr<MailHost> host;

private:
    std::unique_ptr<testkit::ScopedEnv> install_;
    HANDLE running_ = nullptr;
    ULONG_PTR gdiplus_ = 0;
};

using MailHostTest = MailHostTestOn<duitest::PageTest>;

}  // namespace mailplugtest
