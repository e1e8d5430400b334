// Acceptance run of the thumbnail cache: a folder of image files whose thumbnails the list asks
// for again and again while they are fetched; each is downloaded once and lands as file and row.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "metastore/ThumbMgrImpl.h"
#include "metastore/tests/ThumbTestSupport.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

using namespace sessiontest;
using namespace thumbtest;

namespace {

// The class adds nothing to SessionTest; it gives the test below a suite name of its own.
class ThumbMgrStressTest : public SessionTest {};

TEST_F(ThumbMgrStressTest, EveryThumbnailOfAFolderIsFetchedOnce) {
    const int count = testkit::stressSize(300, 40);
    ASSERT_TRUE(signIn("alice"));
    // This second sign-in yields a bare token for the raw uploads below, which go to the cloud by
    // plain request and not through the session under test.
    const std::string token = cloud().signIn("alice", "alice-pass");
    Json::Value folder;
    folder["name"] = "pictures";
    folder["parent"] = 0;
    const int64_t parent =
        cloud()
            .request("POST", "/ufm/api/v2/folders/" + std::to_string(kAlice) + "/", compact(folder), token)
            .json()["id"]
            .asInt64();
    ASSERT_NE(parent, 0);
    std::vector<int64_t> nodes;
    // Even indexes become PNGs 60 wide and 40 high, odd ones JPEGs 40 wide and 60 high. The JPEG's
    // salt follows its end marker, so the size in its header stays as it is.
    for (int i = 0; i < count; ++i) {
        const std::string salt = std::to_string(i);
        const int64_t id =
            i % 2 == 0 ? putFile(cloud(), token, kAlice, parent, "p" + salt + ".png", png(60, 40, salt))
                       : putFile(cloud(), token, kAlice, parent, "p" + salt + ".jpg", jpeg(40, 60) + salt);
        ASSERT_NE(id, 0);
        nodes.push_back(id);
    }
    RecordingWindow window(false);
    first()->getNotifyMgr()->addNotifyWnd(window.handle());
    // Emptied after the uploads and before the first thumbnail is asked for, so the request counts
    // below cover the thumbnail work alone.
    cloud().clearJournal();

    std::unique_ptr<ThumbMgrImpl> thumbs(new ThumbMgrImpl(first()));
    // The list paints three times before the pictures are there.
    for (int round = 0; round < 3; ++round) {
        // The answers are ignored here: these rounds only pile up three requests per picture,
        // which must still lead to a single fetch each.
        for (int64_t node : nodes) thumbs->getThumbPath(kAlice, node, true);
    }
    ASSERT_TRUE(window.waitForCount(static_cast<size_t>(count), 300));
    // Asking again before the counts are checked lets a needless second fetch show up in them; by
    // now each call must answer with a path.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_NE(thumbs->getThumbPath(kAlice, nodes[i], true), L"") << i;
        }
    }
    EXPECT_FALSE(thumbs->workerRunning());
    EXPECT_EQ(cloud().countRequests("/thumbUrl"), count) << "one address per thumbnail";
    EXPECT_EQ(cloud().countRequests("/content/download/"), count) << "one download per thumbnail";
    EXPECT_EQ(window.count(), static_cast<size_t>(count));

    testkit::SqliteProbe probe(ansiToWString(thumbs->thumbFolder() + "thumbInfo.db"));
    EXPECT_EQ(probe.scalar("SELECT COUNT(*) FROM tb_thumb"), count);
    // The stored text carries its own single quotes, hence the tripled ones in SQL. 66-6 is 60 and
    // 56-16 is 40, the PNG's size; the JPEG row has the pairs swapped. With 5 pictures, indexes 0,
    // 2 and 4 give (5+1)/2 = 3 PNGs and 5/2 = 2 JPEGs.
    EXPECT_EQ(probe.scalar("SELECT COUNT(*) FROM tb_thumb WHERE dest = '''6,16,66,56'''"), (count + 1) / 2);
    EXPECT_EQ(probe.scalar("SELECT COUNT(*) FROM tb_thumb WHERE dest = '''16,6,56,66'''"), count / 2);
    for (int64_t node : nodes) {
        const std::string name = ThumbMgrImpl::makeFileName(kAlice, node, true);
        EXPECT_TRUE(
            std::filesystem::exists(zplat::windowsToLinuxPath(ansiToWString(thumbs->thumbFolder() + name))))
            << name;
    }
}

}  // namespace
