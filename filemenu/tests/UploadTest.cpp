// The upload verb's result: the item chosen with OK is the target, the local item is queued with
// the client (and arrives on the test cloud byte for byte, also under a 600-character path), and a
// local item that went away meanwhile gets the warning notice instead of an upload.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "filemenu/shared/chooser/MyFileCommonFileDialogThriftNotify.h"
#include "filemenu/TeamspaceCommonFileDialogThriftNotify.h"
#include "filemenu/Upload.h"
#include "filemenu/tests/support/FilemenuTestSupport.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "tools/testkit/CloudTree.h"
#include "tools/testkit/TempDir.h"

namespace filemenutest {
namespace {

using relayhubtest::kAlice;
using Vessa::CommonFileDialogItemList;
using Vessa::CommonFileDialogItemPtr;

class UploadTest : public FilemenuTest {
protected:
    void SetUp() override {
        FilemenuTest::SetUp();
        ASSERT_TRUE(startHost());
        ASSERT_TRUE(online());
        // Made once the test's runtime folder is set, where the client's messages find windows.
        window.reset(new relayhubtest::NotificationWindow());
        int32_t added = -1;
        ASSERT_TRUE(relayhubtest::callPlugin([&](auto& c) { added = c.addNotify(window->handle()); }));
        ASSERT_EQ(added, 0);
    }
    // The target item of a cloud folder, as the chooser's notifies make it.
    static CommonFileDialogItemPtr target(int64_t folder, int64_t owner, int ownerType) {
        auto item = std::make_shared<Vessa::st_CommonFileDialogItem>();
        item->isFile = 0;
        auto data = std::make_shared<MyFileCommonFileDialogThriftData>();
        data->fileId = folder;
        data->ownerId = owner;
        data->ownerType = ownerType;
        item->data = data;
        return item;
    }
    // The verb's chooser for the local path, closed again at once: only the path it stored counts.
    static void remember(const std::wstring& path) {
        Upload::getInstance()->show(path);
        if (HWND chooser = FindWindowW(kUploadFrameClass, nullptr)) SendMessageW(chooser, WM_CLOSE, 0, 0);
    }

    std::unique_ptr<relayhubtest::NotificationWindow> window;
};

TEST_F(UploadTest, TheChosenFolderGetsTheFileWhole) {
    const std::string content = relayhubtest::patternContent(3, 300000);
    std::filesystem::create_directories(sub("data"));
    ASSERT_TRUE(testkit::writeFile(sub("data/report.bin"), content));
    // A path of 600 characters and more, every part of it a real folder.
    std::string relative = "data";
    std::wstring path = L"C:\\data";
    while (path.size() < 580) {
        relative += "/" + std::string(70, 'd');
        path += L"\\" + std::wstring(70, L'd');
    }
    std::filesystem::create_directories(sub(relative));
    const std::string longName = std::string(30, 'n') + ".txt";
    ASSERT_TRUE(testkit::writeFile(sub(relative + "/" + longName), "the long one"));
    path += L"\\" + std::wstring(longName.begin(), longName.end());
    ASSERT_GE(path.size(), 600u);

    Upload* upload = Upload::getInstance();
    CommonFileDialogItemList nothing;
    upload->resultHandler(nothing);
    CommonFileDialogItemList noData{std::make_shared<Vessa::st_CommonFileDialogItem>()};
    remember(L"C:\\data\\report.bin");
    upload->resultHandler(noData);
    EXPECT_EQ(window->count("2071|1|||||||"), 0) << "no target, no upload";

    // Into a folder of the team space where alice edits, and into her own root.
    remember(L"C:\\data\\report.bin");
    upload->resultHandler({target(0, kEditorSpace, 2)});
    remember(path);
    upload->resultHandler({target(0, kAlice, 1)});
    const std::string token = this->token();
    EXPECT_TRUE(waitFor(
        [&] { return testkit::cloudChildId(cloud(), token, kEditorSpace, 0, "report.bin") > 0; }, 60000));
    EXPECT_TRUE(testkit::cloudContent(cloud(), token, kEditorSpace,
                                      testkit::cloudChildId(cloud(), token, kEditorSpace, 0, "report.bin")) == content)
        << "byte for byte";
    EXPECT_TRUE(waitFor([&] { return testkit::cloudChildId(cloud(), token, kAlice, 0, longName) > 0; }, 60000))
        << "the file of the long path, under its own name";
    EXPECT_TRUE(waitFor([&] { return window->count("2071|1|||||||") >= 2; })) << [&] {
        std::string all;
        for (const std::string& entry : window->received()) all += entry + "\n";
        return "each upload announced; received:\n" + all;
    }();
}

TEST_F(UploadTest, AGoneFileGetsTheWarningAndNoUpload) {
    remember(L"C:\\data\\gone.txt");
    const size_t before = logLines().size();
    // The notice is modal: it runs on a thread of its own until the test closes it.
    std::thread verb([] { Upload::getInstance()->resultHandler({target(0, kAlice, 1)}); });
    HWND notice = nullptr;
    const bool shown = waitFor([&] { return (notice = FindWindowW(L"VessaNoticeMsgFrame", nullptr)) != nullptr; });
    if (shown) PostMessageW(notice, WM_CLOSE, 0, 0);
    verb.join();
    ASSERT_TRUE(shown) << "the warning notice";
    const std::vector<std::string> logged = logLinesAfter(before);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Upload file RT_NOSUCHSOURCE.[-1]"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("Upload::resultHandler"), std::string::npos) << logged[0];
    EXPECT_EQ(window->count("2071|1|||||||"), 0) << "nothing was queued";
    EXPECT_TRUE(relayhubtest::cloudChildren(cloud(), token(), kAlice, 0).empty());
}

}  // namespace
}  // namespace filemenutest
