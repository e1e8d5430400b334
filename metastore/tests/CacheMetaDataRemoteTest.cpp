// The metadata cache's refresh against the test cloud: paging, the difference a background
// refresh writes and announces, folders gone from the server, the one waiting folder, rows that
// flushFileInfo rewrote while a listing ran, a listing short of its total, and the destructor.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "metastore/tests/support/MetaDataCloudTest.h"

using namespace sessiontest;
using metastoretest::MetaDataCloudTest;

namespace {

// Widens char by char without decoding, so it is right for plain ASCII alone. The ids, digits and
// empty strings compared here all fit that.
std::u16string u16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::vector<std::u16string> strings(const std::vector<std::string>& texts) {
    std::vector<std::u16string> out;
    for (const std::string& t : texts) out.push_back(u16(t));
    return out;
}

// The result is in text order, not number order: "item10" comes before "item2". It can be compared
// with cachedNames() as long as that gives its names in the same order.
std::vector<std::string> prefixed(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
    std::sort(out.begin(), out.end());
    return out;
}

class CacheMetaDataRefreshTest : public MetaDataCloudTest {};

// With true as its second argument flushCache returns the refresh's own result, and the rows can
// be read as soon as it returns. No wait for the worker is needed.
TEST_F(CacheMetaDataRefreshTest, ASynchronousRefreshPagesThroughTheFolderAndStoresEveryChildAndTheCount) {
    const int64_t big = newFolder("big");
    addChildren(big, 2500, "item");
    ASSERT_EQ(cache().flushCache(folder(big), true), 0);
    // 2500 children at 1000 a page take three requests. The last brings 500 rows and reaches the
    // total, so offset 3000 is not asked for.
    EXPECT_EQ(listedOffsets(big), (std::vector<int64_t>{0, 1000, 2000}));
    EXPECT_EQ(cachedNames(big), prefixed("item", 2500));

    // The root row holds the folder only once the root was listed: a folder of its own row counts.
    ASSERT_EQ(cache().flushCache(folder(0), true), 0);
    // The folder is listed a second time because the count is kept in the folder's own row. That
    // row came with the root listing just above, after the first refresh of the folder.
    ASSERT_EQ(cache().flushCache(folder(big), true), 0);
    EXPECT_EQ(storedCount(big), 2500);
    // The list is not cleared between the three calls: listPage adds to what is there, so 1000 +
    // 1000 + 500 rows make 2500.
    std::list<FILE_DIR_INFO> rows;
    int64_t count = -1;
    const size_t before = listings(big);
    for (int64_t offset : {0, 1000, 2000}) {
        PageParam page;
        page.offset = offset;
        page.limit = 1000;
        ASSERT_EQ(cache().listPage(big, rows, page, count), 0);
    }
    EXPECT_EQ(rows.size(), 2500u);
    EXPECT_EQ(count, 2500);
    EXPECT_EQ(listings(big), before);  // pages come from the cache alone

    // An empty listing still makes the folder known, with no children.
    const int64_t empty = newFolder("empty");
    ASSERT_EQ(cache().flushCache(folder(0), true), 0);
    // A count of -1 means that the children were never listed, while 0 means listed and empty. The
    // root listing writes the folder's row without knowing its children.
    EXPECT_EQ(storedCount(empty), -1);
    ASSERT_EQ(cache().flushCache(folder(empty), true), 0);
    EXPECT_EQ(storedCount(empty), 0);
}

TEST_F(CacheMetaDataRefreshTest, ABackgroundRefreshWritesOnlyWhatChangedAndAnnouncesItOnce) {
    const int64_t parent = newFolder("docs");
    const std::vector<int64_t> ids = addChildren(parent, 5, "doc");
    ASSERT_EQ(cache().flushCache(folder(0), true), 0);
    ASSERT_EQ(cache().flushCache(folder(parent), true), 0);
    // Recording starts after the two setup refreshes, so their first writes of the rows do not
    // show up in the list compared below.
    recordWrites();

    // One child renamed and one removed leave three of the five untouched. A refresh that rewrote
    // those too would show more than one "write:" entry.
    renameOnServer(file(ids[1], parent), L"doc1-renamed");
    removeOnServer(file(ids[2], parent));
    ASSERT_EQ(cache().flushCache(folder(parent), false), 0);
    ASSERT_TRUE(waitForWorker(parent));
    // The order matters as well: the deletion, then the changed row, then the count of the parent,
    // which goes from 5 to 4.
    EXPECT_EQ(takeWrites(), (std::vector<std::string>{"delete:" + std::to_string(ids[2]),
                                                      "write:" + std::to_string(ids[1]),
                                                      "count:" + std::to_string(parent)}));
    EXPECT_EQ(storedCount(parent), 4);
    auto changed = delivered(118);
    ASSERT_EQ(changed.size(), 1u);
    // The strings are the owner kind, the owner's id and the folder's id, and the other five stay
    // empty. The kind is "0" for the signed-in user's own files.
    EXPECT_EQ(changed[0].strings,
              strings({"0", std::to_string(kAlice), std::to_string(parent), "", "", "", "", ""}));

    // Nothing changed: nothing written, nothing announced.
    ASSERT_EQ(cache().flushCache(folder(parent), false), 0);
    ASSERT_TRUE(waitForWorker(parent, 2));
    EXPECT_TRUE(takeWrites().empty());
    // delivered() still holds the message of the first refresh, so 1 here means that the second
    // one added none. takeWrites(), in contrast, was emptied by the earlier call.
    EXPECT_EQ(delivered(118).size(), 1u);
}

TEST_F(CacheMetaDataRefreshTest, AFolderTheServerNoLongerHasAnswers1404AndKeepsItsRows) {
    const int64_t gone = newFolder("gone");
    addChildren(gone, 2, "x");
    ASSERT_EQ(cache().flushCache(folder(gone), true), 0);
    removeOnServer(folder(gone));

    // The synchronous call hands the error back. The background call below answers 0 because it
    // merely accepts the request, and its failure shows in the 1004 message alone.
    EXPECT_EQ(cache().flushCache(folder(gone), true), -1404);
    ASSERT_EQ(cache().flushCache(folder(gone), false), 0);
    ASSERT_TRUE(waitForWorker(gone));
    const auto posted = delivered(1004);
    // One message comes from the synchronous refresh and one from the background refresh. Both
    // name the owner and the folder.
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& p : posted)
        EXPECT_EQ(p.strings, strings({std::to_string(kAlice), std::to_string(gone), "", "", "", "", "", ""}));
    // The missing folder is reported but its children x0 and x1 stay cached, and since no row
    // changed there is no 118 message either.
    EXPECT_EQ(cachedNames(gone), prefixed("x", 2));
    EXPECT_TRUE(delivered(118).empty());
}

TEST_F(CacheMetaDataRefreshTest, RequestsWhileARefreshRunsLeaveOnlyTheLastOneWaiting) {
    const int64_t a = newFolder("a"), b = newFolder("b"), c = newFolder("c"), d = newFolder("d");
    for (int64_t f : {a, b, c, d}) addChildren(f, 1, "in");
    delayListing(a, 3000);
    ASSERT_EQ(cache().flushCache(folder(a), false), 0);
    // The requests below must meet a refresh that is really running. Without this wait, b could
    // arrive before the worker had asked the server for a.
    ASSERT_TRUE(waitFor([&] { return listings(a) == 1; }));
    // There is a single waiting place: b takes it, c replaces b and d replaces c. The request for
    // a is dropped because a is the folder under way, so it does not push d out.
    for (int64_t f : {b, c, d, a}) ASSERT_EQ(cache().flushCache(folder(f), false), 0);
    ASSERT_TRUE(waitForWorker(d));

    EXPECT_EQ(listings(a), 1u);  // the request for the folder under way was dropped
    EXPECT_EQ(listings(b), 0u);
    EXPECT_EQ(listings(c), 0u);
    EXPECT_EQ(listings(d), 1u);
    // Three lines for four requests: b, c and d each log that they wait behind a, and the dropped
    // request for a logs nothing.
    EXPECT_EQ(logCount("wait last saveCache. last parentId:" + std::to_string(a)), 3u);
    std::vector<std::u16string> announced;
    for (const auto& r : delivered(118)) announced.push_back(r.strings.at(2));
    // The order shows that d ran after a had finished, and that the replaced folders b and c were
    // never announced.
    EXPECT_EQ(announced, strings({std::to_string(a), std::to_string(d)}));
}

TEST_F(CacheMetaDataRefreshTest, ARowThatFlushFileInfoRewroteDuringABackgroundListingStays) {
    const int64_t parent = newFolder("p");
    const std::vector<int64_t> ids = addChildren(parent, 3, "f");
    ASSERT_EQ(cache().flushCache(folder(parent), true), 0);

    // Background: the listing was read before the rename; the re-read row is the fresher one.
    delayListing(parent, 4000);
    ASSERT_EQ(cache().flushCache(folder(parent), false), 0);
    // The synchronous setup made the first listing, so a count of 2 shows that the background
    // request has reached the server. A rename before that point could already be part of its
    // answer.
    ASSERT_TRUE(waitFor([&] { return listings(parent) == 2; }));
    renameOnServer(file(ids[0], parent), L"fresh");
    ASSERT_EQ(cache().flushFileInfo(file(ids[0], parent)), 0);
    ASSERT_TRUE(waitForWorker(parent));
    // The listing still carries the old name f0. Storing it would undo what flushFileInfo has just
    // written, so the background refresh leaves that row alone.
    EXPECT_EQ(cachedNames(parent), (std::vector<std::string>{"f1", "f2", "fresh"}));

    // Synchronous: the listing wins.
    renameOnServer(file(ids[0], parent), L"listed");
    delayListing(parent, 4000);
    // A synchronous refresh blocks its caller until the listing is stored, so it runs on a thread
    // of its own while the test renames the file and re-reads the row.
    std::thread refresh([&] { EXPECT_EQ(cache().flushCache(folder(parent), true), 0); });
    ASSERT_TRUE(waitFor([&] { return listings(parent) == 3; }));
    renameOnServer(file(ids[0], parent), L"later");
    ASSERT_EQ(cache().flushFileInfo(file(ids[0], parent)), 0);
    refresh.join();
    // flushFileInfo had put "later" into the row, but the synchronous refresh stores its listing
    // over it, and that listing was read while the name was "listed".
    EXPECT_EQ(cachedNames(parent), (std::vector<std::string>{"f1", "f2", "listed"}));
}

TEST_F(CacheMetaDataRefreshTest, FlushFileInfoRewritesTheRowAndResetsAFoldersCount) {
    const int64_t parent = newFolder("q");
    // The last argument 0 makes the child a folder. Left out, as for doc below, it makes a file.
    const int64_t sub = addChildren(parent, 1, "sub", 0).at(0);
    const int64_t doc = addChildren(parent, 1, "doc").at(0);
    addChildren(sub, 3, "s");
    ASSERT_EQ(cache().flushCache(folder(parent), true), 0);
    Path subPath = folder(sub);
    // The path needs its real parent here, because flushFileInfo below rewrites the row that sub
    // has among the children of q.
    subPath.parentId = parent;
    ASSERT_EQ(cache().flushCache(subPath, true), 0);
    // One refresh of sub is enough to store its count, since its row already came with the listing
    // of the parent.
    ASSERT_EQ(storedCount(sub), 3);

    // The apostrophe would end an SQL string literal early, so the name reads back whole only if
    // the write quotes or binds it correctly.
    renameOnServer(file(doc, parent), L"doc'2");
    ASSERT_EQ(cache().flushFileInfo(file(doc, parent)), 0);
    ASSERT_EQ(cache().flushFileInfo(subPath), 0);
    EXPECT_EQ(cachedNames(parent), (std::vector<std::string>{"doc'2", "sub0"}));
    // Rewriting a folder's row gives up its count of 3. The folder then counts as not listed until
    // the next flushCache on it.
    EXPECT_EQ(storedCount(sub), -1);
    // An item the server does not have leaves the cache as it was.
    EXPECT_EQ(cache().flushFileInfo(file(987654, parent)), 0);
    EXPECT_EQ(cachedNames(parent), (std::vector<std::string>{"doc'2", "sub0"}));
}

TEST_F(CacheMetaDataRefreshTest, AListingShortOfTheTotalItReportsEndsAndStoresWhatCame) {
    const int64_t parent = newFolder("short");
    addChildren(parent, 1000, "e");
    const std::string token = cloud().signIn("alice", "alice-pass");
    ASSERT_FALSE(token.empty());
    // A real page is fetched first so that the scripted answer has rows in the server's own
    // format. Just its totalCount is changed, from 1000 to 5000.
    const auto real = cloud().request("POST", "/ufm/api/v2" + itemsPath(parent), R"({"offset":0,"limit":1000})", token);
    ASSERT_EQ(real.status, 200) << real.body;
    Json::Value claimed = real.json();
    claimed["totalCount"] = 5000;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    Json::Value s;
    s["method"] = "POST";
    s["path"] = "*" + itemsPath(parent);
    s["status"] = 200;
    s["body"] = Json::writeString(builder, claimed);
    // The first script answers a single request. The next requests fall to the empty page below,
    // with enough repeats that a refresh which kept asking would show up as extra offsets.
    s["count"] = 1;
    script(s);
    // Every later page is empty and still claims the same total.
    Json::Value none;
    none["totalCount"] = 5000;
    none["folders"] = Json::Value(Json::arrayValue);
    none["files"] = Json::Value(Json::arrayValue);
    s["body"] = Json::writeString(builder, none);
    s["count"] = 50;
    script(s);
    // The request made directly above would otherwise stand in the journal as one more listing at
    // offset 0.
    cloud().clearJournal();

    ASSERT_EQ(cache().flushCache(folder(0), true), 0);
    ASSERT_EQ(cache().flushCache(folder(parent), true), 0);
    // Offset 1000 is asked for because 1000 rows are fewer than 5000. The empty page ends the
    // listing, where going by the total alone would also ask for 2000, 3000 and 4000.
    EXPECT_EQ(listedOffsets(parent), (std::vector<int64_t>{0, 1000}));
    EXPECT_EQ(cachedNames(parent).size(), 1000u);
    // The stored count is the number of rows received, not the total that the server claimed.
    EXPECT_EQ(storedCount(parent), 1000);
}

TEST_F(CacheMetaDataRefreshTest, DestroyingTheCacheWaitsForThePageUnderWayAndAsksNoMore) {
    const int64_t parent = newFolder("slow");
    addChildren(parent, 2500, "z");
    delayListing(parent, 1500);
    ASSERT_EQ(cache().flushCache(folder(parent), false), 0);
    ASSERT_TRUE(waitFor([&] { return listings(parent) == 1; }));
    const int64_t other = newFolder("next");
    ASSERT_EQ(cache().flushCache(folder(other), false), 0);  // waits, never started
    // The destructor runs while the first of three pages is still delayed. It lets that request
    // end, but neither the page at offset 1000 nor the waiting folder is asked for.
    dropCache();
    EXPECT_EQ(listings(parent), 1u);
    EXPECT_EQ(listings(other), 0u);
    // A listing that was cut short stores nothing, so the first 1000 rows do not pass for the
    // whole folder.
    EXPECT_TRUE(cachedNames(parent).empty());
}

TEST_F(CacheMetaDataRefreshTest, AStoreThatFailsHalfWayLeavesTheFolderAsItWas) {
    const int64_t parent = newFolder("failing");
    const std::vector<int64_t> ids = addChildren(parent, 3, "g");
    ASSERT_EQ(cache().flushCache(folder(0), true), 0);
    ASSERT_EQ(cache().flushCache(folder(parent), true), 0);
    const int64_t added = addChildren(parent, 1, "h").at(0);
    // The next listing now differs in two ways: g0 has a new name and h0 is a new child. The write
    // of g0 succeeds before the one of h0 is refused.
    renameOnServer(file(ids[0], parent), L"g0-renamed");
    // The database refuses the row of the new child, the last one the listing writes.
    probe().exec("CREATE TRIGGER refuse AFTER INSERT ON tb_CMD_v3 WHEN new.id = " + std::to_string(added) +
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    struct Case {
        const char* what;
        bool synchronous;
    };
    for (const Case& c : {Case{"synchronous", true}, Case{"background", false}}) {
        SCOPED_TRACE(c.what);
        const int result = cache().flushCache(folder(parent), c.synchronous);
        if (c.synchronous) {
            // -9300 is the database error as the caller sees it. The background run has no caller
            // to tell, so there the rows and the count are the evidence.
            EXPECT_EQ(result, -9300);
        } else {
            ASSERT_TRUE(waitForWorker(parent));
        }
        // Neither the deletions nor the rewritten rows nor the count stayed.
        EXPECT_EQ(cachedNames(parent), prefixed("g", 3));
        // A count of 4 would mean that the number of children had been stored apart from the rows.
        EXPECT_EQ(storedCount(parent), 3);
    }
    EXPECT_TRUE(delivered(118).empty());

    // flushFileInfo answers 0 and leaves the cache usable.
    probe().exec("DROP TRIGGER refuse");
    // The trigger now refuses g0 itself, the one row that flushFileInfo writes for this path.
    probe().exec("CREATE TRIGGER refuse AFTER INSERT ON tb_CMD_v3 WHEN new.id = " + std::to_string(ids[0]) +
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(cache().flushFileInfo(file(ids[0], parent)), 0);
    EXPECT_EQ(cachedNames(parent), prefixed("g", 3));
    probe().exec("DROP TRIGGER refuse");
    // With the trigger gone, one refresh catches up on both changes, which shows that the failed
    // stores left no transaction open in the way.
    ASSERT_EQ(cache().flushCache(folder(parent), true), 0);
    EXPECT_EQ(cachedNames(parent), (std::vector<std::string>{"g0-renamed", "g1", "g2", "h0"}));
}

}  // namespace
