/*
 * Checks the client's file lock calls, its permission check for a list of nodes and its security
 * level calls against the test cloud. Each test starts with one unlocked file in a team folder;
 * alice's and bob's clients then act on it, and the tests look at both the returned codes and the
 * recorded requests. Replies that the server would not give by itself are scripted, and a scripted
 * reply takes the server's place for the paths it matches. The lock calls return small status
 * numbers whose meaning depends on the call, while failures are negative.
 */
#include <string>
#include <vector>

#include "tools/testkit/RestClientCloudTest.h"

namespace {

using testkit::RestClientCloudTest;

class RestClientFileLockTest : public RestClientCloudTest {
protected:
    // The base setup has to run first because it provides the cloud that the folder and file are
    // made in. A failed assertion here keeps the test body from running with a file id of 0.
    // Clearing the journal drops the requests recorded so far.
    void SetUp() override {
        RestClientCloudTest::SetUp();
        folder = makeFolder(kTeam, 0, "plans");
        file = makeFile(kTeam, folder, "budget.xlsx", "numbers");
        ASSERT_GT(file, 0);
        cloud().clearJournal();
    }

    int64_t folder = 0, file = 0;
    std::wstring name = L"budget.xlsx";
};

// The same number means different things from call to call: 1 is "locked" from the status
// questions but "done" from lock, ask and unlock, and 2 is "not locked" from the former but
// "refused" from lock and unlock. The steps depend on their order, as alice holds the lock from
// her Lockedfile call until her unlock at the end.
TEST_F(RestClientFileLockTest, LockAskAndUnlockBetweenTwoUsers) {
    EXPECT_EQ(client->fileLockedStatus(kTeam, folder, file), 2);  // not locked
    EXPECT_EQ(client->CheckFileStatus(kTeam, folder, name), 2);
    EXPECT_EQ(client->askLockedfile(kTeam, folder, file), 4) << "nothing to ask while unlocked";

    EXPECT_EQ(client->Lockedfile(kTeam, folder, file, name, 1), 1);
    EXPECT_EQ(bob->fileLockedStatus(kTeam, folder, file), 1);
    EXPECT_EQ(bob->CheckFileStatus(kTeam, folder, name), 1);
    EXPECT_EQ(bob->Lockedfile(kTeam, folder, file, name, 1), 2) << "another user's lock holds";
    EXPECT_EQ(bob->askLockedfile(kTeam, folder, file), 1);
    EXPECT_EQ(client->askLockedfile(kTeam, folder, file), 5) << "the holder has nobody to ask";
    EXPECT_EQ(bob->unLockedfile(kTeam, folder, file), 2) << "only the holder or the owner unlocks";

    EXPECT_EQ(client->unLockedfile(kTeam, folder, file), 1);
    EXPECT_EQ(bob->fileLockedStatus(kTeam, folder, file), 2);
}

TEST_F(RestClientFileLockTest, TheBodiesUseTheServersKeys) {
    // The results are ignored in this test; only the recorded requests count. The last argument
    // comes back as expireType.
    client->Lockedfile(kTeam, folder, file, name, 2);
    Json::Value lock = lastRequest("/fileLocked/");
    EXPECT_EQ(lock["method"].asString(), "POST");
    EXPECT_EQ(lock["target"].asString(), "/ufm/api/v2/fileLocked/");
    Json::Value body = parse(lock["body"].asString());
    EXPECT_EQ(body["ownerId"].asInt64(), kTeam);
    EXPECT_EQ(body["parentId"].asInt64(), folder);
    EXPECT_EQ(body["fileId"].asInt64(), file);
    EXPECT_EQ(body["fileName"].asString(), "budget.xlsx");
    EXPECT_EQ(body["expireType"].asInt64(), 2);

    // Bob asks because alice holds the lock. The three ids are sent twice, in the path and in the
    // body.
    bob->askLockedfile(kTeam, folder, file);
    Json::Value ask = lastRequest("/applyUnlock/");
    EXPECT_EQ(ask["method"].asString(), "PUT");
    EXPECT_EQ(ask["target"].asString(), "/ufm/api/v2/fileLocked/applyUnlock/" + std::to_string(kTeam) + "/" +
                                            std::to_string(folder) + "/" + std::to_string(file));
    body = parse(ask["body"].asString());
    // The ask body spells its keys owerId and parenId, and the unlock body also uses owerId, while
    // the lock body has ownerId and parentId. The spellings are fixed by this test, so one shared
    // body builder would break it.
    EXPECT_EQ(body["owerId"].asInt64(), kTeam);
    EXPECT_EQ(body["parenId"].asInt64(), folder);
    EXPECT_EQ(body["fileId"].asInt64(), file);

    client->unLockedfile(kTeam, folder, file);
    Json::Value unlock = lastRequest("/unlock/");
    EXPECT_EQ(unlock["method"].asString(), "DELETE");
    EXPECT_EQ(parse(unlock["body"].asString())["owerId"].asInt64(), kTeam);

    std::wstring empty;
    client->CheckFileStatus(kTeam, folder, empty);
    body = parse(lastRequest("/checkStatus/name")["body"].asString());
    // Checked separately because a missing member would also read as an empty text; an empty name
    // has to be sent, not left out.
    ASSERT_TRUE(body.isMember("fileName"));
    EXPECT_EQ(body["fileName"].asString(), "");
}

// The lock status read from whatever reply came back, whatever its HTTP status.
struct StatusCase {
    int status;
    const char* body;
    int expected;
};

// Inherits the locked-file setup, so every case asks about a real file and only the reply is
// replaced.
class RestClientLockStatus : public RestClientFileLockTest,
                             public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RestClientLockStatus, IsReadFromTheReply) {
    scriptReply("GET", "/ufm/api/v2/fileLocked/checkStatus/*", GetParam().status, GetParam().body);
    EXPECT_EQ(client->fileLockedStatus(kTeam, folder, file), GetParam().expected);
}

// A code of 1 is decided by data: false gives 2 and true gives 1. Other numeric codes pass through
// as they are, even the 7 that comes with HTTP 500. A code given as text, or a body that is not
// JSON, gives 0.
INSTANTIATE_TEST_SUITE_P(Replies, RestClientLockStatus,
                         ::testing::Values(StatusCase{200, R"({"code":1,"data":false})", 2},
                                           StatusCase{200, R"({"code":1,"data":true})", 1},
                                           StatusCase{200, R"({"code":3})", 3},
                                           StatusCase{200, R"({"code":"3"})", 0},
                                           StatusCase{200, "not json", 0},
                                           StatusCase{500, R"({"code":7})", 7}));

// This text code has a result of its own, -1031, and does not follow the form of -1403, which is
// built from the HTTP status.
TEST_F(RestClientFileLockTest, ALockHeldByAnOperationIsReportedAsSuch) {
    scriptReply("POST", "/ufm/api/v2/fileLocked/", 423, R"({"code":"resLockedOperation","data":true})");
    EXPECT_EQ(client->Lockedfile(kTeam, folder, file, name, 1), -1031);
}

// Once the service address is known, a server that cannot be reached gives no reply text: the
// lock and the lock request report the transport's failure instead of a status 0 that reads as
// "nothing to report"; the status questions keep 0.
TEST_F(RestClientFileLockTest, AnUnreachableServerIsAFailureForLockAndAsk) {
    ASSERT_EQ(client->fileLockedStatus(kTeam, folder, file), 2);  // the ufm address is discovered
    Json::Value cut;
    // Cuts each reply under this path before its first byte. The count is larger than the number
    // of calls below, so the script does not run out if a call sends more than one request.
    cut["path"] = "/ufm/api/v2/fileLocked/*";
    cut["cutAfterBytes"] = 0;
    cut["count"] = 10;
    ASSERT_TRUE(cloud().script(cut));
    const int locked = client->Lockedfile(kTeam, folder, file, name, 1);
    // Transport failures lie below -2000, apart from results such as -1404 that stand for an HTTP
    // status.
    EXPECT_LT(locked, -2000) << locked;
    const int asked = client->askLockedfile(kTeam, folder, file);
    EXPECT_LT(asked, -2000) << asked;
    EXPECT_EQ(client->unLockedfile(kTeam, folder, file), 0);
    // Uses of the script that are left over would go on cutting lock replies.
    cloud().clearScripts();
}

TEST_F(RestClientFileLockTest, OperationChecksCountTheRefusedNodes) {
    const int64_t other = makeFile(kTeam, folder, "notes.docx", "text");
    std::string op = "delete";
    // The result is the number of refused nodes, so 0 means that all may be deleted. The body is a
    // bare array of ids, and the operation is the last segment of the path.
    EXPECT_EQ(client->checkNodeListOperation(kTeam, {file, other}, op), 0);
    Json::Value sent = parse(lastRequest("/checkNodeListOperationPermission/")["body"].asString());
    ASSERT_TRUE(sent.isArray());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].asInt64(), file);
    EXPECT_EQ(sent[1].asInt64(), other);
    EXPECT_EQ(lastRequest("/checkNodeListOperationPermission/")["target"].asString(),
              "/ufm/api/v2/folders/" + std::to_string(kTeam) + "/checkNodeListOperationPermission/delete");

    // A file bob has locked cannot be deleted by alice; a missing node is refused too.
    ASSERT_EQ(bob->Lockedfile(kTeam, folder, file, name, 1), 1);
    // Of the three nodes, file is refused for bob's lock and 999999 because it does not exist,
    // while other passes, which gives 2.
    EXPECT_EQ(client->checkNodeListOperation(kTeam, {file, other, 999999}, op), 2);

    // An empty list is still sent, as [] and not as null, and counts no refusals.
    EXPECT_EQ(client->checkNodeListOperation(kTeam, {}, op), 0);
    sent = parse(lastRequest("/checkNodeListOperationPermission/")["body"].asString());
    EXPECT_TRUE(sent.isArray());
    EXPECT_EQ(sent.size(), 0u);

    std::string unknown = "fly";
    // Since results from 0 up are counts, a refused request has to be negative; it is a plain -1
    // here and does not carry the HTTP status.
    EXPECT_EQ(client->checkNodeListOperation(kTeam, {file}, unknown), -1) << "a refused request is -1";
}

TEST_F(RestClientFileLockTest, SecurityLevelsAndTheirAssignment) {
    std::vector<SecurityItem> levels;
    levels.emplace_back();  // kept: the levels are appended
    ASSERT_EQ(client->getSecretLevel(77, 88, levels), 0);
    // One entry was there before and the server adds three, so its first level is at index 1 and
    // its last at index 3.
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[1].id, 1);
    EXPECT_EQ(levels[3].name, L"Confidential");
    EXPECT_EQ(lastRequest("/secretLevelManage/")["target"].asString(),
              "/ufm/api/v2/secretLevelManage/getSecretLevelForV2/77/88");

    // A file's level may not lie above the user's own in its team space: alice is given the top one.
    std::list<TeamspaceMembership> members;
    int64_t total = 0;
    ASSERT_EQ(
        client->listTeamspaceMembers(members, total, kTeam, "", TEAMSPACE_ROLE_ALL, 0, 100, "name", "ASC"),
        0);
    // Points into members, so the list has to stay unchanged while own is in use.
    const TeamspaceMembership* own = nullptr;
    for (const TeamspaceMembership& m : members)
        if (m.member.id == kAlice) own = &m;
    ASSERT_NE(own, nullptr);
    // The call takes both roles along with the level, so alice's present roles are passed back and
    // only the level changes.
    ASSERT_EQ(client->updateTeamspaceMemberSecurity(kTeam, own->id, own->teamRole, own->role, 3), 0);

    EXPECT_EQ(client->setSecurityFile(kTeam, file, "1767225600000", 3, 1), 0);
    const Json::Value put = lastRequest("/files/" + std::to_string(kTeam) + "/" + std::to_string(file));
    EXPECT_EQ(put["method"].asString(), "PUT");
    const Json::Value body = parse(put["body"].asString());
    EXPECT_EQ(body["secretLevelId"].asInt64(), 3);
    EXPECT_EQ(body["expiredSecretLevelId"].asInt64(), 1);
    EXPECT_EQ(body["expiredDate"].asString(), "1767225600000");

    scriptReply("GET", "/ufm/api/v2/secretLevelManage/*", 403, R"({"code":"Forbidden"})");
    // Emptied first, so that the check below shows that a refused request adds nothing.
    levels.clear();
    EXPECT_EQ(client->getSecretLevel(1, 2, levels), -1403);
    EXPECT_TRUE(levels.empty());
}

}  // namespace
