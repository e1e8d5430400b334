// Pre-upload, whole and multipart upload (across a server restart), part listing, upload
// address renewal and ranged download, against a real test cloud.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "tools/testcloud/fixture/TestCloudFixture.h"

namespace testcloud {
namespace {

// An empty indentation makes the writer put the whole value on one line.
std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

// Writes two lowercase digits for each byte, high half first, so 0xAF becomes "af". SHA-1 gives 40
// characters and MD5 gives 32.
std::string digestHex(const std::string& bytes, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &n, md, nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s += digits[out[i] >> 4];
        s += digits[out[i] & 15];
    }
    return s;
}

// The same size and seed give the same bytes on each run, so a failure can be repeated. The
// unsigned arithmetic wraps by definition. Bits 16 to 23 are taken because the low bits of such a
// generator repeat after a short cycle: seed 1 gives x = 0x41C67EA6 and a first byte of 0xC6.
std::string patterned(size_t size, unsigned seed) {
    std::string s(size, '\0');
    unsigned x = seed;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

const std::map<std::string, std::string> kBinary = {{"Content-Type", "application/octet-stream"}};

class UploadRoutesTest : public TestCloudFixture {
protected:
    void SetUp() override {
        TestCloudFixture::SetUp();
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
    }

    // `kind` is the name of the JSON field that carries the digest, "sha1" or "md5"; null sends no
    // claim about the content. The tests tell the outcome by status: 200 comes with an uploadUrl
    // to send bytes to, 201 means the content was already held and the file is made without an
    // upload.
    HttpResult preUpload(const std::string& name, int64_t size, const char* kind = nullptr,
                         const std::string& digest = "", int64_t parent = 0) {
        Json::Value b(Json::objectValue);
        b["parent"] = static_cast<Json::Int64>(parent);
        b["name"] = name;
        b["size"] = static_cast<Json::Int64>(size);
        if (kind) b[kind] = digest;
        if (kind && std::string(kind) == "md5") b["blockMD5"] = "";
        b["contentCreatedAt"] = 0;
        b["contentModifiedAt"] = 0;
        b["encryptKey"] = "";
        return cloud().request("PUT", "/ufm/api/v2/files/1001/", compact(b), token_);
    }

    // The whole content through ranged downloads of `step` bytes.
    std::string downloadInRanges(int64_t fileId, int64_t size, int64_t step) {
        // One address serves all the ranges. A wrong status is noted but the loop goes on, since a
        // gtest ASSERT cannot be used in a function that returns a value.
        HttpResult url =
            cloud().request("GET", "/ufm/api/v2/files/1001/" + std::to_string(fileId) + "/url", "", token_);
        EXPECT_EQ(url.status, 200) << url.body;
        std::string address = url.json()["downloadUrl"].asString();
        std::string all;
        // The last range may reach past the end and counts on the server to cut it. With 723457
        // bytes in steps of 65536, the twelfth request starts at 720896, asks up to 786431 and
        // gets 2561 bytes.
        for (int64_t at = 0; at < size; at += step) {
            std::string range = "bytes=" + std::to_string(at) + "-" + std::to_string(at + step - 1);
            HttpResult part = cloud().request("GET", address, "", token_, {{"Range", range}});
            EXPECT_EQ(part.status, 206) << range;
            all += part.body;
        }
        return all;
    }

    std::string token_;
};

TEST_F(UploadRoutesTest, MultipartUploadSurvivesARestartAndDownloadsTheSameBytes) {
    // Each part has its own seed, so parts swapped or repeated would change the digest of the
    // whole. The last is shorter than the others, and together they make 723457 bytes.
    const std::string parts[] = {patterned(300000, 1), patterned(300000, 2), patterned(123457, 3)};
    const std::string whole = parts[0] + parts[1] + parts[2];
    HttpResult pre =
        preUpload("big.bin", static_cast<int64_t>(whole.size()), "sha1", digestHex(whole, EVP_sha1()));
    ASSERT_EQ(pre.status, 200) << pre.body;
    std::string url = pre.json()["uploadUrl"].asString();
    int64_t fileId = pre.json()["fileId"].asInt64();
    ASSERT_EQ(url.compare(0, baseUrl().size(), baseUrl()), 0);

    ASSERT_EQ(cloud().request("PUT", url + "?partId=1", parts[0], token_, kBinary).status, 200);
    ASSERT_EQ(cloud().request("PUT", url + "?partId=2", parts[1], token_, kBinary).status, 200);
    // Two of the three parts are sent before the restart. The same address is used afterwards, so
    // both the open upload and its parts have to outlive the server process.
    ASSERT_TRUE(cloud().restart());

    // What resume reads: the parts the server holds, with their sizes.
    HttpResult held = cloud().request("GET", url, "", token_);
    ASSERT_EQ(held.status, 200) << held.body;
    ASSERT_EQ(held.json()["parts"].size(), 2u);
    EXPECT_EQ(held.json()["parts"][0]["partId"].asInt(), 1);
    EXPECT_EQ(held.json()["parts"][1]["size"].asInt64(), 300000);

    ASSERT_EQ(cloud().request("PUT", url + "?partId=3", parts[2], token_, kBinary).status, 200);
    Json::Value commit(Json::objectValue);
    for (int id : {1, 2, 3}) {
        Json::Value p(Json::objectValue);
        p["partId"] = id;
        commit["parts"].append(p);
    }
    HttpResult done = cloud().request("PUT", url + "?commit", compact(commit), token_);
    ASSERT_EQ(done.status, 200) << done.body;
    // The id given at pre-upload is the id of the finished file; the address and the download
    // below rely on it.
    EXPECT_EQ(done.json()["id"].asInt64(), fileId);
    EXPECT_EQ(done.json()["size"].asInt64(), static_cast<int64_t>(whole.size()));
    EXPECT_EQ(done.json()["sha1"].asString(), digestHex(whole, EVP_sha1()));

    std::string back = downloadInRanges(fileId, static_cast<int64_t>(whole.size()), 65536);
    // Comparing digests keeps a failure message to 40 characters a side instead of some 700 KB of
    // binary.
    EXPECT_EQ(digestHex(back, EVP_sha1()), digestHex(whole, EVP_sha1()));

    // The same content again is already held, under either digest.
    HttpResult again =
        preUpload("copy.bin", static_cast<int64_t>(whole.size()), "sha1", digestHex(whole, EVP_sha1()));
    // No bytes were sent for copy.bin, so its name and size must come from this request and the
    // content held.
    EXPECT_EQ(again.status, 201) << again.body;
    EXPECT_EQ(again.json()["name"].asString(), "copy.bin");
    EXPECT_EQ(again.json()["size"].asInt64(), static_cast<int64_t>(whole.size()));
    HttpResult byMd5 =
        preUpload("md5.bin", static_cast<int64_t>(whole.size()), "md5", digestHex(whole, EVP_md5()));
    // The upload claimed only a SHA-1, so a match by MD5 shows that the server works out this
    // digest from the joined content itself.
    EXPECT_EQ(byMd5.status, 201) << byMd5.body;
    EXPECT_EQ(byMd5.json()["md5"].asString(), digestHex(whole, EVP_md5()));
    // The commit's parts are gone.
    EXPECT_EQ(cloud().request("GET", url, "", token_).status, 404);
}

// A refused commit must leave the upload open with its parts: four bad commits and four bad part
// numbers come first, and the same address must still take a good commit at the end.
TEST_F(UploadRoutesTest, CommitRefusals) {
    HttpResult pre = preUpload("p.bin", 6);
    std::string url = pre.json()["uploadUrl"].asString();
    ASSERT_EQ(cloud().request("PUT", url + "?partId=1", "abc", token_, kBinary).status, 200);
    ASSERT_EQ(cloud().request("PUT", url + "?partId=2", "def", token_, kBinary).status, 200);
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"a part never sent", "{\"parts\":[{\"partId\":1},{\"partId\":3}]}"},
        {"a part twice", "{\"parts\":[{\"partId\":1},{\"partId\":1}]}"},
        {"no parts", "{\"parts\":[]}"},
        {"not json", "parts"},
    };
    for (const auto& c : cases) {
        HttpResult r = cloud().request("PUT", url + "?commit", c.body, token_);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(r.json()["code"].asString(), "InvalidPart") << c.what;
    }
    // Zero, a negative number, text and a number too large are each refused. Their "z" must not
    // turn up in the content read back below.
    for (const char* bad : {"?partId=0", "?partId=-1", "?partId=x", "?partId=999999"}) {
        EXPECT_EQ(cloud().request("PUT", url + bad, "z", token_, kBinary).status, 400) << bad;
    }
    // Parts are joined in the listed order.
    HttpResult done =
        cloud().request("PUT", url + "?commit", "{\"parts\":[{\"partId\":2},{\"partId\":1}]}", token_);
    ASSERT_EQ(done.status, 200);
    // Part 1 is "abc" and part 2 is "def", so the list 2, 1 gives "defabc". A step of 6 reads it
    // all in one request, bytes=0-5.
    EXPECT_EQ(downloadInRanges(done.json()["id"].asInt64(), 6, 6), "defabc");
}

TEST_F(UploadRoutesTest, RangedDownload) {
    const std::string content = "0123456789abcdefghij";
    HttpResult pre = preUpload("r.txt", 20);
    // A PUT to the address without partId or commit carries the whole content and finishes the
    // file in one step.
    ASSERT_EQ(cloud().request("PUT", pre.json()["uploadUrl"].asString(), content, token_, kBinary).status,
              200);
    HttpResult url = cloud().request(
        "GET", "/ufm/api/v2/files/1001/" + pre.json()["fileId"].asString() + "/url", "", token_);
    std::string address = url.json()["downloadUrl"].asString();
    // The content has 20 bytes, at 0 to 19. An open end runs to 19, "-3" means the last three (20
    // - 3 = 17), and an end of 40 is cut to 19. A start at 20 is past the last byte and gives 416.
    // A reversed range or another unit is ignored, and the whole content comes with 200.
    struct Case {
        const char* range;
        long status;
        const char* body;
        const char* contentRange;
    } cases[] = {
        {"", 200, "0123456789abcdefghij", nullptr},
        {"bytes=0-9", 206, "0123456789", "bytes 0-9/20"},
        {"bytes=15-", 206, "fghij", "bytes 15-19/20"},
        {"bytes=-3", 206, "hij", "bytes 17-19/20"},
        {"bytes=18-40", 206, "ij", "bytes 18-19/20"},
        {"bytes=20-29", 416, "", "bytes */20"},
        {"bytes=5-2", 200, "0123456789abcdefghij", nullptr},
        {"lines=1-2", 200, "0123456789abcdefghij", nullptr},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> headers;
        // An empty range stands for a request without the header, not for a header with an empty
        // value.
        if (*c.range) headers["Range"] = c.range;
        HttpResult r = cloud().request("GET", address, "", token_, headers);
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.body, c.body) << c.range;
        // Null leaves the header unchecked; it does not assert that the header is absent.
        if (c.contentRange) {
            EXPECT_EQ(r.headers["content-range"], c.contentRange) << c.range;
        }
    }
    EXPECT_EQ(cloud().request("GET", baseUrl() + "/content/download/00112233", "", token_).status, 404);
}

// Both texts are 14 bytes long, so the declared size matches what is sent and only the digest can
// tell them apart. What counts as held must follow the digest of the bytes received, or a later
// pre-upload could be given content that is not its own.
TEST_F(UploadRoutesTest, AFalseDigestClaimNeverMakesContentHeld) {
    const std::string real = "the real bytes";
    const std::string claimed = "other bytes!!!";  // same length
    HttpResult pre =
        preUpload("a.txt", static_cast<int64_t>(real.size()), "sha1", digestHex(claimed, EVP_sha1()));
    ASSERT_EQ(pre.status, 200);
    HttpResult put = cloud().request("PUT", pre.json()["uploadUrl"].asString(), real, token_, kBinary);
    ASSERT_EQ(put.status, 200);
    // The file reports the digest of what it holds, not the claim.
    EXPECT_EQ(put.json()["sha1"].asString(), digestHex(real, EVP_sha1()));
    HttpResult probe =
        preUpload("b.txt", static_cast<int64_t>(claimed.size()), "sha1", digestHex(claimed, EVP_sha1()));
    EXPECT_EQ(probe.status, 200) << "content under a false digest was offered as held";
    HttpResult honest =
        preUpload("c.txt", static_cast<int64_t>(real.size()), "sha1", digestHex(real, EVP_sha1()));
    // The true digest of the same bytes is found, so the false claim did not keep the content
    // itself from being held.
    EXPECT_EQ(honest.status, 201);
    // Same digest, other size: not held.
    HttpResult wrongSize = preUpload("d.txt", 3, "sha1", digestHex(real, EVP_sha1()));
    // The digest is that of the 14 bytes held, but 3 are declared, so the server asks for an
    // upload.
    EXPECT_EQ(wrongSize.status, 200);
}

TEST_F(UploadRoutesTest, UploadAddressExpiresAndIsRenewed) {
    HttpResult pre = preUpload("e.txt", 4);
    std::string url = pre.json()["uploadUrl"].asString();
    ASSERT_EQ(cloud().request("PUT", url + "?partId=1", "ab", token_, kBinary).status, 200);
    // This is one second more than an hour. The sign-in is repeated after the jump so that the 403
    // below concerns the address and not an old token.
    ASSERT_TRUE(cloud().advanceClock(3601));
    token_ = cloud().signIn("alice", "alice-pass");
    EXPECT_EQ(cloud().request("PUT", url + "?partId=2", "cd", token_, kBinary).status, 403);
    Json::Value body(Json::objectValue);
    body["uploadUrl"] = url;
    HttpResult renewed =
        cloud().request("PUT", "/ufm/api/v2/files/1001/" + pre.json()["fileId"].asString() + "/refreshurl",
                        compact(body), token_);
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    std::string fresh = renewed.json()["uploadUrl"].asString();
    // Renewal replaces the address: the old one answered 403 while expired and answers 404 once
    // the fresh one exists.
    EXPECT_NE(fresh, url);
    EXPECT_EQ(cloud().request("PUT", url + "?partId=2", "cd", token_, kBinary).status, 404);
    // The parts sent to the old address are kept.
    ASSERT_EQ(cloud().request("PUT", fresh + "?partId=2", "cd", token_, kBinary).status, 200);
    // Part 1 went to the old address and part 2 to the fresh one, so this commit succeeds only if
    // renewal carried part 1 over.
    HttpResult done =
        cloud().request("PUT", fresh + "?commit", "{\"parts\":[{\"partId\":1},{\"partId\":2}]}", token_);
    EXPECT_EQ(done.status, 200) << done.body;
    // Another node's id does not renew this upload.
    EXPECT_EQ(cloud().request("PUT", "/ufm/api/v2/files/1001/1/refreshurl", compact(body), token_).status,
              404);
}

// Names are matched without regard to case: "V.TXT" lands on the file id of "v.txt", and its two
// bytes become version 2 of that file. A folder cannot take a version, so a file of its name gets
// 409.
TEST_F(UploadRoutesTest, SameNameMakesANewVersionAndAFolderNameClashes) {
    HttpResult first = preUpload("v.txt", 1);
    ASSERT_EQ(cloud().request("PUT", first.json()["uploadUrl"].asString(), "1", token_, kBinary).status, 200);
    HttpResult second = preUpload("V.TXT", 2);
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(second.json()["fileId"].asInt64(), first.json()["fileId"].asInt64());
    HttpResult done = cloud().request("PUT", second.json()["uploadUrl"].asString(), "22", token_, kBinary);
    EXPECT_EQ(done.json()["versions"].asInt(), 2);
    EXPECT_EQ(done.json()["size"].asInt(), 2);

    ASSERT_EQ(cloud()
                  .request("POST", "/ufm/api/v2/folders/1001/", "{\"name\":\"dir\",\"parent\":0}", token_)
                  .status,
              201);
    HttpResult clash = preUpload("dir", 1);
    EXPECT_EQ(clash.status, 409);
    // No node 99999 was made here, and the code must name the missing parent as the reason.
    HttpResult noParent = preUpload("x", 1, nullptr, "", 99999);
    EXPECT_EQ(noParent.json()["code"].asString(), "NoSuchParent");
}

// After the cancel both the address and the file id from the pre-upload must be unknown, so a file
// that never got its content leaves no node behind.
TEST_F(UploadRoutesTest, CancelDropsTheUpload) {
    HttpResult pre = preUpload("c.bin", 2);
    std::string url = pre.json()["uploadUrl"].asString();
    ASSERT_EQ(cloud().request("PUT", url + "?partId=1", "x", token_, kBinary).status, 200);
    EXPECT_EQ(cloud().request("DELETE", url, "", token_).status, 200);
    EXPECT_EQ(cloud().request("GET", url, "", token_).status, 404);
    EXPECT_EQ(cloud()
                  .request("GET", "/ufm/api/v2/files/1001/" + pre.json()["fileId"].asString(), "", token_)
                  .status,
              404);
}

// Seeds a single user with a quota of 10 bytes, small enough to test the limit by declared sizes
// alone.
class QuotaTest : public TestCloudFixture {
protected:
    TestCloud::Options cloudOptions() const override {
        TestCloud::Options o;
        o.seed = R"({"users":[{"id":1001,"loginName":"q","password":"q-pass","spaceQuota":10}]})";
        return o;
    }
};

TEST_F(QuotaTest, UploadBeyondTheQuotaIsRefused) {
    std::string token = cloud().signIn("q", "q-pass");
    // The size is part of the name (f10, f11), so the second call makes another file and not a new
    // version of the first.
    auto pre = [&](int size) {
        return cloud().request(
            "PUT", "/ufm/api/v2/files/1001/",
            "{\"parent\":0,\"name\":\"f" + std::to_string(size) + "\",\"size\":" + std::to_string(size) + "}",
            token);
    };
    // The limit is inclusive: 10 of 10 bytes pass and 11 do not. The refusal comes at pre-upload,
    // before any content is sent.
    EXPECT_EQ(pre(10).status, 200);
    HttpResult over = pre(11);
    EXPECT_EQ(over.status, 412);
    EXPECT_NE(over.body.find("ExceedQuota"), std::string::npos);
}

}  // namespace
}  // namespace testcloud
