/*
 * Runs share link JSON through the JsonParser readers for single links, link lists, shared nodes,
 * approval entries, the sharing permission and the send result. Records are often filled with
 * markers first, so a field that a reader skips can be told from one it sets to 0. The return
 * value means different things: a status for most readers, a number of entries for parseApplyInfo,
 * and the permission itself for parseAllowShareLink. Output containers are appended to, so a
 * caller that reuses one keeps its old elements.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserShareLinks.h"
#include "cloudwire/codec/tests/CodecTestKit.h"
#include "cloudwire/model/FileItem.h"

namespace {

using codectest::kEpoch;
using codectest::reply;

// Link times arrive in milliseconds and are stored in units 10000 times finer, counted from
// kEpoch; an expireAt of 2000 becomes kEpoch + 20000000.
constexpr int64_t kOneMs = 10000;

// "iNodeId" and "nodeId" hold different numbers so that a test can tell which key a reader used.
// The identities mix a proper entry, one with a number, an empty object and a bare text, because
// each kind is handled in its own way.
const char* const kFullLink = R"({"id":"L1","iNodeId":11,"nodeId":12,"ownedBy":13,"url":"https://l/L1",
    "plainAccessCode":"k","accessCodeMode":"mail","effectiveAt":0,"expireAt":2000,"createdAt":3000,
    "modifiedAt":4000,"createdBy":-14,"modifiedBy":15,"creator":"ann","role":"viewer","downLoadTimes":16,
    "downLoadRealTimes":17,"approval_no":"F-1","approval_status":18,
    "identities":[{"identity":"a@x"},{"identity":5},{},"text"]})";

// A link whose every field holds a marker, to see which fields a reader leaves alone.
ShareLinkNode markedLink() {
    // The values -99 and "old" do not occur in the test replies, so finding one after parsing
    // means the reader did not write that field.
    ShareLinkNode link;
    link.identities = {"kept"};
    link.id = "old";
    link.nodeId = link.ownedBy = link.createdBy = link.modifiedBy = -99;
    link.effectiveAt = link.expireAt = link.createdAt = link.modifiedAt = -99;
    link.url = link.plainAccessCode = link.accessCodeMode = link.creator = link.role = link.approvalNo =
        "old";
    link.downLoadTimes = link.downLoadRealTimes = link.approvalStatus = -99;
    return link;
}

TEST(JsonParserShareLinksTest, SingleLinkReadersTakeTheirOwnKeys) {
    // The first reader leaves accessCodeMode, role, the real download count, both approval fields
    // and the identities at their markers, although the reply holds all of them.
    ShareLinkNode a = markedLink();
    ASSERT_EQ(JsonParser::parseShareLinkNode(*reply(kFullLink), a), 0);
    EXPECT_EQ(a.id, "L1");
    EXPECT_EQ(a.nodeId, 11);  // "iNodeId"
    EXPECT_EQ(a.ownedBy, 13);
    EXPECT_EQ(a.url, "https://l/L1");
    EXPECT_EQ(a.plainAccessCode, "k");
    EXPECT_EQ(a.accessCodeMode, "old");
    EXPECT_EQ(a.effectiveAt, 0);  // 0 means unlimited and stays 0
    EXPECT_EQ(a.expireAt, kEpoch + 2000 * kOneMs);
    EXPECT_EQ(a.createdAt, kEpoch + 3000 * kOneMs);
    EXPECT_EQ(a.modifiedAt, kEpoch + 4000 * kOneMs);
    EXPECT_EQ(a.createdBy, 0);  // negative reads 0
    EXPECT_EQ(a.modifiedBy, 15);
    EXPECT_EQ(a.creator, "ann");
    EXPECT_EQ(a.role, "old");
    EXPECT_EQ(a.downLoadTimes, 16);
    EXPECT_EQ(a.downLoadRealTimes, -99);
    EXPECT_EQ(a.approvalNo, "old");
    EXPECT_EQ(a.approvalStatus, -99);
    EXPECT_EQ(a.identities.size(), 1u);

    ShareLinkNode b = markedLink();
    // This reader also fills the access code mode, role, approval fields and identities, but still
    // skips downLoadRealTimes.
    ASSERT_EQ(JsonParser::parseShareLinkNodeV2(*reply(kFullLink), b), 0);
    EXPECT_EQ(b.nodeId, 12);  // "nodeId"
    EXPECT_EQ(b.accessCodeMode, "mail");
    EXPECT_EQ(b.role, "viewer");
    EXPECT_EQ(b.approvalNo, "F-1");
    EXPECT_EQ(b.approvalStatus, 18);
    EXPECT_EQ(b.downLoadRealTimes, -99);
    // Appended after what the link held; an entry without a text identity adds an empty one,
    // an entry that is not an object adds nothing.
    EXPECT_EQ(b.identities, (std::vector<std::string>{"kept", "a@x", "", ""}));

    ShareLinkNode c = markedLink();
    // The call needs a FileItem argument; the test makes no claim about what happens to it.
    FileItem unused;
    ASSERT_EQ(
        JsonParser::parseFileInfoByShareLink(*reply(R"({"id":"L2","iNodeId":21,"expireAt":0})"), c, unused),
        0);
    EXPECT_EQ(c.id, "L2");
    EXPECT_EQ(c.nodeId, 21);
    // The reply has no effectiveAt, so the missing time reads as 0 and is converted to kEpoch. The
    // two readers above keep 0 as "unlimited", so code that compares these fields must know which
    // reader filled them.
    EXPECT_EQ(c.effectiveAt, kEpoch);  // always converted here
    EXPECT_EQ(c.expireAt, kEpoch);
    EXPECT_EQ(c.createdBy, -99);
    EXPECT_EQ(c.downLoadTimes, -99);
    EXPECT_EQ(c.role, "old");
}

TEST(JsonParserShareLinksTest, SingleLinkOfBrokenReplies) {
    for (const char* text : codectest::kBrokenReplies) {
        SCOPED_TRACE(text);
        ShareLinkNode link;
        const int want = codectest::unreadable::resultFor(text);
        EXPECT_EQ(JsonParser::parseShareLinkNodeV2(*reply(text), link), want);
        // A missing effectiveAt stays 0, whereas a missing createdAt is converted to kEpoch
        // whenever the reply could be read.
        EXPECT_EQ(link.effectiveAt, 0);
        // A reply that is not JSON leaves the record as constructed.
        EXPECT_EQ(link.createdAt, want != 0 ? 0 : kEpoch);
        EXPECT_TRUE(link.identities.empty());
    }
}

TEST(JsonParserShareLinksTest, LinkList) {
    std::vector<ShareLinkNode> links(1);
    int64_t total = 0;
    const std::string json = std::string(R"({"totalCount":3,"links":[)") + kFullLink +
                             R"(,{"effectiveAt":-1000,"createdBy":"7"},42]})";
    ASSERT_EQ(JsonParser::parseShareLinkNodeList(*reply(json), links, total), 0);
    EXPECT_EQ(total, 3);
    ASSERT_EQ(links.size(), 3u);
    const ShareLinkNode& a = links[1];
    EXPECT_EQ(a.nodeId, 11);
    EXPECT_EQ(a.createdBy, -14);  // the list keeps negative numbers
    EXPECT_EQ(a.accessCodeMode, "mail");
    EXPECT_EQ(a.downLoadRealTimes, 17);
    EXPECT_EQ(a.approvalNo, "F-1");
    EXPECT_EQ(a.approvalStatus, 18);
    EXPECT_EQ(a.effectiveAt, 0);
    EXPECT_EQ(a.identities, (std::vector<std::string>{"a@x", "", ""}));
    const ShareLinkNode& b = links[2];
    // Only 0 means unlimited; a negative time is converted like any other and lands before kEpoch.
    EXPECT_EQ(b.effectiveAt, kEpoch - 1000 * kOneMs);
    // An id written as the text "7" is not converted to a number; it reads 0.
    EXPECT_EQ(b.createdBy, 0);
    EXPECT_EQ(b.createdAt, kEpoch);

    std::vector<ShareLinkNode> none;
    // An object in place of the links array gives no links and no error. The total 4000000000
    // would fit in 32 unsigned bits but not in signed ones, so it reads 0.
    EXPECT_EQ(
        JsonParser::parseShareLinkNodeList(*reply(R"({"totalCount":4000000000,"links":{}})"), none, total),
        0);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(none.empty());
}

TEST(JsonParserShareLinksTest, DistributedNodes) {
    // One node is already present and two objects follow; the entry true is skipped, so the size
    // is 3.
    std::list<MyShareNode> nodes(1);
    int64_t total = 0;
    ASSERT_EQ(
        JsonParser::parseMyShareNodeList(
            *reply(R"({"totalCount":2,"contents":[{"nodeId":5,"type":1,"name":"a","size":9,"extraType":"x",
                  "parent":3,"linkCount":4},{"name":"b"},true]})"),
            nodes, total),
        0);
    EXPECT_EQ(total, 2);
    ASSERT_EQ(nodes.size(), 3u);
    auto it = std::next(nodes.begin());
    EXPECT_EQ(it->nodeId, 5);
    EXPECT_EQ(it->type, 1);
    EXPECT_EQ(it->name, "a");
    EXPECT_EQ(it->size, 9);
    EXPECT_EQ(it->extraType, "x");
    EXPECT_EQ(it->parent, -1);  // not read
    // The reply says linkCount 4, but this reader does not take it; parseFilesHadShareLink below
    // does.
    EXPECT_EQ(it->linkCount, 0);
    ++it;
    EXPECT_EQ(it->nodeId, 0);  // missing reads 0, not the default -1
    EXPECT_EQ(it->type, 0);
}

TEST(JsonParserShareLinksTest, FilesWithLinks) {
    // A zero, missing or unreadable total gives -4 and no nodes, even if files are listed.
    // Otherwise folders come before files whatever their order in the JSON, so "f1", which is
    // written first, ends up last. A "folders" value that is not an array is passed over, and the
    // files are still read.
    struct Case {
        const char* name;
        std::string json;
        int result;
        int64_t total;
        std::vector<std::string> names;
    } cases[] = {
        {"zero total", R"({"totalCount":0,"files":[{"name":"f"}]})", -4, 0, {}},
        {"no total", R"({"files":[{"name":"f"}]})", -4, 0, {}},
        {"html", "<html>", -4, 0, {}},
        {"folders before files",
         R"({"totalCount":3,"files":[{"name":"f1"}],"folders":[{"name":"d1"},{"name":"d2"}]})",
         0,
         3,
         {"d1", "d2", "f1"}},
        {"garbage skipped", R"({"totalCount":1,"files":[1,{"name":"f"}],"folders":"x"})", 0, 1, {"f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<MyShareNode> nodes;
        int64_t total = 77;
        EXPECT_EQ(JsonParser::parseFilesHadShareLink(*reply(c.json), nodes, total), c.result);
        EXPECT_EQ(total, c.total);
        std::vector<std::string> names;
        for (const MyShareNode& n : nodes) names.push_back(n.name);
        EXPECT_EQ(names, c.names);
    }

    std::list<MyShareNode> nodes;
    int64_t total = 0;
    // Folder and file carry the same keys, so the differences below come from the reader and not
    // from the data.
    ASSERT_EQ(JsonParser::parseFilesHadShareLink(*reply(R"({"totalCount":2,
                  "folders":[{"id":1,"parent":2,"type":0,"size":3,"linkCount":4,"pathStr":"/a","fictitiousTag":1}],
                  "files":[{"id":5,"parent":6,"type":1,"size":7,"linkCount":8,"pathStr":"/b","fictitiousTag":1}]})"),
                                                 nodes, total),
              0);
    ASSERT_EQ(nodes.size(), 2u);
    const MyShareNode& folder = nodes.front();
    EXPECT_EQ(folder.nodeId, 1);
    EXPECT_EQ(folder.parent, 2);
    EXPECT_EQ(folder.size, 3);
    EXPECT_EQ(folder.linkCount, 4);
    EXPECT_EQ(folder.pathStr, "/a");
    EXPECT_EQ(folder.fictitiousTag, 1);
    // No such key is in the reply; the reader itself marks folders as "batch" and leaves the text
    // empty for files.
    EXPECT_EQ(folder.extraType, "batch");
    const MyShareNode& file = nodes.back();
    EXPECT_EQ(file.nodeId, 5);
    // For files, parent, pathStr and fictitiousTag are ignored even when present, so parent is -1
    // and not 6.
    EXPECT_EQ(file.parent, -1);
    EXPECT_EQ(file.type, 1);
    EXPECT_EQ(file.linkCount, 8);
    EXPECT_EQ(file.pathStr, "");
    EXPECT_EQ(file.fictitiousTag, 0);
    EXPECT_EQ(file.extraType, "");
}

TEST(JsonParserShareLinksTest, ApprovalFlow) {
    // The result is the number of entries added, so 0 can mean an empty array or a root that is no
    // array. Entries that are not objects are not counted: the last case holds three and returns
    // 1.
    struct Case {
        const char* name;
        std::string json;
        int result;
    } cases[] = {
        {"three entries", R"([{"no":"1"},{"no":"2"},{"no":"3"}])", 3},
        {"empty array", "[]", 0},
        {"not json", "<html>", 0},
        {"object root", R"({"no":"1"})", 0},
        {"garbage entries skipped", R"([1,{"no":"1"},"x"])", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ApplyList> entries(1);
        // The helper may replace the expected count with an error code for text that cannot be
        // read.
        const int want = codectest::unreadable::resultFor(c.json, c.result);
        EXPECT_EQ(JsonParser::parseApplyInfo(*reply(c.json), entries), want);
        // A negative result is a code and not a count, so it must stand for no added entries;
        // adding it to the unsigned 1 would wrap around.
        EXPECT_EQ(entries.size(), 1u + (want < 0 ? 0 : want));
    }
    std::vector<ApplyList> entries;
    ASSERT_EQ(JsonParser::parseApplyInfo(
                  *reply(R"([{"no":"N","isStartInMobile":1,"isBatchStart":0,"publish":2,"idx":3,"name":"审批",
                  "designerNo":"D","designerName":"Dan","flowMark":"M"},{}])"),
                  entries),
              2);
    EXPECT_EQ(entries[0].no, "N");
    EXPECT_EQ(entries[0].isStartInMobile, 1);
    EXPECT_EQ(entries[0].isBatchStart, 0);
    EXPECT_EQ(entries[0].publish, 2);
    EXPECT_EQ(entries[0].idx, 3);
    EXPECT_EQ(entries[0].name, "审批");
    EXPECT_EQ(entries[0].designerNo, "D");
    EXPECT_EQ(entries[0].designerName, "Dan");
    EXPECT_EQ(entries[0].flowMark, "M");
    EXPECT_EQ(entries[1].isStartInMobile, 0);  // set from the element, not the default -1
    EXPECT_EQ(entries[1].isBatchStart, 0);
}

// Whether the account may share: only a complete, well-formed reply can allow it.
TEST(JsonParserShareLinksTest, AllowShare) {
    // The result is 0 for allowed, -1 for forbidden and -1000 for a reply that cannot be read as
    // an array. The first entry with the account's id decides, and its value must be exactly the
    // text "0"; "00", an empty text and the number 0 all forbid. If the account is not listed, the
    // result is 0. Text after the closing bracket spoils the whole reply: in the trailing garbage
    // case the array alone would give 0, although an entry for account 7 with "1" follows it.
    struct Case {
        const char* name;
        std::string json;
        int result;
    } cases[] = {
        {"allowed", R"([{"accountId":7,"value":"0"}])", 0},
        {"forbidden", R"([{"accountId":7,"value":"1"}])", -1},
        {"zero twice", R"([{"accountId":7,"value":"00"}])", -1},
        {"empty value", R"([{"accountId":7,"value":""}])", -1},
        {"number value", R"([{"accountId":7,"value":0}])", -1},
        {"missing value", R"([{"accountId":7}])", -1},
        {"first match decides", R"([{"accountId":7,"value":"1"},{"accountId":7,"value":"0"}])", -1},
        {"account not listed", R"([{"accountId":8,"value":"1"}])", 0},
        {"empty array", "[]", 0},
        {"garbage entries skipped", R"([5,"x",{"accountId":7,"value":"1"}])", -1},
        {"empty reply", "", -1000},
        {"html", "<html>denied</html>", -1000},
        {"object instead of array", R"({"keyarry":[{"accountId":7,"value":"1"}]})", -1000},
        {"cut short before the entry", R"([{"accountId":8,"value":"0"},{"accountId":7,"val)", -1000},
        {"trailing garbage", R"([{"accountId":8,"value":"0"}] ,{"accountId":7,"value":"1"}])", -1000},
        {"text spliced to end the array", R"([]}, {"keyarry": [{"accountId":7,"value":"0"}])", -1000},
        {"nesting beyond any limit", codectest::deepArrays(100000), -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonParser::parseAllowShareLink(*reply(c.json), 7), c.result);
    }
    // A buffer that was never filled gives the same result as an empty reply.
    DATA_BUFFER_STRU empty;
    EXPECT_EQ(JsonParser::parseAllowShareLink(empty, 7), -1000);
}

TEST(JsonParserShareLinksTest, SendResult) {
    // The call returns 0 in all these cases, even for an empty reply, so the return value does not
    // show whether a result was found. The text is replaced only when "sendResult" holds a text; a
    // number, a missing key or an array root leaves it alone.
    struct Case {
        const char* json;
        std::string result;
    } cases[] = {
        {R"({"sendResult":"ok"})", "ok"},
        {R"({"sendResult":1})", "before"},
        {R"({"other":"x"})", "before"},
        {"[\"sendResult\"]", "before"},
        {"", "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Presetting the text is how a caller can notice that nothing was read.
        std::string result = "before";
        EXPECT_EQ(JsonParser::parseSendResult(*reply(c.json), result), 0);
        EXPECT_EQ(result, c.result);
    }
}

}  // namespace
