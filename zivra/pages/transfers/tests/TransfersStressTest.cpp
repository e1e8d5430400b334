// The acceptance run of the transfer list: thousands of uploads and then downloads queued through
// the starters while the page shows its running list, in the real main window signed in to the
// test cloud. ZIVRA_STRESS_FULL runs it at full size (2000 each way), otherwise at a tenth.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "zivra/pages/transfers/TransTaskMgrImpl.h"
#include "zivra/pages/transfers/tests/StarterSupport.h"
#include "zivra/shell/LeftRegionMgr.h"

namespace {

using startertest::ServerItem;
using startertest::StarterTest;

class TransfersStressTest : public StarterTest {
protected:
    Vessa::TransTaskMgrImpl* page() {
        return dynamic_cast<Vessa::TransTaskMgrImpl*>(mainFrame().transTaskMgr);
    }
    DuiLib::CListUI* list(const wchar_t* name) { return dynamic_cast<DuiLib::CListUI*>(ctl(name)); }
    void openPage(int tab) {
        if (mainFrame().leftRegionMgr != nullptr) mainFrame().leftRegionMgr->selectPage(5);
        if (auto* pages = dynamic_cast<DuiLib::CTabLayoutUI*>(ctl(L"tb_listView"))) pages->SelectItem(5);
        if (auto* tabs = dynamic_cast<DuiLib::CTabLayoutUI*>(ctl(L"transTask_table"))) tabs->SelectItem(tab);
        page()->initPage();
        pump();
    }
    // Waits until every queued group has left the running list and the count; the most rows the
    // running list held meanwhile.
    int waitUntilQuiet(int realMs) {
        int most = 0;
        const bool quiet = waitFor(
            [&] {
                DuiLib::CListUI* running = list(L"transTask_ListView");
                const int rows = running != nullptr ? running->GetCount() : 0;
                most = std::max(most, rows);
                return rows == 0 && page()->getTaskCount() == 0;
            },
            realMs);
        EXPECT_TRUE(quiet) << "count " << page()->getTaskCount();
        return most;
    }
};

TEST_F(TransfersStressTest, ThousandsOfTransfersPassThroughTheRunningList) {
    const int count = std::getenv("ZIVRA_STRESS_FULL") != nullptr ? 2000 : 200;
    ASSERT_NE(page(), nullptr);
    openPage(0);
    page()->wakeRefresh(0);
    const int limit = page()->pageLimit();

    // Folders of at most a thousand files: the server lists a folder a thousand at a time.
    const int perFolder = std::min(count, 1000);
    std::map<std::string, std::string> all;
    std::vector<int64_t> folders;
    const auto upStart = std::chrono::steady_clock::now();
    for (int first = 0; first < count; first += perFolder) {
        std::map<std::string, std::string> files;
        for (int i = first; i < first + perFolder; ++i)
            files["s" + std::to_string(i) + ".txt"] = pattern("s" + std::to_string(i), 64 + i % 50);
        const int64_t folder = uploadedFolder("stress-" + std::to_string(first), files);
        EXPECT_EQ(files.size(), serverChildren(folder).size());
        folders.push_back(folder);
        all.insert(files.begin(), files.end());
    }
    EXPECT_LE(waitUntilQuiet(600000), limit + 10) << "the running list stays near its page";
    const auto upSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - upStart).count();

    std::list<Vessa::UIFileNode> items;
    for (const int64_t folder : folders) {
        for (const auto& child : serverChildren(folder)) {
            Vessa::UIFileNode item = node(child.first, child.second);
            item.fileInfo.type = child.second.type;
            item.fileInfo.size = child.second.size;
            items.push_back(item);
        }
    }
    ASSERT_EQ(static_cast<size_t>(count), items.size());
    const auto downStart = std::chrono::steady_clock::now();
    const int raised = startertest::countRaised(count);
    expectBusyWindow();
    ASSERT_EQ(0, Vessa::TransTaskMgr::startDownload(items, localFolder("back"), nullptr, false));
    EXPECT_TRUE(waitFor([&] { return startertest::countRaised(count) == raised + 1; }, 600000))
        << "one rise by every queued download";
    EXPECT_LE(waitUntilQuiet(600000), limit + 10);
    for (const auto& f : all) ASSERT_TRUE(waitForLocal("back/" + f.first, f.second));
    const auto downSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - downStart).count();

    // The completed tab shows the newest groups up to the limit.
    openPage(1);
    DuiLib::CListUI* completed = list(L"transTask_complete_ListView");
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(std::min(limit, 2 * count), completed->GetCount());
    EXPECT_TRUE(unscriptedModals().empty());
    RecordProperty("uploads_seconds", std::to_string(upSeconds));
    RecordProperty("downloads_seconds", std::to_string(downSeconds));
    std::printf("%d uploads %.1f s, %d downloads %.1f s\n", count, upSeconds, count, downSeconds);
}

}  // namespace
