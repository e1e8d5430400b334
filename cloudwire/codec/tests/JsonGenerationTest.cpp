/*
 * Checks the request bodies that JsonGeneration writes for login, sharing, upload, listing, search
 * and folder calls. The local write() runs a writer lambda, verifies the buffer it leaves and
 * hands back the text, which one test compares character by character and the other as parsed
 * JSON. Request objects are built first and captured by reference in the table rows, so they must
 * outlive the table, and changing one of them affects each row that uses it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonGeneration.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::bodyText;
using codectest::parse;

// Origin of the time values given to genUploadReq and genNewFolder. These writers send (value -
// kEpoch) / 10000 rounded down: kEpoch + 20000 becomes 2 and kEpoch + 9999 becomes 0. The values 0
// and -1, which lie before it, go out as 0.
constexpr int64_t kEpoch = 116444736000000000LL;

// Uses EXPECT rather than ASSERT because a function that returns a value cannot contain a fatal
// gtest assertion; a failed check is recorded and the text is still returned.
std::string write(const std::function<int(DATA_BUFFER_STRU&)>& writer) {
    DATA_BUFFER_STRU body;
    EXPECT_EQ(writer(body), 0);
    // The buffer names the function that must free its data, so the writer has to allocate with
    // malloc or a relative of it.
    EXPECT_EQ(body.release, &free);
    // size counts the closing zero byte, so the last byte inside the buffer is that terminator,
    // and size has to be at least 1 for this index.
    EXPECT_EQ(body.data[body.size - 1], 0);
    return bodyText(body);
}

// Bodies compared as text: the styled format itself is what the server receives.
TEST(JsonGenerationTest, ExactBodies) {
    PageParam page;
    LoginReqInfo login;
    login.loginName = "ann";
    login.password = "p\"w";
    struct Case {
        const char* name;
        std::function<int(DATA_BUFFER_STRU&)> writer;
        std::string text;
    } cases[] = {
        {"list folder defaults", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genListFolder(page, b); },
         "{\n   \"limit\" : 100,\n   \"offset\" : 0,\n   \"withExtraType\" : \"true\"\n}\n"},
        {"login without domain", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genLoginInfo(login, b); },
         "{\n   \"loginName\" : \"ann\",\n   \"password\" : \"p\\\"w\"\n}\n"},
        {"part list",
         [](DATA_BUFFER_STRU& b) {
             return JsonGeneration::genPartList({3, 1}, b);
         },
         "{\n   \"parts\" : [\n      {\n         \"partId\" : 3\n      },\n      {\n         \"partId\" : "
         "1\n      }\n   ]\n}\n"},
        {"empty part list", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genPartList({}, b); },
         "{\n   \"parts\" : []\n}\n"},
        {"limit ids",
         [](DATA_BUFFER_STRU& b) {
             // The ids are joined into one text value with commas between them and none at the
             // end, not sent as an array.
             return JsonGeneration::genLimitNumFiles({1, 22, 333}, b);
         },
         "{\n   \"nodeListId\" : \"1,22,333\"\n}\n"},
        {"dest folder", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genDestFolder(9, -1, true, b); },
         "{\n   \"autoRename\" : true,\n   \"destOwnerId\" : -1,\n   \"destParent\" : 9\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.writer), c.text);
    }
}

// Bodies compared as parsed JSON: members, types and values.
TEST(JsonGenerationTest, BodyContents) {
    LoginReqInfo login;
    login.loginName = "ann";
    login.password = "pw";
    login.domain = "corp";
    AllowShareReqInfo share;
    share.accountId = 1LL << 40;
    share.key = "k";
    EmailInfoNode mail;
    // sender, nodeId and ownedBy have values here, yet the body expected from genSetEmailInfo
    // holds just source, subject and message.
    mail.sender = 5;
    mail.nodeId = 6;
    mail.ownedBy = 7;
    mail.source = "src";
    mail.subject = "sub";
    mail.message = "msg";

    FileItem sha;
    sha.parent = 11;
    sha.name = "a.txt";
    sha.size = 5000000000LL;
    // The algorithm decides the member name of the digest: SHA1 gives "sha1", MD5 gives "md5" plus
    // "blockMD5", and NONE gives neither, even though the digest text is still "abc".
    sha.fingerprint.algorithm = Fingerprint::SHA1;
    sha.fingerprint.fingerprint = "abc";
    sha.contentCreatedAt = kEpoch + 20000;
    FileItem md5 = sha;
    md5.fingerprint.algorithm = Fingerprint::MD5;
    md5.fingerprint.blockFingerprint = "";
    FileItem none = sha;
    none.fingerprint.algorithm = Fingerprint::NONE;

    BatchPreUploadRequest batch;
    batch.tokenTimeout = 60;
    batch.parent = 3;
    // Just name and size are set, so the optional members must be absent from its entry.
    PreUploadFile bare;
    bare.name = "bare";
    bare.size = 1;
    PreUploadFile full;
    full.name = "full";
    full.size = 2;
    full.md5 = "m";
    full.blockMD5 = "b";
    // Sent unchanged as 100: the batch writer does not subtract kEpoch, unlike genUploadReq.
    full.contentCreatedAt = 100;
    full.contentModifiedAt = -5;  // only positive times go out
    full.encryptKey = "e";
    batch.files = {bare, full};
    BatchPreUploadRequest emptyBatch;

    PageParam page;
    page.offset = 1LL << 33;
    // Goes out as 4294967295, the unsigned 32-bit reading of -1.
    page.limit = -1;
    // The default OrderParam sorts by "name" ascending. genListFolder and genSearch both send the
    // two entries in this order, but the thumbnail set next appears in the search body and not in
    // the listing.
    page.order = {OrderParam("size", "DESC"), OrderParam()};
    page.thumbnail = {ThumbnailParam(96, 96)};

    // The bytes c3 a4 are the UTF-8 form of U+00E4, which the expected JSON writes as an escape.
    std::string fileName = "d\xc3\xa4.docx", token = "tok", user = "u";

    struct Case {
        const char* name;
        std::function<int(DATA_BUFFER_STRU&)> writer;
        std::string json;
    } cases[] = {
        {"login with domain", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genLoginInfo(login, b); },
         R"({"loginName":"ann","password":"pw","domain":"corp"})"},
        {"allow share", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genAllowShareInfo(share, b); },
         R"({"accountId":1099511627776,"key":"k"})"},
        {"login name", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genLoginName("x", b); },
         R"({"loginName":"x"})"},
        {"mail info", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genSetEmailInfo(mail, b); },
         R"({"source":"src","subject":"sub","message":"msg"})"},
        {"login status", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genLoginStatus("n", "", b); },
         R"({"loginName":"n","domain":""})"},
        {"switch devices",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genSwitchDevices("139", "en", b); },
         R"({"mobile":"139","language":"en"})"},
        {"upload sha1", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genUploadReq(sha, "", b); },
         R"({"parent":11,"name":"a.txt","size":5000000000,"sha1":"abc","contentCreatedAt":2,"contentModifiedAt":0,"encryptKey":""})"},
        {"upload md5 with empty block digest",
         [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genUploadReq(md5, "key", b); },
         R"({"parent":11,"name":"a.txt","size":5000000000,"md5":"abc","blockMD5":"","contentCreatedAt":2,"contentModifiedAt":0,"encryptKey":"key"})"},
        {"upload without digest",
         [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genUploadReq(none, "", b); },
         R"({"parent":11,"name":"a.txt","size":5000000000,"contentCreatedAt":2,"contentModifiedAt":0,"encryptKey":""})"},
        {"batch", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genBatchPreUploadReq(batch, b); },
         R"({"tokenTimeout":60,"parent":3,"files":[{"name":"bare","size":1},
             {"name":"full","size":2,"md5":"m","blockMD5":"b","contentCreatedAt":100,"encryptKey":"e"}]})"},
        {"empty batch",
         [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genBatchPreUploadReq(emptyBatch, b); },
         R"({"tokenTimeout":0,"parent":0,"files":[]})"},
        {"upload url", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genUploadUrl("http://h/u", b); },
         R"({"uploadUrl":"http://h/u"})"},
        {"list folder paged", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genListFolder(page, b); },
         R"({"offset":8589934592,"limit":4294967295,"withExtraType":"true",
             "order":[{"field":"size","direction":"DESC"},{"field":"name","direction":"ASC"}]})"},
        {"search", [&](DATA_BUFFER_STRU& b) { return JsonGeneration::genSearch(page, "  a b\t", true, b); },
         R"({"offset":8589934592,"limit":4294967295,"name":"a b","withPath":true,
             "order":[{"field":"size","direction":"DESC"},{"field":"name","direction":"ASC"}],
             "thumbnail":[{"height":96,"width":96}]})"},
        {"search without path",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genSearch(PageParam(), "\n\v\f\r x", false, b); },
         R"({"offset":0,"limit":100,"name":"x"})"},
        {"new name", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genNewName("", b); }, R"({"name":""})"},
        {"security", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genSecurity("2030-01-01", 4, -1, b); },
         R"({"secretLevelId":4,"expiredDate":"2030-01-01","expiredSecretLevelId":-1})"},
        {"new folder plain",
         [](DATA_BUFFER_STRU& b) {
             // A creation time of 0 stays 0, and kEpoch + 10000 gives 1. The 0 after the two times
             // adds no "extraType".
             return JsonGeneration::genNewFolder("f", 2, 0, kEpoch + 10000, 0, false, 0, b);
         },
         R"({"name":"f","parent":2,"contentCreatedAt":0,"contentModifiedAt":1,"autoMerge":false})"},
        {"new computer folder",
         [](DATA_BUFFER_STRU& b) {
             // 1 after the times and 1 as last argument give "extraType":"computer" and
             // "operate":"newFolder". The rows below show "disk" without "operate" for 2 and 2,
             // and neither member for 3 and 0.
             return JsonGeneration::genNewFolder("f", 2, kEpoch + 9999, -1, 1, true, 1, b);
         },
         R"({"name":"f","parent":2,"contentCreatedAt":0,"contentModifiedAt":0,"autoMerge":true,"extraType":"computer","operate":"newFolder"})"},
        {"new disk folder",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genNewFolder("f", 2, 0, 0, 2, false, 2, b); },
         R"({"name":"f","parent":2,"contentCreatedAt":0,"contentModifiedAt":0,"autoMerge":false,"extraType":"disk"})"},
        {"new folder other kind",
         [](DATA_BUFFER_STRU& b) { return JsonGeneration::genNewFolder("f", 2, 0, 0, 3, false, 0, b); },
         R"({"name":"f","parent":2,"contentCreatedAt":0,"contentModifiedAt":0,"autoMerge":false})"},
        {"online edit",
         [&](DATA_BUFFER_STRU& b) {
             // Distinct numbers reveal swapped arguments: 8 is the current user, 12345 the owner,
             // sent both as a number and as the text "ownerName", and 77 the node. The 99 appears
             // nowhere in the expected body.
             return JsonGeneration::genOnLineEditUrl(8, fileName, 12345, 77, 99, token, user, b);
         },
         R"({"action":"preedit","fileName":"d\u00e4.docx","nodeId":77,"ownerBy":12345,"ownerName":"12345",
             "currentUser":8,"username":"u","docvType":"","refreshToken":"tok"})"},
        {"limit one id", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genLimitNumFiles({-4}, b); },
         R"({"nodeListId":"-4"})"},
        {"limit no ids", [](DATA_BUFFER_STRU& b) { return JsonGeneration::genLimitNumFiles({}, b); },
         R"({"nodeListId":""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = write(c.writer);
        const Json::Value want = parse(c.json);
        // Guards the table itself: a typing slip in an expected text would otherwise be compared
        // as a value that is not an object.
        ASSERT_TRUE(want.isObject()) << c.json;
        // Both sides pass through the same parser, so spacing and member order play no part and
        // number types agree.
        EXPECT_EQ(parse(text), want) << text;
        // Every body is styled: members one per line, ending with a line end.
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.find("{\n   "), 0u);
    }
}

}  // namespace
