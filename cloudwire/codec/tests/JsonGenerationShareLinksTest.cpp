/*
 * Checks the request bodies for creating, changing, mailing and listing share links, and the
 * conversion of a link request into a link. Times on links enter as FILETIME ticks and leave as
 * milliseconds since 1970, but the writers differ in how they treat an unset time of -1. Short
 * bodies are compared as exact text; longer ones are parsed again and checked by key and value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/JsonGenerationShareLinks.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::kEpoch;
using codectest::keysOf;
using codectest::write;
using codectest::writeParsed;
using codectest::Writer;

// FILETIME counts in steps of 100 nanoseconds, so 10000 of them make one millisecond.
constexpr int64_t kOneMs = 10000;

// Only -1 counts as unset and drops the key; 0 is a real time and is sent as 0. Parts of a
// millisecond are cut off: 9999 ticks after the epoch give 0, while 10000 give 1.
TEST(JsonGenerationShareLinksTest, ShortLinkBodyLeavesUnsetTimesOut) {
    struct Case {
        const char* name;
        int64_t effectiveAt;
        int64_t expireAt;
        std::string text;
    } cases[] = {
        {"start unset", -1, 0, "{\n   \"expireAt\" : 0,\n   \"plainAccessCode\" : \"ab1\"\n}\n"},
        {"both unset", -1, -1, "{\n   \"plainAccessCode\" : \"ab1\"\n}\n"},
        {"both set", kEpoch + kOneMs, kEpoch + 9999,
         "{\n   \"effectiveAt\" : 1,\n   \"expireAt\" : 0,\n   \"plainAccessCode\" : \"ab1\"\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareLinkNode link;
        link.plainAccessCode = "ab1";
        link.effectiveAt = c.effectiveAt;
        link.expireAt = c.expireAt;
        EXPECT_EQ(write([&](DATA_BUFFER_STRU& b) { return JsonGeneration::genShareLinkNode(link, b); }),
                  c.text);
    }
}

// Unlike the short body, this one sends all nine keys even when nothing is set, and a time of -1
// becomes 0 instead of being left out.
TEST(JsonGenerationShareLinksTest, FullLinkBody) {
    ShareLinkNode link;
    link.effectiveAt = -1;
    link.expireAt = -1;
    EXPECT_EQ(
        write([&](DATA_BUFFER_STRU& b) { return JsonGeneration::genShareLinkNodeV2(link, b); }),
        "{\n   \"accessCodeMode\" : \"\",\n   \"downLoadTimes\" : 0,\n   \"effectiveAt\" : 0,\n"
        "   \"expireAt\" : 0,\n   \"flowNo\" : \"\",\n   \"identities\" : [],\n   \"language\" : \"zh\",\n"
        "   \"plainAccessCode\" : \"\",\n   \"role\" : \"\"\n}\n");

    link.identities = {"a@x", "b@x"};
    // 2000 * 10000 ticks after the epoch, which must come out as 2000 milliseconds.
    link.effectiveAt = kEpoch + 2000 * kOneMs;
    link.expireAt = 0;
    link.role = "viewer";
    link.accessCodeMode = "mail";
    link.downLoadTimes = 5000000000LL;
    // Sent under another name: the key in the body is flowNo.
    link.approvalNo = "F-1";
    // The body has no key for the id, so the list of keys below must stay the same with it set.
    link.id = "not sent";
    const Json::Value body =
        writeParsed([&](DATA_BUFFER_STRU& b) { return JsonGeneration::genShareLinkNodeV2(link, b); });
    EXPECT_EQ(
        keysOf(body),
        "accessCodeMode,downLoadTimes,effectiveAt,expireAt,flowNo,identities,language,plainAccessCode,role,");
    ASSERT_EQ(body["identities"].size(), 2u);
    // Each plain string is wrapped in an object of its own with the single key "identity".
    EXPECT_EQ(keysOf(body["identities"][0]), "identity,");
    EXPECT_EQ(body["identities"][0]["identity"].asString(), "a@x");
    EXPECT_EQ(body["identities"][1]["identity"].asString(), "b@x");
    EXPECT_EQ(body["effectiveAt"].asInt64(), 2000);
    EXPECT_EQ(body["expireAt"].asInt64(), 0);  // FILETIME 0 lies before 1970
    EXPECT_EQ(body["downLoadTimes"].asInt64(), 5000000000LL);
    EXPECT_EQ(body["flowNo"].asString(), "F-1");
}

// The start of -1 is sent as 0 here, where genShareLinkNode would drop the key. The end lies 3 *
// 10000 ticks after the epoch and is sent as 3.
TEST(JsonGenerationShareLinksTest, CreateLinkHasNoUnsetCase) {
    ShareLinkNodeEx request;
    request.plainAccessCode = "c";
    request.effectiveAt = -1;
    request.expireAt = kEpoch + 3 * kOneMs;
    EXPECT_EQ(
        write([&](DATA_BUFFER_STRU& b) { return JsonGeneration::genCreateShareLink("public", request, b); }),
        "{\n   \"access\" : \"public\",\n   \"effectiveAt\" : 0,\n   \"expireAt\" : 3,\n"
        "   \"plainAccessCode\" : \"c\"\n}\n");
}

// The addresses are sent as one string and each is followed by a semicolon, the last one too; no
// addresses give an empty string, not a missing key.
TEST(JsonGenerationShareLinksTest, LinkByMail) {
    struct Case {
        const char* name;
        std::vector<std::string> emails;
        std::string sent;
    } cases[] = {
        {"none", {}, ""},
        {"one", {"a@x"}, "a@x;"},
        {"two", {"a@x", "b@x"}, "a@x;b@x;"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value body = writeParsed([&](DATA_BUFFER_STRU& b) {
            return JsonGeneration::genSendShareLinkByEmailParam("https://l/1", c.emails, b);
        });
        EXPECT_EQ(keysOf(body), "emails,linkUrl,");
        EXPECT_EQ(body["emails"].asString(), c.sent);
        EXPECT_EQ(body["linkUrl"].asString(), "https://l/1");
    }
}

// The kind decides which parameters follow the three common ones, and it is compared with its
// case: "Link" gets the common ones only, as an unknown kind does. For "link", an empty code or
// address and a time of 0 are left out; a negative time is not, so -6 is sent. For "share", the
// code, address and times are ignored even when set.
TEST(JsonGenerationShareLinksTest, MailParametersDependOnTheKind) {
    struct Case {
        const char* name;
        std::string type;
        std::string accessCode;
        std::string linkUrl;
        int64_t start;
        int64_t end;
        std::string names;
    } cases[] = {
        {"link without code or times", "link", "", "https://l", 0, 0, "message,sender,nodeName,linkUrl,"},
        {"link with everything", "link", "k", "https://l", 5, 6,
         "message,sender,nodeName,plainAccessCode,linkUrl,start,end,"},
        {"link with only an end", "link", "", "", 0, -6, "message,sender,nodeName,end,"},
        {"share", "share", "k", "https://l", 5, 6, "message,sender,nodeName,type,ownerId,nodeId,inodeId,"},
        {"kind in other case", "Link", "k", "https://l", 5, 6, "message,sender,nodeName,"},
        {"unknown kind", "", "k", "https://l", 5, 6, "message,sender,nodeName,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmailNode mail;
        mail.type = c.type;
        mail.email = "to@x";
        mail.params.message = "hi";
        mail.params.sender = "ann";
        mail.params.nodeName = "a.txt";
        mail.params.plainAccessCode = c.accessCode;
        mail.params.linkUrl = c.linkUrl;
        // These times are passed on as they are, without the conversion from FILETIME: 5 stays 5.
        mail.params.start = c.start;
        mail.params.end = c.end;
        mail.params.type = 3;
        mail.params.ownerId = 8;
        mail.params.nodeId = 9000000000LL;
        const Json::Value body =
            writeParsed([&](DATA_BUFFER_STRU& b) { return JsonGeneration::genEmailNode(mail, b); });
        EXPECT_EQ(keysOf(body), "mailTo,params,type,");
        EXPECT_EQ(body["type"].asString(), c.type);
        ASSERT_EQ(body["mailTo"].size(), 1u);
        EXPECT_EQ(keysOf(body["mailTo"][0]), "email,");
        EXPECT_EQ(body["mailTo"][0]["email"].asString(), "to@x");
        // Collects the names in the order of the array, so the comparison also fixes the sequence
        // of the parameters and not just their presence.
        std::string names;
        for (const Json::Value& p : body["params"]) {
            EXPECT_EQ(keysOf(p), "name,value,");
            names += p["name"].asString() + ",";
        }
        EXPECT_EQ(names, c.names);
        // A second pass checks values. Names a kind does not send are simply not met here; the
        // comparison above has already settled which ones must be present.
        for (const Json::Value& p : body["params"]) {
            const std::string name = p["name"].asString();
            if (name == "message") {
                EXPECT_EQ(p["value"].asString(), "hi");
            }
            if (name == "start") {
                EXPECT_EQ(p["value"].asInt64(), 5);
            }
            if (name == "end") {
                EXPECT_EQ(p["value"].asInt64(), c.end);
            }
            if (name == "type") {
                EXPECT_EQ(p["value"].asInt(), 3);
            }
            // The one node id is sent twice, under both names.
            if (name == "nodeId" || name == "inodeId") {
                EXPECT_EQ(p["value"].asInt64(), 9000000000LL);
            }
            if (name == "plainAccessCode") {
                EXPECT_TRUE(p["value"].isString());
            }
        }
    }
}

// The body carries the owner as ownedBy and a type of 1 that the caller does not pass. Order and
// thumbnail are written as empty arrays when the page has none.
TEST(JsonGenerationShareLinksTest, FilesWithLinks) {
    PageParam page;
    EXPECT_EQ(
        write([&](DATA_BUFFER_STRU& b) { return JsonGeneration::genListFilesHadShareLink(42, page, b); }),
        "{\n   \"limit\" : 100,\n   \"offset\" : 0,\n   \"order\" : [],\n   \"ownedBy\" : 42,\n"
        "   \"thumbnail\" : [],\n   \"type\" : 1\n}\n");
    page.limit = -1;
    // An entry without a field name is dropped, so the order in the body stays empty although the
    // page holds one element.
    page.order.push_back(OrderParam());
    // The first argument is the height and the second the width.
    page.thumbnail.push_back(ThumbnailParam(96, 48));
    const Json::Value body = writeParsed(
        [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genListFilesHadShareLink(42, page, b); });
    EXPECT_EQ(body["limit"].asUInt64(), 4294967295ULL);
    EXPECT_EQ(body["order"].size(), 0u);
    ASSERT_EQ(body["thumbnail"].size(), 1u);
    EXPECT_EQ(body["thumbnail"][0]["height"].asInt(), 96);
    EXPECT_EQ(body["thumbnail"][0]["width"].asInt(), 48);
}

// The values are copied unchanged, including the unset time of -1, so that the body writers can
// still tell it from a real time.
TEST(JsonGenerationShareLinksTest, RequestBecomesALink) {
    ShareLinkNodeEx request;
    request.identities = {"a", "b"};
    request.plainAccessCode = "k";
    request.effectiveAt = 1;
    request.expireAt = -1;
    request.role = "viewer";
    request.accessCodeMode = "static";
    request.downLoadTimes = 3;
    request.downLoadRealTimes = 4;
    request.approvalNo = "F";
    const ShareLinkNode link = toShareLinkNode(request);
    EXPECT_EQ(link.identities, request.identities);
    EXPECT_EQ(link.plainAccessCode, "k");
    EXPECT_EQ(link.effectiveAt, 1);
    EXPECT_EQ(link.expireAt, -1);
    EXPECT_EQ(link.role, "viewer");
    EXPECT_EQ(link.accessCodeMode, "static");
    EXPECT_EQ(link.downLoadTimes, 3);
    EXPECT_EQ(link.downLoadRealTimes, 4);
    EXPECT_EQ(link.approvalNo, "F");
    // The request sets none of the last three, so they must keep their empty or zero values.
    EXPECT_EQ(link.id, "");
    EXPECT_EQ(link.nodeId, 0);
    EXPECT_EQ(link.createdAt, 0);
}

}  // namespace
