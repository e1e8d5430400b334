// File locks against a real test cloud: their expiry, their end with the node they belong to,
// and who may lift them.
#include <gtest/gtest.h>

#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace testcloud {
namespace {

// Takes file locks as alice and reads them back as bob, so a lock is seen from the side of a user
// who does not hold it. Each test makes a one-byte file in tree 5001, locks it and then changes
// something in the cloud: its clock, its whole content or the values of the request. Clock and
// nodes live in the cloud while the tokens live in the fixture, so the tests sign in again after a
// clock jump or a reset.
std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

class FileLockRoutesTest : public TestCloudFixture {
protected:
    void SetUp() override {
        TestCloudFixture::SetUp();
        signIn();
    }

    // An ASSERT leaves only this method. In SetUp that still makes gtest skip the test body, but a
    // test that calls it again goes on after a failure.
    void signIn() {
        alice_ = cloud().signIn("alice", "alice-pass");
        bob_ = cloud().signIn("bob", "bob-pass");
        ASSERT_FALSE(alice_.empty());
        ASSERT_FALSE(bob_.empty());
    }

    // A file in the team space's root; its id.
    int64_t makeFile(const std::string& name) {
        Json::Value b(Json::objectValue);
        b["name"] = name;
        b["parent"] = 0;
        b["size"] = 1;
        // Uploading takes two requests: the first announces name, parent and size and answers with
        // an address, the second sends the bytes there. The announced size of 1 matches the single
        // byte "x".
        HttpResult pre = cloud().request("PUT", "/ufm/api/v2/files/5001/", compact(b), alice_);
        HttpResult put = cloud().request("PUT", pre.json()["uploadUrl"].asString(), "x", alice_);
        return put.json()["id"].asInt64();
    }

    // Only the JSON body is returned, so tests that need the HTTP status build the request
    // themselves.
    Json::Value lock(int64_t id, const std::string& name, int expireType, const std::string& token) {
        Json::Value b(Json::objectValue);
        b["ownerId"] = 5001;
        b["parentId"] = 0;
        b["fileId"] = static_cast<Json::Int64>(id);
        b["fileName"] = name;
        b["expireType"] = expireType;
        return cloud().request("POST", "/ufm/api/v2/fileLocked/", compact(b), token).json();
    }

    bool locked(int64_t id) {
        Json::Value r =
            cloud()
                .request("GET", "/ufm/api/v2/fileLocked/checkStatus/5001/0/" + std::to_string(id), "", bob_)
                .json();
        EXPECT_EQ(r["code"].asInt(), 1);
        return r["data"].asBool();
    }

    std::string alice_, bob_;
};

TEST_F(FileLockRoutesTest, ALockRunsOutAfterItsTime) {
    const int64_t id = makeFile("a.docx");
    ASSERT_TRUE(lock(id, "a.docx", 1, alice_)["data"].asBool());
    EXPECT_TRUE(locked(id));
    // 2 * 3600 + 1 is 7201 seconds, one second past two hours.
    ASSERT_TRUE(cloud().advanceClock(2 * 3600 + 1));
    signIn();
    EXPECT_FALSE(locked(id));
    EXPECT_TRUE(lock(id, "a.docx", 1, bob_)["data"].asBool()) << "free for anyone again";
}

TEST_F(FileLockRoutesTest, ALockEndsWithItsNode) {
    const int64_t id = makeFile("a.docx");
    // The clock stands still in this test, so only the reset can end this lock.
    ASSERT_TRUE(lock(id, "a.docx", 3, alice_)["data"].asBool());
    ASSERT_TRUE(cloud().reset());
    signIn();
    const int64_t again = makeFile("b.docx");
    // Without the same id, an unlocked answer below would say nothing about the old lock.
    ASSERT_EQ(again, id) << "ids start again after a reset";
    EXPECT_FALSE(locked(again)) << "the old node's lock must not hold the new one";
}

TEST_F(FileLockRoutesTest, RefusedLockRequests) {
    const int64_t id = makeFile("a.docx");
    // Types 0 and 4 are refused as values, while the last case pairs a real id with a name that is
    // not its own and gets 404.
    struct {
        const char* name;
        int expireType;
        int status;
    } cases[] = {{"a.docx", 0, 400}, {"a.docx", 4, 400}, {"other.docx", 1, 404}};
    for (const auto& c : cases) {
        Json::Value b(Json::objectValue);
        b["ownerId"] = 5001;
        b["parentId"] = 0;
        b["fileId"] = static_cast<Json::Int64>(id);
        b["fileName"] = c.name;
        b["expireType"] = c.expireType;
        EXPECT_EQ(cloud().request("POST", "/ufm/api/v2/fileLocked/", compact(b), alice_).status, c.status)
            << c.name << " " << c.expireType;
    }
    // A viewer cannot lock.
    const std::string carol = cloud().signIn("carol", "carol-pass");
    // An empty body gives 400 even to carol, whose complete request below gets 403.
    EXPECT_EQ(cloud()
                  .request("POST", "/ufm/api/v2/fileLocked/", compact(Json::Value(Json::objectValue)), carol)
                  .status,
              400);
    Json::Value b(Json::objectValue);
    b["ownerId"] = 5001;
    b["parentId"] = 0;
    b["fileId"] = static_cast<Json::Int64>(id);
    b["fileName"] = "a.docx";
    b["expireType"] = 1;
    EXPECT_EQ(cloud().request("POST", "/ufm/api/v2/fileLocked/", compact(b), carol).status, 403);
}

}  // namespace
}  // namespace testcloud
