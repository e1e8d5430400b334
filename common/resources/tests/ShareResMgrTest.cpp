// The share and link manager against the test cloud: guards, the share and mail steps of both
// sharing forms and of the role form with groups, member paging, the link address, leaving a share,
// the sync flag, paths and the search.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/tests/support/ResourceCloudTest.h"
#include "common/session/ConfigureMgr.h"

using namespace resourcetest;

namespace {

// The tests vary the id to choose a path: a positive id is shared as it is, 0 together with a
// login name has the account created first, and -1 is refused as invalid.
ShareNodeEx invitee(int64_t id, const std::string& mail, const std::string& type = "user") {
    ShareNodeEx one;
    one.sharedUserId = id;
    one.email = mail;
    one.type = type;
    one.roleName = "viewer";
    return one;
}

class ShareResMgrTest : public ResourceCloudTest {
protected:
    void SetUp() override {
        ResourceCloudTest::SetUp();
        shares = first()->getShareResMgr();
        ASSERT_NE(nullptr, shares);
    }
    // The ids the node is shared with, as the server lists them.
    std::set<int64_t> sharedWith(int64_t node) {
        std::vector<ShareNode> members;
        // A fatal assertion cannot be used in a function that returns a value, so a failed listing
        // is reported here and the test goes on with the ids read so far.
        EXPECT_EQ(0, shares->listShareMember(node, members));
        std::set<int64_t> ids;
        for (const ShareNode& member : members) ids.insert(member.sharedUserId);
        return ids;
    }

    ShareResMgr* shares = nullptr;
};

TEST_F(ShareResMgrTest, GuardedIdsOfMinusOneAnswerAtOnceWithoutARequest) {
    std::vector<ShareNodeEx> none;
    std::vector<ShareNode> members;
    ShareLinkNode link;
    ShareLinkNodeEx changes;
    std::vector<ShareLinkNode> links;
    std::vector<SystemUserInfo> systemUsers;
    std::vector<ShareUserInfo> users;
    std::vector<GroupNode> groups;
    int64_t total = 0;
    // Starts at a value that is not the expected code, to show that setShareV2 writes its result
    // here even when the guard turns the call away.
    int32_t written = 5;
    // The id is valid, but parent 3 is not the root, which is enough for setSync to refuse it.
    Path underFolder;
    underFolder.id = 9;
    underFolder.parentId = 3;
    // Each entry has one argument that trips its guard, either a -1, an empty text or a Path that
    // setSync does not take. The lambdas hold references to the locals above, so these have to
    // outlive the loop.
    const std::vector<std::function<int32_t()>> calls = {
        [&] { return shares->setShare(-1, none, 0, L"n", "m"); },
        [&] { return shares->setShare(-1, none, "C:\\n", "m"); },
        [&] { return shares->listShareMember(-1, members); },
        [&] { return shares->delShareMember(-1, ShareNodeEx()); },
        [&] { return shares->deleteSharedUser(-1, 5, {}, "user"); },
        [&] { return shares->cancelShare(-1); },
        [&] { return shares->exitShare(5, -1, "user", 2); },
        [&] { return shares->listDomainUsers("", systemUsers, 10); },
        [&] { return shares->listDomainUsers("", users, 10); },
        [&] { return shares->getShareLink(-1, "code", link); },
        [&] { return shares->getShareLink(-1, link); },
        [&] { return shares->addShareLink(-1, "static", link); },
        [&] { return shares->batchAddShareLink(L"", 5, "static", link); },
        [&] { return shares->listShareLinkByFile(-1, 0, links); },
        [&] { return shares->modifyShareLink(-1, "code", changes, link); },
        [&] { return shares->modifyShareLink(-1, changes, link); },
        [&] { return shares->delShareLink(-1, "code", "static"); },
        [&] { return shares->delShareLink(-1); },
        [&] { return shares->batchDelShareLink(5, -1, "code", "static"); },
        [&] { return shares->setShareV2(-1, none, 0, L"n", "m", written); },
        [&] { return shares->setSync(Path(), true); },
        [&] { return shares->setSync(underFolder, true); },
        [&] { return shares->listGroups("", "all", PageParam(), total, groups); },
    };
    // The lambdas carry no names, so a failure is traced by its index, counted from 0 in the order
    // of the list.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(resultcode::kInvalidArgument, calls[i]()) << "call " << i;
    EXPECT_EQ(resultcode::kInvalidArgument, written);
    EXPECT_EQ(0u, cloud().journal().size());

    // Other ids go out as they are.
    EXPECT_NE(0, shares->listShareMember(-2, members));
    // The guard is for -1 alone and not for negative ids: -2 is put into the path, and the call
    // fails only after the request went out.
    EXPECT_EQ(1u, requests("GET", "/shareships/1001/-2").size());
}

TEST_F(ShareResMgrTest, SetShareStopsAtAnInvalidInviteeAndKeepsWhatWasShared) {
    const int64_t node = makeFolder("plans");
    cloud().clearJournal();
    std::vector<ShareNodeEx> none;
    // An empty list is a success with nothing to do, so no request is made either.
    EXPECT_EQ(0, shares->setShare(node, none, 0, L"plans", "hi"));
    EXPECT_EQ(0u, cloud().journal().size());

    std::vector<ShareNodeEx> invitees = {invitee(kBob, "bob@example.test"), invitee(-1, "x@example.test"),
                                         invitee(kCarol, "carol@example.test")};
    // Invitees are handled one after another, and the first invalid one ends the call with -1. Bob
    // before it stays shared and mailed, and Carol behind it is never reached, so nothing is
    // rolled back.
    EXPECT_EQ(-1, shares->setShare(node, invitees, 0, L"plans", "hi"));
    EXPECT_EQ((std::set<int64_t>{kBob}), sharedWith(node));
    EXPECT_EQ((std::vector<std::string>{"bob@example.test"}), mailRecipients());
    EXPECT_EQ(kCarol, invitees[2].sharedUserId);
    // The sent mail's text is stored as the node's.
    EmailInfoNode stored;
    // The text was stored in Bob's turn, so it is there although the call as a whole failed.
    ASSERT_EQ(0, shares->getMailInfo(node, "share", stored));
    EXPECT_EQ("hi", stored.message);
}

TEST_F(ShareResMgrTest, UnknownAccountsAreCreatedAndInviteesWithoutAddressAreNotMailed) {
    const int64_t node = makeFolder("drafts");
    cloud().clearJournal();
    // Id 0 with a login name stands for someone who has no account yet. Dave in the same list has
    // an id but no address, so neither of the two can be mailed, for the same reason.
    ShareNodeEx fresh = invitee(0, "");
    fresh.loginName = "newcomer";
    std::vector<ShareNodeEx> invitees = {fresh, invitee(kDave, "")};
    ASSERT_EQ(0, shares->setShare(node, invitees, 0, L"drafts", "m"));
    // The id of the new account is written back into the caller's list, and the next check needs
    // it to know whom the node is shared with.
    EXPECT_GT(invitees[0].sharedUserId, 0);
    EXPECT_EQ((std::set<int64_t>{invitees[0].sharedUserId, kDave}), sharedWith(node));
    EXPECT_TRUE(mailRecipients().empty());
    // The account exists before the share request that names it.
    int ldap = -1, share = -1, at = 0;
    for (const Json::Value& entry : cloud().journal()) {
        const std::string path = entry["path"].asString();
        // Only the first hit of each kind is kept; -1 means not seen yet.
        if (ldap < 0 && path.find("/users/ldapuser") != std::string::npos) ldap = at;
        if (share < 0 && path.find("/shareships/") != std::string::npos) share = at;
        ++at;
    }
    // This check has to stand beside the next one: an account request that never came would leave
    // -1, which is less than any position and would pass as "before".
    EXPECT_GE(ldap, 0);
    EXPECT_LT(ldap, share);
}

TEST_F(ShareResMgrTest, PathFormTakesNameAndKindFromTheLocalPathAndStoresNoMailText) {
    const int64_t node = makeFolder("local");
    ASSERT_TRUE(testkit::writeFile(sub("report.txt"), "r"));
    ASSERT_EQ(0, mkdir(sub("albums").c_str(), 0700));
    // The name is what follows the backslash and the type is 0 for a directory, else 1. So
    // "C:\albums" gives "albums" and 0, while a path with no backslash gives an empty name and
    // counts as a file.
    struct Case {
        const char* path;
        const char* name;
        int type;
    } cases[] = {{"C:\\report.txt", "report.txt", 1}, {"C:\\albums", "albums", 0}, {"nobackslash", "", 1}};
    for (const Case& item : cases) {
        // The same node is shared with Bob in each round, so the journal is emptied to leave
        // exactly one mail to read.
        cloud().clearJournal();
        std::vector<ShareNodeEx> invitees = {invitee(kBob, "bob@example.test")};
        ASSERT_EQ(0, shares->setShare(node, invitees, item.path, "see")) << item.path;
        const std::vector<Json::Value> mails = requests("POST", "/uam/api/v2/mails");
        ASSERT_EQ(1u, mails.size()) << item.path;
        Json::Value body;
        Json::Reader().parse(mails[0]["body"].asString(), body);
        std::string name;
        // Starts at -1 because 0 is a real answer, the one for a folder; a parameter that was not
        // sent would otherwise look like it.
        int type = -1;
        for (const Json::Value& param : body["params"]) {
            if (param["name"].asString() == "nodeName") name = param["value"].asString();
            if (param["name"].asString() == "type") type = param["value"].asInt();
        }
        EXPECT_EQ(item.name, name) << item.path;
        EXPECT_EQ(item.type, type) << item.path;
        // This is where the two forms differ: the one with a type and a name also stores the text
        // for the node, this one sends the mail only.
        EXPECT_TRUE(requests("PUT", "/mailmsgs/").empty()) << item.path;
    }
}

TEST_F(ShareResMgrTest, GroupWhoseMembersCannotBeReadGetsNoMailsButLaterInviteesAreShared) {
    const int64_t node = makeFolder("team");
    cloud().clearJournal();
    // The failure hits the reading of the members and not the sharing, so the group itself still
    // ends up among the receivers.
    scriptReply("POST", "/ufm/api/v2/groups/7002/memberships/items", 500, "{}", 1);
    std::vector<ShareNodeEx> invitees = {invitee(kBob, "bob@example.test"), invitee(kSmallGroup, "", "group"),
                                         invitee(kCarol, "carol@example.test"), invitee(kDave, "")};
    int32_t written = 9;
    // Unlike an invalid invitee in setShare, a group that cannot be read does not end the loop or
    // change the result: the call and written both give 0. The value 9 before it shows that
    // written was really set.
    EXPECT_EQ(0, shares->setShareV2(node, invitees, 0, L"team", "welcome", written));
    EXPECT_EQ(0, written);
    EXPECT_EQ((std::set<int64_t>{kBob, kSmallGroup, kCarol, kDave}), sharedWith(node));
    // Bob and Carol are mailed from the addresses in their own entries. The group yields none
    // after the failed reading, and Dave has none.
    EXPECT_EQ((std::vector<std::string>{"bob@example.test", "carol@example.test"}), mailRecipients());
}

TEST_F(ShareResMgrTest, GroupMembersAreMailedThroughTheDirectory) {
    const int64_t node = makeFolder("group");
    cloud().clearJournal();
    // The entry has no address of its own, so each address expected below must have been looked up
    // for a member.
    std::vector<ShareNodeEx> invitees = {invitee(kSmallGroup, "", "group")};
    int32_t written = 9;
    ASSERT_EQ(0, shares->setShareV2(node, invitees, 0, L"group", "welcome", written));
    std::vector<std::string> mails = mailRecipients();
    // Sorted so that the test does not depend on the order in which the members are listed.
    std::sort(mails.begin(), mails.end());
    // The owner is a member of the group too.
    EXPECT_EQ((std::vector<std::string>{"alice@example.test", "bob@example.test", "carol@example.test"}), mails);
    // The text is stored once for each mail sent, so one group invitee with three members leads to
    // three requests.
    EXPECT_EQ(3u, requests("PUT", "/mailmsgs/").size());
}

TEST_F(ShareResMgrTest, LinkAddressIsTheServerAddressUpToApiAndOpensOnTheCloud) {
    const int64_t node = makeFolder("linked");
    ShareLinkNode link;
    // The node has no link yet: one is made.
    ASSERT_EQ(0, shares->getShareLink(node, link));
    // An empty id would make the address end in "/p/" and the comparison below would still hold,
    // so the id is checked first.
    ASSERT_FALSE(link.id.empty());
    EXPECT_EQ(cloud().baseUrl() + "/p/" + link.id, link.url);
    const testcloud::HttpResult opened = cloud().request("GET", link.url);
    EXPECT_EQ(200, opened.status);
    EXPECT_EQ(node, opened.json()["nodeId"].asInt64());
    EXPECT_TRUE(shares->getShareLink(node));
    EXPECT_TRUE(shares->listShareLinkByFile(node));

    // Without "/api" the whole configured address is kept; a failed call still writes it.
    Configure* configure = first()->getConfigureMgr()->getConfigure();
    // The configuration belongs to the session and is read by later calls, so the old address is
    // kept here and put back straight after the one call that needs the other.
    const std::wstring saved = configure->StorageServerURL;
    configure->StorageServerURL = L"https://links.example.test/drive";
    ShareLinkNode failed;
    failed.id = "abc123";
    scriptReply("POST", "/ufm/api/v2/links/*", 500, "{}", 1);
    // This must not be a fatal assertion, which would leave the test before the address is put
    // back.
    EXPECT_NE(0, shares->addShareLink(node, "static", failed));
    configure->StorageServerURL = saved;
    // The id set beforehand survives the failed call, and with no "/api" to cut at, "/p/abc123" is
    // added to the complete address.
    EXPECT_EQ("https://links.example.test/drive/p/abc123", failed.url);
}

TEST_F(ShareResMgrTest, LinkQuestionsFoldFailuresIntoFalse) {
    const int64_t bare = makeFolder("bare");
    EXPECT_FALSE(shares->getShareLink(bare));
    // This also shows that the yes-or-no form of getShareLink only asks: had it made a link, as
    // the form that fills a ShareLinkNode does, the answer here would be true.
    EXPECT_FALSE(shares->listShareLinkByFile(bare));
    ShareLinkNode link;
    ASSERT_EQ(0, shares->addShareLink(bare, "static", link));
    // One scripted failure stands between two equal questions. The link exists throughout, yet the
    // first answer is false, so a caller cannot take false as proof that there is no link.
    scriptReply("GET", "/ufm/api/v2/nodes/1001/*", 500, "{}", 1);
    EXPECT_FALSE(shares->listShareLinkByFile(bare));
    EXPECT_TRUE(shares->listShareLinkByFile(bare));
}

TEST_F(ShareResMgrTest, MembersAreListedPageByPageOnAClientEach) {
    const int64_t node = makeFolder("crowd");
    // 120 receivers: alice's users of the seed are too few, so share with new directory accounts.
    for (int n = 0; n < 120; ++n) {
        ShareNodeEx one = invitee(0, "");
        one.loginName = "crowd" + std::to_string(n);
        std::vector<ShareNodeEx> single = {one};
        ASSERT_EQ(0, shares->setShare(node, single, 0, L"crowd", "m"));
    }
    // The 120 shares above left their own entries in the journal, and only the listing is to be
    // counted.
    cloud().clearJournal();
    std::vector<ShareNode> members;
    ASSERT_EQ(0, shares->listShareMember(node, members));
    EXPECT_EQ(120u, members.size());
    const std::vector<Json::Value> pages = requests("GET", "/shareships/1001/");
    // Pages hold 100 entries: the first request starts at 0, the second at 100 and brings the last
    // 20, after which no third is made.
    ASSERT_EQ(2u, pages.size());
    EXPECT_NE(std::string::npos, pages[0]["target"].asString().find("offset=0"));
    EXPECT_NE(std::string::npos, pages[1]["target"].asString().find("offset=100"));
}

TEST_F(ShareResMgrTest, OnlyTheExactTypeUserLeavesAsTheUserItself) {
    // For "user" the id sent is that of the signed-in user, 1001, whatever the caller passed. The
    // comparison is exact, so another case or one more letter sends the caller's 777.
    struct Case {
        const char* type;
        const char* userIdSent;
    } cases[] = {{"user", "userId=1001"}, {"User", "userId=777"}, {"users", "userId=777"}, {"group", "userId=777"}};
    for (const Case& item : cases) {
        cloud().clearJournal();
        // The result is left out on purpose of the checks, as only the id in the request matters
        // here.
        shares->exitShare(kBob, 4242, item.type, 777);
        const std::vector<Json::Value> sent = requests("DELETE", "/shareships/1002/4242");
        ASSERT_EQ(1u, sent.size()) << item.type;
        EXPECT_NE(std::string::npos, sent[0]["target"].asString().find(item.userIdSent))
            << item.type << ": " << sent[0]["target"].asString();
    }
}

TEST_F(ShareResMgrTest, SyncFlagOnlyForItemsUnderTheRoot) {
    const int64_t top = makeFolder("top");
    Path node;
    node.id = top;
    node.parentId = 0;
    node.ownerId = kAlice;
    node.type = 0;
    EXPECT_EQ(0, shares->setSync(node, true));
    EXPECT_EQ(1u, requests("", "/folders/1001/" + std::to_string(top)).size());
    // Nothing but the parent in the Path changes, so the check rests on what the caller filled in
    // and not on where the server keeps the folder.
    node.parentId = top;
    cloud().clearJournal();
    EXPECT_EQ(resultcode::kInvalidArgument, shares->setSync(node, false));
    EXPECT_EQ(0u, cloud().journal().size());
}

TEST_F(ShareResMgrTest, PathsAppendEachNameWithASlash) {
    const int64_t a = makeFolder("A");
    const int64_t b = makeFolder("B", a);
    const int64_t c = makeFolder("C", b);
    std::list<FilePathNode> nodes;
    ASSERT_EQ(0, shares->getFilePathNodes(c, nodes));
    // Nearest first as the server gives it, closed by the root.
    std::vector<std::pair<int64_t, std::wstring>> pairs;
    for (const FilePathNode& node : nodes) pairs.emplace_back(node.id, node.name);
    // The closing root entry has id 0 and an empty name, which matters for the path below.
    EXPECT_EQ((std::vector<std::pair<int64_t, std::wstring>>{{c, L"C"}, {b, L"B"}, {a, L"A"}, {0, L""}}), pairs);
    std::wstring path = L"pre:";
    ASSERT_EQ(0, shares->getFilePath(c, path));
    // Each name is added with a slash behind it to the text already there: "C/", "B/", "A/", and
    // for the nameless root a lone "/", which makes the double slash at the end.
    EXPECT_EQ(L"pre:C/B/A//", path);
    // A failure leaves the text alone.
    std::wstring untouched = L"x";
    EXPECT_NE(0, shares->getFilePath(987654, untouched));
    EXPECT_EQ(L"x", untouched);
}

TEST_F(ShareResMgrTest, SearchConvertsTheHits) {
    const int64_t hit = makeFolder("needle-report");
    makeFolder("haystack");
    // The list starts with one entry to show that search appends and does not clear what the
    // caller passes in.
    std::list<FILE_DIR_INFO> results(1);
    PageParam page;
    int64_t total = 0;
    std::map<int64_t, std::wstring> paths;
    ASSERT_EQ(0, shares->search("needle", results, page, total, false, paths));
    ASSERT_EQ(2u, results.size());  // the entry the caller had stays in front
    // Being appended, the hit is the last entry, and with two entries in all the folder "haystack"
    // was not matched.
    const FILE_DIR_INFO& found = results.back();
    EXPECT_EQ(hit, found.id);
    EXPECT_EQ(L"needle-report", found.name);
    EXPECT_EQ(FILE_TYPE_DIR, found.type);
    EXPECT_EQ(kAlice, found.ownedBy);
}

}  // namespace
