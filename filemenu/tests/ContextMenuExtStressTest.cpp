// Acceptance run of the backup verb (label stress; 2 000 files with ZIVRA_STRESS_FULL=1, fewer
// otherwise): as administrator, a right-click on a big folder gets both items, the backup verb puts
// it under the client's full backup, which uploads every file byte for byte, and 1001 reaches the
// main window; a folder the server excludes from backup gets the upload item only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "filemenu/tests/support/FilemenuTestSupport.h"
#include "tools/testkit/CloudTree.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"

namespace filemenutest {
namespace {

using relayhubtest::kAlice;

// The first folder of that name below the owner's folder, breadth first; -1 when there is none.
int64_t findFolder(const testcloud::TestCloud& cloud, const std::string& token, int64_t start, const std::string& name) {
    std::deque<int64_t> queue{start};
    while (!queue.empty()) {
        const int64_t folder = queue.front();
        queue.pop_front();
        for (const Json::Value& entry : testkit::cloudListing(cloud, token, kAlice, folder)) {
            if (entry["type"].asInt() != 0) continue;
            if (entry["name"].asString() == name) return entry["id"].asInt64();
            queue.push_back(entry["id"].asInt64());
        }
    }
    return -1;
}

class ContextMenuExtStressTest : public FilemenuTest {};

TEST_F(ContextMenuExtStressTest, BackupVerbOnABigFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "the backup item is an administrator's";
    const int files = testkit::stressSize(2000, 60);
    std::vector<std::pair<std::string, std::string>> contents;
    std::filesystem::create_directories(sub("ddrive/Work/Private"));
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        contents.push_back({name, relayhubtest::patternContent(static_cast<size_t>(i), 200 + (i * 7919) % 6000)});
        std::filesystem::create_directories(sub("ddrive/Work/Big"));
        ASSERT_TRUE(testkit::writeFile(sub("ddrive/Work/Big/" + name), contents.back().second));
    }
    ASSERT_TRUE(relayhubtest::excludeFromBackup(cloud(), "D:\\Work\\Private", 100000));

    ASSERT_TRUE(startHost());
    ASSERT_TRUE(online());
    relayhubtest::NotificationWindow window;
    ASSERT_TRUE(relayhubtest::callPlugin([&](auto& c) { c.addNotify(window.handle()); }));
    std::unique_ptr<HostSession> host = startFileManager();
    ASSERT_TRUE(host);

    EXPECT_EQ(pluginItems(host->send(menuCommand({L"D:\\Work\\Private"}))).size(), 1u) << host->lastLine();
    ASSERT_TRUE(host->send("dismiss").ok);
    const std::vector<MenuItem> items = pluginItems(host->send(menuCommand({L"D:\\Work\\Big"})));
    ASSERT_EQ(items.size(), 2u) << host->lastLine();
    EXPECT_EQ(host->send("choose " + std::to_string(items[1].index))["hr"], "0x00000000") << host->lastLine();
    EXPECT_TRUE(waitFor([&] { return window.has("1001||||||||"); })) << "1001 posted";

    const std::string token = this->token();
    int64_t big = -1;
    ASSERT_TRUE(waitFor([&] { return (big = findFolder(cloud(), token, 0, "Big")) > 0; }, 120000))
        << "the folder's copy on the cloud";
    ASSERT_TRUE(waitFor([&] { return testkit::cloudListing(cloud(), token, kAlice, big).size() ==
                                     static_cast<size_t>(files); },
                        testkit::stressSize(1800000, 300000)))
        << "every file uploaded";
    std::map<std::string, int64_t> ids;
    for (const Json::Value& entry : testkit::cloudListing(cloud(), token, kAlice, big))
        ids[entry["name"].asString()] = entry["id"].asInt64();
    for (size_t i : {size_t(0), contents.size() / 2, contents.size() - 1}) {
        ASSERT_EQ(ids.count(contents[i].first), 1u) << contents[i].first;
        EXPECT_TRUE(testkit::cloudContent(cloud(), token, kAlice, ids[contents[i].first]) == contents[i].second)
            << contents[i].first << " arrives byte for byte";
    }
}

}  // namespace
}  // namespace filemenutest
