// Uploads and downloads of several parts and blocks each, run by the manager's driver program with
// the real transmitters, while the driver is killed with kill -9 at random moments and started
// again. Between two runs the test notes what each transfer holds (the server's parts of each
// upload, the stored blocks of each download); the cloud's journal of the next run then shows
// every transfer going on from there: no held part is sent again and no range asks for bytes a
// block already wrote. No partial file ever carries its final name, and at the end every file is
// byte-identical on the other side and no temporary file is left.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "common/transfer/tests/cloud/CloudQueueSupport.h"
#include "common/transfer_tables/TransDataTable.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "platform/text/Text.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TreeCompare.h"

using namespace cloudqueue;

namespace {

const int kFiles = testkit::stressSize(100, 5);
const int kKills = testkit::stressSize(10, 2);
const int64_t kLargest = testkit::stressSize<int64_t>(64LL << 20, 3LL << 20);
const int64_t kMinPart = testkit::stressSize<int64_t>(1 << 20, 256 << 10);
const int64_t kBigFile = testkit::stressSize<int64_t>(4 << 20, 512 << 10);
const wchar_t kDataTable[] = L"C:\\local\\Zivra\\UserData\\1001\\TransTaskTables\\data_table.db";

struct Transfer {
    bool upload = true;
    std::wstring groupId;
    std::wstring source;     // the local file (upload) or the remote id (download)
    std::string localPath;   // Linux path of the local side
    std::string name;
    std::string sha1;
    int64_t size = 0;
    // What the transfer held when the driver last stopped.
    std::set<int> heldParts;
    std::string uploadKey;
    std::shared_ptr<st_AsyncTransDataNode> record;
};

class TransferKillStressTest : public CloudQueueTest {
protected:
    std::vector<std::string> driverArgs() {
        return {"C:\\install", "alice", std::to_string(kMinPart), std::to_string(kBigFile)};
    }

    std::shared_ptr<st_AsyncTransDataNode> storedRecord(const Transfer& t) {
        TransDataTable reader(nullptr, kDataTable);
        if (reader.create(0) != 0) return nullptr;
        std::shared_ptr<st_AsyncTransDataNode> node;
        if (reader.getNode(t.groupId, t.source, node) != 0 || !node) return nullptr;
        return std::make_shared<st_AsyncTransDataNode>(*node);
    }

    static std::string keyOfUploadAddress(const std::string& address) {
        const size_t at = address.find("/content/upload/");
        if (at == std::string::npos) return std::string();
        const size_t from = at + std::strlen("/content/upload/");
        return address.substr(from, address.find_first_of("/?", from) - from);
    }

    // What every transfer holds now (the driver is not running).
    void snapshot(std::vector<Transfer>& transfers) {
        std::map<std::string, std::set<int>> parts;
        for (const auto& u : openUploads()) {
            std::set<int>& held = parts[u["urlKey"].asString()];
            for (const auto& p : u["parts"]) held.insert(p.asInt());
        }
        for (Transfer& t : transfers) {
            t.record = storedRecord(t);
            t.heldParts.clear();
            t.uploadKey.clear();
            if (t.upload && t.record) {
                t.uploadKey = keyOfUploadAddress(zplat::wideToUtf8(t.record->userDefine));
                if (parts.count(t.uploadKey)) t.heldParts = parts[t.uploadKey];
            }
            // A download's final name only ever holds the whole file.
            if (!t.upload && std::filesystem::exists(t.localPath)) {
                EXPECT_EQ(t.sha1, sha1OfFile(t.localPath)) << t.name << " carries its final name before it is whole";
            }
        }
    }

    // The journal of one run against the snapshot taken before it. Counts the transfers that went
    // on from what they held.
    void checkRun(const std::vector<Transfer>& transfers, int64_t since, int& resumedUploads, int& resumedDownloads) {
        std::map<std::string, const Transfer*> byUploadKey, bySha1;
        for (const Transfer& t : transfers) {
            if (t.upload && !t.uploadKey.empty()) byUploadKey[t.uploadKey] = &t;
            if (!t.upload) bySha1[t.sha1] = &t;
        }
        std::map<std::string, std::string> downloadKeys;  // address key -> content
        for (const auto& d : downloadAddresses()) downloadKeys[d["urlKey"].asString()] = d["sha1"].asString();
        std::set<const Transfer*> goneOn;
        for (const Json::Value& e : journalSince(since)) {
            const std::string path = e["path"].asString();
            const std::string target = e["target"].asString();
            if (e["method"].asString() == "PUT" && path.rfind("/content/upload/", 0) == 0) {
                const size_t at = target.find("partId=");
                auto it = byUploadKey.find(keyOfUploadAddress(path));
                if (at == std::string::npos || it == byUploadKey.end()) continue;
                const int part = std::stoi(target.substr(at + 7));
                EXPECT_EQ(0u, it->second->heldParts.count(part))
                    << it->second->name << ": part " << part << " was held and is sent again";
                if (!it->second->heldParts.empty()) goneOn.insert(it->second);
            } else if (e["method"].asString() == "GET" && path.rfind("/content/download/", 0) == 0) {
                const std::string key = path.substr(std::strlen("/content/download/"));
                auto content = downloadKeys.find(key);
                if (content == downloadKeys.end()) continue;
                auto it = bySha1.find(content->second);
                if (it == bySha1.end() || !it->second->record) continue;
                const std::string range = e["headers"]["range"].asString();
                const int64_t start = range.empty() ? 0 : std::stoll(range.substr(range.find('=') + 1));
                const st_AsyncTransDataNode& held = *it->second->record;
                bool written = false;
                for (int i = 0; i < held.blockNum; ++i) {
                    const TransBlock& b = held.blocks[i];
                    if (start >= b.blockOffset && start < b.offset) written = true;
                }
                EXPECT_FALSE(written) << it->second->name << ": a range from " << start
                                      << " asks again for bytes a block already wrote";
                for (int i = 0; i < held.blockNum; ++i) {
                    if (held.blocks[i].offset > held.blocks[i].blockOffset) goneOn.insert(it->second);
                }
            }
        }
        for (const Transfer* t : goneOn) ++(t->upload ? resumedUploads : resumedDownloads);
    }
};

TEST_F(TransferKillStressTest, KilledAtRandomMomentsEveryTransferGoesOnFromWhatItHolds) {
    journalWithoutBodies();
    std::mt19937 random(4242);
    std::vector<Transfer> transfers;
    const int64_t upFolder = makeFolder(0, "up");
    const int64_t seedFolder = makeFolder(0, "seed");
    ASSERT_GT(upFolder, 0);
    ASSERT_GT(seedFolder, 0);
    std::filesystem::create_directories(sub("down"));
    auto sizeOf = [&] { return (1LL << 20) + static_cast<int64_t>(random() % static_cast<uint32_t>(kLargest - (1 << 20))); };
    for (int i = 0; i < kFiles; ++i) {
        Transfer up;
        up.name = "u" + std::to_string(i) + ".bin";
        up.groupId = L"up-" + zplat::utf8ToWide(up.name);
        up.source = L"C:\\src\\" + zplat::utf8ToWide(up.name);
        up.localPath = sub("src/" + up.name);
        up.size = sizeOf();
        ASSERT_TRUE(writePattern(up.localPath, up.size, static_cast<unsigned>(i)));
        up.sha1 = sha1OfFile(up.localPath);
        ASSERT_EQ(0, manager()->upload(up.groupId, local(up.source, 1), remoteFolder(upFolder), TTT_UPLOAD));
        transfers.push_back(up);

        Transfer down;
        down.upload = false;
        down.name = "d" + std::to_string(i) + ".bin";
        down.size = sizeOf();
        const std::string seed = sub("seed/" + down.name);
        ASSERT_TRUE(writePattern(seed, down.size, static_cast<unsigned>(50000 + i)));
        down.sha1 = sha1OfFile(seed);
        const int64_t id = putServerFile(seedFolder, down.name, seed);
        ASSERT_GT(id, 0);
        std::filesystem::remove(seed);
        down.source = std::to_wstring(id);
        down.groupId = L"down-" + zplat::utf8ToWide(down.name);
        down.localPath = sub("down/" + down.name);
        // Uploads and downloads alternate in the queue, so that a kill finds both under way.
        ASSERT_EQ(0, manager()->download(down.groupId, remoteItem(id, zplat::utf8ToWide(down.name), 1),
                                         local(L"C:\\down", 0), down.size, TTT_DOWNLOAD));
        transfers.push_back(down);
    }
    // The driver owns the queue from here on.
    ASSERT_EQ(0, manager()->uninit());

    int resumedUploads = 0, resumedDownloads = 0, kills = 0;
    int64_t since = lastSeq();
    bool emptied = false;
    for (int k = 0; k < kKills && !emptied; ++k) {
        snapshot(transfers);
        since = lastSeq();
        {
            testkit::ChildProcess driver(ZIVRA_CLOUD_QUEUE_DRIVER, driverArgs());
            std::string line;
            ASSERT_TRUE(driver.readLine(line, 60000));
            ASSERT_EQ("running", line);
            // A random moment of the run, once it has moved some content (a loaded machine may
            // take a while to start); a driver that empties its queue first is not killed.
            const int contentRequests = 1 + static_cast<int>(random() % testkit::stressSize(60u, 8u));
            waitFor(
                [&] {
                    int moved = 0;
                    for (const Json::Value& e : journalSince(since)) {
                        if (e["path"].asString().rfind("/content/", 0) == 0) ++moved;
                    }
                    return moved >= contentRequests;
                },
                std::chrono::seconds(120));
            const int waitMs = static_cast<int>(random() % testkit::stressSize(2000u, 300u));
            emptied = driver.readLine(line, waitMs) && line == "empty";
            if (!emptied) {
                driver.kill9();
                ++kills;
            } else {
                driver.wait(60000);
            }
        }
        checkRun(transfers, since, resumedUploads, resumedDownloads);
    }
    if (!emptied) {
        snapshot(transfers);
        since = lastSeq();
        testkit::ChildProcess driver(ZIVRA_CLOUD_QUEUE_DRIVER, driverArgs());
        std::string line, last;
        while (driver.readLine(line, 1800000)) last = line;
        ASSERT_EQ("empty", last) << "the last run ends with an empty queue";
        EXPECT_EQ(0, driver.wait(60000));
        checkRun(transfers, since, resumedUploads, resumedDownloads);
    }
    std::cout << "files " << transfers.size() << ", kills " << kills << ", uploads gone on from held parts "
              << resumedUploads << ", downloads gone on from held blocks " << resumedDownloads << std::endl;
    EXPECT_GT(kills, 0);
    EXPECT_GT(resumedUploads + resumedDownloads, 0) << "no transfer was caught in the middle";

    // Each upload once on the server with its bytes and its size, each download on disk.
    const testkit::Tree uploaded = serverTree(upFolder);
    testkit::Tree want;
    for (const Transfer& t : transfers) {
        if (t.upload) {
            want[t.name].sha1 = t.sha1;
            want[t.name].size = t.size;
        } else {
            EXPECT_EQ(t.sha1, sha1OfFile(t.localPath)) << t.name;
        }
    }
    const testkit::TreeDifference difference = testkit::compareTrees(uploaded, want);
    ASSERT_TRUE(difference.missing.empty()) << testkit::describe(difference, uploaded, want);
    EXPECT_TRUE(difference.different.empty()) << testkit::describe(difference, uploaded, want);
    for (const auto& [name, entry] : want) EXPECT_EQ(entry.size, uploaded.at(name).size) << name;
    EXPECT_TRUE(difference.extra.empty()) << "each upload once on the server:\n"
                                          << testkit::describe(difference, uploaded, want);
    for (const auto& entry : std::filesystem::directory_iterator(sub("down"))) {
        EXPECT_NE(".tmp", entry.path().extension().string()) << entry.path();
    }
    TransTableMgr tables(context(), L"C:\\local\\Zivra\\UserData\\1001\\TransTaskTables");
    EXPECT_EQ(0, tables.getRootTable(TTT_UPLOAD)->getNodesCount(-1)) << "the queue ended empty";
}

}  // namespace
