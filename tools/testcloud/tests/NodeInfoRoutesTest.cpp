// Rights read back as permission masks, and the version history of a file.
#include <gtest/gtest.h>

#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace testcloud {
namespace {

// Asks for rights and for version lists as three users with different standing: alice, who owns
// tree 1001 and the team space 5001, bob, a member there, and carol, a viewer. Files are put in
// place by upload, which goes through the announce and send requests and returns the file's id.
// The tests then compare permission masks or version entries with what the uploads and the roles
// should give.
class NodeInfoRoutesTest : public TestCloudFixture {
protected:
    void SetUp() override {
        TestCloudFixture::SetUp();
        alice_ = cloud().signIn("alice", "alice-pass");
        bob_ = cloud().signIn("bob", "bob-pass");
        carol_ = cloud().signIn("carol", "carol-pass");
    }

    // Uploads content under a name in an owner's root; the file id.
    int64_t upload(const std::string& token, int64_t owner, const std::string& name,
                   const std::string& content) {
        // The body is joined from text without escaping, so names passed in must contain no quotes
        // or backslashes.
        HttpResult pre = cloud().request(
            "PUT", "/ufm/api/v2/files/" + std::to_string(owner) + "/",
            "{\"parent\":0,\"name\":\"" + name + "\",\"size\":" + std::to_string(content.size()) + "}",
            token);
        EXPECT_EQ(pre.status, 200) << pre.body;
        HttpResult put = cloud().request("PUT", pre.json()["uploadUrl"].asString(), content, token,
                                         {{"Content-Type", "application/octet-stream"}});
        EXPECT_EQ(put.status, 200) << put.body;
        // This id lets a test see whether a second upload of the same name reached the same file.
        return pre.json()["fileId"].asInt64();
    }

    std::string alice_, bob_, carol_;
};

TEST_F(NodeInfoRoutesTest, PermissionMasksFollowRights) {
    int64_t own = upload(alice_, 1001, "own.txt", "a");
    int64_t team = upload(alice_, 5001, "team.txt", "t");
    // The path reads owner, node, then the user asked about, while the token tells who is asking.
    // A member may ask about himself but gets 403 for another member; the owner may ask about
    // others. Where the owner asks about a stranger the answer is 200 with zeros: having no rights
    // is a result, not a refusal.
    struct Case {
        const char* who;
        std::string token;
        std::string path;
        long status;
        int browse, upload, publishLink;
    } cases[] = {
        {"owner on own file", alice_, "/1001/" + std::to_string(own) + "/1001", 200, 1, 1, 1},
        {"member on team file", bob_, "/5001/" + std::to_string(team) + "/1002", 200, 1, 1, 0},
        {"viewer on team file", carol_, "/5001/" + std::to_string(team) + "/1003", 200, 1, 0, 0},
        {"team owner asks about the viewer", alice_, "/5001/" + std::to_string(team) + "/1003", 200, 1, 0, 0},
        {"member asks about another member", bob_, "/5001/" + std::to_string(team) + "/1003", 403, 0, 0, 0},
        {"stranger on own file", bob_, "/1001/" + std::to_string(own) + "/1002", 403, 0, 0, 0},
        {"owner asks about a stranger", alice_, "/1001/" + std::to_string(own) + "/1002", 200, 0, 0, 0},
        {"no such node", alice_, "/1001/99999/1001", 404, 0, 0, 0},
    };
    for (const auto& c : cases) {
        HttpResult r = cloud().request("GET", "/ufm/api/v2/permissions" + c.path, "", c.token);
        EXPECT_EQ(r.status, c.status) << c.who << ": " << r.body;
        // Refused requests carry no mask to compare, so the zeros in those rows are never read.
        if (r.status != 200) continue;
        Json::Value mask = r.json()["permission"];
        EXPECT_EQ(mask["browse"].asInt(), c.browse) << c.who;
        EXPECT_EQ(mask["upload"].asInt(), c.upload) << c.who;
        EXPECT_EQ(mask["publishLink"].asInt(), c.publishLink) << c.who;
    }
}

TEST_F(NodeInfoRoutesTest, EveryUploadUnderTheSameNameKeepsTheEarlierVersion) {
    // The three contents are 1, 2 and 3 bytes long, so the size alone identifies a version below.
    int64_t id = upload(alice_, 1001, "doc.txt", "1");
    EXPECT_EQ(upload(alice_, 1001, "doc.txt", "22"), id);
    EXPECT_EQ(upload(alice_, 1001, "doc.txt", "333"), id);
    HttpResult all = cloud().request(
        "GET", "/ufm/api/v2/files/1001/" + std::to_string(id) + "/versions?offset=0&limit=10", "", alice_);
    ASSERT_EQ(all.status, 200) << all.body;
    Json::Value v = all.json();
    EXPECT_EQ(v["totalCount"].asInt(), 3);
    ASSERT_EQ(v["versions"].size(), 3u);
    // Versions come newest first, yet they are numbered from the oldest, so the last entry is
    // version "1".
    EXPECT_EQ(v["versions"][0]["size"].asInt(), 3);
    EXPECT_EQ(v["versions"][1]["size"].asInt(), 2);
    EXPECT_EQ(v["versions"][2]["size"].asInt(), 1);
    EXPECT_EQ(v["versions"][2]["version"].asString(), "1");
    // Different object ids show that a new upload does not reuse the earlier version's object.
    EXPECT_NE(v["versions"][1]["objectId"].asString(), v["versions"][2]["objectId"].asString());
    HttpResult page = cloud().request(
        "GET", "/ufm/api/v2/files/1001/" + std::to_string(id) + "/versions?offset=1&limit=1", "", alice_);
    ASSERT_EQ(page.json()["versions"].size(), 1u);
    // Offset 1 skips the newest version, of size 3, and limit 1 stops after the one of size 2.
    EXPECT_EQ(page.json()["versions"][0]["size"].asInt(), 2);
    EXPECT_EQ(
        cloud().request("GET", "/ufm/api/v2/files/1001/" + std::to_string(id) + "/versions", "", bob_).status,
        403);
}

}  // namespace
}  // namespace testcloud
