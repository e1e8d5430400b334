// Acceptance runs of the resource managers at full size with ZIVRA_STRESS_FULL=1 (a tenth
// otherwise): sharing with a large group whose member listing fails once, a large trash listing
// and every message of both services.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/resources/MsgMgr.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/TrashResMgr.h"
#include "common/resources/tests/support/ResourceCloudTest.h"
#include "common/session/NotifyNumbers.h"
#include "tools/testkit/StressSize.h"

using namespace resourcetest;

namespace {

// The base fixture's SetUp calls groupMembers() while it builds the seed, so group 7001 already
// holds 250 members, or 25 in a reduced run, when a test body starts.
class LargeGroupTest : public ResourceCloudTest {
protected:
    int groupMembers() const override { return testkit::stressSize(250, 25); }
};

// One scripted 500 hits the member listing of the big group during the share. The share must still
// report success and reach all four invitees, with mails to the three users only and none to a
// group member's address. Dave has no address in the seed, so the one expected for him is the one
// given in his invitee entry.
TEST_F(LargeGroupTest, SharingSurvivesAFailedMemberListingOfTheGroup) {
    const int64_t node = makeFolder("shared-with-many");
    // mailRecipients() reads the journal, so it must hold nothing from before the share.
    cloud().clearJournal();
    scriptReply("POST", "/ufm/api/v2/groups/7001/memberships/items", 500, "{}", 1);
    std::vector<ShareNodeEx> invitees(4);
    const int64_t ids[] = {kBob, kBigGroup, kCarol, kDave};
    const char* mails[] = {"bob@example.test", "", "carol@example.test", "dave@example.test"};
    for (int i = 0; i < 4; ++i) {
        invitees[i].sharedUserId = ids[i];
        invitees[i].email = mails[i];
        invitees[i].type = i == 1 ? "group" : "user";
        invitees[i].roleName = "viewer";
    }
    // Starts at a value other than 0, so a call that leaves result untouched fails the check
    // below.
    int32_t result = -7;
    ASSERT_EQ(0, first()->getShareResMgr()->setShareV2(node, invitees, 0, L"shared-with-many", "hi", result));
    EXPECT_EQ(0, result);
    std::vector<ShareNode> members;
    ASSERT_EQ(0, first()->getShareResMgr()->listShareMember(node, members));
    // A set, because the order of the member listing does not matter here; the mail check below
    // does compare order.
    std::set<int64_t> shared;
    for (const ShareNode& member : members) shared.insert(member.sharedUserId);
    EXPECT_EQ((std::set<int64_t>{kBob, kBigGroup, kCarol, kDave}), shared);
    EXPECT_EQ((std::vector<std::string>{"bob@example.test", "carol@example.test", "dave@example.test"}),
              mailRecipients());
}

using LargeTrashTest = ResourceCloudTest;

// Each trashed folder must bring one NOTIFY_MSG_TRASH_PATH, in the order of the listing, with the
// folder's id in slot 0 and its path in slot 1.
TEST_F(LargeTrashTest, EveryListedItemGetsItsPath) {
    const int count = testkit::stressSize(500, 50);
    const int64_t docs = makeFolder("Docs");
    for (int i = 0; i < count; ++i) trash(makeFolder("item" + std::to_string(i), docs), FILE_TYPE_DIR);
    TrashResMgr* trashMgr = first()->getTrashResMgr();
    std::list<FileNodeInfo> files;
    std::list<FolderNodeInfo> folders;
    int64_t total = 0;
    ListParam param;
    // One listing call has to return everything that was trashed.
    param.limit = count;
    ASSERT_EQ(0, trashMgr->listTrashFile(kAlice, files, folders, total, param));
    ASSERT_EQ(static_cast<size_t>(count), folders.size() + files.size());
    // The listing's return does not show that the notifications have arrived, so wait before
    // counting them.
    ASSERT_TRUE(window().waitForCount(static_cast<size_t>(count), 120));
    const auto posted = received(NOTIFY_MSG_TRASH_PATH);
    ASSERT_EQ(static_cast<size_t>(count), posted.size());
    auto folder = folders.begin();
    for (const auto& got : posted) {
        // Guards the dereference below: the size check above also counts files, so folders alone
        // could be shorter than posted.
        ASSERT_NE(folders.end(), folder);
        EXPECT_EQ(std::to_string(folder->id), text(got, 0));
        std::vector<int64_t> ids;
        std::vector<std::string> names;
        ASSERT_EQ(0, withClient([&](RestClient& c) { return c.getFilePath(kAlice, folder->id, ids, names); }));
        std::string expected;
        // Each name is followed by a slash: A and B give "A/B/", and no names give an empty path.
        for (const std::string& name : names) expected += name + "/";
        EXPECT_EQ(expected, text(got, 1));
        ++folder;
    }
}

using LargeInboxTest = ResourceCloudTest;

TEST_F(LargeInboxTest, EveryMessageOfBothServicesOnce) {
    const int ufm = testkit::stressSize(1050, 105);
    const int uam = testkit::stressSize(120, 12);
    for (int i = 0; i < ufm + uam; ++i) {
        Json::Value body(Json::objectValue);
        body["userId"] = static_cast<Json::Int64>(kAlice);
        body["service"] = i < ufm ? "ufm" : "uam";
        body["status"] = "unread";
        ASSERT_EQ(200, cloud().request("POST", "/__control/messages", compact(body)).status);
    }
    std::list<MsgNode> all;
    ASSERT_EQ(0, first()->getMsgMgr()->getAllMsg(all, MSG_STATUS_UNREAD));
    ASSERT_EQ(static_cast<size_t>(ufm + uam), all.size());
    std::set<std::pair<bool, int64_t>> distinct;
    int index = 0;
    // The position stands for the service: the first ufm entries count as one, the rest as the
    // other. The flag keeps equal ids of the two services apart, while a repeated id within one
    // shrinks the set.
    for (const MsgNode& message : all) distinct.insert({index++ >= ufm, message.id});
    EXPECT_EQ(static_cast<size_t>(ufm + uam), distinct.size());
    // Rounds up to pages of 100: 1050 messages need (1050 + 99) / 100 = 11 requests, 105 need 2.
    EXPECT_EQ(static_cast<size_t>((ufm + 99) / 100), requests("POST", "/ufm/api/v2/messages/items").size());
}

}  // namespace
