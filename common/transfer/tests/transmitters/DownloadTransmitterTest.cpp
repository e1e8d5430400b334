/*
 * Runs downloads from the test cloud and checks what they leave behind: the local file, the stored
 * resume record and the ranges that were requested. A test uploads content, builds an item for its
 * id, may script replies to the content requests, and calls run(); a further run on the same item
 * starts from the record the earlier one kept. The journal and the scripts live in the cloud
 * object, so tests clear them where requests or replies of one run would disturb the next. C:\down
 * in an item and sub("down") in a check are the same folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/foundation/ResultCodes.h"
#include "common/transfer/TransferSpeedMeter.h"
#include "common/transfer/tests/transmitters/TransmitterTestSupport.h"
#include "common/transfer_tables/TransRecords.h"

namespace {

using transmittertest::TransmitterTest;

// Binary mode keeps the bytes as stored, so the comparison with the uploaded pattern is exact. A
// file that cannot be opened gives an empty string and no error.
std::string readLocal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Folders are entered with size 0 because file_size is asked of regular files only. The full path
// is the key, so two snapshots can be compared by lookup.
std::map<std::string, uintmax_t> snapshot(const std::string& top) {
    std::map<std::string, uintmax_t> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(top)) {
        out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
    }
    return out;
}

class DownloadTransmitterTest : public TransmitterTest {
protected:
    void SetUp() override {
        TransmitterTest::SetUp();
        std::filesystem::create_directories(sub("down"));
        // The meter is reached through a static accessor, so a rate measured in an earlier test
        // could carry over. With 0 the blocks have the smallest size, which the sizes chosen in
        // the tests rely on.
        TransferSpeedMeter::downloads().setSpeed(0);
    }
    // Calls with the same id and name give separate nodes with the same group id and source, so
    // they meet the same resume record.
    std::shared_ptr<st_AsyncTransDetailNode> download(int64_t id, const std::wstring& name, int64_t size,
                                                      const std::wstring& parent = L"C:\\down") {
        return item(TTT_DOWNLOAD, 1, std::to_wstring(id), parent, name, size);
    }
    // Ties a reply shape to the content requests. An empty shape leaves the reply as it is, so
    // with a count of 1 it lets one request through before the next script applies.
    Json::Value rangeScript(const Json::Value& shape) {
        Json::Value s = shape;
        s["method"] = "GET";
        s["path"] = "/content/download/*";
        return s;
    }
};

// The last size is 524288 + 262144 + 17 = 786449 bytes: the first block, one full further block
// and a tail of 17 bytes.
TEST_F(DownloadTransmitterTest, FilesOfEverySizeArriveWholeUnderTheirName) {
    struct Case {
        const char* label;
        int64_t size;
    };
    // Up to the big-file size in one block, then blocks of the smallest part size.
    const Case cases[] = {{"empty", 0},
                          {"small", 1000},
                          {"exactly one first block", kBigFile},
                          {"first block and two more", kBigFile + kMinPart + 17}};
    for (const auto& c : cases) {
        cloud().clearJournal();
        const std::string bytes = remotetest::patternBytes(static_cast<size_t>(c.size), 21);
        const std::wstring name = L"d" + std::to_wstring(c.size) + L".bin";
        const int64_t id = uploadFile(0, name, bytes);
        ASSERT_GT(id, 0) << c.label;
        // The run of the case before may have left a measured rate, which would change the block
        // size of this one.
        TransferSpeedMeter::downloads().setSpeed(0);
        auto node = download(id, name, c.size);
        const auto result = run(node);
        ASSERT_EQ(result.code, 0) << c.label << ": " << result.message;
        const std::string path = sub("down/d" + std::to_string(c.size) + ".bin");
        EXPECT_EQ(readLocal(path), bytes) << c.label;
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << c.label;
        EXPECT_EQ(stored(node)->blockNum, 0) << c.label << ": the resume row is gone after success";
        if (c.size == 0) {
            EXPECT_TRUE(rangeStarts().empty()) << "no content is asked for an empty file";
        }
    }
}

// Runs one item twice per case: first with a range request that fails after the first block, then
// with the scripts gone. The 1310720 bytes make one block of 524288 and three of 262144, so there
// is work left to resume.
TEST_F(DownloadTransmitterTest, AFailedRangeIsFetchedAgainAndNeverLeavesAHole) {
    const int64_t size = kBigFile + 3 * kMinPart;
    const std::string bytes = remotetest::patternBytes(static_cast<size_t>(size), 22);
    const int64_t id = uploadFile(0, L"holes.bin", bytes);
    ASSERT_GT(id, 0);
    struct Case {
        const char* label;
        Json::Value shape;
    };
    Json::Value whole(Json::objectValue);
    whole["status"] = 200;
    // As long as one later block, 262144 bytes, so the length does not show that the range was
    // ignored; the status does, being 200 and not 206.
    whole["body"] = std::string(static_cast<size_t>(kMinPart), 'w');
    Json::Value cut(Json::objectValue);
    // Fewer bytes than a block of 262144, so the reply ends inside the block and leaves it partly
    // filled.
    cut["cutAfterBytes"] = 100000;
    Json::Value refused(Json::objectValue);
    refused["status"] = 500;
    refused["body"] = "{}";
    const Case cases[] = {{"answered 200 with a whole body", whole},
                          {"cut short", cut},
                          {"refused with 500", refused}};
    for (const auto& c : cases) {
        // The case before ended with the finished file here. A target with the same content is
        // accepted as it is, and then the scripted failure would not be met.
        std::filesystem::remove(sub("down/holes.bin"));
        auto node = download(id, L"holes.bin", size);
        // The first block goes through, the next range request fails.
        Json::Value pass = rangeScript(Json::Value(Json::objectValue));
        pass["count"] = 1;
        script(pass);
        script(rangeScript(c.shape));
        const auto failed = run(node);
        EXPECT_NE(failed.code, 0) << c.label;
        SCOPED_TRACE(testing::Message() << "first run: " << failed.code << " " << failed.message << " ranges " << testing::PrintToString(rangeStarts()));
        EXPECT_FALSE(std::filesystem::exists(sub("down/holes.bin"))) << c.label << ": no final name while partial";
        const auto record = stored(node);
        ASSERT_GE(record->blockNum, 1) << c.label;
        for (int i = 0; i < record->blockNum; ++i) {
            const TransBlock& b = record->blocks[i];
            // A block marked done is not fetched on resume, so its offset must stand at its end:
            // one that starts at 524288 with 262144 bytes must show 786432. A mark set earlier
            // would leave a hole in the finished file.
            if (b.flag == 1) {
                EXPECT_EQ(b.offset, b.blockOffset + b.blockSize) << c.label << ": only a whole block is done";
            }
        }
        cloud().clearScripts();
        cloud().clearJournal();
        // The node is the same but run() makes a new task and transmitter, so the progress of the
        // first run has to come from what was stored.
        const auto resumed = run(node);
        ASSERT_EQ(resumed.code, 0) << c.label << ": " << resumed.message;
        EXPECT_EQ(readLocal(sub("down/holes.bin")), bytes) << c.label;
        for (int64_t start : rangeStarts()) EXPECT_GE(start, kBigFile) << c.label << ": the held first block is not fetched";
    }
}

// Leaves a partial download of the first version, replaces the content on the server, and runs the
// same item again. Blocks of two versions in one file would match neither.
TEST_F(DownloadTransmitterTest, ANewVersionOnTheServerStartsTheDownloadOver) {
    const int64_t size = kBigFile + 2 * kMinPart;
    const std::string first = remotetest::patternBytes(static_cast<size_t>(size), 23);
    const int64_t id = uploadFile(0, L"versioned.bin", first);
    ASSERT_GT(id, 0);
    auto node = download(id, L"versioned.bin", size);
    Json::Value pass = rangeScript(Json::Value(Json::objectValue));
    pass["count"] = 1;
    script(pass);
    Json::Value cut(Json::objectValue);
    cut["cutAfterBytes"] = 1000;
    script(rangeScript(cut));
    ASSERT_NE(run(node).code, 0);
    cloud().clearScripts();
    const std::string second = remotetest::patternBytes(static_cast<size_t>(size + 5), 24);
    // The second upload has to keep the id; with another one the item would still point at the
    // first content.
    ASSERT_EQ(uploadFile(0, L"versioned.bin", second), id);
    cloud().clearJournal();
    // The item still carries the old size, 1048576, while the server now holds 1048581 bytes, so
    // the result must follow the server and not the item.
    const auto resumed = run(node);
    ASSERT_EQ(resumed.code, 0) << resumed.message;
    EXPECT_EQ(readLocal(sub("down/versioned.bin")), second);
    const auto starts = rangeStarts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), 0) << "the blocks of the old version are not reused";
}

TEST_F(DownloadTransmitterTest, AnExistingTargetIsAcceptedOnlyWithTheSameContent) {
    const std::string bytes = remotetest::patternBytes(3000, 25);
    const int64_t id = uploadFile(0, L"there.bin", bytes);
    ASSERT_TRUE(testkit::writeFile(sub("down/there.bin"), bytes));
    EXPECT_EQ(run(download(id, L"there.bin", 3000)).code, 0);
    EXPECT_FALSE(std::filesystem::exists(sub("down/there.bin.tmp")));
    ASSERT_TRUE(testkit::writeFile(sub("down/there.bin"), "other content"));
    EXPECT_EQ(run(download(id, L"there.bin", 3000)).code, 183);
    // The refused run must leave the local file as it was.
    EXPECT_EQ(readLocal(sub("down/there.bin")), "other content");
}

// A try that gave the file its final name and was stopped before its record went: the next try
// finds the server's content under the final name and fetches nothing; other content under that
// name is never taken for it.
TEST_F(DownloadTransmitterTest, AFileRenamedByAStoppedTryIsNotFetchedAgain) {
    struct Case {
        const char* label;
        bool sameContent;
    };
    const Case cases[] = {{"the server's content", true}, {"other content", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int64_t size = kBigFile + 2 * kMinPart;
        const std::string name = c.sameContent ? "renamed.bin" : "replaced.bin";
        const std::string bytes = remotetest::patternBytes(static_cast<size_t>(size), c.sameContent ? 26 : 27);
        const int64_t id = uploadFile(0, std::wstring(name.begin(), name.end()), bytes);
        ASSERT_GT(id, 0);
        auto node = download(id, std::wstring(name.begin(), name.end()), size);
        ASSERT_EQ(run(node).code, 0);
        if (!c.sameContent) {
            // The replacement has the same length as the download, so the sizes agree and the
            // content has to decide.
            ASSERT_TRUE(testkit::writeFile(sub("down/" + name), std::string(bytes.size(), 'x')));
        }
        // The record as the stopped try left it: every block whole.
        auto record = stored(node);
        // The finished run removed its row, so stored() gave a fresh record. Group id and source
        // are what a record is looked up by; without them the next run would not find this one.
        record->groupId = node->root->groupId;
        record->source = node->source;
        ASSERT_TRUE(record->allocBlocks(1));
        record->blocks[0].blockSize = size;
        // The offset equals the block size, 1048576, which together with the flag marks the single
        // block as whole.
        record->blocks[0].offset = size;
        record->blocks[0].flag = 1;
        ASSERT_EQ(table_->replaceNode(record), 0);
        cloud().clearJournal();
        const auto again = run(node);
        if (c.sameContent) {
            EXPECT_EQ(again.code, 0) << again.message;
            EXPECT_TRUE(rangeStarts().empty()) << "nothing is fetched again";
            EXPECT_EQ(readLocal(sub("down/" + name)), bytes);
            // Progress must reach the full size even though no byte was transferred.
            EXPECT_EQ(again.listener->lastDone.load(), size);
            EXPECT_FALSE(std::filesystem::exists(sub("down/" + name + ".tmp")));
        } else {
            EXPECT_EQ(again.code, 183) << "the other file keeps its name and content";
            // The record claims a whole file, but the content under the final name does not bear
            // it out, so ranges are requested all the same.
            EXPECT_FALSE(rangeStarts().empty());
            EXPECT_EQ(readLocal(sub("down/" + name)), std::string(bytes.size(), 'x'));
        }
    }
}

// The target lies two folders deep, so a name that climbs two levels would land on the same drive,
// inside the tree the snapshots cover.
TEST_F(DownloadTransmitterTest, HostileNamesFailAndNothingIsWrittenOutsideTheTarget) {
    const int64_t id = uploadFile(0, L"plain.bin", "payload");
    std::filesystem::create_directories(sub("outer/target"));
    // Taken after the upload and the making of the target, so that neither counts as something
    // that appeared.
    const auto before = snapshot(root());
    // These climb out, name a drive path, are the parent itself, use a device name reserved by
    // Windows, or hold a separator. The size 7 is the length of "payload".
    for (const std::wstring name : {L"..\\..\\evil", L"C:\\evil", L"..", L"CON", L"a/b"}) {
        const auto result = run(download(id, name, 7, L"C:\\outer\\target"));
        EXPECT_EQ(result.code, resultcode::kInvalidName);
    }
    auto after = snapshot(root());
    // The test's own bookkeeping files (logs, tables) may change; nothing else may appear.
    for (auto it = after.begin(); it != after.end();) {
        // erase() returns the entry after the removed one, so the loop header must not advance the
        // iterator as well.
        it = (it->first.find("/local/") != std::string::npos || it->first.find("/tables/") != std::string::npos ||
              it->first.find("/registry/") != std::string::npos)
                 ? after.erase(it)
                 : std::next(it);
    }
    // The first snapshot needs no filtering, because entries found only there are not looked at.
    for (auto it = std::begin(after); it != std::end(after); ++it) {
        EXPECT_TRUE(before.count(it->first)) << "appeared: " << it->first;
    }
}

}  // namespace
