// Acceptance run: many uploads through the signed-in session's real transfer engine to the test
// cloud while the user switches pages; each group's completion (205) reaches the transfer page
// exactly once. Full size 1 000 files (ZIVRA_STRESS_FULL=1), else 60.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/text/Text.h"
#include "tools/testkit/StressSize.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/tests/MainFrameFixture.h"

namespace {

using MainFrameStressTest = shelltest::MainFrameFixture;

// Uploads and page switches overlap: the batch is queued once, then the loop turns pages until
// each group has a recorded completion or the deadline passes.
TEST_F(MainFrameStressTest, EveryFinishedUploadReachesTheTransferPageOnceWhilePagesSwitch) {
    const int files = testkit::stressSize(1000, 60);
    Vessa::MainFrame& frame = createFrame();
    ASSERT_FALSE(quitPosted());
    frame.firstRunGuidePending = false;  // the guide has its own test
    std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> items;
    std::filesystem::create_directories(drivePath("up"));
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        // Sizes run from 200 to 1099 bytes and contents cycle through a to z: file 30 gets 200 +
        // 1110 % 900 = 410 bytes of 'e'.
        ASSERT_TRUE(testkit::writeFile(drivePath("up/" + name), std::string(200 + (i * 37) % 900, char('a' + i % 26))));
        auto item = std::make_shared<st_AsyncUploadTaskParamEx>();
        item->localPath = L"C:\\up\\" + zplat::utf8ToWide(name);
        item->fileType = 1;
        // Must repeat the formula used to write the file, so that the declared size matches the
        // bytes on disk.
        item->size = 200 + (i * 37) % 900;
        item->parentId = 0;
        // One group per file, so a completion can be traced to a single upload.
        item->groupId = L"up-" + std::to_wstring(i);
        items.push_back(item);
    }
    // Cleared before the uploads start; clearing later could drop an early completion.
    zivratest::clearRecordedCalls();
    ASSERT_EQ(0, frame.userContext->getAsyncTaskMgr()->uploads(items, TTT_UPLOAD, frame.userContext->id.id));

    // Counts the recorded calls ending in " 4" by the text between prefix and state. The space
    // matters: a state of 14 would not match. A repeat raises a group's count, not the map's size.
    auto finished = [] {
        std::map<std::string, int> counts;
        for (const std::string& call : zivratest::recordedCalls()) {
            const std::string prefix = "TransTaskMgr::onTaskStateChanged ";
            if (call.rfind(prefix, 0) == 0 && call.size() > 2 && call.compare(call.size() - 2, 2, " 4") == 0)
                ++counts[call.substr(prefix.size(), call.size() - prefix.size() - 2)];
        }
        return counts;
    };
    static const wchar_t* const options[] = {L"leftRegion_myFile", L"leftRegion_transfersList", L"leftRegion_teamSpace",
                                             L"leftRegion_trashFrame", L"leftRegion_share2Me"};
    int switches = 0;
    // Real time, so a lost completion ends the loop and fails the count below instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(20);
    while (static_cast<int>(finished().size()) < files && std::chrono::steady_clock::now() < deadline) {
        // A page switch the way the navigation's options send it, then the message centre now and then.
        auto* option = static_cast<DuiLib::COptionUI*>(control(options[switches % 5]));
        ASSERT_NE(option, nullptr);
        option->Selected(true);
        // Since 7 and 5 share no factor, the message centre opens over a different option each
        // time: switches 0, 7 and 14 fall on options 0, 2 and 4.
        if (switches % 7 == 0) {
            EXPECT_TRUE(click(L"btn_msg"));
        }
        ++switches;
        // The condition never holds, so this is purely a pause between switches.
        waitFor([] { return false; }, 20);
    }
    const std::map<std::string, int> counts = finished();
    EXPECT_EQ(files, static_cast<int>(counts.size())) << "groups told finished";
    // The map's size cannot reveal a repeated completion, so each count is checked too.
    for (const auto& entry : counts) {
        EXPECT_EQ(1, entry.second) << entry.first;
    }
    // Without a single switch the run would have shown nothing about switching during uploads.
    EXPECT_GT(switches, 0);
    RecordProperty("files", files);
    RecordProperty("pageSwitches", switches);
    std::printf("uploads %d, page switches %d\n", files, switches);
}

}  // namespace
