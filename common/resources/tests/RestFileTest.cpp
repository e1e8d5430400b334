/*
 * Runs RestFile against a test cloud and checks both the answers to the caller and what reached
 * the server. A test puts files on the cloud, wraps a location in a RestFile and calls it; the
 * outcome shows in the returned code, in lastError and in the cached info record. Uploads follow a
 * fixed order: setInfo, preUpload, then either totalUpload or uploadPart for the pieces and
 * completeUploadPart. Failures are provoked with scripted replies, which have to be used up or
 * cleared before the real server answers again. Several tests end by checking that the borrowed
 * network clients were given back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/RestFile.h"
#include "common/resources/tests/RemoteTestSupport.h"
#include "common/session/NetworkMgr.h"

namespace {

using remotetest::RemoteTest;
using sessiontest::kAlice;

// A marker for table rows whose exact code is left open. INT32_MIN is not compared with a result;
// it switches the loop to checking that the call failed and that lastError holds the same code.
constexpr int32_t kAnyFailure = INT32_MIN;

class RestFileTest : public RemoteTest {
protected:
    // Every client the operations borrowed went back.
    void expectClientsReturned() {
        // The manager's records are read after failing calls as well as successful ones, so a
        // client kept on an error path shows up here with its kind.
        for (const auto& record : listNetworkClients(context()->getNetworkMgr())) {
            EXPECT_TRUE(record.released) << "a client of kind " << record.kind << " is still out";
        }
    }
};

TEST_F(RestFileTest, NameAndPlaceOperationsMapTheServersCodes) {
    const int64_t folder = makeFolder(0, "docs");
    const int64_t other = makeFolder(0, "other");
    const int64_t a = uploadFile(folder, L"a.txt", "alpha");
    const int64_t b = uploadFile(folder, L"b.txt", "beta");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);

    struct Case {
        const char* label;
        std::function<int32_t(RestFile&)> run;
        int32_t want;
        // Kept apart from want because the operations that are not offered return kNotSupported
        // yet leave lastError at 0.
        int32_t wantLastError;
    };
    // The copy without an owner passes -1 as the last argument of remote(). The copy that meets
    // the name goes into the file's own folder, where a.txt itself is in the way.
    const Case cases[] = {
        {"rename onto a taken name", [](RestFile& f) { return f.rename(L"b.txt"); }, resultcode::kNameExists,
         resultcode::kNameExists},
        {"rename without a name", [](RestFile& f) { return f.rename(L""); }, resultcode::kInvalidArgument,
         resultcode::kInvalidArgument},
        {"copy without a destination owner",
         [&](RestFile& f) { return f.copy(remote(other, 0, L"", -1), false); }, resultcode::kInvalidArgument,
         resultcode::kInvalidArgument},
        {"move into a missing folder", [](RestFile& f) { return f.move(remote(987654, 0), false); },
         kAnyFailure, kAnyFailure},
        {"copy into a folder holding the name", [&](RestFile& f) { return f.copy(remote(folder, 0), false); },
         resultcode::kNameExists, resultcode::kNameExists},
        {"open is not offered", [](RestFile& f) { return f.open(0); }, resultcode::kNotSupported, 0},
        {"write is not offered", [](RestFile& f) { return f.write(nullptr, 1, 0); },
         resultcode::kNotSupported, 0},
        {"read without a buffer", [](RestFile& f) { return f.read(0, 4, nullptr); },
         resultcode::kInvalidArgument, resultcode::kInvalidArgument},
    };
    for (const auto& c : cases) {
        // Each row gets a new RestFile, so lastError starts fresh. All rows are expected to fail,
        // so a.txt is still in docs under its old name when the successful steps below begin.
        RestFile file(remote(a, folder, L"a.txt"), context());
        const int32_t result = c.run(file);
        if (c.want == kAnyFailure) {
            EXPECT_NE(result, 0) << c.label;
            EXPECT_EQ(file.lastError, result) << c.label;
        } else {
            EXPECT_EQ(result, c.want) << c.label;
            EXPECT_EQ(file.lastError, c.wantLastError) << c.label;
        }
    }

    RestFile file(remote(a, folder, L"a.txt"), context());
    ASSERT_EQ(file.rename(L"c.txt"), 0);
    EXPECT_EQ(file.info.name, L"c.txt");
    ASSERT_EQ(file.copy(remote(other, 0), false), 0);
    // After a successful copy the info describes the copy in the other folder, not the source,
    // which stays in docs.
    EXPECT_EQ(file.info.parent, other);
    RestFile moved(remote(b, folder, L"b.txt"), context());
    ASSERT_EQ(moved.move(remote(other, 0), false), 0);
    EXPECT_EQ(moved.info.parent, other);
    std::vector<std::string> names;
    for (const auto& v : serverListing(other)) names.push_back(v["name"].asString());
    // The copy arrived under the name given by the rename, and b.txt by the move. c.txt came first
    // but is expected second, so the check relies on the listing being ordered by name.
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "c.txt"}));
    expectClientsReturned();
}

TEST_F(RestFileTest, ExistenceTellsAMissingFileFromAFailedRequest) {
    const int64_t id = uploadFile(0, L"gone.txt", "x");
    ASSERT_GT(id, 0);
    RestFile file(remote(id, 0, L"gone.txt"), context());
    EXPECT_TRUE(file.isExist());
    EXPECT_EQ(file.lastError, 0);
    ASSERT_EQ(file.remove(), 0);
    EXPECT_FALSE(file.isExist());
    // isExist returns false both for a missing file and for a failed request; lastError is what
    // tells them apart. kItemMissing means that the server said the file is not there.
    EXPECT_EQ(file.lastError, resultcode::kItemMissing);
    // The file is already gone, but the scripted 500 hides that from the client, so the answer
    // must not be reported as kItemMissing.
    scriptReply("GET", "/ufm/api/v2/files/*", 500, "{}");
    EXPECT_FALSE(file.isExist());
    EXPECT_NE(file.lastError, resultcode::kItemMissing);
    EXPECT_NE(file.lastError, 0);
    expectClientsReturned();
}

TEST_F(RestFileTest, PropertiesFillTheCacheAndContentTimesComeSeparately) {
    RestFile up(remote(-1, 0, L"timed.txt"), context());
    FILE_DIR_INFO local;
    local.size = 4;
    local.fingerprint.algorithm = Fingerprint::SHA1;
    local.fingerprint.fingerprint = remotetest::sha1Hex("time");
    // The mask names the fields taken over from local. The name is not among them, so timed.txt
    // from the constructor stays.
    up.setInfo(local, FIELD_SIZE | FIELD_FINGERPRINT);
    up.contentCreatedAt = 130000000000000000LL;
    up.contentModifiedAt = 130000000010000000LL;
    ASSERT_EQ(up.preUpload(), 0);
    // Size and fingerprint were announced in preUpload, so the bytes sent must be these four.
    std::string bytes = "time";
    remotetest::StringSource source{&bytes};
    ASSERT_EQ(up.totalUpload(remotetest::StringSource::read, &source, 4, nullptr, nullptr), 0);

    // Only the id is given here, so name, size and fingerprint can come from the server alone.
    RestFile file(remote(up.info.id, -1), context());
    FILE_DIR_INFO out;
    ASSERT_EQ(file.getProperty(out, FIELD_ID | FIELD_SIZE), 0);
    EXPECT_EQ(out.id, up.info.id);
    EXPECT_EQ(out.size, 4);
    EXPECT_TRUE(out.name.empty()) << "unselected fields keep their defaults";
    // The mask limits what is copied to out, not what is cached: name and fingerprint were not
    // asked for and still land in info.
    EXPECT_EQ(file.info.name, L"timed.txt");
    EXPECT_EQ(file.info.fingerprint.fingerprint, remotetest::sha1Hex("time"));
    FILE_DIR_INFO content;
    ASSERT_EQ(file.getContentProperty(content, FIELD_ALL), 0);
    // Dividing by 10000 drops the last four digits from the comparison. The two times remain
    // distinct, 13000000000000 and 13000000001000, so swapping created and modified would still be
    // noticed.
    EXPECT_EQ(content.createdAt / 10000, 130000000000000000LL / 10000);
    EXPECT_EQ(content.modifiedAt / 10000, 130000000010000000LL / 10000);
    EXPECT_NE(file.info.modifiedAt, content.modifiedAt) << "the cache keeps the server's own times";

    RestFile missing(remote(424242, 0), context());
    EXPECT_EQ(missing.getProperty(out, FIELD_ALL), resultcode::kItemMissing);
    EXPECT_EQ(missing.lastError, resultcode::kItemMissing);
}

TEST_F(RestFileTest, ReadGivesTheWholeRangeOrAFailure) {
    const std::string bytes = remotetest::patternBytes(300000, 3);
    const int64_t id = uploadFile(0, L"range.bin", bytes);
    ASSERT_GT(id, 0);
    RestFile file(remote(id, 0), context());
    std::vector<uint8_t> buffer(100000);
    // read takes offset, length and buffer and returns the number of bytes, so success is 100000
    // here and not 0 as with the other operations.
    ASSERT_EQ(file.read(50000, 100000, buffer.data()), 100000);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), bytes.substr(50000, 100000));

    struct Case {
        const char* label;
        Json::Value script;
    };
    Json::Value cut(Json::objectValue);
    cut["method"] = "GET";
    cut["path"] = "/content/download/*";
    // The connection ends after 20000 of the 100000 bytes asked for.
    cut["cutAfterBytes"] = 20000;
    Json::Value whole(Json::objectValue);
    whole["method"] = "GET";
    whole["path"] = "/content/download/*";
    // The body has exactly the length asked for, so the length cannot give the mistake away. The
    // status can: a server that honours a range answers 206, not 200.
    whole["status"] = 200;
    whole["body"] = std::string(100000, 'w');
    const Case cases[] = {{"reply cut short", cut}, {"reply ignores the range", whole}};
    for (const auto& c : cases) {
        script(c.script);
        const int32_t result = file.read(50000, 100000, buffer.data());
        EXPECT_LT(result, 0) << c.label << ": a partial range is never a read";
        EXPECT_EQ(file.lastError, result) << c.label;
        // Cleared per row, so the next row is not answered by a script left over from this one.
        cloud().clearScripts();
    }
    expectClientsReturned();
}

TEST_F(RestFileTest, PreUploadOfHeldContentEndsTheUploadAtOnce) {
    const std::string bytes = remotetest::patternBytes(5000, 9);
    const int64_t first = uploadFile(0, L"one.bin", bytes);
    ASSERT_GT(first, 0);
    RestFile again(remote(-1, 0, L"one.bin"), context());
    FILE_DIR_INFO local;
    local.size = 5000;
    local.fingerprint.algorithm = Fingerprint::SHA1;
    local.fingerprint.fingerprint = remotetest::sha1Hex(bytes);
    again.setInfo(local, FIELD_SIZE | FIELD_FINGERPRINT);
    ASSERT_EQ(again.preUpload(), 0);
    // A return of 0 does not say that bytes must be sent. -1005 in lastError and an empty upload
    // address mark content the server already holds; the id is then that of the existing file, and
    // there is nothing left to upload.
    EXPECT_EQ(again.lastError, -1005);
    EXPECT_EQ(again.info.id, first);
    EXPECT_EQ(again.info.name, L"one.bin");
    EXPECT_TRUE(again.getUploadUrl().empty());

    struct Case {
        const char* label;
        int32_t mask;
        FILE_DIR_INFO info;
    };
    // The mask claims a fingerprint, but the record holds none, and preUpload refuses that.
    FILE_DIR_INFO noFingerprint;
    noFingerprint.size = 1;
    FILE_DIR_INFO noParent = local;
    // FIELD_PARENT is in this row's mask, so -1 replaces the parent 0 given to the constructor.
    noParent.parent = -1;
    const Case refused[] = {{"no fingerprint", FIELD_SIZE | FIELD_FINGERPRINT, noFingerprint},
                            {"no parent", FIELD_PARENT | FIELD_FINGERPRINT, noParent}};
    for (const auto& c : refused) {
        RestFile f(remote(-1, 0, L"x.bin"), context());
        f.setInfo(c.info, c.mask);
        EXPECT_EQ(f.preUpload(), resultcode::kInvalidArgument) << c.label;
    }
}

TEST_F(RestFileTest, PartsAreNumberedFromOneAndAnExpiredAddressIsRenewedOnce) {
    const std::string bytes = remotetest::patternBytes(3 * 100000, 5);
    RestFile file(remote(-1, 0, L"parts.bin"), context());
    FILE_DIR_INFO local;
    local.size = static_cast<int64_t>(bytes.size());
    local.fingerprint.algorithm = Fingerprint::SHA1;
    local.fingerprint.fingerprint = remotetest::sha1Hex(bytes);
    file.setInfo(local, FIELD_SIZE | FIELD_FINGERPRINT);
    ASSERT_EQ(file.preUpload(), 0);
    // The middle piece is held back, so the server's part list has a gap until the end of the
    // test.
    std::string part0 = bytes.substr(0, 100000), part2 = bytes.substr(200000);
    remotetest::StringSource s0{&part0}, s2{&part2};
    // uploadPart counts from 0 while the server counts from 1: index 0 is sent as partId=1 and
    // index 2 as partId=3.
    ASSERT_EQ(file.uploadPart(remotetest::StringSource::read, &s0, 0, 100000, nullptr, nullptr), 0);
    EXPECT_NE(cloud().lastRequest("partId=1")["target"].asString(), "");
    ASSERT_EQ(file.uploadPart(remotetest::StringSource::read, &s2, 2, 100000, nullptr, nullptr), 0);

    // The address expires: the listing renews it once and asks again.
    const std::wstring before = file.getUploadUrl();
    ASSERT_TRUE(cloud().advanceClock(remotetest::kUploadUrlLifetimeSeconds + 1));
    std::vector<PartInfo> parts;
    ASSERT_EQ(file.getUploadParts(parts), 0);
    EXPECT_NE(file.getUploadUrl(), before);
    ASSERT_EQ(parts.size(), 2u);
    // The listing gives the server's numbers, 1 and 3 for the indexes 0 and 2. completeUploadPart
    // takes the same numbering.
    EXPECT_EQ(parts[0].partId, 1);
    EXPECT_EQ(parts[1].partId, 3);

    // A renewal asked for with an address that another thread already replaced sends nothing.
    cloud().clearJournal();
    EXPECT_EQ(file.refreshUploadURL(before), 0);
    EXPECT_EQ(cloud().countRequests("refreshurl"), 0);

    // Two refusals in a row: renewed once, the second refusal is the answer.
    Json::Value refuse(Json::objectValue);
    refuse["method"] = "PUT";
    refuse["path"] = "/content/upload/*";
    refuse["status"] = 403;
    refuse["body"] = R"({"code":"Forbidden","message":"expired"})";
    // One refusal for the first try and one for the repeat after the renewal.
    refuse["count"] = 2;
    script(refuse);
    // The HTTP status 403 reaches the caller as -1403, and the single refreshurl request shows
    // that the renewal is not tried in a loop.
    EXPECT_EQ(file.completeUploadPart({1, 2, 3}), -1403);
    EXPECT_EQ(cloud().countRequests("refreshurl"), 1);
    cloud().clearScripts();

    std::string part1 = bytes.substr(100000, 100000);
    remotetest::StringSource s1{&part1};
    // Index 1 closes the gap. It covers bytes 100000 to 199999, and only now can the three parts
    // make up the announced fingerprint.
    ASSERT_EQ(file.uploadPart(remotetest::StringSource::read, &s1, 1, 100000, nullptr, nullptr), 0);
    ASSERT_EQ(file.completeUploadPart({1, 2, 3}), 0);
    EXPECT_EQ(serverContent(file.info.id), bytes);
    expectClientsReturned();
}

TEST_F(RestFileTest, VersionsArePagedAndPermissionsNeedNoOwnId) {
    const int64_t id = uploadFile(0, L"v.txt", "v0");
    ASSERT_GT(id, 0);
    for (int i = 1; i <= 120; ++i) {
        // Uploading under the same name has to add a version to the same file, so the id must not
        // change.
        ASSERT_EQ(uploadFile(0, L"v.txt", "v" + std::to_string(i)), id);
    }
    cloud().clearJournal();
    RestFile file(remote(id, 0), context());
    std::vector<FileVersionInfo> versions;
    ASSERT_EQ(file.listFileVersion(versions), 0);
    // The bounds leave open whether the current version is counted, 120 or 121 here, but keep the
    // number within two pages of 100.
    ASSERT_GE(versions.size(), 120u);
    ASSERT_LT(versions.size(), 200u);
    EXPECT_EQ(cloud().countRequests("/versions"), 2) << "one request per page of 100";

    // Neither id nor parent is set: the permissions are looked up for the path passed in, not for
    // the object's own file. The user id is required, and -1 is refused.
    RestFile bare(remote(-1, -1), context());
    File_Permissions granted = static_cast<File_Permissions>(0);
    ASSERT_EQ(bare.getFilePermissions(remote(id, 0), kAlice, granted), 0);
    EXPECT_TRUE(granted & FP_download);
    EXPECT_EQ(bare.getFilePermissions(remote(id, 0), -1, granted), resultcode::kInvalidArgument);
}

}  // namespace
