// Acceptance run of the batch pre-upload: four folders of small files, written into the tables as
// the scanner writes them (one virtual parent per folder), part of their contents already held by
// the server. The four virtual parents finish at once on threads of their own; afterwards every
// member is in exactly one state and each group's figures add up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/transfer/CommonTransmitNotify.h"
#include "common/transfer/tests/TransferEventsSupport.h"
#include "tools/testkit/StressSize.h"

using namespace transfertest;

namespace {

class BatchPreUploadStressTest : public TransferEventsTest {};

// What the test keeps of a member for the checks after the run: source finds its rows again, held
// tells whether its content was put on the server beforehand.
struct Member {
    std::wstring source;
    int64_t size = 0;
    bool held = false;
};

// Each virtual parent is finished by hand through a DoneTransmitter, and what the notify object
// then did to the waiting members is read back from the tables. With 60 files per folder, i % 10 <
// 3 makes 18 members held and 42 not, so a group should end with done 18 and queued 42.
TEST_F(BatchPreUploadStressTest, FourFoldersOfSmallFilesEachEndInExactlyOneState) {
    const int perFolder = testkit::stressSize(1000, 60);
    const int64_t seedFolder = makeRemoteFolder("seed");
    ASSERT_GT(seedFolder, 0);
    auto events = std::make_shared<CommonTransmitNotify>(context(), tables());

    std::vector<std::shared_ptr<st_AsyncTransRootNode>> groups;
    std::vector<std::shared_ptr<st_AsyncTransDetailNode>> parents;
    std::vector<std::vector<Member>> members(4);
    for (int g = 0; g < 4; ++g) {
        const std::string folder = "f" + std::to_string(g);
        const int64_t remote = makeRemoteFolder(folder);
        ASSERT_GT(remote, 0);
        const std::wstring parent = std::to_wstring(remote);
        // Starts with the two bytes of vp.txt. With 60 members the bound is 2 + 60 * 40 = 2402,
        // far above the real sum: the longest content is then 12 bytes ("content 3/59").
        int64_t total = 2;
        for (int i = 0; i < perFolder; ++i) total += 40;  // an upper bound of the members' sizes
        auto group = addGroup(L"group" + std::to_wstring(g), TTT_UPLOAD, 0, total);
        groups.push_back(group);
        parents.push_back(addItem(group, writeFile(folder + "/vp.txt", "vp"), parent, L"vp.txt", 1,
                                  TTSE_VIRTUAL_PARENT, 2));
        for (int i = 0; i < perFolder; ++i) {
            Member m;
            const std::string name = "file" + std::to_string(i) + ".txt";
            const std::string content = "content " + std::to_string(g) + "/" + std::to_string(i);
            m.held = i % 10 < 3;
            // The server's copy has another folder and another name (f0-file0.txt for file0.txt),
            // so only the content can match. The content holds both g and i, so no two members
            // share it.
            if (m.held) uploadContent(seedFolder, folder + "-" + name, content);
            m.size = static_cast<int64_t>(content.size());
            m.source = addItem(group, writeFile(folder + "/" + name, content), parent,
                               std::wstring(name.begin(), name.end()), 1, TTSE_WAIT_FOR_PARENT, m.size)
                           ->source;
            members[g].push_back(m);
        }
    }

    std::vector<std::unique_ptr<TransTask>> tasks;
    for (auto& vp : parents) tasks.push_back(makeTask(vp, events));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int g = 0; g < 4; ++g) {
        // g is captured by value because the loop changes it while earlier threads run. The rest
        // is shared, above all the one events object that the four threads call at once.
        threads.emplace_back([&, g] {
            DoneTransmitter transmit(tasks[g].get());
            FILE_DIR_INFO local, remote;
            remote.id = 1;
            if (events->notify(&transmit, local, remote) != 0) ++failures;
        });
    }
    // The rows are read right after the join without waiting, so notify must have done its table
    // work by the time it returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, failures.load());

    for (int g = 0; g < 4; ++g) {
        SCOPED_TRACE("group " + std::to_string(g));
        const std::wstring groupId = groups[g]->groupId;
        EXPECT_EQ(nullptr, row(groupId, parents[g]->source));
        int64_t heldBytes = 0;
        int queued = 0, done = 0, failed = 0;
        for (const Member& m : members[g]) {
            auto stored = row(groupId, m.source);
            std::shared_ptr<st_AsyncTransDataNode> data;
            ASSERT_EQ(0, tables()->getDataTable()->getNode(groupId, m.source, data));
            const bool hasAddress = !data->userDefine.empty();
            // The missing row has to be tested first, as the later branches dereference stored.
            if (!stored) {
                // Done as already held: counted as transferred, no resume data.
                EXPECT_TRUE(m.held) << "only held content is done without an upload";
                EXPECT_FALSE(hasAddress);
                heldBytes += m.size;
                ++done;
            } else if (stored->status == TTS_WAITING && stored->statusEx == 0 && hasAddress) {
                EXPECT_FALSE(m.held);
                ++queued;
            } else if (stored->status == TTS_FAILED) {
                ++failed;
            } else {
                ADD_FAILURE() << "a member in no final state: status " << stored->status << ", statusEx "
                              << stored->statusEx;
            }
        }
        // A member that reached the last branch is in none of the three counts, so it makes this
        // sum fall short as well.
        EXPECT_EQ(perFolder, queued + done + failed);
        EXPECT_EQ(0, failed);
        std::shared_ptr<st_AsyncTransRootNode> stored;
        ASSERT_EQ(0, tables()->getRootTable(TTT_UPLOAD)->getNode(groupId, stored));
        // The parent's own two bytes are not in this figure. For group 0 with 60 members it is 3 *
        // 11 + 15 * 12 = 213.
        EXPECT_EQ(heldBytes, stored->transedSize.load()) << "held content counts as transferred";
    }
    ASSERT_TRUE(window().waitForCount(4));
    EXPECT_EQ(4u, posted(NOTIFY_MSG_TRANS_REFRESH).size()) << "one refresh per finished virtual parent";
    EXPECT_TRUE(posted(NOTIFY_MSG_TRANS_COMPLETE).empty()) << "folder groups post no completion";
}

}  // namespace
