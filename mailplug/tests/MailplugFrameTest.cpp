// The upload window of one mail, headless, against a stand-in of the client's IPC server that
// keeps transfer tasks: files become rows and uploads, finished uploads leave the list and hand
// their links to the writer, the window stops polling once everything is linked, the row buttons,
// and what happens when the client refuses, forgets or cannot make the upload folder.
#include <gtest/gtest.h>
#include <thrift/TOutput.h>

#include <set>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "filemenu/shared/tests/support/PluginWindowTest.h"
#include "mailplug/AddinState.h"
#include "mailplug/MailplugFrame.h"
#include "mailplug/tests/support/MailplugTestSupport.h"
#include "platform/dui/Label.h"
#include "platform/dui/List.h"
#include "platform/messages/Window.h"
#include "tools/testkit/SqliteProbe.h"

namespace {

using mailplugtest::EngineService;
using VessaMailplug::MailLinks;
using VessaMailplug::MailplugFrame;

const std::wstring kKey = L"6b29fc40-ca47-1067-b31d-00dd010662da";

class MailplugFrameTest : public plugintest::PluginWindowTest {
protected:
    void SetUp() override {
        plugintest::PluginWindowTest::SetUp();
        apache::thrift::GlobalOutput.setOutputFunction([](const char*) {});
        mailplugtest::installShippedSkins([this](const std::string& r) { return installPath(r); });
        engine = std::make_shared<EngineService>();
        service = std::make_unique<plugintest::FakeService>(engine);
        ASSERT_NE(service->port(), 0);
        service->publish();
        for (const char* name : {"small.txt", "report.docx", "O'Brien & Co.pdf"}) {
            ASSERT_TRUE(writeOnC(std::string("docs/") + name, std::string(100, 'x')));
        }
        VessaMailplug::outlookLanguageId = 1033;
        holdClock();
    }
    void TearDown() override {
        if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
        pump();
        plugintest::PluginWindowTest::TearDown();
    }
    bool writeOnC(const std::string& relative, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(drivePath(relative)).parent_path());
        return testkit::writeFile(drivePath(relative), content);
    }
    void open() {
        frame = new MailplugFrame(kKey, [this](const MailLinks& links) {
            written.push_back(links);
            return 0;
        });
        window_ = frame->Create(nullptr, L"MailplugFrame", WS_POPUP | WS_VISIBLE, 0, 0, 0, 638, 118);
        ASSERT_NE(window_, nullptr);
        pump();
    }
    // One cycle of the worker, seen by the refresh it posts, after the clock moved on by ms.
    ::testing::AssertionResult cycle(int64_t ms = VessaMailplug::kCycleMs) {
        const size_t before = written.size();
        advance(static_cast<int>(ms));
        return waitFor([&] { return written.size() > before; });
    }
    DuiLib::CListUI* list() { return static_cast<DuiLib::CListUI*>(ctl(L"transTask_ListView")); }
    int rows() { return list() != nullptr ? list()->GetCount() : -1; }
    DuiLib::CControlUI* inRow(int row, const wchar_t* name) {
        auto* container = static_cast<DuiLib::CContainerUI*>(list()->GetItemAt(row));
        return container->FindSubControl(name);
    }
    std::wstring database() const { return L"C:\\Users\\me\\AppData\\Local\\Zivra\\UserData\\1001\\1001\\outlook.db"; }
    std::vector<std::string> rowsOfTable(const std::string& columns) {
        std::vector<std::string> all;
        for (const auto& row : testkit::SqliteProbe(database()).rows("SELECT " + columns + " FROM tb_outlook ORDER BY rowid"))
            all.push_back(row.at(0));
        return all;
    }
    std::wstring doc(const char* name) const { return L"C:\\docs\\" + utf8ToWString(name); }

    std::shared_ptr<EngineService> engine;
    MailplugFrame* frame = nullptr;
    HWND window_ = nullptr;
    std::vector<MailLinks> written;
};

TEST_F(MailplugFrameTest, ChosenFilesBecomeRowsAndUploadsAndTheirLinksReachTheMail) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(frame->hasWorker());
    EXPECT_TRUE(frame->isAllLinked()) << "a new mail has nothing pending";
    frame->addFiles({doc("small.txt"), doc("report.docx"), doc("O'Brien & Co.pdf")});
    ASSERT_TRUE(cycle());
    const auto uploads = engine->uploads();
    ASSERT_EQ(uploads.size(), 3u);
    std::set<std::string> groups;
    for (size_t i = 0; i < uploads.size(); ++i) {
        EXPECT_EQ(uploads[i].parent, mailplugtest::kUploadFolder);
        groups.insert(uploads[i].group);
    }
    EXPECT_EQ(groups.size(), 3u) << "one transfer group per file";
    EXPECT_EQ(uploads[2].path, "C:\\docs\\O'Brien & Co.pdf");
    EXPECT_EQ(engine->count("createFolderNoSync 1001 0 Outlook Attachements"), 1);
    EXPECT_EQ(rowsOfTable("localpath"),
              (std::vector<std::string>{"C:\\docs\\small.txt", "C:\\docs\\report.docx", "C:\\docs\\O'Brien & Co.pdf"}));
    EXPECT_EQ(rowsOfTable("emailId"), std::vector<std::string>(3, wstringToUtf8(kKey)));
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(written.back().empty());

    // A running upload shows its sizes and percentage.
    ASSERT_TRUE(engine->setTask(uploads[1].group, 2, 1572864, 3145728));
    ASSERT_TRUE(cycle());
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(inRow(1, L"transTask_item_name")->GetText().str(), L"report.docx");
    EXPECT_EQ(inRow(1, L"transTask_item_size")->GetText().str(), L"1.50 MB / 3.00 MB");
    EXPECT_NE(inRow(1, L"transTask_item_status_describe")->GetText().str().find(L"Uploading{/f}{/c}{c #008be8}{f 12} 50%"),
              std::wstring::npos);

    // The first finishes and is linked: it leaves the list and its link goes to the writer.
    mailplugtest::writeShareLink(database(), utf8ToWString(uploads[0].group), L"https://cloud.example/p/AAA");
    engine->finish(uploads[0].group);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(written.back(), (MailLinks{{L"C:\\docs\\small.txt", L"https://cloud.example/p/AAA"}}));
    EXPECT_FALSE(frame->isAllLinked());

    // The last links end the polling; the final refresh still writes all of them.
    mailplugtest::writeShareLink(database(), utf8ToWString(uploads[1].group), L"https://cloud.example/p/BBB");
    mailplugtest::writeShareLink(database(), utf8ToWString(uploads[2].group), L"https://cloud.example/p/CCC");
    engine->finish(uploads[1].group);
    engine->finish(uploads[2].group);
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(frame->isAllLinked());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(written.back().size(), 3u);
    const int polls = engine->count("getTask");
    advance(VessaMailplug::kCycleMs);
    pump();

    // More files start it again.
    frame->addFiles({doc("small.txt")});
    EXPECT_FALSE(frame->isAllLinked());
    ASSERT_TRUE(cycle());
    EXPECT_EQ(engine->count("getTask"), polls + 1) << "an idle window asks nothing";
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(written.back().size(), 3u);
}

TEST_F(MailplugFrameTest, StatusTextsAndButtonsOfEachState) {
    ASSERT_NO_FATAL_FAILURE(open());
    frame->addFiles({doc("small.txt")});
    ASSERT_TRUE(cycle());
    const std::string group = engine->uploads().at(0).group;
    struct Case {
        int status;
        int errorCode;
        std::wstring text;  // a part of the status text
        bool pauseShown;
        bool resumeShown;
        bool statusTakesMouse;
    } cases[] = {
        {1, 0, L"{c #666666}{f 12}Waiting{/f}{/c}", false, true, false},
        {2, 0, L"{c #000000}{f 12}Uploading{/f}{/c}{c #008be8}{f 12} 25%{/f}{/c}", true, false, false},
        {8, 0, L"{c #666666}{f 12}Paused{/f}{/c}", false, true, false},
        {4, 0, L"Uploaded", false, true, false},
        {16, -9405, L"{c #666666}{f 12}Uploaded - {/f}{/c}{c #FF6B21}{f 12}Failed{/f}{/c}", false, true, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(engine->setTask(group, c.status, 256, 1024, c.errorCode));
        ASSERT_TRUE(cycle());
        ASSERT_EQ(rows(), 1) << c.status;
        EXPECT_EQ(inRow(0, L"transTask_item_status_describe")->GetText().str(), c.text) << c.status;
        EXPECT_EQ(inRow(0, L"transTask_item_pause")->IsVisible(), c.pauseShown) << c.status;
        EXPECT_EQ(inRow(0, L"transTask_item_resume")->IsVisible(), c.resumeShown) << c.status;
        EXPECT_EQ(inRow(0, L"transTask_item_status_describe")->IsMouseEnabled(), c.statusTakesMouse) << c.status;
        if (c.status != 2 && c.status != 16) {
            EXPECT_EQ(inRow(0, L"transTask_item_resume")->GetToolTip().str(), L"Start upload") << c.status;
        }
    }
    // A failed upload's status tells the error's description.
    EXPECT_FALSE(inRow(0, L"transTask_item_status_describe")->GetToolTip().str().empty());
}

TEST_F(MailplugFrameTest, PauseResumeAndDeleteClicks) {
    ASSERT_NO_FATAL_FAILURE(open());
    frame->addFiles({doc("small.txt"), doc("report.docx")});
    ASSERT_TRUE(cycle());
    const auto uploads = engine->uploads();
    ASSERT_TRUE(engine->setTask(uploads[0].group, 2, 10, 100));
    ASSERT_TRUE(cycle());
    ASSERT_EQ(rows(), 2);
    ASSERT_TRUE(click(L"transTask_item_pause"));
    EXPECT_EQ(engine->count("pauseTask " + uploads[0].group), 1);
    EXPECT_EQ(inRow(0, L"transTask_item_status_describe")->GetText().str(), L"{c #666666}{f 12}Paused{/f}{/c}");
    EXPECT_TRUE(inRow(0, L"transTask_item_resume")->IsVisible());
    ASSERT_TRUE(click(L"transTask_item_resume"));
    EXPECT_EQ(engine->count("resumeTask " + uploads[0].group), 1);
    EXPECT_EQ(inRow(0, L"transTask_item_status_describe")->GetText().str(), L"{c #666666}{f 12}Waiting{/f}{/c}");

    // Delete takes the row at once, the upload and the table row go, and the mail never waits for it.
    ASSERT_TRUE(click(L"transTask_item_delete"));
    pump();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(engine->count("delTask " + uploads[0].group), 1);
    EXPECT_EQ(rowsOfTable("groupId"), std::vector<std::string>{uploads[1].group});
    mailplugtest::writeShareLink(database(), utf8ToWString(uploads[1].group), L"https://cloud.example/p/B");
    engine->finish(uploads[1].group);
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(frame->isAllLinked());
    EXPECT_EQ(written.back(), (MailLinks{{L"C:\\docs\\report.docx", L"https://cloud.example/p/B"}}));
}

TEST_F(MailplugFrameTest, RefusedAndForgottenUploadsLeaveWithOneNoticeAndPollingStops) {
    ASSERT_NO_FATAL_FAILURE(open());
    engine->refusedName = "report.docx";
    frame->addFiles({doc("small.txt"), doc("report.docx")});
    ASSERT_TRUE(cycle());
    EXPECT_EQ(rowsOfTable("localpath"), std::vector<std::string>{"C:\\docs\\small.txt"}) << "the refused row is gone";
    ASSERT_TRUE(waitFor([&] { return ctl(L"text_noticemsg") != nullptr; }));
    EXPECT_NE(ctl(L"text_noticemsg")->GetText().str().find(L"report.docx"), std::wstring::npos);

    // The other upload vanishes from the client and no link ever comes: the mail waits for the
    // link as long as it may still be on its way, then gives the row up.
    engine->finish(engine->uploads().at(0).group);
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(cycle(VessaMailplug::kLinkGraceMs - VessaMailplug::kCycleMs));
    EXPECT_FALSE(frame->isAllLinked()) << "the link may still be written";
    EXPECT_EQ(rowsOfTable("localpath"), std::vector<std::string>{"C:\\docs\\small.txt"});
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(frame->isAllLinked());
    EXPECT_TRUE(rowsOfTable("groupId").empty());
    EXPECT_NE(ctl(L"text_noticemsg")->GetText().str().find(L"small.txt"), std::wstring::npos);
}

// The client forgets a finished group first and writes its link after the link request, which
// may take minutes: the link still reaches the mail and nothing is reported as failed.
TEST_F(MailplugFrameTest, ALinkWrittenLongAfterTheClientForgotTheGroupIsStillTaken) {
    ASSERT_NO_FATAL_FAILURE(open());
    frame->addFiles({doc("small.txt"), doc("report.docx")});
    ASSERT_TRUE(cycle());
    const auto uploads = engine->uploads();
    ASSERT_EQ(uploads.size(), 2u);
    engine->finish(uploads[0].group);
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(cycle(VessaMailplug::kLinkGraceMs / 2));
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(frame->isAllLinked());
    mailplugtest::writeShareLink(database(), utf8ToWString(uploads[0].group), L"https://cloud.example/p/LATE");
    ASSERT_TRUE(cycle());
    EXPECT_EQ(written.back(), (MailLinks{{L"C:\\docs\\small.txt", L"https://cloud.example/p/LATE"}}));
    EXPECT_EQ(rowsOfTable("groupId").size(), 2u);
    // The other one is forgotten, then linked after most of the grace time.
    engine->finish(uploads[1].group);
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(cycle(VessaMailplug::kLinkGraceMs - 2 * VessaMailplug::kCycleMs));
    mailplugtest::writeShareLink(database(), utf8ToWString(uploads[1].group), L"https://cloud.example/p/LATER");
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(frame->isAllLinked());
    EXPECT_EQ(written.back().size(), 2u);
    EXPECT_EQ(ctl(L"text_noticemsg"), nullptr) << "nothing failed";
}

// The link is written while the worker asks the client about the row it read as pending: that
// same cycle hands the link to the mail and ends the polling, so a Send right after the link is
// in the mail does not ask about pending uploads.
TEST_F(MailplugFrameTest, TheCycleThatHandsOverTheLastLinkEndsThePolling) {
    ASSERT_NO_FATAL_FAILURE(open());
    frame->addFiles({doc("small.txt")});
    ASSERT_TRUE(cycle());
    const std::string group = engine->uploads().at(0).group;
    engine->holdGetTask(true);
    const size_t before = written.size();
    advance(VessaMailplug::kCycleMs);
    ASSERT_TRUE(engine->waitUntilGetTaskHeld());
    // The client still reports the group (it has not yet dropped it) when the link is written.
    mailplugtest::writeShareLink(database(), utf8ToWString(group), L"https://cloud.example/p/A");
    engine->holdGetTask(false);
    ASSERT_TRUE(waitFor([&] { return written.size() > before; }));
    EXPECT_EQ(written.back(), (MailLinks{{L"C:\\docs\\small.txt", L"https://cloud.example/p/A"}}));
    EXPECT_TRUE(frame->isAllLinked());
    EXPECT_EQ(rows(), 0) << "a linked upload is not listed: no later refresh would take it away";
}

TEST_F(MailplugFrameTest, FilesStayQueuedWhileTheUploadFolderCannotBeHad) {
    ASSERT_NO_FATAL_FAILURE(open());
    engine->folderFails = true;
    frame->addFiles({doc("small.txt"), doc("report.docx")});
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(engine->uploads().empty());
    EXPECT_TRUE(rowsOfTable("groupId").empty());
    EXPECT_FALSE(frame->isAllLinked());
    engine->folderFails = false;
    frame->addFiles({doc("O'Brien & Co.pdf")});
    ASSERT_TRUE(cycle());
    ASSERT_EQ(engine->uploads().size(), 3u);
    EXPECT_EQ(engine->uploads()[0].path, "C:\\docs\\small.txt") << "the files kept wait before newer ones";
    EXPECT_EQ(engine->uploads()[2].path, "C:\\docs\\O'Brien & Co.pdf");
}

TEST_F(MailplugFrameTest, TheMailProgramNeverWaitsForACycle) {
    ASSERT_NO_FATAL_FAILURE(open());
    frame->addFiles({doc("small.txt")});
    ASSERT_TRUE(cycle());
    ASSERT_TRUE(engine->setTask(engine->uploads().at(0).group, 2, 1, 10));
    ASSERT_TRUE(cycle());
    engine->holdGetTask(true);
    advance(VessaMailplug::kCycleMs);
    ASSERT_TRUE(engine->waitUntilGetTaskHeld());
    // The worker is inside a call: the window's own operations answer at once.
    EXPECT_FALSE(frame->isAllLinked());
    EXPECT_EQ(frame->addFiles({doc("report.docx")}), 0);
    ASSERT_TRUE(click(L"transTask_item_pause"));
    EXPECT_EQ(engine->count("pauseTask"), 1);
    engine->holdGetTask(false);
    ASSERT_TRUE(waitFor([&] { return written.size() >= 3; }));
}

TEST_F(MailplugFrameTest, CancellingTakesPendingUploadsAndEveryRowOfTheMail) {
    ASSERT_NO_FATAL_FAILURE(open());
    frame->addFiles({doc("small.txt"), doc("report.docx")});
    ASSERT_TRUE(cycle());
    const auto uploads = engine->uploads();
    mailplugtest::writeShareLink(database(), utf8ToWString(uploads[0].group), L"https://cloud.example/p/A");
    frame->cancelPendingUploads();
    EXPECT_EQ(engine->count("delTask"), 1);
    EXPECT_EQ(engine->count("delTask " + uploads[1].group), 1);
    EXPECT_TRUE(rowsOfTable("groupId").empty()) << "linked rows go as well";
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(frame->isAllLinked()) << "nothing is pending after the cancel";
}

TEST_F(MailplugFrameTest, WithoutASignedInUserTheWindowStaysEmpty) {
    engine->userId = -1;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_FALSE(frame->hasWorker());
    frame->addFiles({doc("small.txt")});
    EXPECT_FALSE(frame->isAllLinked()) << "sending such a mail still asks";
    frame->cancelPendingUploads();
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(frame->isAllLinked());
    EXPECT_TRUE(engine->uploads().empty());
}

TEST(MailplugFrameSizeTest, SizeTexts) {
    struct Case {
        int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {-1, L"-1 B"},         {0, L"0 B"},             {1023, L"1023 B"},       {1024, L"1.00 KB"},         {1048575, L"1024.00 KB"},
        {1048576, L"1.00 MB"}, {1572864, L"1.50 MB"},   {1073741824, L"1.00 GB"},   {1099511627775LL, L"1024.00 GB"},
        {1099511627776LL, L"1.00 TB"},
    };
    for (const Case& c : cases) EXPECT_EQ(MailplugFrame::formatSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
