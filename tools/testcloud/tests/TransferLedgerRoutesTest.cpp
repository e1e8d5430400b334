// What the transfer tests read back beside the journal: the open uploads with their parts, the
// download addresses handed out with the content they read, and the journal's body limit.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace testcloud {
namespace {

// Parts and whole contents go out as raw bytes under this type; JSON requests pass no such header.
const std::map<std::string, std::string> kBinary = {{"Content-Type", "application/octet-stream"}};

class TransferLedgerRoutesTest : public TestCloudFixture {
protected:
    void SetUp() override {
        TestCloudFixture::SetUp();
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
    }
    // The last cases leave the limit at 3, so 65536 is put back before the fixture's own TearDown
    // runs.
    void TearDown() override {
        cloud().request("PUT", "/__control/journal/bodies", "{\"maxBody\":65536}");
        TestCloudFixture::TearDown();
    }
    // Gives all that follows the first occurrence of the prefix, so an address ending in
    // "/content/upload/ab12" gives "ab12". Without the prefix the result is empty, which fails the
    // comparison with a listed key.
    std::string keyOf(const std::string& address, const char* prefix) {
        const size_t at = address.find(prefix);
        return at == std::string::npos ? std::string() : address.substr(at + std::string(prefix).size());
    }
    std::string token_;
};

TEST_F(TransferLedgerRoutesTest, OpenUploadsAndDownloadAddressesAreListed) {
    const auto pre = cloud().request("PUT", "/ufm/api/v2/files/1001/",
                                     "{\"parent\":0,\"name\":\"ledger.bin\",\"size\":10}", token_);
    ASSERT_EQ(200, pre.status) << pre.body;
    const std::string url = pre.json()["uploadUrl"].asString();
    // Part 2 goes first, so the listing must show the number sent and not a count of parts. No
    // token is passed here: the address alone is enough to send a part.
    ASSERT_EQ(200, cloud().request("PUT", url + "?partId=2", "12345", "", kBinary).status);
    Json::Value uploads = cloud().request("GET", "/__control/uploads").json()["uploads"];
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(keyOf(url, "/content/upload/"), uploads[0]["urlKey"].asString());
    EXPECT_EQ("ledger.bin", uploads[0]["name"].asString());
    ASSERT_EQ(1u, uploads[0]["parts"].size());
    EXPECT_EQ(2, uploads[0]["parts"][0].asInt());
    ASSERT_EQ(200, cloud().request("PUT", url + "?partId=1", "67890", "", kBinary).status);
    // Two parts of 5 bytes make up the 10 bytes declared, the size the download list reports
    // below.
    ASSERT_EQ(200, cloud().request("PUT", url + "?commit", "{\"parts\":[{\"partId\":1},{\"partId\":2}]}", token_).status);
    EXPECT_EQ(0u, cloud().request("GET", "/__control/uploads").json()["uploads"].size()) << "a finished upload is gone";

    const int64_t id = pre.json()["fileId"].asInt64();
    const auto address = cloud().request("GET", "/ufm/api/v2/files/1001/" + std::to_string(id) + "/url", "", token_);
    ASSERT_EQ(200, address.status) << address.body;
    Json::Value downloads = cloud().request("GET", "/__control/downloads").json()["downloads"];
    ASSERT_EQ(1u, downloads.size());
    EXPECT_EQ(keyOf(address.json()["downloadUrl"].asString(), "/content/download/"), downloads[0]["urlKey"].asString());
    EXPECT_EQ(10, downloads[0]["size"].asInt64());
}

TEST_F(TransferLedgerRoutesTest, TheJournalKeepsBodiesUpToItsLimit) {
    struct Case {
        const char* limit;
        int status;
        size_t kept;  // bytes of the next body kept (when the limit was taken)
    };
    // The order of the cases matters: once 3 is taken, each refused limit must leave it in force,
    // so the last three still keep 3 bytes.
    const Case cases[] = {{"{\"maxBody\":0}", 200, 0}, {"{\"maxBody\":3}", 200, 3}, {"{\"maxBody\":-1}", 400, 3},
                          {"{\"maxBody\":99999999}", 400, 3}, {"[]", 400, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(c.status, cloud().request("PUT", "/__control/journal/bodies", c.limit).status);
        // Clearing after the limit is set leaves the folder request below as the one to be found,
        // not that of an earlier case.
        cloud().clearJournal();
        cloud().request("POST", "/ufm/api/v2/folders/1001/0/items", "{\"offset\":0,\"limit\":10}", token_);
        const Json::Value entry = cloud().lastRequest("/folders/1001/0/items");
        EXPECT_EQ(c.kept, entry["body"].asString().size());
        // The body {"offset":0,"limit":10} is 23 characters long, whatever part of it was kept.
        EXPECT_EQ(23, entry["bodySize"].asInt()) << "the full size is noted";
    }
}

}  // namespace
}  // namespace testcloud
