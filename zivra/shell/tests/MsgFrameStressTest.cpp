// Acceptance: thousands of messages paged to the end, deletions at random, and the page going at
// once (as at the program's end) while its read updates still run: every worker is joined before
// the page is gone, no read update is lost, and the server holds what the user left.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/testkit/StressSize.h"
#include "zivra/shell/MsgFrameRows.h"
#include "zivra/shell/tests/MsgFrameFixture.h"

namespace {

class MsgFrameStressTest : public shelltest::MsgFrameFixture {
protected:
    // The ids of one read state on the server (every page of them).
    std::set<int64_t> serverIds(const char* status) {
        std::set<int64_t> ids;
        for (int offset = 0;; offset += 500) {
            const auto reply = cloud().request("POST", "/ufm/api/v2/messages/items",
                                               std::string(R"({"status":")") + status + R"(","offset":)" +
                                                   std::to_string(offset) + R"(,"limit":500})",
                                               cloudToken());
            if (reply.status != 200) return {-1};
            const Json::Value messages = reply.json()["messages"];
            for (const Json::Value& m : messages) ids.insert(m["id"].asInt64());
            if (messages.size() < 500) return ids;
        }
    }
    void noteShown(std::set<int64_t>& shown) {
        for (int i = 0; i < rows(); ++i) {
            if (const MsgNode* m = Vessa::messageOfRow(list()->GetItemAt(i))) shown.insert(m->id);
        }
    }
};

TEST_F(MsgFrameStressTest, PagingToTheEndAndDeletingAsThePageGoesLosesNoReadUpdate) {
    const int total = testkit::stressSize(10000, 600);
    const int deletions = testkit::stressSize(500, 30);
    const std::vector<int64_t> ids = plantOnServer(total);
    ASSERT_EQ(static_cast<size_t>(total), ids.size());
    const int threads = shelltest::threadCount();

    std::set<int64_t> shown;
    page->initPage();
    noteShown(shown);
    for (int before = -1; before != rows();) {
        before = rows();
        nextPage(1000, 1000);
    }
    noteShown(shown);
    ASSERT_GE(rows(), total - 3);

    std::mt19937 random(66);
    std::set<int64_t> deleted;
    for (int i = 0; i < deletions; ++i) {
        const int row = static_cast<int>(random() % static_cast<unsigned>(rows()));
        const MsgNode* m = Vessa::messageOfRow(list()->GetItemAt(row));
        ASSERT_NE(nullptr, m);
        deleted.insert(m->id);
        clickRow(row, L"msgFrame_delete", L"delete_click");
        noteShown(shown);
        // Now and then the list goes deeper again before the next deletion.
        if (i % 7 == 0) nextPage(1000, 1000);
        noteShown(shown);
    }
    delete page;  // at once, with read updates under way
    page = nullptr;
    EXPECT_EQ(threads, shelltest::threadCount()) << "a read-update worker outlived the page";

    const std::set<int64_t> unread = serverIds("unread");
    const std::set<int64_t> read = serverIds("read");
    EXPECT_EQ(static_cast<size_t>(total - deletions), unread.size() + read.size());
    for (int64_t id : deleted) EXPECT_EQ(0u, unread.count(id) + read.count(id)) << id;
    size_t lost = 0;
    for (int64_t id : shown) lost += deleted.count(id) == 0 && unread.count(id) != 0;
    EXPECT_EQ(0u, lost) << "shown messages still unread on the server";
}

}  // namespace
