// A long queue of uploads and downloads, single files and folder trees, while the test cloud fails
// a tenth of the requests at random (errors, cut connections, expired tokens): every transfer
// ends, each file exists once on the server (no second copy under another name, no extra version)
// and once on disk with its bytes, and every group has one history row.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/transfer/tests/cloud/CloudQueueSupport.h"
#include "common/transfer_tables/TransCompleteTable.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "platform/text/Text.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TreeCompare.h"

using namespace cloudqueue;

namespace {

// Fills the queue while nothing is moving, recording the digest of every file by its relative
// path, then turns on faults and work together and waits until the queue is empty or stuck. The
// digests are the expectation for both sides: the server's folders after uploads, the local disk
// after downloads. The two helpers read failed groups from the root table; one drives the decision
// that the run is stuck, the other explains it in the failure message. Faults are switched off
// before the results are checked, since the checks send requests to the same cloud.
class TransferFaultsStressTest : public CloudQueueTest {
protected:
    int failedGroups() {
        std::list<std::shared_ptr<st_AsyncTransRootNode>> groups;
        manager()->tables()->getRootTable(TTT_UPLOAD)->getNodes(StatusBits(TTS_FAILED), groups);
        return static_cast<int>(groups.size());
    }
    // The failed groups and their failed items, with their codes.
    std::string failures() {
        // Builds one line per failed group and an indented line per failed item, each with its
        // error code. It queries the tables at the time of the call, so it shows the state after
        // the wait has given up.
        std::string out;
        std::list<std::shared_ptr<st_AsyncTransRootNode>> groups;
        manager()->tables()->getRootTable(TTT_UPLOAD)->getNodes(StatusBits(TTS_FAILED), groups);
        for (const auto& g : groups) {
            out += "\n" + zplat::wideToUtf8(g->groupId) + " (" + std::to_string(g->errorCode) + ")";
            std::list<std::shared_ptr<st_AsyncTransDetailNode>> items;
            manager()->getErrorTasks(g->groupId, items, std::make_pair(0, 100));
            for (const auto& i : items)
                out += "\n  " + zplat::wideToUtf8(i->source) + " (" + std::to_string(i->errorCode) + ")";
        }
        return out;
    }
};

TEST_F(TransferFaultsStressTest, TransfersUnderRandomFaultsEndOnceEach) {
    const int total = testkit::stressSize(1000, 60);
    // Both values stay far below 2^32, so the cast to uint32_t in sizeOf loses nothing.
    const int64_t largest = testkit::stressSize<int64_t>(20LL << 20, 2LL << 20);
    setPartSizes(testkit::stressSize<int64_t>(1 << 20, 256 << 10), testkit::stressSize<int64_t>(4 << 20, 1 << 20));
    Configure* settings = context()->getConfigureMgr()->getConfigure();
    // Set before the queue starts. The short interval lets a failed file come back quickly, and
    // the wait below counts on it; the high number of tries keeps a file from running out of them
    // at a fault rate of one in ten.
    settings->RetryTaskInterval = 100;
    settings->RetryTaskTimes = 1000;
    // A fixed seed gives the same sizes on each run, as long as sizeOf is called once per file in
    // the same order.
    std::mt19937 random(2027);
    // No file is empty, as sizes start at 1000 bytes. With largest at 2 MiB, a large file has
    // between 1000 and 2098151 bytes.
    auto sizeOf = [&](int i) -> int64_t {
        // One file in ten is large, the others between 1 KB and 64 KB.
        if (i % 10 == 0) return 1000 + static_cast<int64_t>(random() % static_cast<uint32_t>(largest));
        return 1000 + static_cast<int64_t>(random() % 64000);
    };

    // Uploads: a tree of three folders and single files.
    const int uploads = total / 2;
    // With 60 transfers there are 30 uploads: 0 to 9 go into the tree and 10 to 29 are singles.
    // Files 0, 10 and 20 draw from the large range, so both shapes get some.
    const int inUploadTree = uploads / 3;
    std::map<std::string, std::string> upTree, upSingles;  // relative path -> digest
    for (int i = 0; i < uploads; ++i) {
        const bool inTree = i < inUploadTree;
        // The number in the name keeps names unique: file 4 becomes sub1/t4.bin and file 12
        // becomes s12.bin. The same relative path is the key for the comparison at the end.
        const std::string rel = inTree ? "sub" + std::to_string(i % 3) + "/t" + std::to_string(i) + ".bin"
                                       : "s" + std::to_string(i) + ".bin";
        const std::string path = sub((inTree ? "up/tree/" : "up/singles/") + rel);
        ASSERT_TRUE(writePattern(path, sizeOf(i), static_cast<unsigned>(i)));
        (inTree ? upTree : upSingles)[rel] = sha1OfFile(path);
    }
    const int64_t upSinglesFolder = makeFolder(0, "singles");
    ASSERT_GT(upSinglesFolder, 0);
    // The whole tree is one group, whereas each single file below is a group of its own.
    ASSERT_EQ(0, manager()->upload(L"up-tree", local(L"C:\\up\\tree", 0), remoteFolder(0), TTT_UPLOAD));
    for (const auto& f : upSingles) {
        const std::wstring name = zplat::utf8ToWide(f.first);
        // The prefixes up- and down- keep group ids apart, because an uploaded and a downloaded
        // single can share a name such as s12.bin. The history check counts rows by group id.
        ASSERT_EQ(0, manager()->upload(L"up-" + name, local(L"C:\\up\\singles\\" + name, 1),
                                       remoteFolder(upSinglesFolder), TTT_UPLOAD));
    }

    // Downloads: the same shape on the server, put there before the faults start.
    const int downloads = total - uploads;
    const int inDownloadTree = downloads / 3;
    const int64_t downTree = makeFolder(0, "remote-tree");
    const int64_t downSingles = makeFolder(0, "remote-singles");
    ASSERT_GT(downTree, 0);
    ASSERT_GT(downSingles, 0);
    std::map<int, int64_t> subfolders;
    std::map<std::string, std::string> downTreeFiles, downSingleFiles;
    std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>> queued;
    for (int i = 0; i < downloads; ++i) {
        const bool inTree = i < inDownloadTree;
        const std::string name = (inTree ? "t" : "s") + std::to_string(i) + ".bin";
        const std::string path = sub("seed/" + name);
        // The pattern numbers start at 100000, away from those of the uploads, which start at 0.
        ASSERT_TRUE(writePattern(path, sizeOf(i), static_cast<unsigned>(100000 + i)));
        int64_t parent = downSingles;
        std::string rel = name;
        if (inTree) {
            // Each subfolder is made when its first file comes up and its id is kept, so later
            // files go into the same folder.
            if (!subfolders.count(i % 3)) subfolders[i % 3] = makeFolder(downTree, "sub" + std::to_string(i % 3));
            parent = subfolders[i % 3];
            rel = "sub" + std::to_string(i % 3) + "/" + name;
        }
        const int64_t id = putServerFile(parent, name, path);
        ASSERT_GT(id, 0);
        (inTree ? downTreeFiles : downSingleFiles)[rel] = sha1OfFile(path);
        // The digest is taken first, then the local copy goes; the bytes compared later have to
        // come from the download.
        std::filesystem::remove(path);
        // Files of the tree get no task of their own, as the down-tree group fetches them through
        // their folder.
        if (inTree) continue;
        auto p = std::make_shared<st_AsyncDownloadTaskParamEx>();
        p->id = id;
        p->name = zplat::utf8ToWide(name);
        p->fileType = 1;
        p->localParent = L"C:\\down\\singles";
        p->groupId = L"down-" + p->name;
        queued.push_back(p);
    }
    std::filesystem::create_directories(sub("down/singles"));
    for (auto& p : queued) {
        // The size comes from the server's listing, matched by id, and has to be filled in before
        // the tasks are handed over.
        for (const auto& v : serverListing(downSingles)) {
            if (v["id"].asInt64() == p->id) p->size = v["size"].asInt64();
        }
    }
    ASSERT_EQ(0, manager()->downloads(queued, TTT_DOWNLOAD, sessiontest::kAlice));
    ASSERT_EQ(0, manager()->download(L"down-tree", remoteItem(downTree, L"remote-tree", 0), local(L"C:\\down", 0), 0,
                                     TTT_DOWNLOAD));
    // Each tree counts once and each single once: with 60 transfers, 1 + 20 + 1 + 20 = 42 groups.
    const int groups = 1 + static_cast<int>(upSingles.size()) + 1 + static_cast<int>(downSingleFiles.size());

    // Turned on only now because the folders and seed files above are made by single calls whose
    // failure would end the test.
    Json::Value faults(Json::objectValue);
    faults["seed"] = 77;
    faults["rate"] = 0.1;
    for (const char* kind : {"500", "cut", "expiredToken"}) faults["kinds"].append(kind);
    for (const char* route : {"/ufm/*", "/content/*"}) faults["routes"].append(route);
    ASSERT_TRUE(cloud().faults(faults));
    // The run ends when no group is left, or when only failed ones are and stay so (a retry of
    // a failed file starts after a tenth of a second: five seconds without one is final).
    ASSERT_EQ(0, manager()->changeWorkMode(0));
    // The last moment at which some group was left that had not failed. Five seconds are fifty
    // retry intervals. The two counts are read one after the other, so a group changing in between
    // can at worst restart the clock.
    auto since = std::chrono::steady_clock::now();
    waitFor(
        [&] {
            if (groupsLeft() == 0) return true;
            if (groupsLeft() != failedGroups()) since = std::chrono::steady_clock::now();
            return std::chrono::steady_clock::now() - since > std::chrono::seconds(5);
        },
        std::chrono::minutes(testkit::stressSize(50, 5)));
    // Asked afresh because the wait also ends with failed groups left or when its time runs out;
    // both must fail the test.
    const bool ended = groupsLeft() == 0;
    const Json::Value state = cloud().faultState();
    cloud().clearFaults();
    ASSERT_TRUE(ended) << groupsLeft() << " groups left, " << failedGroups() << " of them failed:" << failures();
    std::cout << "transfers " << total << ", requests seen " << state["requests"].asInt64() << ", faults "
              << Json::writeString(Json::StreamWriterBuilder(), state["injected"]) << std::endl;

    // Each upload once on the server, with its bytes, and nothing else there.
    auto wanted = [](const std::map<std::string, std::string>& files) {
        testkit::Tree tree;
        for (const auto& f : files) tree[f.first].sha1 = f.second;
        return tree;
    };
    // A failed ASSERT in here leaves only this lambda, so the next folder is still checked. A
    // second copy under another name shows up as extra.
    auto expectTree = [&](int64_t folder, const std::map<std::string, std::string>& expected, const char* what) {
        SCOPED_TRACE(what);
        const testkit::Tree held = serverTree(folder);
        const testkit::Tree want = wanted(expected);
        const testkit::TreeDifference difference = testkit::compareTrees(held, want);
        ASSERT_TRUE(difference.missing.empty()) << testkit::describe(difference, held, want);
        EXPECT_TRUE(difference.different.empty()) << testkit::describe(difference, held, want);
        EXPECT_TRUE(difference.extra.empty()) << testkit::describe(difference, held, want);
    };
    // The upload made this folder itself, so its id has to be looked up by name.
    int64_t upTreeId = -1;
    for (const auto& v : serverListing(0)) {
        if (v["name"].asString() == "tree") upTreeId = v["id"].asInt64();
    }
    ASSERT_GT(upTreeId, 0);
    expectTree(upTreeId, upTree, "uploaded tree");
    expectTree(upSinglesFolder, upSingles, "uploaded singles");
    // No extra version and no second copy under another name anywhere.
    std::vector<std::string> rootNames;
    for (const auto& v : serverListing(0)) rootNames.push_back(v["name"].asString());
    // The whole list is compared, so a second folder beside the four, even one of the same name,
    // fails here.
    EXPECT_EQ((std::vector<std::string>{"remote-singles", "remote-tree", "singles", "tree"}),
              [&] {
                  std::sort(rootNames.begin(), rootNames.end());
                  return rootNames;
              }());
    for (int64_t folder : {upTreeId, upSinglesFolder}) {
        // The version count is in the listing of the parent folder. An item not found there yields
        // -1, which fails as well.
        for (const auto& f : serverTree(folder)) EXPECT_EQ(1, [&] {
                for (const auto& v : serverListing(f.second.parent))
                    if (v["id"].asInt64() == f.second.id) return v["versions"].asInt();
                return -1;
            }()) << f.first << " has more than one version";
    }

    // Each download once on disk with its bytes, no temporary file left.
    auto expectLocal = [&](const std::string& folder, const std::map<std::string, std::string>& expected) {
        SCOPED_TRACE(folder);
        // The expectation names only files, so the disk's tree is reduced to files too. A leftover
        // temporary file would count as a difference.
        const testkit::Tree held = testkit::filesOf(testkit::diskTree(sub(folder)));
        const testkit::Tree want = wanted(expected);
        const testkit::TreeDifference difference = testkit::compareTrees(held, want);
        EXPECT_TRUE(difference.empty()) << testkit::describe(difference, held, want);
    };
    expectLocal("down/remote-tree", downTreeFiles);
    expectLocal("down/singles", downSingleFiles);

    // Ended groups leave no item database.
    std::vector<std::string> left;
    // The iterator throws if the folder does not exist, so the folder itself must outlive the
    // groups.
    for (const auto& entry : std::filesystem::directory_iterator(sub("local/Zivra/UserData/1001/TransTaskTables/details")))
        left.push_back(entry.path().filename().string() + " (" + std::to_string(entry.file_size()) + " bytes)");
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();

    // One history row per group.
    std::list<std::shared_ptr<st_AsyncTransCompleteNode>> history;
    ASSERT_EQ(0, manager()->tables()->getCompleteTable()->getNodes(TTT_UPLOAD | TTT_DOWNLOAD, history));
    std::map<std::wstring, int> rows;
    for (const auto& h : history) ++rows[h->groupId];
    // The number of distinct ids finds a group without a row; the loop after it finds a group with
    // two.
    EXPECT_EQ(groups, static_cast<int>(rows.size()));
    for (const auto& r : rows) EXPECT_EQ(1, r.second) << zplat::wideToUtf8(r.first);
}

}  // namespace
