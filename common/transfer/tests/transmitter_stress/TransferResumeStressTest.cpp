// Acceptance runs of resume: a large upload and a large download, each cut three times (the test
// cloud cutting a reply, a scripted 500, kill -9 of the driver program) and started again; after
// each restart only what the server did not hold (upload) or the file did not hold (download) is
// sent or fetched again, and the result has the source's digest with no temporary file left.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <thread>

#include "common/resources/tests/RemoteTestSupport.h"
#include "common/transfer_tables/TransDataTable.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/text/Text.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TreeCompare.h"

namespace {

using remotetest::RemoteTest;

// The three sizes belong together: in either set the file is larger than kBigFile and spans many
// parts, 205 of 5 MiB for 1 GiB or 24 of 1 MiB for 24 MiB. With fewer parts the three cuts would
// have no room.
const int64_t kSize = testkit::stressSize<int64_t>(1024LL * 1024 * 1024, 24LL * 1024 * 1024);
const int64_t kMinPart = testkit::stressSize<int64_t>(5242880, 1024 * 1024);
const int64_t kBigFile = testkit::stressSize<int64_t>(104857600, 4 * 1024 * 1024);

// Writes size bytes of a pattern in chunks; the MD5 of what was written.
std::string writePattern(const std::string& path, int64_t size) {
    // The digest is fed the same chunks that go to the file, so a file of 1 GiB never has to be in
    // memory whole. The chunk's index seeds its pattern, and the last chunk is shortened to what
    // is left of size.
    std::ofstream out(path, std::ios::binary);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_md5(), nullptr);
    std::string chunk;
    for (int64_t at = 0; at < size; at += 1 << 20) {
        chunk = remotetest::patternBytes(static_cast<size_t>(std::min<int64_t>(1 << 20, size - at)),
                                         static_cast<unsigned>(at >> 20));
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        EVP_DigestUpdate(md, chunk.data(), chunk.size());
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(md, value, &length);
    EVP_MD_CTX_free(md);
    return testkit::hexDigest(value, length);
}

using testkit::md5OfFile;

class TransferResumeTest : public RemoteTest {
protected:
    void SetUp() override {
        RemoteTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(sub("tables"));
        std::filesystem::create_directories(sub("up"));
        std::filesystem::create_directories(sub("down"));
    }

    // The order is that of the driver's argv[1] to argv[9]. Every run gets the same table, size
    // and part sizes; only with the same group and source does a later run meet the record of an
    // earlier one.
    std::vector<std::string> args(const std::string& kind, const std::string& group, const std::string& source,
                                  const std::string& parent, const std::string& name) {
        return {kind, "C:\\tables\\data_table.db", group, source, parent, name, std::to_string(kSize),
                std::to_string(kMinPart), std::to_string(kBigFile)};
    }
    // Runs the driver to its end; its result line.
    std::string runDriver(const std::vector<std::string>& a) {
        // The driver prints its result after "signed in", so the last line read is the result
        // line.
        testkit::ChildProcess child(ZIVRA_TRANSFER_DRIVER, a);
        std::string line, last;
        while (child.readLine(line, 600000)) last = line;
        child.wait(600000);
        return last;
    }
    // Starts the driver and kills it once held() is true.
    void runAndKill(const std::vector<std::string>& a, const std::function<bool()>& held) {
        // The caller must have slowed the cloud's replies first, or the transfer may end before
        // held() is seen to be true. The failed asserts here leave only this helper, not the test.
        testkit::ChildProcess child(ZIVRA_TRANSFER_DRIVER, a);
        std::string line;
        ASSERT_TRUE(child.readLine(line, 60000));
        ASSERT_EQ(line, "signed in");
        ASSERT_TRUE(waitFor(held, std::chrono::minutes(5))) << "the transfer never got far enough";
        child.kill9();
    }
    std::shared_ptr<st_AsyncTransDataNode> record(const std::string& group, const std::string& source) {
        // Opens the table anew on each call, also while the driver is working on it. The node
        // returned is the state at that moment, so a test has to call again after each run.
        TransDataTable reader(nullptr, L"C:\\tables\\data_table.db");
        EXPECT_EQ(reader.create(0), 0);
        std::shared_ptr<st_AsyncTransDataNode> node;
        EXPECT_EQ(reader.getNode(zplat::utf8ToWide(group), zplat::utf8ToWide(source), node), 0);
        return node;
    }
    // The part numbers the server holds for the record's upload address.
    std::set<int> heldParts(const std::shared_ptr<st_AsyncTransDataNode>& node) {
        std::set<int> out;
        // An empty address means that no upload has been recorded, which gives an empty set
        // without a request. Otherwise the last path segment is cut off: an address /a/b/c is
        // asked for as /a/b.
        const std::string define = zplat::wideToUtf8(node->userDefine);
        if (define.empty()) return out;
        const auto reply = cloud().request("GET", define.substr(0, define.rfind('/')));
        EXPECT_EQ(reply.status, 200) << reply.body;
        const Json::Value listing = reply.json();
        for (const auto& p : listing["parts"]) out.insert(p["partId"].asInt());
        return out;
    }
    std::vector<int> partsSentSince(int64_t seq) {
        std::vector<int> out;
        const Json::Value journal = cloud().journal(seq);
        for (const auto& e : journal.isArray() ? journal : journal["entries"]) {
            const std::string target = e["target"].asString();
            const size_t at = target.find("partId=");
            // Counts requests, not successes: a part whose reply was cut or refused is in the list
            // too, and a part sent twice is there twice. The 7 skips "partId=", and stoi stops at
            // the first character that is no digit.
            if (e["method"].asString() == "PUT" && at != std::string::npos) out.push_back(std::stoi(target.substr(at + 7)));
        }
        return out;
    }
    std::vector<int64_t> rangesSince(int64_t seq) {
        std::vector<int64_t> out;
        const Json::Value journal = cloud().journal(seq);
        for (const auto& e : journal.isArray() ? journal : journal["entries"]) {
            if (e["path"].asString().rfind("/content/download/", 0) != 0) continue;
            const std::string v = e["headers"]["range"].asString();
            // Takes the start of the range: "bytes=1048576-2097151" gives 1048576. Requests
            // without a range header are left out.
            if (!v.empty()) out.push_back(std::stoll(v.substr(v.find('=') + 1)));
        }
        return out;
    }
    // Marks a place in the journal. It has to be taken before a run, so that the lists made from
    // it afterwards hold that run's requests.
    int64_t lastSeq() {
        const Json::Value journal = cloud().journal();
        const Json::Value& entries = journal.isArray() ? journal : journal["entries"];
        return entries.empty() ? 0 : entries[entries.size() - 1]["seq"].asInt64();
    }
    // A script with nothing added lets its count of requests pass as usual. Placed before a second
    // script, it decides which request the second one hits.
    Json::Value contentScript(const char* method, const char* path, int count) {
        Json::Value s(Json::objectValue);
        s["method"] = method;
        s["path"] = path;
        s["count"] = count;
        return s;
    }
};

TEST_F(TransferResumeTest, ALargeUploadCutThreeTimesSendsOnlyWhatTheServerLacks) {
    const std::string md5 = writePattern(sub("up/big.bin"), kSize);
    const std::string group = "upload-group", source = "C:\\up\\big.bin";
    const auto a = args("upload", group, source, "0", "big.bin");
    // Rounded up: 1 GiB in parts of 5 MiB is 204.8, so 205.
    const int parts = static_cast<int>((kSize + kMinPart - 1) / kMinPart);

    // 1: the cloud cuts the reply to the fourth part.
    script(contentScript("PUT", "/content/upload/*", 3));
    Json::Value cut = contentScript("PUT", "/content/upload/*", 1);
    cut["cutAfterBytes"] = 10;
    script(cut);
    // rfind from position 0 finds the text only at the very start of the line, so this says that
    // the line does not begin with "result 0".
    EXPECT_NE(runDriver(a).rfind("result 0", 0), 0u);
    // Scripts that were not used up would otherwise act on the next run.
    cloud().clearScripts();
    // 2: a scripted 500 on a later part; 3: kill -9 once more parts are held.
    std::set<int> held = heldParts(record(group, source));
    ASSERT_GE(held.size(), 3u) << "the parts before the cut reply are held";
    int64_t seq = lastSeq();
    script(contentScript("PUT", "/content/upload/*", 3));
    Json::Value refuse = contentScript("PUT", "/content/upload/*", 1);
    refuse["status"] = 500;
    refuse["body"] = "{}";
    script(refuse);
    EXPECT_NE(runDriver(a).rfind("result 0", 0), 0u);
    cloud().clearScripts();
    for (int part : partsSentSince(seq)) EXPECT_EQ(held.count(part), 0u) << "part " << part << " was held";

    held = heldParts(record(group, source));
    seq = lastSeq();
    // Slow replies, so that the driver can be caught in the middle.
    Json::Value slow = contentScript("PUT", "/content/upload/*", 100000);
    slow["delayMs"] = 200;
    script(slow);
    // Three part requests have arrived, which does not mean that three parts were stored. The held
    // set is therefore asked for again after the kill.
    runAndKill(a, [&] { return static_cast<int>(partsSentSince(seq).size()) >= 3; });
    cloud().clearScripts();
    for (int part : partsSentSince(seq)) EXPECT_EQ(held.count(part), 0u) << "part " << part << " was held";

    held = heldParts(record(group, source));
    seq = lastSeq();
    const std::string last = runDriver(a);
    ASSERT_EQ(last.rfind("result 0", 0), 0u) << last;
    const std::vector<int> sent = partsSentSince(seq);
    for (int part : sent) EXPECT_EQ(held.count(part), 0u) << "part " << part << " was held";
    // held and sent share no part, so a sum above parts means repeats within this run. With 24
    // parts and 10 held, 14 requests are needed and up to 16 pass.
    EXPECT_LE(static_cast<int>(held.size() + sent.size()), parts + 2) << "only the parts in flight are sent twice";

    int64_t id = -1;
    std::string digest;
    for (const auto& v : serverListing(0)) {
        if (v["name"].asString() == "big.bin") {
            id = v["id"].asInt64();
            digest = v["md5"].asString();
            EXPECT_EQ(v["size"].asInt64(), kSize);
        }
    }
    ASSERT_GT(id, 0);
    EXPECT_EQ(digest, md5) << "the server verified the content against its own digest";
}

TEST_F(TransferResumeTest, ALargeDownloadCutThreeTimesFetchesOnlyWhatTheFileLacks) {
    const std::string md5 = writePattern(sub("up/source.bin"), kSize);
    // The source reaches the cloud through the driver's own upload, under another group, so that
    // its record is not the one the download uses.
    ASSERT_EQ(runDriver(args("upload", "seed", "C:\\up\\source.bin", "0", "source.bin")).rfind("result 0", 0), 0u);
    int64_t id = -1;
    for (const auto& v : serverListing(0)) {
        if (v["name"].asString() == "source.bin") id = v["id"].asInt64();
    }
    ASSERT_GT(id, 0);
    // For a download the source is the file's id on the server, written as a decimal number.
    const std::string group = "download-group", source = std::to_string(id);
    const auto a = args("download", group, source, "C:\\down", "copy.bin");
    // Every range is fetched: none of the bytes a block already wrote is asked for again.
    auto expectOnlyMissing = [&](const std::shared_ptr<st_AsyncTransDataNode>& before, int64_t seq) {
        for (int64_t start : rangesSince(seq)) {
            bool fine = before->blockNum == 0;
            for (int i = 0; i < before->blockNum && !fine; ++i) {
                const TransBlock& b = before->blocks[i];
                if (start >= b.blockOffset && start < b.blockOffset + b.blockSize) fine = start >= b.offset;
                if (before->blockNum == 1 && start >= b.offset) fine = true;
            }
            EXPECT_TRUE(fine) << "range from " << start << " asks again for bytes already written";
        }
    };
    // Slow replies, so that the driver can be caught in the middle.
    auto slow = [&] {
        Json::Value s = contentScript("GET", "/content/download/*", 100000);
        // A sixth of the size per second, but at least 2 MiB: 4 MiB per second for the file of 24
        // MiB.
        s["trickleBytesPerSecond"] = static_cast<Json::Int64>(std::max<int64_t>(kSize / 6, 2 * 1024 * 1024));
        return s;
    };

    // 1: the cloud cuts a reply after a few bytes once the first block is in.
    script(contentScript("GET", "/content/download/*", 1));
    Json::Value cut = contentScript("GET", "/content/download/*", 1);
    cut["cutAfterBytes"] = 100000;
    script(cut);
    EXPECT_NE(runDriver(a).rfind("result 0", 0), 0u);
    cloud().clearScripts();
    // 2: a scripted 500.
    auto held = record(group, source);
    int64_t seq = lastSeq();
    script(contentScript("GET", "/content/download/*", 1));
    Json::Value refuse = contentScript("GET", "/content/download/*", 1);
    refuse["status"] = 500;
    refuse["body"] = "{}";
    script(refuse);
    EXPECT_NE(runDriver(a).rfind("result 0", 0), 0u);
    cloud().clearScripts();
    expectOnlyMissing(held, seq);
    // 3: kill -9 once a further block has reached the file.
    held = record(group, source);
    seq = lastSeq();
    // Sums what each block has written: blocks at 0 and 1048576 with offsets 300000 and 1148576
    // give 400000.
    auto progress = [](const std::shared_ptr<st_AsyncTransDataNode>& n) {
        int64_t done = 0;
        for (int i = 0; i < n->blockNum; ++i) done += n->blocks[i].offset - n->blocks[i].blockOffset;
        return done;
    };
    const int64_t before = progress(held);
    script(slow());
    // Strictly more than before the run, so the killed driver has stored new progress in the table
    // and the last run has something of it to resume.
    runAndKill(a, [&] { return progress(record(group, source)) > before; });
    cloud().clearScripts();
    expectOnlyMissing(held, seq);

    // Read again because the killed run moved the offsets on; the older record would let repeated
    // ranges pass.
    held = record(group, source);
    seq = lastSeq();
    const std::string last = runDriver(a);
    ASSERT_EQ(last.rfind("result 0", 0), 0u) << last;
    expectOnlyMissing(held, seq);
    // The digest covers the whole file, so a gap or a wrongly placed block left by one of the cuts
    // would show here.
    EXPECT_EQ(md5OfFile(sub("down/copy.bin")), md5);
    EXPECT_FALSE(std::filesystem::exists(sub("down/copy.bin.tmp")));
}

}  // namespace
