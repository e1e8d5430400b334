/*
 * Checks that a listing reply gives the same result, total and records whether it is read by
 * parseListFolderResult, onto a list or a page, or by the tree reader, which serves as the
 * reference. ListingEventReader may also decline a reply, so each table row states whether it must
 * take it. For every row outcomeOf checks that decision and expectSameAsTree then compares the
 * readings of the same buffer. The page readings share one page for the whole run, so records left
 * by an earlier reading would show up as a difference.
 */
#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/ListingEventReader.h"
#include "cloudwire/codec/tests/CodecTestKit.h"
#include "cloudwire/model/FileItemPage.h"

namespace {

using codectest::reply;

// Every field of a record, so two readings compare in one step and a difference shows by name.
std::string describe(const FileItem& f) {
    std::ostringstream s;
    // Brackets make empty texts and blanks at the ends visible. The four flags stand side by side
    // in the order isShare, isSync, isEncrypt, isSharelink. A later test searches for "id=7 " with
    // its closing blank, so the start of this format can't change without that test.
    s << "id=" << f.id << " type=" << f.type << " name=[" << f.name << "] description=[" << f.description
      << "] parent=" << f.parent << " ownedBy=" << f.ownedBy << " size=" << f.size
      << " createdAt=" << f.createdAt << " modifiedAt=" << f.modifiedAt << " objectId=[" << f.objectId
      << "] versions=" << f.versions << " flags=" << f.isShare << f.isSync << f.isEncrypt << f.isSharelink
      << " status=" << f.status << " digest=" << f.fingerprint.algorithm << "[" << f.fingerprint.fingerprint
      << "][" << f.fingerprint.blockFingerprint << "] contentAt=" << f.contentCreatedAt << ","
      << f.contentModifiedAt << " createdBy=" << f.createdBy << " modifiedBy=" << f.modifiedBy
      << " extraType=[" << f.extraType << "] menderName=[" << f.menderName
      << "] locked=" << f.fileLockedStatus << " secret=" << f.restInodeSecretLevel.secretLevelId << ","
      << f.restInodeSecretLevel.expiredDate << "," << f.restInodeSecretLevel.expiredSecretLevelId << " "
      << f.secretLevelId << "," << f.expiredDate << "," << f.expiredSecretLevelId << " author=" << f.author
      << " setAuthor=" << f.setAuthor << " permission=" << f.permission;
    return s.str();
}

// One reading of a reply: result, total and records. The caller's list starts with one record of
// its own, so that appending (never clearing) is part of what is compared.
struct Reading {
    int result = 0;
    // A start value that tells an untouched total from a parsed 0. Two readings agree only if both
    // wrote the same total or both left it alone.
    int64_t total = -77;
    std::vector<std::string> records;
};

// Runs one reader on a list that already holds a record and turns what comes out into a Reading.
// The reader is passed in as a callable, so the list readers get the same starting state and
// differ in nothing but the call.
template <typename Read>
Reading readWith(const DATA_BUFFER_STRU& buffer, Read read) {
    std::list<FileItem*> items{new FileItem()};
    items.front()->name = "caller's own";
    Reading r;
    r.result = read(buffer, items, r.total);
    for (FileItem* item : items) {
        r.records.push_back(describe(*item));
        // The list holds plain pointers, and the records the reader adds belong to the caller just
        // as its own one does. Each is described before it is deleted, because the Reading keeps
        // texts and no pointers.
        delete item;
    }
    return r;
}

Reading fastPath(DATA_BUFFER_STRU& buffer) {
    // The lambda ignores its const parameter and passes on the captured buffer, which is not
    // const.
    return readWith(buffer, [&buffer](const DATA_BUFFER_STRU&, std::list<FileItem*>& items, int64_t& total) {
        return JsonParser::parseListFolderResult(buffer, items, total);
    });
}

// The reference reading. It goes straight to the tree reader, so its outcome doesn't depend on
// whether the event reader would take the reply.
Reading treePath(const DATA_BUFFER_STRU& buffer) {
    return readWith(buffer, [](const DATA_BUFFER_STRU& b, std::list<FileItem*>& items, int64_t& total) {
        return JsonParser::parseListFolderTree(b, items, total);
    });
}

// The page every reading onto a page uses, so each starts with the records of the ones before.
FileItemPage& sharedPage() {
    // Built on the first call and kept until the program ends, so its records carry over from one
    // test to the next as well. A reader that forgot to clear the page would give too many records
    // in pagePath.
    static FileItemPage page;
    return page;
}

// The reading onto the shared page, described as the list readings are (the caller's own record
// first, which the page never holds).
Reading pagePath(DATA_BUFFER_STRU& buffer) {
    Reading r;
    FileItemPage& page = sharedPage();
    r.result = JsonParser::parseListFolderResult(buffer, page, r.total);
    // Put in front by hand so that the records line up with those of readWith: a reply with two
    // files gives three records on either path.
    FileItem own;
    own.name = "caller's own";
    r.records.push_back(describe(own));
    // The order counts too: page[0] must be the record that comes first after the caller's own in
    // the list.
    for (size_t i = 0; i < page.size(); ++i) r.records.push_back(describe(page[i]));
    return r;
}

// Whether the event reader takes the reply; on Declined it must have left everything alone, and
// the page empty.
ListingEventReader::Outcome outcomeOf(const DATA_BUFFER_STRU& buffer) {
    std::list<FileItem*> items;
    // The -77 in total and result shows whether a declined reply wrote to them.
    int64_t total = -77;
    int result = -77;
    const ListingEventReader::Outcome outcome = ListingEventReader::read(buffer, items, total, result);
    if (outcome == ListingEventReader::Declined) {
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(total, -77);
        EXPECT_EQ(result, -77);
    }
    for (FileItem* item : items) delete item;
    FileItemPage& page = sharedPage();
    // Makes sure that the page is not empty beforehand, whatever the last reading left, so finding
    // it empty after Declined proves that the reader cleared it.
    page.add().name = "left from before";
    int64_t pageTotal = -77;
    int pageResult = -77;
    EXPECT_EQ(ListingEventReader::read(buffer, page, pageTotal, pageResult), outcome);
    if (outcome == ListingEventReader::Declined) {
        EXPECT_TRUE(page.empty());
        EXPECT_EQ(pageTotal, -77);
        EXPECT_EQ(pageResult, -77);
    } else {
        // For a reply that was taken, both overloads must report the same total and result. The
        // records themselves are compared later, by expectSameAsTree.
        EXPECT_EQ(pageTotal, total);
        EXPECT_EQ(pageResult, result);
    }
    return outcome;
}

// The reply read by parseListFolderResult and parseFileFolders gives exactly what the tree reader
// gives for it.
void expectSameAsTree(DATA_BUFFER_STRU& buffer) {
    // All readings use the same buffer, one after the other. If one of them changed the bytes,
    // those after it would read a different reply.
    const Reading tree = treePath(buffer);
    const Reading fast = fastPath(buffer);
    EXPECT_EQ(fast.result, tree.result);
    EXPECT_EQ(fast.total, tree.total);
    EXPECT_EQ(fast.records, tree.records);
    const Reading onPage = pagePath(buffer);
    EXPECT_EQ(onPage.result, tree.result);
    EXPECT_EQ(onPage.total, tree.total);
    EXPECT_EQ(onPage.records, tree.records);

    std::list<FileItem*> items;
    const int folders = JsonParser::parseFileFolders(buffer, items);
    EXPECT_EQ(folders, tree.result);
    // This list started empty, while the tree reading also counts the caller's own record. One
    // folder and two files give 3 items here and 4 records there. Only the number is compared, as
    // the records were checked above.
    EXPECT_EQ(items.size() + 1, tree.records.size());
    for (FileItem* item : items) delete item;
}

constexpr auto Read = ListingEventReader::Read;
constexpr auto Declined = ListingEventReader::Declined;

// One row of a table. The outcome says whether the event reader takes the reply, not whether the
// listing succeeds: a reply can be Read and still carry an error as its result.
struct Case {
    const char* name;
    std::string text;
    ListingEventReader::Outcome outcome;
};

void runTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh buffer, which then serves every reading of that row.
        auto buffer = reply(c.text);
        EXPECT_EQ(outcomeOf(*buffer), c.outcome);
        expectSameAsTree(*buffer);
    }
}

// A record that fills nearly every member the readers look for. The size 6000000000 doesn't fit in
// 32 bits, sha1 and md5 are both present, and the permissions mix numbers with a boolean, a text
// and a negative number.
const char* kFullNode =
    R"({"id":5,"author":2,"type":1,"name":"a.txt","menderName":"m","parent":4,"ownedBy":3,"size":6000000000,
    "createdAt":1000,"modifiedAt":2000,"objectId":"obj","versions":3,"isShare":true,"isSync":true,"isEncrypt":false,
    "isSharelink":true,"modifiedBy":8,"status":2,"fileLockedStatus":1,"setAuthor":true,"sha1":"s1","md5":"m5",
    "extraType":"disk","description":"not read","createdBy":7,"contentCreatedAt":5,
    "restInodeSecretLevel":{"secretLevelId":11,"expiredDate":3000,"expiredSecretLevelId":12},
    "permission":{"browse":1,"preview":2,"folderAuthorization":1,"newFolder":1,"viewVersion":1,"fileLock":1,"onlineZip":1,
                  "copy":true,"delete":"1","upload":-1}})";

// Wraps elements into the files list of a reply. totalCount is 3 however many elements are passed,
// so a total taken from the number of records would be noticed.
std::string files(const std::string& elements) { return "{\"totalCount\":3,\"files\":[" + elements + "]}"; }

// Well-formed listings that the event reader must take. The order of the lists in the text must
// not matter: files 3 and 4 written before folder 1 still come after it. Members are matched at
// their own depth only, so an id inside an unknown member x can't replace that of the record. A
// repeated member or a real such as 1.5 does no harm here, because it sits in members that are not
// read.
TEST(ListingEventReaderTest, PlainListings) {
    runTable({
        {"full node among folders and files",
         std::string("{\"totalCount\":3,\"files\":[") + kFullNode + "],\"folders\":[" + kFullNode + "," +
             kFullNode + "]}",
         Read},
        {"folders come first whatever the order",
         R"({"files":[{"id":3},{"id":4}],"folders":[{"id":1}],"totalCount":9})", Read},
        {"empty lists", R"({"totalCount":0,"folders":[],"files":[]})", Read},
        {"empty object", "{}", Read},
        {"no lists at all", R"({"totalCount":12})", Read},
        {"white space around", " \r\n\t{ \"files\" : [ { \"id\" : 1 } ] }\n ", Read},
        {"record without members", files("{}"), Read},
        {"members nested in other members stay there",
         files(R"({"x":{"id":9,"name":"inner"},"id":1,"y":[{"id":8}]})"), Read},
        {"lists nested elsewhere are not read",
         R"({"data":{"files":[{"id":1}]},"more":[{"folders":[{"id":2}]}]})", Read},
        {"unknown members named twice", files(R"({"x":1,"x":"two","id":3})"), Read},
        {"reals in members that are not read", files(R"({"score":1.5,"ratio":-2e-5,"tiny":1e-400,"id":3})"),
         Read},
    });
}

// A value of the wrong kind is no reason to decline. The rows state only the outcome; the value
// each field must end with comes from the tree reading, so a change to the conversions there has
// to be matched in the event reader.
TEST(ListingEventReaderTest, MembersOfTheWrongKind) {
    runTable({
        {"texts where numbers are read", files(R"({"id":"5","type":"1","size":"7","createdAt":"9"})"), Read},
        {"numbers where texts are read",
         files(R"({"name":7,"objectId":true,"menderName":null,"extraType":[]})"), Read},
        {"objects and arrays where scalars are read",
         files(R"({"id":{},"type":[1],"name":{"a":"b"},"isShare":[true]})"), Read},
        {"booleans spelled otherwise",
         files(R"({"isShare":1,"isSync":"true","isEncrypt":null,"setAuthor":0})"), Read},
        {"permission and secret level that are not objects",
         files(R"({"permission":"all","restInodeSecretLevel":[1]})"), Read},
        {"permission values",
         files(R"({"permission":{"browse":1,"preview":true,"copy":"1","delete":2,"upload":{},"x":1}})"),
         Read},
        {"secret level values",
         files(R"({"restInodeSecretLevel":{"secretLevelId":"3","expiredDate":-5,"x":1}})"), Read},
        {"negative times", files(R"({"createdAt":-5,"modifiedAt":-11644473600001})"), Read},
        {"totalCount of another kind", R"({"totalCount":"3","files":[{"id":1}]})", Read},
        {"totalCount as an object", R"({"totalCount":{"n":3},"files":[]})", Read},
        {"lists that are not arrays", R"({"folders":{"id":1},"files":"x"})", Read},
        {"folders as null, files read", R"({"folders":null,"files":[{"id":2}]})", Read},
    });
}

// Lists with elements that are not objects are still Read, and the result has to match that of the
// tree reader. The hard rows name the files before the folders: files 2 and 3 have already gone by
// when the 7 in folders spoils that list, and they must still be kept out of the records.
TEST(ListingEventReaderTest, ElementsThatAreNotRecords) {
    runTable({
        {"first element null", files(R"(null,{"id":2})"), Read},
        {"last element null", files(R"({"id":1},null)"), Read},
        {"last element an array", files(R"({"id":1},[{"id":2}])"), Read},
        {"last element a number", files(R"({"id":1},3)"), Read},
        {"only texts", files(R"("a","b")"), Read},
        {"a failed folders list keeps the files out", R"({"folders":[{"id":1},false],"files":[{"id":2}]})",
         Read},
        {"a failed files list keeps the folders", R"({"folders":[{"id":1}],"files":[{"id":2},"x"]})", Read},
        {"a failed folders list after the files keeps them out",
         R"({"files":[{"id":2},{"id":3}],"folders":[{"id":1},{"id":4},7]})", Read},
        {"files first, folders empty", R"({"files":[{"id":2}],"folders":[]})", Read},
        {"files first, folders of non-records", R"({"files":[{"id":2}],"folders":[1,2]})", Read},
    });
}

// Rows on both sides of the limits of each number type. 9223372036854775808 is one past int64 but
// fits uint64 and is Read, while 18446744073709551616 is one past uint64 and is Declined. Reals
// are declined in members that are read, even 5.0; elsewhere they matter only at or beyond the
// edge of the double range, as with 1e400.
TEST(ListingEventReaderTest, Numbers) {
    runTable({
        {"int64 limits", files(R"({"id":9223372036854775807,"parent":-9223372036854775808})"), Read},
        {"past int64 but within uint64", files(R"({"id":9223372036854775808,"size":18446744073709551615})"),
         Read},
        {"int limits",
         files(R"({"type":2147483647,"versions":-2147483648,"status":2147483648,"author":-2147483649})"),
         Read},
        {"uint32 past int", files(R"({"type":4294967295,"versions":4294967296})"), Read},
        {"totalCount past int", R"({"totalCount":4294967296,"files":[]})", Read},
        {"totalCount negative", R"({"totalCount":-1,"files":[]})", Read},
        {"minus zero", files(R"({"id":-0,"type":-0})"), Read},
        {"times that overflow",
         files(R"({"createdAt":9223372036854775807,"modifiedAt":-9223372036854775808})"), Read},
        {"expired date that overflows",
         files(R"({"restInodeSecretLevel":{"expiredDate":9223372036854775807}})"), Read},
        {"digests as numbers", files(R"({"sha1":-12},{"md5":18446744073709551615},{"sha1":0})"), Read},
        {"leading zero in a permission", files(R"({"permission":{"browse":1,"preview":-0,"copy":01}})"),
         Declined},
        // The tree reader takes reals that hold an integer, and its reals are its own conversion:
        // such replies go through the tree.
        {"real where an int64 is read", files(R"({"id":5.0})"), Declined},
        {"real where an int is read", files(R"({"type":1e0})"), Declined},
        {"real totalCount", R"({"totalCount":3.0,"files":[]})", Declined},
        {"real permission", files(R"({"permission":{"browse":1.0}})"), Declined},
        {"real secret level", files(R"({"restInodeSecretLevel":{"secretLevelId":2.5}})"), Declined},
        {"real digest", files(R"({"sha1":1.5})"), Declined},
        {"integer past uint64", files(R"({"id":18446744073709551616})"), Declined},
        {"real past the double range", files(R"({"other":1e400,"id":1})"), Declined},
        {"real at the edge of the double range", files(R"({"other":1.7976931348623159e308,"id":1})"),
         Declined},
        {"negative real at the edge", files(R"({"other":-1.7976931348623159e308,"id":1})"), Declined},
    });
}

TEST(ListingEventReaderTest, TextsAndEscapes) {
    runTable({
        {"escapes", files(R"({"name":"q\"b\\s\/b\bf\fn\nr\rt\t"})"), Read},
        {"unicode escapes", files(R"({"name":"\u00e4\u4e2d\uD83D\uDE00\u0041"})"), Read},
        {"raw UTF-8", files("{\"name\":\"\xc3\xa4\xe4\xb8\xad\xf0\x9f\x98\x80\"}"), Read},
        {"bytes that are not UTF-8", files("{\"name\":\"a\xff\xc3(\xed\xa0\x80z\"}"), Read},
        {"escaped zero inside a name", files(R"({"name":"a\u0000b","objectId":"\u0000"})"), Read},
        {"lone low surrogate", files(R"({"name":"\udc00x"})"), Read},
        {"member names with escapes", files(R"({"n\u0061me":"x","\u0069d":4})"), Read},
        {"member name with a zero is another name", files(R"({"id\u0000":4,"name\u0000x":"y"})"), Read},
        {"empty member name", files(R"({"":1,"id":2})"), Read},
        {"long names and texts",
         files("{\"" + std::string(300, 'k') + "\":1,\"name\":\"" + std::string(5000, 'n') + "\"}"), Read},
        {"digest spellings",
         files(R"({"sha1":null,"md5":"m"},{"sha1":true},{"sha1":{}},{"md5":[1]},{"sha1":"","md5":"m"})"),
         Read},
        {"high surrogate with a second half of any value", files(R"({"name":"\ud800\u0041"})"), Declined},
        {"high surrogate alone", files(R"({"name":"\ud800"})"), Declined},
        {"control character in a text", files("{\"name\":\"a\x01\"}"), Declined},
        {"bad escape", files(R"({"name":"\x"})"), Declined},
    });
}

// Replies that the event reader must leave to the tree reader, whatever that makes of them. Some
// are broken, others are odd but complete, such as comments or a second object. A member that is
// read may appear only once per object; named twice it declines the reply, unlike the unknown
// member x in PlainListings. The reply with 100 nested arrays shows that the depth limit also
// holds inside members that are not read.
TEST(ListingEventReaderTest, RepliesTheTreeReaderReadsItsOwnWay) {
    runTable({
        {"not JSON", "<html><body>502 Bad Gateway</body></html>", Declined},
        {"empty", "", Declined},
        {"blank", " \r\n\t", Declined},
        {"form feed only", "\f", Declined},
        {"null", "null", Declined},
        {"number", "42", Declined},
        {"text", "\"listing\"", Declined},
        {"array root", R"([{"files":[{"id":1}]}])", Declined},
        {"cut short", R"({"totalCount":2,"files":[{"id":1},{"id":2)", Declined},
        {"cut inside a text", R"({"files":[{"id":1,"name":"ab)", Declined},
        {"comments", "/* page */ {\"files\":[{\"id\":1}] // end\n}", Declined},
        {"text after the object", R"({"files":[{"id":1}]} trailing)", Declined},
        {"second object", R"({"files":[{"id":1}]} {"files":[{"id":2}]})", Declined},
        {"leading zero", files(R"({"id":01})"), Declined},
        {"unquoted member name", "{files:[]}", Declined},
        {"single quotes", "{'files':[]}", Declined},
        {"trailing comma", files(R"({"id":1},)"), Declined},
        {"a record member named twice", files(R"({"id":1,"name":"a","id":2})"), Declined},
        {"a list named twice", R"({"files":[{"id":1}],"files":[{"id":2}]})", Declined},
        {"totalCount named twice", R"({"totalCount":1,"totalCount":2})", Declined},
        {"a permission named twice", files(R"({"permission":{"browse":1,"browse":2}})"), Declined},
        {"a secret level member named twice",
         files(R"({"restInodeSecretLevel":{"secretLevelId":1,"secretLevelId":2}})"), Declined},
        {"nesting past the event reader's depth",
         files("{\"x\":" + codectest::deepArrays(100) + ",\"id\":1}"), Declined},
        {"nesting past the tree reader's limit",
         files("{\"x\":" + codectest::deepArrays(2000) + ",\"id\":1}"), Declined},
    });
}

// The text ends at the first zero byte; a block without any zero is read to its size, never past.
TEST(ListingEventReaderTest, TheTextOfTheBuffer) {
    {
        SCOPED_TRACE("zero inside the block");
        // The zero is added as a char of its own, since a literal would end there when made into a
        // string. Were "garbage" read as part of the text, the reply would be declined.
        const std::string text = std::string(R"({"files":[{"id":1}]})") + '\0' + "garbage";
        auto buffer = reply(text);
        EXPECT_EQ(outcomeOf(*buffer), Read);
        expectSameAsTree(*buffer);
        // The caller's own record and the file with id 1.
        EXPECT_EQ(fastPath(*buffer).records.size(), 2u);
    }
    // Exactly these bytes, in a block of their own with nothing after it (the sanitizers see a
    // read past it), the length claiming all of them.
    auto exactBlock = [](const std::string& bytes, DATA_BUFFER_STRU& buffer) {
        // No spare byte for a closing zero, unlike a buffer made from a C string.
        buffer.data = static_cast<unsigned char*>(std::malloc(bytes.size()));
        // A failed assertion leaves only this lambda, not the test, and it needs a function that
        // returns void.
        ASSERT_NE(buffer.data, nullptr);
        std::memcpy(buffer.data, bytes.data(), bytes.size());
        buffer.size = static_cast<int64_t>(bytes.size());
        buffer.length = buffer.size;
        // Has to match the malloc above.
        buffer.release = std::free;
    };
    {
        SCOPED_TRACE("no zero in the block");
        DATA_BUFFER_STRU buffer;
        exactBlock(R"({"totalCount":1,"files":[{"id":7,"name":"n"}]})", buffer);
        EXPECT_EQ(outcomeOf(buffer), Read);
        expectSameAsTree(buffer);
        const Reading fast = fastPath(buffer);
        EXPECT_EQ(fast.total, 1);
        ASSERT_EQ(fast.records.size(), 2u);
        // Index 0 is the caller's own record. The blank after the 7 keeps an id such as 70 from
        // matching.
        EXPECT_NE(fast.records[1].find("id=7 "), std::string::npos);
    }
    {
        SCOPED_TRACE("a zero only inside the block, none after the length or at the end");
        DATA_BUFFER_STRU buffer;
        // length counts the zero and the bytes after it, yet the text ends at the zero. That
        // leaves the file with id 7, so two records are expected with the caller's own; folder 8
        // must not appear.
        exactBlock(std::string(R"({"files":[{"id":7}]})") + '\0' + R"(,"folders":[{"id":8}]})", buffer);
        EXPECT_EQ(outcomeOf(buffer), Read);
        expectSameAsTree(buffer);
        EXPECT_EQ(fastPath(buffer).records.size(), 2u);
    }
    {
        SCOPED_TRACE("a zero inside a text of a block without a closing zero");
        DATA_BUFFER_STRU buffer;
        // Here the zero cuts the text inside the name, so what is left is unfinished JSON and has
        // to be declined, although the whole block looks complete.
        exactBlock(std::string(R"({"files":[{"id":7,"name":"a)") + '\0' + R"(b"}]})", buffer);
        EXPECT_EQ(outcomeOf(buffer), Declined);
        expectSameAsTree(buffer);
    }
    {
        SCOPED_TRACE("no length");
        auto buffer = reply(R"({"files":[{"id":1}]})");
        // The bytes and the size stay as they were, so this shows that a length of 0 alone makes
        // the reader decline.
        buffer->length = 0;
        EXPECT_EQ(outcomeOf(*buffer), Declined);
        expectSameAsTree(*buffer);
    }
    {
        SCOPED_TRACE("no data");
        DATA_BUFFER_STRU buffer;
        EXPECT_EQ(outcomeOf(buffer), Declined);
        expectSameAsTree(buffer);
    }
}

// The reply stays as the transport left it, byte for byte, whether the reader took it or declined
// it: a declined reply is read again by the tree reader, and the caller may keep the text.
TEST(ListingEventReaderTest, TheReplyIsLeftAsItWas) {
    // The declined rows fail late, after texts with escapes have gone by. A reader that decoded
    // escapes in place would have changed those bytes before it gave up.
    const std::vector<Case> cases = {
        {"read, with escapes and texts", R"({"totalCount":2,"files":[{"id":1,"name":"a\"b\\c\u00e9\n"},{"name":"x"}]})",
         Read},
        {"declined after escaped texts (a real)", R"({"files":[{"name":"a\tb","objectId":"\u0041"},{"id":1.5}]})",
         Declined},
        {"declined as broken text", R"({"files":[{"name":"a\"b"},{"id":)", Declined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = reply(c.text);
        // Copied by size and not by length, so that bytes of the block behind the text are
        // compared as well.
        const std::string before(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->size));
        EXPECT_EQ(outcomeOf(*buffer), c.outcome);
        // Checked before expectSameAsTree, so a difference here can only come from the two event
        // readings in outcomeOf.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->size)), before);
        expectSameAsTree(*buffer);
    }
}

// A page as the file service sends it, at the size a refresh reads.
std::string servicePage(int entries) {
    Json::Value page(Json::objectValue);
    // Three times the number of entries, so the total can't be mistaken for the number of records
    // on the page.
    page["totalCount"] = entries * 3;
    Json::Value folders(Json::arrayValue), files(Json::arrayValue);
    for (int i = 0; i < entries; ++i) {
        Json::Value n(Json::objectValue);
        // Every tenth entry is a folder, starting with the first: 3000 entries give 300 folders
        // and 2700 files.
        const bool folder = i % 10 == 0;
        n["id"] = static_cast<Json::Int64>(100000 + i);
        n["type"] = folder ? 0 : 1;
        n["name"] = (folder ? "folder " : "d\xc3\xa4t\xc3\xa9i ") + std::to_string(i);
        n["parent"] = 4711;
        n["ownedBy"] = 1001;
        n["modifiedBy"] = 1002 + i % 3;
        n["size"] = static_cast<Json::Int64>(folder ? 0 : 1000 + 37LL * i * i);
        n["createdAt"] = static_cast<Json::Int64>(1700000000000LL + i);
        n["modifiedAt"] = static_cast<Json::Int64>(1700000500000LL + i);
        n["isShare"] = i % 7 == 0;
        n["isSharelink"] = i % 11 == 0;
        // Every fifth entry has null here, which puts a value of the wrong kind into an otherwise
        // ordinary page.
        n["menderName"] = i % 5 == 0 ? Json::Value() : Json::Value("Bob");
        n["extraType"] = i % 13 == 0 ? "teamspace" : "";
        // Indexing a missing member creates it, so this line adds the whole permission object; the
        // other entries have none.
        if (i % 17 == 0) n["permission"]["browse"] = 1;
        if (i % 19 == 0) n["restInodeSecretLevel"]["expiredDate"] = static_cast<Json::Int64>(1800000000000LL);
        if (!folder) {
            n["objectId"] = "0123456789abcdef" + std::to_string(i);
            n["versions"] = 1 + i % 5;
            // Each file carries one digest, md5 for every third index and sha1 otherwise, so both
            // spellings occur on one page.
            if (i % 3 == 0) {
                n["md5"] = "d41d8cd98f00b204e9800998ecf8427e";
            } else {
                n["sha1"] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
            }
        }
        (folder ? folders : files).append(n);
    }
    // JsonCpp keeps members sorted by name, so the order of these assignments has no effect: files
    // is written before folders, and the reader has to put the folders first itself.
    page["folders"] = folders;
    page["files"] = files;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, page);
}

// Guards against both readers being wrong in the same way: the numbers are written out here, 3000
// * 3 = 9000 for the total and 3000 + 1 records with the caller's own.
TEST(ListingEventReaderTest, AWholePage) {
    auto buffer = reply(servicePage(3000));
    EXPECT_EQ(outcomeOf(*buffer), Read);
    const Reading fast = fastPath(*buffer);
    EXPECT_EQ(fast.result, 0);
    EXPECT_EQ(fast.total, 9000);
    EXPECT_EQ(fast.records.size(), 3001u);
    expectSameAsTree(*buffer);
}

// Replies damaged at random from a real page: whatever each becomes, both readers agree on it,
// and enough of them stay readable for the event reader to take them.
TEST(ListingEventReaderTest, DamagedPagesReadAsTheTreeReadsThem) {
    // Twelve entries, two folders and ten files, keep the text short enough for a few edits to hit
    // something that matters.
    const std::string page = servicePage(12);
    const char* const pieces[] = {
        "{",       "}",        "[",   "]",    ",",         ":",        "\"",
        "\\",      "0",        "1.5", "-",    "1e9",       "null",     "true",
        "\"id\"",  "\"name\"", "{}",  "[]",   "\"files\"", "\"sha1\"", "9223372036854775808",
        "\\u0000", "\\ud800",  " ",   "\x01", "\xff"};
    // The fixed seed gives the same damaged texts on each run, so a failure can be repeated.
    // Adding or removing a call to random() changes all the texts after it, and with them the
    // counts checked at the end.
    std::mt19937 random(20261217);
    int taken = 0;
    int declined = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text = page;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // The position may be just past the last character, where an insertion appends and an
            // erase does nothing. The + 1 also avoids a division by zero once an earlier edit has
            // cut the text down to nothing.
            const size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
                case 0:
                    text.erase(at, 1 + random() % 4);
                    break;
                case 1:
                    text.insert(at, pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))]);
                    break;
                case 2:
                    text = text.substr(0, at);
                    break;
                default:
                    // Overwriting needs an existing character, so the position past the end is
                    // left out. Only the first character of the piece is used: "null" puts in an
                    // n.
                    if (at < text.size())
                        text[at] = pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))][0];
                    break;
            }
        }
        SCOPED_TRACE(text);
        auto buffer = reply(text);
        (outcomeOf(*buffer) == Read ? taken : declined)++;
        expectSameAsTree(*buffer);
        // Stops at the first text on which the readers differ, so the log is not flooded. The
        // counts below may then fail too, simply because fewer rounds were run.
        if (HasFailure()) break;
    }
    // Both ways must be well used: if nearly all texts were declined, the comparison would say
    // little about the event reader, and if nearly all were taken, little about falling back to
    // the tree.
    EXPECT_GT(taken, 100);
    EXPECT_GT(declined, 100);
}

}  // namespace
