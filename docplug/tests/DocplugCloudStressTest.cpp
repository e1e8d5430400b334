// Acceptance run of the office add-in: Word in this process with the add-in registered, the
// client's IPC server in its test host signed in to the test cloud as alice. A big document saved
// on disk goes up into the default folder, which the first click creates under My Files; the next
// click shows the remembered folder; with that folder deleted on the server, the stored path is
// made again. (Label stress: 200 MiB with ZIVRA_STRESS_FULL=1, a few MiB otherwise.)
#include <json/json.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "common/foundation/Utility.h"
#include "docplug/DocplugProgressFrame.h"
#include "docplug/DocplugThriftClient.h"
#include "docplug/tests/support/DocplugTestSupport.h"
#include "platform/com/Com.h"
#include "platform/dui/GdiPlus.h"
#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/plughosts/OfficeHost.h"
#include "tools/plughosts/Registration.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/CloudTree.h"
#include "tools/testkit/StressSize.h"

namespace docplugtest {
namespace {

using plughosts::parseAnswer;

class DocplugCloudTest : public OfficeHostTestOn<duitest::PageTest> {
protected:
    void SetUp() override {
        OfficeHostTestOn::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A test that ends the client's host writes its "quit" into a closed pipe.
        signal(SIGPIPE, SIG_IGN);
        relayhubtest::SharedCloud& shared = relayhubtest::SharedCloud::get();
        ASSERT_TRUE(shared.started) << "the test cloud did not start";
        ASSERT_TRUE(cloud().reset());
        cloud().clearScripts();
        namespace fs = std::filesystem;
        fs::copy_file(cloud().caPath(), installPath("ca.pem"), fs::copy_options::overwrite_existing);
        fs::copy_file(RELAYHUB_QUILLET, installPath("Quillet.dll"), fs::copy_options::overwrite_existing);
        fs::permissions(installPath("Quillet.dll"), fs::perms(0755));
        ASSERT_TRUE(testkit::writeFile(installPath("Config.ini"), "[NETWORK]\r\nStorageServerURL=" +
                                                                      cloud().storageServerUrl() + "\r\nCAPath=" +
                                                                      installPath("ca.pem") + "\r\n"));
        // The client's host works in C:\install; there it finds the fixture's install folder.
        std::error_code linked;
        fs::create_directory_symlink(installPath(""), drivePath("install"), linked);
        ASSERT_FALSE(linked) << linked.message();
        relayhub_ = std::make_unique<testkit::ChildProcess>(RELAYHUB_TEST_HOST,
                                                            std::vector<std::string>{"signed-in", "alice"});
        std::string line;
        ASSERT_TRUE(relayhub_->started());
        // Lines of the client's own logging may come first.
        while (relayhub_->readLine(line, 60000) && line.rfind("started ", 0) != 0 && line.rfind("failed ", 0) != 0) {
        }
        ASSERT_EQ(line, "started 0");
        ASSERT_TRUE(relayhub_->writeLine("mode 0") && relayhub_->readLine(line, 60000));
        ASSERT_EQ(line, "mode 0 0");
        ASSERT_TRUE(relayhub_->writeLine("personal 1") && relayhub_->readLine(line, 60000));
        ASSERT_EQ(line, "personal 1");
        // The host names its working folder as the install folder; the add-in's skins and texts
        // are in the fixture's.
        plugintest::writeSetting(L"AppPath", L"C:\\zivra\\");
        ASSERT_TRUE(waitFor([] { return DocplugThriftClient::getInstance()->getCurrentUserId() == relayhubtest::kAlice; },
                            60000));
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
    }
    void TearDown() override {
        OfficeHostTestOn::TearDown();
        if (relayhub_) {
            std::string line;
            if (relayhub_->writeLine("quit")) {
                while (relayhub_->readLine(line, 30000) && line != "bye") {
                }
            }
            if (relayhub_->wait(30000) == -2) relayhub_->kill9();
        }
    }
    testcloud::TestCloud& cloud() { return relayhubtest::SharedCloud::get().cloud; }
    int64_t child(int64_t folder, const std::string& name) {
        return testkit::cloudChildId(cloud(), token_, relayhubtest::kAlice, folder, name);
    }
    // One click of the button: the dialog uploads to what it shows (returned), the progress window
    // runs until it closes by itself.
    std::wstring saveToCloud() {
        std::wstring shown;
        onModal(L"DocplugUploadPath", [&](DuiLib::CWindowWnd&) {
            shown = ctl(L"OfficeShowUploadPath_showPath")->GetText().GetData();
            EXPECT_TRUE(click(L"OfficeShowUploadPath_button_upload"));
        });
        onModal(L"VessaDocplugProgress", [&](DuiLib::CWindowWnd& window) {
            const HWND handle = window.GetHWND();
            EXPECT_TRUE(waitFor([&] { return !IsWindow(handle); }, 1800000)) << "the upload did not end";
        });
        EXPECT_EQ(parseAnswer(word->click(L"ButtonSaveToCloud").line())["hr"], "0x00000000");
        EXPECT_TRUE(unscriptedModals().empty());
        return shown;
    }

    std::string token_;
    std::unique_ptr<testkit::ChildProcess> relayhub_;
};

TEST_F(DocplugCloudTest, ABigDocumentGoesIntoTheDefaultFolderAndTheRememberedOneIsMadeAgainWhenGone) {
    const size_t size = testkit::stressSize<size_t>(200u << 20, 6u << 20);
    const std::string content = relayhubtest::patternContent(7, size);
    std::filesystem::create_directories(drivePath("docs"));
    ASSERT_TRUE(testkit::writeFile(drivePath("docs/Quarterly report.docx"), content));
    word = std::make_unique<plughosts::OfficeHost>(plughosts::OfficeRole::Word, 1033);
    word->open(L"C:\\docs\\Quarterly report.docx");
    ASSERT_EQ(parseAnswer(word->start().line())["enabled0"], "1");

    // First use: the default path, made under My Files.
    EXPECT_EQ(saveToCloud(), L"\\Office\\PC");
    const int64_t office = child(0, "Office");
    ASSERT_GT(office, 0);
    const int64_t pc = child(office, "PC");
    ASSERT_GT(pc, 0);
    const int64_t file = child(pc, "Quarterly report.docx");
    ASSERT_GT(file, 0);
    EXPECT_TRUE(testkit::cloudContent(cloud(), token_, relayhubtest::kAlice, file) == content)
        << "the document on the cloud differs";
    std::string config = readConfig();
    EXPECT_NE(config.find("OfficeVessaPathId=" + std::to_string(pc) + "\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("OfficeVessaPath=\\Office\\PC\r\n"), std::string::npos) << config;

    // The remembered folder is shown next time (a second upload of the same name goes beside).
    EXPECT_EQ(saveToCloud(), L"\\Office\\PC");
    EXPECT_EQ(child(0, "Office"), office);

    // The folder deleted on the server: the stored path is made again.
    const auto deleted = cloud().request("DELETE", "/ufm/api/v2/folders/" + std::to_string(relayhubtest::kAlice) + "/" +
                                                       std::to_string(pc), "", token_);
    ASSERT_LT(deleted.status, 300) << deleted.body;
    EXPECT_EQ(saveToCloud(), L"\\Office\\PC");
    const int64_t madeAgain = child(office, "PC");
    ASSERT_GT(madeAgain, 0);
    EXPECT_NE(madeAgain, pc);
    const int64_t again = child(madeAgain, "Quarterly report.docx");
    ASSERT_GT(again, 0);
    EXPECT_TRUE(testkit::cloudContent(cloud(), token_, relayhubtest::kAlice, again) == content);
    config = readConfig();
    EXPECT_NE(config.find("OfficeVessaPathId=" + std::to_string(madeAgain) + "\r\n"), std::string::npos) << config;
}

// One call to the client's IPC server as a plug-in makes it; -1 when it fails.
int32_t groupCall(const std::wstring& group, int32_t (VessaThriftService::ThriftServiceClient::*call)(const std::string&)) {
    int32_t result = -1;
    relayhubtest::callPlugin([&](VessaThriftService::ThriftServiceClient& c) { result = (c.*call)(wstringToUtf8(group)); });
    return result;
}

TEST_F(DocplugCloudTest, PausedElsewhereTheWindowWaitsCancelLeavesNothingAndALostClientEndsInTheNotice) {
    // Every part of an upload is answered late, so the transfers are still running when the test acts.
    Json::Value slow;
    slow["method"] = "*";
    slow["path"] = "/content/upload/*";
    slow["count"] = 100000;
    slow["delayMs"] = 400;
    ASSERT_TRUE(cloud().script(slow));
    const size_t size = testkit::stressSize<size_t>(200u << 20, 24u << 20);
    const std::string content = relayhubtest::patternContent(3, size);
    std::filesystem::create_directories(drivePath("docs"));
    ASSERT_TRUE(testkit::writeFile(drivePath("docs/Plan.xlsx"), content));
    word = std::make_unique<plughosts::OfficeHost>(plughosts::OfficeRole::Excel, 1033);
    word->open(L"C:\\docs\\Plan.xlsx");
    ASSERT_EQ(parseAnswer(word->start().line())["enabled0"], "1");
    auto upload = [this] {
        onModal(L"DocplugUploadPath", [&](DuiLib::CWindowWnd&) { EXPECT_TRUE(click(L"OfficeShowUploadPath_button_upload")); });
    };
    auto frameOf = [](DuiLib::CWindowWnd& window) { return dynamic_cast<DocplugProgressFrame*>(&window); };

    // Cancel: the task goes and the server holds no file of it.
    upload();
    onModal(L"VessaDocplugProgress", [&](DuiLib::CWindowWnd& window) {
        const std::wstring group = frameOf(window)->groupId();
        EXPECT_TRUE(waitFor([&] { return groupCall(group, &VessaThriftService::ThriftServiceClient::isTaskExist) == 0; },
                            60000));
        EXPECT_TRUE(click(L"DocplugProgressFrame_btn_cancl"));
    });
    EXPECT_EQ(parseAnswer(word->click(L"ButtonSaveToCloud").line())["hr"], "0x00000000");
    const int64_t pc = child(child(0, "Office"), "PC");
    ASSERT_GT(pc, 0);
    EXPECT_EQ(child(pc, "Plan.xlsx"), -1);

    // Paused by the client's side: shown paused, goes on after the resume and ends with 0.
    upload();
    bool sawPaused = false;
    onModal(L"VessaDocplugProgress", [&](DuiLib::CWindowWnd& window) {
        DocplugProgressFrame* frame = frameOf(window);
        const std::wstring group = frame->groupId();
        const HWND handle = window.GetHWND();
        EXPECT_TRUE(waitFor([&] { return groupCall(group, &VessaThriftService::ThriftServiceClient::pauseTask) == 0; },
                            60000));
        sawPaused = waitFor([&] { return frame->paused(); }, 60000);
        EXPECT_TRUE(sawPaused);
        EXPECT_EQ(std::wstring(ctl(L"Progress_item_status")->GetText().GetData()), L"Paused");
        EXPECT_TRUE(IsWindow(handle));
        EXPECT_EQ(groupCall(group, &VessaThriftService::ThriftServiceClient::resumeTask), 0);
        EXPECT_TRUE(waitFor([&] { return !IsWindow(handle); }, 1800000)) << "the upload did not end";
    });
    EXPECT_EQ(parseAnswer(word->click(L"ButtonSaveToCloud").line())["hr"], "0x00000000");
    EXPECT_TRUE(sawPaused);
    const int64_t file = child(pc, "Plan.xlsx");
    ASSERT_GT(file, 0);
    EXPECT_TRUE(testkit::cloudContent(cloud(), token_, relayhubtest::kAlice, file) == content);

    // The client's host gone mid-upload: five failed polls, then the notice with -1500.
    upload();
    onModal(L"VessaDocplugProgress", [&](DuiLib::CWindowWnd& window) {
        const std::wstring group = frameOf(window)->groupId();
        EXPECT_TRUE(waitFor([&] { return groupCall(group, &VessaThriftService::ThriftServiceClient::isTaskExist) == 0; },
                            60000));
        relayhub_->kill9();
        const HWND handle = window.GetHWND();
        EXPECT_TRUE(waitFor([&] { return !IsWindow(handle); }, 120000));
    });
    std::wstring notice;
    onModal(L"VessaNoticeMsgFrame", [&](DuiLib::CWindowWnd& window) {
        if (DuiLib::CControlUI* text = ctl(L"text_noticemsg")) notice = text->GetText().GetData();
        window.Close(1);
    });
    EXPECT_EQ(parseAnswer(word->click(L"ButtonSaveToCloud").line())["hr"], "0x00000000");
    EXPECT_NE(notice.find(L"-1500"), std::wstring::npos) << wstringToUtf8(notice);
    EXPECT_TRUE(unscriptedModals().empty());
}

}  // namespace
}  // namespace docplugtest
