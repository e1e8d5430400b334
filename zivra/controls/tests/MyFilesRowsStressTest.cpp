// Acceptance run of the My Files rows: a folder of 100 000 items (reduced: 5 000) on the test
// cloud, listed once into the metadata cache, every cached record filled into a row of one list,
// and the list scrolled through from top to bottom while the thumbnails of its pictures arrive.
// Each picture's thumbnail is asked of the server once and lands in its row; the figures (fill
// time, longest scroll step) are printed for the closing note.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/resources/Path.h"
#include "metastore/ProxyMgr.h"
#include "metastore/ThumbMgr.h"
#include "metastore/tests/ThumbTestSupport.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/StressSize.h"
#include "zivra/controls/tests/MyFilesRowsSupport.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

using namespace DuiLib;
using Clock = std::chrono::steady_clock;
using Vessa::MyFilesListContainerElement;

constexpr int64_t kAlice = 1001;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class MyFilesRowsStressTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        if (HasFatalFailure()) return;
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
    }
    // Children made on the server in one request: their ids.
    std::vector<int64_t> addChildren(int64_t parent, int count, const std::string& prefix, int type) {
        Json::Value body;
        body["ownerId"] = static_cast<Json::Int64>(kAlice);
        body["parent"] = static_cast<Json::Int64>(parent);
        body["count"] = count;
        body["prefix"] = prefix;
        body["type"] = type;
        body["size"] = 4096;
        const auto reply = cloud().request("POST", "/__control/nodes", thumbtest::compact(body));
        EXPECT_EQ(reply.status, 200) << reply.body;
        std::vector<int64_t> ids;
        const Json::Value answer = reply.json();
        for (const Json::Value& id : answer["ids"]) ids.push_back(id.asInt64());
        return ids;
    }
    std::string token_;  // alice's own, for the pictures put on the cloud
};

TEST_F(MyFilesRowsStressTest, AHundredThousandRowsFilledAndScrolled) {
    const int files = testkit::stressSize(95000, 4600);
    const int folders = testkit::stressSize(4500, 360);
    const int pictures = testkit::stressSize(500, 40);

    // The folder on the server: folders, plain files and pictures.
    const std::vector<int64_t> big = addChildren(0, 1, "big", 0);
    ASSERT_EQ(big.size(), 1u);
    ASSERT_EQ(addChildren(big[0], folders, "folder", 0).size(), static_cast<size_t>(folders));
    ASSERT_EQ(addChildren(big[0], files, "report", 1).size(), static_cast<size_t>(files));
    std::map<int64_t, int> pictureIds;  // id -> its index
    for (int i = 0; i < pictures; ++i) {
        const std::string name = "photo" + std::to_string(i) + (i % 2 ? ".png" : ".JPG");
        const std::string content =
            i % 2 ? thumbtest::png(64, 48, std::to_string(i)) : thumbtest::jpeg(48, 64) + std::to_string(i);
        const int64_t id = thumbtest::putFile(cloud(), token_, kAlice, big[0], name, content);
        ASSERT_NE(id, 0);
        pictureIds[id] = i;
    }
    const int total = files + folders + pictures;

    // Into the cache once, then read back from it as the page reads it.
    UserContext* user = userContext();
    ProxyMgr* proxy = ProxyMgr::getInstance(user);
    ASSERT_NE(proxy, nullptr);
    // Ended as the program ends it, before the session goes.
    const std::unique_ptr<ProxyMgr> facade(proxy);
    Path folder;
    folder.id = big[0];
    folder.parentId = 0;
    folder.ownerId = kAlice;
    folder.type = 0;
    std::list<FILE_DIR_INFO> firstPage;
    PageParam page;
    page.offset = 0;
    page.limit = 100;
    int64_t count = 0;
    ASSERT_EQ(proxy->listPage(user, folder, firstPage, page, count, true), 0);
    std::list<FILE_DIR_INFO> records;
    ASSERT_EQ(proxy->listFolder(user, folder, records), 0);
    ASSERT_EQ(records.size(), static_cast<size_t>(total));
    cloud().clearJournal();

    zivratest::HostFrame host(myfilestest::pageSkin(760, 600));
    ASSERT_TRUE(host.open());
    auto* list = static_cast<CListUI*>(host.find(L"files")->GetInterface(L"List"));
    ASSERT_NE(list, nullptr);

    // Every record into a row, built from the skin read once, as the page builds its rows.
    const Clock::time_point fillStart = Clock::now();
    myfilestest::RowFactory factory;
    CDialogBuilder builder;
    std::vector<MyFilesListContainerElement*> rows;
    rows.reserve(records.size());
    for (const FILE_DIR_INFO& info : records) {
        CControlUI* built = rows.empty() ? builder.Create(L"myFileListItem.xml", nullptr, &factory, &host.manager())
                                         : builder.Create(&factory, &host.manager());
        auto* row = dynamic_cast<MyFilesListContainerElement*>(built);
        ASSERT_NE(row, nullptr);
        row->setFileNode(info, user);
        row->fillListItem(true);
        list->Add(row);
        rows.push_back(row);
    }
    const double fillMs = msSince(fillStart);
    size_t waiting = 0;
    for (auto* row : rows) waiting += row->isThumbnailPending() ? 1 : 0;
    EXPECT_EQ(waiting, static_cast<size_t>(pictures)) << "every picture waits for its thumbnail, nothing else";

    // Scrolled through a page at a time; thumbnails that arrived meanwhile go to their rows, as
    // the page does on the cache's notice.
    ThumbMgr* thumbs = ThumbMgr::getInstance();
    ASSERT_NE(thumbs, nullptr);
    std::map<std::string, MyFilesListContainerElement*> byKey;
    for (auto* row : rows)
        if (row->isThumbnailPending())
            byKey[std::to_string(kAlice) + "_" + std::to_string(row->getFileNode().fileInfo.id) + "_0"] = row;
    auto takeArrived = [&] {
        for (auto it = byKey.begin(); it != byKey.end();) {
            if (thumbs->getShowPath(it->first).empty()) {
                ++it;
                continue;
            }
            EXPECT_TRUE(it->second->setListIcon(it->first)) << it->first;
            EXPECT_FALSE(it->second->setListIcon(it->first)) << "set twice: " << it->first;
            it = byKey.erase(it);
        }
    };
    pump();
    const int viewHeight = list->GetPos().bottom - list->GetPos().top;
    const SIZE range = list->GetScrollRange();
    ASSERT_GT(range.cy, 0);
    std::vector<double> stepMs;
    for (int y = 0; y <= range.cy; y += std::max(1, viewHeight - 28)) {
        const Clock::time_point stepStart = Clock::now();
        list->SetScrollPos(SIZE{0, y});
        pump();
        stepMs.push_back(msSince(stepStart));
        if (stepMs.size() % 50 == 0) takeArrived();
    }
    ASSERT_TRUE(waitFor(
        [&] {
            takeArrived();
            return byKey.empty();
        },
        300000))
        << byKey.size() << " thumbnails never came";

    // Each picture asked of the server once; every row has its picture now.
    for (const auto& picture : pictureIds)
        EXPECT_EQ(cloud().countRequests("/" + std::to_string(picture.first) + "/thumbUrl"), 1) << picture.first;
    for (auto* row : rows) ASSERT_FALSE(row->isThumbnailPending());
    // Filled again (the page refreshes), nothing more is fetched.
    for (auto* row : rows)
        if (pictureIds.count(row->getFileNode().fileInfo.id)) row->fillListItem(true);
    for (auto* row : rows) ASSERT_FALSE(row->isThumbnailPending());
    EXPECT_EQ(cloud().countRequests("/thumbUrl"), pictures);

    std::sort(stepMs.begin(), stepMs.end());
    const double medianStep = stepMs[stepMs.size() / 2];
    const double step99 = stepMs[stepMs.size() * 99 / 100];
    const double longestStep = stepMs.back();
    std::printf("[ figures ] %d rows filled in %.0f ms (%.1f us a row); %zu scroll steps: median %.1f ms, "
                "99th percentile %.1f ms, the longest %.1f ms\n",
                total, fillMs, fillMs * 1000.0 / total, stepMs.size(), medianStep, step99, longestStep);
    RecordProperty("rows", total);
    RecordProperty("fill_ms", static_cast<int>(fillMs));
    RecordProperty("longest_scroll_step_ms", static_cast<int>(longestStep));
}

}  // namespace
