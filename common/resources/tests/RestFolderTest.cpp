/*
 * Checks RestFolder against a test cloud: paged listings, creating, renaming, moving and copying,
 * free names, child lookup and zip files unpacked on the server. Listing tests use folder 77,
 * which is not made on the cloud; its pages are scripted, and the journal shows which offsets were
 * asked for. The other folder tests mostly work on real folders, where a call's outcome is read
 * from its code, lastError, the info record or the server's own listing. Two tests cover the
 * conversion of server records and names without sending requests.
 */
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/RestFolder.h"
#include "common/resources/tests/RemoteTestSupport.h"

namespace {

using remotetest::RemoteTest;
using sessiontest::kAlice;

class RestFolderTest : public RemoteTest {
protected:
    // A listing page of count files numbered from first, claiming the total.
    static std::string page(int first, int count, int total) {
        // totalCount is claimed independently of the files in the page, as a server does for a
        // page out of a longer listing.
        Json::Value out(Json::objectValue);
        out["totalCount"] = total;
        out["folders"] = Json::Value(Json::arrayValue);
        Json::Value files(Json::arrayValue);
        for (int i = first; i < first + count; ++i) {
            Json::Value f(Json::objectValue);
            // Id, name and size all follow from the index, so a misplaced entry can be recognised:
            // entry 5 is f5 with id 100005 and size 5.
            f["id"] = 100000 + i;
            f["type"] = 1;
            f["name"] = "f" + std::to_string(i);
            f["parent"] = 77;
            f["size"] = i;
            files.append(f);
        }
        out["files"] = files;
        Json::StreamWriterBuilder writer;
        return Json::writeString(writer, out);
    }
    // Replies for the same address are used in the order they were scripted, one per request, so
    // the calls must be made in page order. Any status but 200 gets an empty object as its body.
    void scriptPage(int first, int count, int total, int status = 200) {
        scriptReply("POST", "/ufm/api/v2/folders/1001/77/items", status, status == 200 ? page(first, count, total) : "{}");
    }
    // Takes the offsets from the request bodies in the journal, in the order sent. This shows what
    // the client really asked for, which the scripted replies do not depend on.
    std::vector<int64_t> listedOffsets() {
        std::vector<int64_t> offsets;
        const Json::Value journal = cloud().journal();
        // The journal may come as a plain array or as an object holding it under entries.
        for (const auto& e : journal.isArray() ? journal : journal["entries"]) {
            if (e["target"].asString().find("/77/items") == std::string::npos) continue;
            offsets.push_back(testkit_json(e["body"].asString())["offset"].asInt64());
        }
        return offsets;
    }
    // Turns a request body into JSON. Parse errors are not reported, and a missing offset reads as
    // 0.
    static Json::Value testkit_json(const std::string& text) {
        Json::Value v;
        Json::CharReaderBuilder reader;
        std::string errors;
        std::istringstream in(text);
        Json::parseFromStream(reader, in, &v, &errors);
        return v;
    }
};

TEST_F(RestFolderTest, ListingAsksOneThousandAtATimeUntilTheTotal) {
    struct Case {
        const char* label;
        int total;
        std::vector<int64_t> offsets;
    };
    // The total from the server ends the loop: with exactly 1000 children the full first page must
    // not lead to a second request. An empty folder still costs one, since the total is not known
    // before.
    const Case cases[] = {{"2500 children", 2500, {0, 1000, 2000}},
                          {"exactly 1000", 1000, {0}},
                          {"empty", 0, {0}}};
    for (const auto& c : cases) {
        cloud().clearJournal();
        // The max makes the loop run once for an empty folder, so its single request finds a reply
        // too. For 2500 children the pages hold 1000, 1000 and 500.
        for (int first = 0; first < std::max(c.total, 1); first += 1000) {
            scriptPage(first, std::min(1000, c.total - first), c.total);
        }
        RestFolder folder(remote(77), context());
        std::list<FILE_DIR_INFO> out;
        ASSERT_EQ(folder.listFolder(out), 0) << c.label;
        EXPECT_EQ(out.size(), static_cast<size_t>(c.total)) << c.label;
        EXPECT_EQ(listedOffsets(), c.offsets) << c.label;
        if (!out.empty()) {
            // The last entry carries the highest index, f2499 for 2500 children, so the pages were
            // joined in order up to the end.
            EXPECT_EQ(out.back().name, L"f" + std::to_wstring(c.total - 1)) << c.label;
        }
        cloud().clearScripts();
    }
}

TEST_F(RestFolderTest, AFailingPageLeavesTheListingEmpty) {
    scriptPage(0, 1000, 2500);
    // The first page succeeds and promises 2500 children; the second fails with 500.
    scriptPage(0, 0, 0, 500);
    RestFolder folder(remote(77), context());
    // The list starts with one entry, so an empty list afterwards proves that both this entry and
    // the 1000 of the first page were dropped. A caller cannot mistake part of a folder for the
    // whole.
    std::list<FILE_DIR_INFO> out{FILE_DIR_INFO()};
    EXPECT_NE(folder.listFolder(out), 0);
    EXPECT_TRUE(out.empty());

    std::list<FILE_DIR_INFO> appended{FILE_DIR_INFO()};
    scriptPage(0, 3, 3);
    int64_t total = 0;
    PageParam p;
    ASSERT_EQ(folder.listPage(appended, p, total), 0);
    // One entry was there and three came with the page. Unlike listFolder, listPage leaves
    // clearing the list to its caller.
    EXPECT_EQ(appended.size(), 4u) << "a page is appended, never replacing";
    EXPECT_EQ(total, 3);
}

TEST_F(RestFolderTest, CreateRenameMoveCopyAndTheirClashes) {
    const int64_t home = makeFolder(0, "home");
    const int64_t dest = makeFolder(0, "dest");
    Path child = remote(-1, home, L"made");
    // This is the one create here with extraId set; the check after it looks for newFolder in the
    // request body.
    child.extraId = 1;
    RestFolder made(child, context());
    ASSERT_EQ(made.create(), 0);
    EXPECT_GT(made.info.id, 0);
    EXPECT_EQ(cloud().lastRequest("/folders/1001/")["body"].asString().find("newFolder") != std::string::npos, true);

    RestFolder twice(remote(-1, home, L"made"), context());
    EXPECT_EQ(twice.create(), resultcode::kNameExists);
    EXPECT_EQ(twice.lastError, resultcode::kNameExists);
    RestFolder merged(remote(-1, home, L"made"), context());
    // With the second argument true, a taken name is not an error: the folder already there is
    // adopted and its id put into info.
    EXPECT_EQ(merged.create(0, true), 0);
    EXPECT_EQ(merged.info.id, made.info.id);

    RestFolder other(remote(-1, home, L"other"), context());
    ASSERT_EQ(other.create(), 0);
    RestFolder renamer(remote(other.info.id, home), context());
    EXPECT_EQ(renamer.rename(L"made"), resultcode::kNameExists);
    ASSERT_EQ(renamer.rename(L"renamed"), 0);
    EXPECT_EQ(renamer.info.name, L"renamed");
    ASSERT_EQ(renamer.copy(remote(dest, 0), false), 0);
    // The copy replaces the source in renamer's record, so from here on renamer stands for the
    // folder in dest.
    EXPECT_EQ(renamer.info.parent, dest);
    EXPECT_NE(renamer.info.id, other.info.id) << "after a copy the record is the copy's";
    RestFolder mover(remote(made.info.id, home), context());
    ASSERT_EQ(mover.move(remote(dest, 0), false), 0);
    EXPECT_EQ(mover.info.parent, dest);
    // Built from the id of the source, which is still in home under the name renamed. Since dest
    // already holds a copy of that name, copying it once more must clash.
    RestFolder clash(remote(other.info.id, home), context());
    Path again = remote(dest, 0);
    ASSERT_EQ(clash.copy(again, false), resultcode::kNameExists);

    FILE_DIR_INFO out;
    RestFolder reader(remote(dest, 0), context());
    ASSERT_EQ(reader.getProperty(out, FIELD_ID), 0);
    EXPECT_EQ(out.id, dest);
    // Only the id was selected for out, while the reader's own record gets the name as well.
    EXPECT_TRUE(out.name.empty());
    EXPECT_EQ(reader.info.name, L"dest");

    RestFolder unknown(remote(555555, 0), context());
    EXPECT_FALSE(unknown.isExist());
    EXPECT_EQ(unknown.lastError, resultcode::kItemMissing);
    // dest is not empty by now: it holds the copied and the moved folder, and removal has to work
    // all the same.
    ASSERT_EQ(RestFolder(remote(dest, 0), context()).remove(), 0);
}

TEST_F(RestFolderTest, FreeNamesAndChildrenByName) {
    const int64_t home = makeFolder(0, "names");
    ASSERT_GT(makeFolder(home, "Report"), 0);
    ASSERT_GT(makeFolder(home, "Report(2)"), 0);
    ASSERT_GT(uploadFile(home, L"plan.txt", "p"), 0);
    struct Case {
        std::wstring asked;
        std::wstring free;
    };
    // The first number tried is 2, and files block a name just as folders do. The number goes
    // after the extension, as in plan.txt(2). A name that already ends in a number is counted up,
    // so Report(2) gives Report(3) and not Report(2)(2).
    const Case cases[] = {{L"fresh", L"fresh"},
                          {L"Report", L"Report(3)"},
                          {L"plan.txt", L"plan.txt(2)"},
                          {L"Report(2)", L"Report(3)"}};
    RestFolder folder(remote(home), context());
    for (const auto& c : cases) {
        std::wstring name = c.asked;
        ASSERT_EQ(folder.getNewName(remote(-1, home), name), 0);
        EXPECT_EQ(name, c.free);
    }
    // The first lookup finds x taken and the second fails. By then the name has moved on to x(3),
    // so a caller must not use it when the result is not 0.
    scriptReply("POST", "/ufm/api/v2/folders/1001/*/children", 200, R"({"folders":[{"id":1,"name":"x","type":0}]})");
    scriptReply("POST", "/ufm/api/v2/folders/1001/*/children", 500, "{}");
    std::wstring name = L"x";
    EXPECT_NE(folder.getNewName(remote(-1, home), name), 0);
    EXPECT_EQ(name, L"x(3)") << "the last candidate stays";
    cloud().clearScripts();

    Path asFile = remote(-1, home, L"Report");
    asFile.type = 1;
    FILE_DIR_INFO out;
    EXPECT_EQ(folder.getRemoteInfoByName(asFile, out), resultcode::kNameExists)
        << "a folder is not the file asked for";
    // The folder that was found must not leak into out; its id keeps the default -1.
    EXPECT_EQ(out.id, -1);
    Path missing = remote(-1, home, L"nothing here");
    // kNameExists is returned here although no child has the name, the same code as for a child of
    // the wrong type. On its own it does not prove that a name is taken.
    EXPECT_EQ(folder.getRemoteInfoByName(missing, out), resultcode::kNameExists)
        << "an empty reply finds nothing";
    // The lookup ignores case: report finds Report, and out carries the server's spelling.
    Path asFolder = remote(-1, home, L"report");
    asFolder.type = 0;
    ASSERT_EQ(folder.getRemoteInfoByName(asFolder, out), 0);
    EXPECT_EQ(out.name, L"Report");
}

TEST_F(RestFolderTest, ConversionKeepsFlagsAboveTheFourBooleans) {
    FileItem item;
    item.id = 9;
    item.name = "n\xc3\xa4me";
    item.isShare = true;
    item.isEncrypt = false;
    FILE_DIR_INFO target;
    // 0x10 belongs to none of the four booleans of the item and must survive. The encrypt flag
    // does belong to one, so isEncrypt = false has to clear it while isShare = true sets the share
    // flag.
    target.flags = 0x10 | FILE_DIR_INFO::FLAG_ENCRYPT;
    target.locked = L"kept";
    fileItemToFileDirInfo(target, item);
    EXPECT_EQ(target.flags, 0x10 | FILE_DIR_INFO::FLAG_SHARE);
    EXPECT_EQ(target.name, L"n\u00e4me");
    EXPECT_EQ(target.locked, L"kept");
    // The explicit length is needed; built from the literal alone, the string would end before the
    // zero byte.
    item.name = std::string("x\0y", 3);
    fileItemToFileDirInfo(target, item);
    EXPECT_EQ(target.name, std::wstring(L"x\0y", 3)) << "a NUL inside a name is kept for the name checks";
}

// A server name is decoded whole; it is the same as decoding each piece between zero bytes and
// joining them with L'\0', also when a zero cuts a sequence or the name starts or ends with one.
TEST(RestFolderNames, ServerNameIsTheJoinOfItsPiecesBetweenZeros) {
    // Serves as the reference: cuts at each zero byte, decodes the pieces one by one and puts the
    // zeros back. A name of two zero bytes gives three empty pieces and thus two wide zeros.
    auto piecewise = [](const std::string& name) {
        std::wstring out;
        size_t at = 0;
        for (;;) {
            const size_t zero = name.find('\0', at);
            out += utf8ToWString(name.substr(at, zero == std::string::npos ? std::string::npos : zero - at));
            if (zero == std::string::npos) return out;
            out += L'\0';
            at = zero + 1;
        }
    };
    // Names with zero bytes carry their length, or they would be cut short. In the row of 11 bytes
    // a three-byte character breaks off after two bytes, and the decoder must not swallow the zero
    // that follows.
    const std::vector<std::string> names = {
        "",
        "report.docx",
        "n\xc3\xa4me \xe4\xb8\xad \xf0\x9f\x98\x80",
        std::string("x\0y", 3),
        std::string("\0\0", 2),
        std::string("cut \xe4\xb8\0rest", 11),
        std::string("trailing zero\0", 14),
        "bad \xff and cut at the end \xf0\x9f",
    };
    // Malformed bytes are compared with what utf8ToWString makes of them, so the test does not fix
    // how they are replaced.
    for (const std::string& name : names) EXPECT_EQ(serverNameToWide(name), piecewise(name)) << name;
}

TEST_F(RestFolderTest, ZipEntriesAreListedAndUnpackedOnTheServer) {
    const std::string zipPath = sub("z.zip");
    zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    auto add = [&](const char* name, const std::string& bytes) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        zipCloseFileInZip(zip);
    };
    add("top.txt", "top");
    add("dir/inner.txt", "inner bytes");
    add("../escape.txt", "never");
    // Closing writes the central directory at the end of the archive, so the file must not be read
    // before this.
    zipClose(zip, nullptr);
    std::ifstream in(zipPath, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int64_t zipId = uploadFile(0, L"z.zip", bytes);
    ASSERT_GT(zipId, 0);
    const int64_t into = makeFolder(0, "unpacked");

    RestFolder folder(remote(0), context());
    std::list<FILE_DIR_INFO> entries;
    ASSERT_EQ(folder.listZipFileItem(zipId, kAlice, "", 100, 0, entries), 0);
    std::vector<std::wstring> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_NE(std::find(names.begin(), names.end(), L"top.txt"), names.end());
    // No entry was added for dir itself; it is derived from dir/inner.txt. With an empty path only
    // the top level is listed.
    EXPECT_NE(std::find(names.begin(), names.end(), L"dir"), names.end());
    entries.clear();
    ASSERT_EQ(folder.listZipFileItem(zipId, kAlice, "dir", 100, 0, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().name, L"inner.txt");
    // The size is that of the unpacked text, and "inner bytes" has 11 bytes.
    EXPECT_EQ(entries.front().size, 11);

    ASSERT_EQ(folder.UnzipOnlineFile(zipId, kAlice, into, "", ""), 0);
    std::vector<std::string> unpacked;
    for (const auto& v : serverListing(into)) unpacked.push_back(v["name"].asString());
    // An entry that points out of the target folder does not make the call fail: ../escape.txt is
    // skipped and the other entries are unpacked.
    EXPECT_EQ(unpacked, (std::vector<std::string>{"dir", "top.txt"})) << "the climbing entry is left out";
    EXPECT_NE(folder.listZipFileItem(424242, kAlice, "", 100, 0, entries), 0);

    DownloadTimesInfo times;
    EXPECT_EQ(folder.getDownloadNumber(1, kAlice, times), 0);
    EXPECT_GT(times.downloadTimes, 0);
}

}  // namespace
