/*
 * Drives the client's uploads and downloads against the test cloud and compares the bytes that
 * come back with those sent. An upload starts with a pre-upload, which yields a file id and an
 * address; the content then goes to that address whole or in parts, and a download address is
 * asked for by the file id. Content moves either through memory buffers or through callbacks that
 * read from and write to strings. Scripted replies supply the cases a healthy server would not
 * produce, such as wrong ranges and broken transfers.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "cloudwire/client/tests/TransferFiles.h"
#include "platform/text/Text.h"
#include "tools/testkit/RestClientCloudTest.h"
#include "tools/testkit/TempDir.h"

namespace {

using testkit::RestClientCloudTest;

// Supplies upload content from a std::string whose address is passed as the callback data.
// body->length is the read position; it is not advanced here, so the caller has to do that, and it
// must not exceed the size of the string. For 300 bytes at position 256 and a count of 100, left
// is 44 and 44 bytes are copied. At the end the result is 0.
int readFromString(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
    const std::string* text = static_cast<const std::string*>(static_cast<void*>(body->data));
    const int64_t left = static_cast<int64_t>(text->size()) - body->length;
    const size_t n = static_cast<size_t>(left < count ? left : count);
    std::memcpy(destination, text->data() + body->length, n);
    return static_cast<int>(n);
}

// Collects what a download delivers. With refuse set, writeToString takes nothing, which stands
// for a receiver that fails.
struct StringSink {
    std::string bytes;
    bool refuse = false;
};

// Returns the number of bytes taken. A result of 0 for a block that has bytes tells the client
// that the receiver failed, and the download ends with -2023.
int writeToString(const void* data, unsigned count, DATA_BUFFER_STRU* sink) {
    StringSink* target = static_cast<StringSink*>(static_cast<void*>(sink->data));
    if (target->refuse) return 0;
    target->bytes.append(static_cast<const char*>(data), count);
    return static_cast<int>(count);
}

// A result other than 0 asks the client to stop, so the transfer is given up at the first progress
// report.
int stopAtOnce(void*, int64_t, int64_t, int64_t, int64_t) { return 1; }

// The fixed seed gives the same bytes in every run, and different seeds keep the contents of the
// tests apart. The bytes may include zeros, so code that treats content as a C string would fail
// the comparisons.
std::string pattern(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// Printable bytes, for replies that a script carries as JSON text.
std::string textPattern(size_t size, unsigned seed) {
    // The values stay between 'a' and 'z', so they need no escaping in JSON and are single bytes
    // in UTF-8.
    std::mt19937 random(seed);
    std::string out(size, 'a');
    for (auto& c : out) c = static_cast<char>('a' + random() % 26);
    return out;
}

class RestClientTransferTest : public RestClientCloudTest {
protected:
    FileItem fileRequest(const std::string& name, int64_t size, int64_t parent = 0) {
        return transfertest::fileRequest(kAlice, name, size, parent);
    }

    // Pre-uploads and uploads the content in one request; the new file's id.
    int64_t upload(const std::string& name, const std::string& content) {
        // The checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
        // After a failure the caller therefore still gets an id, and has to check it if it
        // matters.
        FileItem existing;
        UploadInfo info;
        EXPECT_EQ(
            client->preUpload(fileRequest(name, static_cast<int64_t>(content.size())), existing, info, ""),
            0);
        // totalUpload takes a pointer to non-const bytes, so it is given a copy instead of the
        // caller's content.
        std::string copy = content;
        EXPECT_EQ(client->totalUpload(info.uploadUrl, reinterpret_cast<unsigned char*>(&copy[0]),
                                      static_cast<unsigned>(copy.size())),
                  0);
        return info.fileId;
    }

    // Paths in these tests are Linux paths, while downloadByUrl is given a Windows path in ANSI
    // encoding. The file checks keep using the Linux form of the same path.
    static std::string ansi(const std::string& linuxPath) {
        return zplat::wideToAnsi(windowsPath(linuxPath));
    }

    std::string downloadUrlOf(int64_t id) {
        std::string url;
        EXPECT_EQ(client->getDownloadUrl(kAlice, id, url), 0);
        return url;
    }
};

// A pre-upload has three outcomes here: 0 with an address when the content is needed, -1005 when
// the server already holds it, and an error when the name or the parent does not fit.
TEST_F(RestClientTransferTest, PreUploadAnswersContentNeededHeldOrClash) {
    const std::string content = pattern(1000, 1);
    const int64_t id = upload("first.bin", content);
    ASSERT_GT(id, 0);
    FileItem first;
    ASSERT_EQ(client->getFileInfo(kAlice, id, FILE_TYPE_FILE, first), 0);
    ASSERT_EQ(first.fingerprint.algorithm, Fingerprint::SHA1);

    // The same content under another name is already held: an instant upload.
    FileItem request = fileRequest("second.bin", 1000);
    // The fingerprint is the one the server reported for the first file. It is what lets the
    // server recognise the content, since the name is new.
    request.fingerprint = first.fingerprint;
    FileItem existing;
    UploadInfo info;
    // The result is not 0, yet the file now exists: existing describes it under the new name, and
    // the empty address tells the caller that there is nothing to send.
    EXPECT_EQ(client->preUpload(request, existing, info, ""), -1005);
    EXPECT_GT(existing.id, 0);
    EXPECT_EQ(existing.name, "second.bin");
    EXPECT_TRUE(info.uploadUrl.empty());

    makeFolder(kAlice, 0, "taken");
    EXPECT_EQ(client->preUpload(fileRequest("taken", 3), existing, info, ""), -1409);
    // The missing parent is found by the server and not by the client, as the request that carries
    // 98765 shows.
    EXPECT_EQ(client->preUpload(fileRequest("x.bin", 3, 98765), existing, info, ""), -9520) << "NoSuchParent";
    const Json::Value sent = lastRequest("/files/" + std::to_string(kAlice) + "/");
    EXPECT_EQ(sent["method"].asString(), "PUT");
    EXPECT_EQ(parse(sent["body"].asString())["parent"].asInt64(), 98765);
}

TEST_F(RestClientTransferTest, BatchPreUpload) {
    BatchPreUploadRequest request;
    BatchPreUploadResponse response;
    // The entry placed in the response beforehand shows that a call with no files leaves the
    // response untouched.
    response.failedList.emplace_back();
    EXPECT_EQ(client->batchPreUpload(kAlice, request, response), 0);
    EXPECT_EQ(cloud().journal().size(), 0u) << "an empty list sends nothing";
    EXPECT_EQ(response.failedList.size(), 1u);

    PreUploadFile fresh;
    fresh.name = "fresh.bin";
    fresh.size = 10;
    PreUploadFile bad;
    bad.name = "bad/name";
    bad.size = 1;
    request.parent = 0;
    request.files = {fresh, bad};
    // The call returns 0 although one of the two files is refused: failures of single files are
    // reported in failedList, and the caller has to look there.
    ASSERT_EQ(client->batchPreUpload(kAlice, request, response), 0);
    EXPECT_EQ(lastRequest("/multi")["target"].asString(), "/ufm/api/v2/files/1001/multi");
    ASSERT_EQ(response.uploadUrlList.size(), 1u);
    EXPECT_EQ(response.uploadUrlList.front().name, "fresh.bin");
    EXPECT_FALSE(response.uploadUrlList.front().uploadUrl.empty());
    // The size is 1 and not 2, so the entry placed there earlier has been replaced and not added
    // to.
    ASSERT_EQ(response.failedList.size(), 1u);
    EXPECT_EQ(response.failedList.front().name, "bad/name");

    // The address of the batch takes the content like any other.
    std::string content = pattern(10, 3);
    EXPECT_EQ(client->totalUpload(response.uploadUrlList.front().uploadUrl,
                                  reinterpret_cast<unsigned char*>(&content[0]), 10),
              0);
}

// The calls use empty addresses, null buffers or callback data, and a length of 0. All must end in
// -1000 without a request, which the empty journal at the end confirms.
TEST_F(RestClientTransferTest, ArgumentsAreCheckedBeforeAnyRequest) {
    unsigned char byte = 0;
    std::string text = "abc";
    std::string fresh = "untouched";
    EXPECT_EQ(client->refreshUploadURL(kAlice, 1, "", fresh), -1000);
    // The output is cleared even though the call is refused, so a caller cannot mistake an old
    // value for a renewed address.
    EXPECT_TRUE(fresh.empty());
    EXPECT_EQ(client->totalUpload("", &byte, 1), -1000);
    EXPECT_EQ(client->totalUpload("https://127.0.0.1:1/x", nullptr, 1), -1000);
    EXPECT_EQ(client->totalUpload("", 3, readFromString, &text, nullptr, nullptr), -1000);
    EXPECT_EQ(client->totalUpload("https://127.0.0.1:1/x", 3, readFromString, nullptr, nullptr, nullptr),
              -1000);
    EXPECT_EQ(client->partUpload("", 1, &byte, 1), -1000);
    EXPECT_EQ(client->partUpload("", 1, 3, readFromString, &text, nullptr, nullptr), -1000);
    std::vector<PartInfo> parts;
    EXPECT_EQ(client->getUploadPart("", parts), -1000);
    EXPECT_EQ(client->partUploadComplete("", {1}), -1000);
    EXPECT_EQ(client->partUploadCancel(""), -1000);
    int64_t length = 5;
    EXPECT_EQ(client->downloadFile("", &byte, length, 0), -1000);
    StringSink sink;
    EXPECT_EQ(client->downloadFile("https://127.0.0.1:1/x", 0, 0, writeToString, &sink, nullptr, nullptr),
              -1000);
    EXPECT_EQ(client->downloadFile("https://127.0.0.1:1/x", 0, 4, writeToString, nullptr, nullptr, nullptr),
              -1000);
    EXPECT_EQ(cloud().journal().size(), 0u);
}

// Two hours on, the old address is refused with -1403, and a new one is obtained for the same file
// id. The content then goes to the new address, and the download shows that it belongs to the
// original file.
TEST_F(RestClientTransferTest, AnExpiredUploadAddressIsRenewed) {
    const std::string content = pattern(300, 4);
    FileItem existing;
    UploadInfo info;
    ASSERT_EQ(client->preUpload(fileRequest("late.bin", 300), existing, info, ""), 0);
    ASSERT_TRUE(cloud().advanceClock(2 * 3600));
    client = clientFor("alice");  // the token ran out as well
    ASSERT_TRUE(client);
    // The callback data is a pointer to non-const. Casting the const away is allowed here because
    // readFromString does not write to the string.
    EXPECT_EQ(client->totalUpload(info.uploadUrl, 300, readFromString, const_cast<std::string*>(&content),
                                  nullptr, nullptr),
              -1403);
    std::string renewed;
    ASSERT_EQ(client->refreshUploadURL(kAlice, info.fileId, info.uploadUrl, renewed), 0);
    EXPECT_EQ(parse(lastRequest("/refreshurl")["body"].asString())["uploadUrl"].asString(), info.uploadUrl);
    ASSERT_FALSE(renewed.empty());
    EXPECT_NE(renewed, info.uploadUrl);
    ASSERT_EQ(client->totalUpload(renewed, 300, readFromString, const_cast<std::string*>(&content), nullptr,
                                  nullptr),
              0);
    StringSink sink;
    ASSERT_EQ(
        client->downloadFile(downloadUrlOf(info.fileId), 0, 300, writeToString, &sink, nullptr, nullptr), 0);
    EXPECT_EQ(sink.bytes, content);
}

// Part 1 is c, part 2 is a and part 3 is b, sent in the order 3, 1, 2. The different sizes, 500,
// 700 and 300, make a mix-up visible, and together they give the 1500 bytes announced in the
// pre-upload.
TEST_F(RestClientTransferTest, PartsAreListedCommittedInTheGivenOrderAndCancelled) {
    const std::string a = pattern(700, 5), b = pattern(300, 6), c = pattern(500, 7);
    FileItem existing;
    UploadInfo info;
    ASSERT_EQ(client->preUpload(fileRequest("parts.bin", 1500), existing, info, ""), 0);
    std::string copy = b;
    ASSERT_EQ(client->partUpload(info.uploadUrl, 3, reinterpret_cast<unsigned char*>(&copy[0]), 300), 0);
    EXPECT_NE(lastRequest("?partId=3")["target"].asString().find("?partId=3"), std::string::npos);
    ASSERT_EQ(client->partUpload(info.uploadUrl, 1, 500, readFromString, const_cast<std::string*>(&c),
                                 nullptr, nullptr),
              0);
    ASSERT_EQ(client->partUpload(info.uploadUrl, 2, 700, readFromString, const_cast<std::string*>(&a),
                                 nullptr, nullptr),
              0);
    std::vector<PartInfo> parts;
    ASSERT_EQ(client->getUploadPart(info.uploadUrl, parts), 0);
    ASSERT_EQ(parts.size(), 3u);
    // The list comes back by part number and not in the order of sending: the 300 bytes of part 3
    // were sent first but stand last.
    EXPECT_EQ(parts[0].partId, 1);
    EXPECT_EQ(parts[0].size, 500);
    EXPECT_EQ(parts[2].size, 300);

    // A refused commit does not use up the upload: the next one, with parts that exist, succeeds
    // on the same address.
    EXPECT_EQ(client->partUploadComplete(info.uploadUrl, {3, 4}), -9502)
        << "InvalidPart: part 4 was never sent";
    // The order of this list decides how the file is put together: parts 3, 1, 2 give b + c + a.
    // The client must not sort it.
    ASSERT_EQ(client->partUploadComplete(info.uploadUrl, {3, 1, 2}), 0);
    const Json::Value commit = parse(lastRequest("?commit")["body"].asString());
    ASSERT_EQ(commit["parts"].size(), 3u);
    EXPECT_EQ(commit["parts"][0]["partId"].asInt(), 3);
    EXPECT_EQ(commit["parts"][1]["partId"].asInt(), 1);
    EXPECT_EQ(commit["parts"][2]["partId"].asInt(), 2);
    StringSink sink;
    ASSERT_EQ(
        client->downloadFile(downloadUrlOf(info.fileId), 0, 1500, writeToString, &sink, nullptr, nullptr), 0);
    EXPECT_EQ(sink.bytes, b + c + a);

    UploadInfo other;
    ASSERT_EQ(client->preUpload(fileRequest("dropped.bin", 10), existing, other, ""), 0);
    ASSERT_EQ(client->partUpload(other.uploadUrl, 1, 3, readFromString, const_cast<std::string*>(&a), nullptr,
                                 nullptr),
              0);
    EXPECT_EQ(client->partUploadCancel(other.uploadUrl), 0);
    // The last segment of the upload address serves as the search text for the journal, so the
    // request found is the one for this upload.
    EXPECT_EQ(lastRequest(other.uploadUrl.substr(other.uploadUrl.rfind('/')))["method"].asString(), "DELETE");
    parts.clear();
    EXPECT_EQ(client->getUploadPart(other.uploadUrl, parts), -1404);
}

TEST_F(RestClientTransferTest, AProgressFunctionStopsTheUpload) {
    const std::string content = pattern(200000, 8);
    FileItem existing;
    UploadInfo info;
    ASSERT_EQ(client->preUpload(fileRequest("stopped.bin", 200000), existing, info, ""), 0);
    EXPECT_EQ(client->totalUpload(info.uploadUrl, 200000, readFromString, const_cast<std::string*>(&content),
                                  stopAtOnce, nullptr),
              -2042);
}

TEST_F(RestClientTransferTest, RangesArriveExactly) {
    const std::string content = pattern(1000, 9);
    const std::string url = downloadUrlOf(upload("ranges.bin", content));
    std::vector<unsigned char> buffer(60, 0xEE);
    // length goes in as the number of bytes asked for and comes back as the number delivered. The
    // buffer is 10 bytes longer and filled with 0xEE, so that writing past the asked 50 would
    // show. In the header the last byte counts: 100 + 50 - 1 = 149.
    int64_t length = 50;
    ASSERT_EQ(client->downloadFile(url, buffer.data(), length, 100), 0);
    EXPECT_EQ(length, 50);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 50), content.substr(100, 50));
    EXPECT_EQ(buffer[50], 0xEE);
    EXPECT_EQ(lastRequest("/content/download/")["headers"]["range"].asString(), "bytes=100-149");

    StringSink sink;
    ASSERT_EQ(client->downloadFile(url, 990, 10, writeToString, &sink, nullptr, nullptr), 0);
    EXPECT_EQ(sink.bytes, content.substr(990));
}

// Only the whole asked range is success; the caller always learns how much of it arrived.
struct RangeCase {
    const char* what;
    int status;
    std::string contentRange;  // empty: none
    size_t bodyBytes;          // bytes of the reply body, taken from the content at the asked offset
    int expected;
    // The number of bytes both forms of download must hand over. It can be above 0 when expected
    // is an error, as in the short range.
    int64_t delivered;
};

class RestClientRangeReply : public RestClientTransferTest,
                             public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RestClientRangeReply, IsJudgedByStatusRangeAndCount) {
    const std::string content = textPattern(1000, 10);
    const std::string url = downloadUrlOf(upload("judged.bin", content));
    const RangeCase& c = GetParam();
    Json::Value script;
    script["path"] = "/content/download/*";
    script["status"] = c.status;
    // A server that ignores the range sends from the start of the file, hence the different source
    // for 200. The "range elsewhere" row still takes its bytes from offset 100, so it has to be
    // refused because of its header and not its content.
    script["body"] = c.status == 200 ? content.substr(0, c.bodyBytes) : content.substr(100, c.bodyBytes);
    if (!c.contentRange.empty()) script["headers"]["Content-Range"] = c.contentRange;
    // The script has to serve two requests, one for the buffer and one for the callback form
    // below.
    script["count"] = 2;
    ASSERT_TRUE(cloud().script(script));

    std::vector<unsigned char> buffer(60, 0xEE);
    int64_t length = 50;
    EXPECT_EQ(client->downloadFile(url, buffer.data(), length, 100), c.expected) << c.what;
    EXPECT_EQ(length, c.delivered) << c.what;
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + c.delivered), content.substr(100, c.delivered))
        << c.what;
    EXPECT_EQ(buffer[50], 0xEE) << "never past the asked length: " << c.what;

    StringSink sink;
    EXPECT_EQ(client->downloadFile(url, 100, 50, writeToString, &sink, nullptr, nullptr), c.expected)
        << c.what;
    EXPECT_EQ(sink.bytes, content.substr(100, c.delivered)) << c.what;
}

// A short range of 20 bytes is kept but reported as -2018. A status 200, a range at another place
// or a missing Content-Range gives -2033 and delivers nothing, since the position of the bytes is
// not confirmed. With 60 bytes for 50 asked, the surplus is cut off and the call succeeds.
INSTANTIATE_TEST_SUITE_P(Replies, RestClientRangeReply,
                         ::testing::Values(RangeCase{"whole range", 206, "bytes 100-149/1000", 50, 0, 50},
                                           RangeCase{"short range", 206, "bytes 100-119/1000", 20, -2018, 20},
                                           RangeCase{"range ignored", 200, "", 1000, -2033, 0},
                                           RangeCase{"range elsewhere", 206, "bytes 0-49/1000", 50, -2033, 0},
                                           RangeCase{"no content range", 206, "", 50, -2033, 0},
                                           RangeCase{"more than asked", 206, "bytes 100-159/1000", 60, 0,
                                                     50}));

TEST_F(RestClientTransferTest, RefusedAndUnsatisfiableRanges) {
    const std::string content = pattern(1000, 11);
    const std::string url = downloadUrlOf(upload("edge.bin", content));
    std::vector<unsigned char> buffer(50, 0xEE);
    int64_t length = 50;
    EXPECT_EQ(client->downloadFile(url, buffer.data(), length, 980), -2018) << "the file ends after 20 bytes";
    EXPECT_EQ(length, 20);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 20), content.substr(980));

    // The call before has set length to 20, so it must be set again before it serves as a request.
    length = 50;
    // The offset equals the size, so no byte exists there. The result is the plain positive status
    // 416 and not a negative code, so a caller that tests for values below 0 would miss it.
    EXPECT_EQ(client->downloadFile(url, buffer.data(), length, 1000), 416);
    EXPECT_EQ(length, 0);

    // An error text is never taken for content.
    StringSink sink;
    EXPECT_EQ(client->downloadFile(url + "0", 0, 10, writeToString, &sink, nullptr, nullptr), -1404);
    EXPECT_TRUE(sink.bytes.empty());
    sink.refuse = true;
    EXPECT_EQ(client->downloadFile(url, 0, 10, writeToString, &sink, nullptr, nullptr), -2023);
}

TEST_F(RestClientTransferTest, DownloadByUrlReplacesTheFileOnlyWhenWhole) {
    const std::string content = pattern(5000, 12);
    const std::string url = downloadUrlOf(upload("whole.bin", content));
    const std::string target = work.sub("whole.bin");
    ASSERT_EQ(client->downloadByUrl(url, ansi(target)), 0);
    EXPECT_EQ(testkit::readFile(target), content);

    EXPECT_EQ(client->downloadByUrl(url + "0", ansi(target)), -1404);
    EXPECT_EQ(testkit::readFile(target), content) << "a refusal keeps the file";
    Json::Value cut;
    cut["path"] = "/content/download/*";
    // The connection breaks after 100 of the 5000 bytes. The exact error is left open; what
    // matters is that it is not 0 and that the earlier file survives.
    cut["cutAfterBytes"] = 100;
    ASSERT_TRUE(cloud().script(cut));
    EXPECT_NE(client->downloadByUrl(url, ansi(target)), 0);
    EXPECT_EQ(testkit::readFile(target), content) << "a broken transfer keeps the file";

    // Folders missing from the target path are not created; the call fails with -9003.
    EXPECT_EQ(client->downloadByUrl(url, ansi(work.sub("missing/folder/x.bin"))), -9003);
}

TEST_F(RestClientTransferTest, DownloadByUrlWithALimitRefusesALongerBody) {
    const std::string content = pattern(5000, 14);
    const std::string url = downloadUrlOf(upload("limit.bin", content));
    const std::string target = work.sub("limit.bin");
    ASSERT_TRUE(testkit::writeFile(target, "earlier"));
    struct Row {
        int64_t limit;
        int result;
        std::string after;
    };
    // The body has 5000 bytes. A limit of 4999 is exceeded by one and refused, and 5000 itself
    // passes. 0 is a real limit that permits no content, and only -1 among these values switches
    // the check off.
    const Row rows[] = {
        {4999, -9407, "earlier"},  // one byte too many: stopped, the earlier file kept
        {0, -9407, "earlier"},
        {5000, 0, content},  // exactly the limit passes
        {-1, 0, content},    // no limit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.limit);
        // The rows that succeed overwrite the target, so the earlier text is written again for
        // each row.
        ASSERT_TRUE(testkit::writeFile(target, "earlier"));
        EXPECT_EQ(client->downloadByUrl(url, ansi(target), row.limit), row.result);
        EXPECT_EQ(testkit::readFile(target), row.after);
        EXPECT_FALSE(std::filesystem::exists(target + ".zivra-part")) << "no partial file is left";
    }
}

TEST_F(RestClientTransferTest, ThumbnailAddresses) {
    const std::string image = pattern(64, 13);
    const int64_t id = upload("photo.png", image);
    std::string thumb = "kept";
    ASSERT_EQ(client->getThumbUrl(kAlice, id, 96, 128, thumb), 0);
    EXPECT_NE(lastRequest("/thumbUrl")["target"].asString().find("/thumbUrl?height=96&width=128"),
              std::string::npos);
    ASSERT_EQ(client->downloadByUrl(thumb, ansi(work.sub("thumb.png"))), 0);
    // The test cloud serves the uploaded bytes themselves as the thumbnail, so they can be
    // compared with the image directly.
    EXPECT_EQ(testkit::readFile(work.sub("thumb.png")), image);

    const int64_t text = upload("notes.txt", "plain");
    thumb = "kept";
    // A text file has no thumbnail, and the output keeps its earlier value on the refusal.
    EXPECT_EQ(client->getThumbUrl(kAlice, text, 96, 128, thumb), -1404);
    EXPECT_EQ(thumb, "kept");
    scriptReply("GET", "/ufm/api/v2/files/*/thumbUrl", 200, R"({"other":1})");
    // A reply without the expected field still counts as success and leaves the output alone. A
    // caller that needs to notice this has to clear the string before the call.
    EXPECT_EQ(client->getThumbUrl(kAlice, id, 96, 128, thumb), 0);
    EXPECT_EQ(thumb, "kept");
}

}  // namespace
