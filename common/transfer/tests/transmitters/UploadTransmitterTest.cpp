#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cloudwire/model/Configure.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/ConfigureMgr.h"
#include "common/transfer/TransferSpeedMeter.h"
#include "common/transfer/tests/transmitters/TransmitterTestSupport.h"
#include "common/transfer_tables/TransRecords.h"

namespace {

using transmittertest::TransmitterTest;

class UploadTransmitterTest : public TransmitterTest {
protected:
    // A local file of the bytes under C:\up and its upload item into folder parent.
    std::shared_ptr<st_AsyncTransDetailNode> upload(const std::string& name, const std::string& bytes,
                                                    int64_t parent = 0) {
        std::filesystem::create_directories(sub("up"));
        EXPECT_TRUE(testkit::writeFile(sub("up/" + name), bytes));
        const std::wstring wide(name.begin(), name.end());
        return item(TTT_UPLOAD, 1, L"C:\\up\\" + wide, std::to_wstring(parent), wide,
                    static_cast<int64_t>(bytes.size()));
    }
    // The id of the uploaded file of that name in the root.
    int64_t uploadedId(const std::string& name) {
        for (const auto& v : serverListing(0)) {
            if (v["name"].asString() == name) return v["id"].asInt64();
        }
        return -1;
    }
};

TEST_F(UploadTransmitterTest, SmallAndLargeFilesArriveWhole) {
    struct Case {
        const char* label;
        int64_t size;
        int expectedParts;  // 0: one whole-file request
    };
    const Case cases[] = {{"empty", 0, 0},
                          {"one byte", 1, 0},
                          {"exactly the part size", kMinPart, 0},
                          {"one byte more", kMinPart + 1, 2},
                          {"three and a half parts", kMinPart * 7 / 2, 4}};
    for (const auto& c : cases) {
        cloud().clearJournal();
        TransferSpeedMeter::uploads().setSpeed(0);  // parts of the smallest size
        const std::string name = std::string("u") + std::to_string(c.size) + ".bin";
        const std::string bytes = remotetest::patternBytes(static_cast<size_t>(c.size), static_cast<unsigned>(c.size));
        auto node = upload(name, bytes);
        const auto result = run(node);
        ASSERT_EQ(result.code, 0) << c.label << ": " << result.message;
        const int64_t id = uploadedId(name);
        ASSERT_GT(id, 0) << c.label;
        EXPECT_EQ(serverContent(id), bytes) << c.label;
        EXPECT_EQ(static_cast<int>(partsSent().size()), c.expectedParts) << c.label;
        EXPECT_EQ(result.listener->remote.id, id) << c.label;
        EXPECT_EQ(result.listener->lastDone.load(), c.size) << c.label << ": progress ends at the size";
        EXPECT_EQ(stored(node)->blockNum, 0) << c.label << ": the resume row is gone after success";
    }
}

TEST_F(UploadTransmitterTest, ContentTheServerHoldsIsNotSentAgain) {
    const std::string bytes = remotetest::patternBytes(kMinPart * 2, 11);
    ASSERT_EQ(run(upload("first.bin", bytes)).code, 0);
    cloud().clearJournal();
    const auto result = run(upload("first.bin", bytes));
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(partsSent().empty());
    EXPECT_EQ(cloud().countRequests("/content/upload/"), 0);
    EXPECT_EQ(result.listener->lastDone.load(), static_cast<int64_t>(bytes.size()));
}

TEST_F(UploadTransmitterTest, AResumedUploadSendsOnlyThePartsTheServerLacks) {
    const std::string bytes = remotetest::patternBytes(kMinPart * 4 + 100, 12);
    auto node = upload("resume.bin", bytes);
    // Parts of the smallest size whatever rate earlier uploads measured: five of them.
    TransferSpeedMeter::uploads().setSpeed(0);
    // The third part is refused: the run fails and keeps its resume row with the address.
    Json::Value refuse(Json::objectValue);
    refuse["method"] = "PUT";
    refuse["path"] = "/content/upload/*";
    refuse["status"] = 500;
    refuse["body"] = "{}";
    refuse["count"] = 1;
    cloud().clearJournal();
    // Parts go out in order on one thread here (the file is small): let two pass, refuse the third.
    Json::Value pass = refuse;
    pass.removeMember("status");
    pass.removeMember("body");
    pass["count"] = 2;
    script(pass);
    script(refuse);
    const auto first = run(node);
    ASSERT_NE(first.code, 0);
    const auto record = stored(node);
    ASSERT_FALSE(record->userDefine.empty());
    ASSERT_EQ(record->blockNum, 1);
    cloud().clearScripts();
    cloud().clearJournal();
    const auto second = run(node);
    ASSERT_EQ(second.code, 0) << second.message;
    const std::vector<int> sent = partsSent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 1), 0) << "part 1 was held";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 2), 0) << "part 2 was held";
    EXPECT_GE(sent.size(), 1u);
    EXPECT_EQ(serverContent(uploadedId("resume.bin")), bytes);
}

// The server finished an upload but the reply to its last request was cut: the try fails, and the
// next one finds the file on the server with its content instead of failing on the address that
// is gone, or uploading it again as a second version.
TEST_F(UploadTransmitterTest, AnUploadWhoseLastReplyWasLostEndsOnTheNextTry) {
    struct Case {
        const char* label;
        int64_t size;
        int passing;  // content requests before the one whose reply is cut
    };
    const Case cases[] = {{"one whole-file request", kMinPart / 2, 0}, {"three parts and the commit", kMinPart * 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "lost" + std::to_string(c.size) + ".bin";
        const std::string bytes = remotetest::patternBytes(static_cast<size_t>(c.size), 31);
        auto node = upload(name, bytes);
        TransferSpeedMeter::uploads().setSpeed(0);
        Json::Value cut(Json::objectValue);
        cut["method"] = "PUT";
        cut["path"] = "/content/upload/*";
        cut["count"] = 1;
        if (c.passing > 0) {
            Json::Value pass = cut;
            pass["count"] = c.passing;
            script(pass);
        }
        cut["cutAfterBytes"] = 5;
        script(cut);
        const auto first = run(node);
        ASSERT_NE(first.code, 0) << "the cut reply fails the first try";
        cloud().clearScripts();
        const int64_t id = uploadedId(name);
        ASSERT_GT(id, 0) << "the server finished the upload";
        cloud().clearJournal();
        const auto second = run(node);
        ASSERT_EQ(second.code, 0) << second.message;
        int preUploads = 0;
        const Json::Value journal = cloud().journal();
        for (const auto& e : journal.isArray() ? journal : journal["entries"]) {
            if (e["method"].asString() == "PUT" && e["path"].asString() == "/ufm/api/v2/files/1001/") ++preUploads;
        }
        EXPECT_EQ(preUploads, 0) << "no new upload is asked for";
        EXPECT_EQ(second.listener->remote.id, id);
        EXPECT_EQ(second.listener->lastDone.load(), c.size);
        for (const auto& v : serverListing(0)) {
            if (v["name"].asString() == name) {
                EXPECT_EQ(v["versions"].asInt(), 1) << "no second version";
            }
        }
        EXPECT_EQ(serverContent(id), bytes);
    }
}

// After a lost commit reply the next try cannot list the upload (the server answers an error):
// it fails and keeps the address instead of asking for a new upload, which would make a second
// version of the file the server already holds; the try after it ends the upload.
TEST_F(UploadTransmitterTest, AFailedListingOfAHeldUploadAsksForNoNewOne) {
    const std::string name = "listing.bin";
    const std::string bytes = remotetest::patternBytes(static_cast<size_t>(kMinPart * 3), 32);
    auto node = upload(name, bytes);
    TransferSpeedMeter::uploads().setSpeed(0);
    Json::Value pass(Json::objectValue);
    pass["method"] = "PUT";
    pass["path"] = "/content/upload/*";
    pass["count"] = 3;
    script(pass);
    Json::Value cut = pass;
    cut["count"] = 1;
    cut["cutAfterBytes"] = 5;
    script(cut);
    ASSERT_NE(run(node).code, 0);
    cloud().clearScripts();
    scriptReply("GET", "/content/upload/*", 500, "{}", 1);
    cloud().clearJournal();
    const auto second = run(node);
    EXPECT_NE(second.code, 0);
    EXPECT_EQ(second.message, "retry task");
    const Json::Value journal = cloud().journal();
    for (const auto& e : journal.isArray() ? journal : journal["entries"]) {
        EXPECT_FALSE(e["method"].asString() == "PUT" && e["path"].asString() == "/ufm/api/v2/files/1001/")
            << "a new upload was asked for";
    }
    cloud().clearScripts();
    const auto third = run(node);
    ASSERT_EQ(third.code, 0) << third.message;
    for (const auto& v : serverListing(0)) {
        if (v["name"].asString() == name) {
            EXPECT_EQ(v["versions"].asInt(), 1) << "no second version";
        }
    }
    EXPECT_EQ(serverContent(uploadedId(name)), bytes);
}

TEST_F(UploadTransmitterTest, ALocalFileChangedBetweenRunsStartsOver) {
    const std::string bytes = remotetest::patternBytes(kMinPart * 3, 13);
    auto node = upload("changing.bin", bytes);
    Json::Value refuse(Json::objectValue);
    refuse["method"] = "PUT";
    refuse["path"] = "/content/upload/*";
    refuse["status"] = 500;
    refuse["body"] = "{}";
    script(refuse);
    ASSERT_NE(run(node).code, 0);
    ASSERT_FALSE(stored(node)->userDefine.empty());
    cloud().clearScripts();
    // Another last-write time than the one recorded.
    const auto when = std::filesystem::last_write_time(sub("up/changing.bin"));
    std::filesystem::last_write_time(sub("up/changing.bin"), when + std::chrono::seconds(5));
    const auto changed = run(node);
    EXPECT_EQ(changed.code, -9023);
    EXPECT_EQ(changed.message, "retry task");
    EXPECT_TRUE(stored(node)->userDefine.empty()) << "the resume row is deleted";
    const auto again = run(node);
    EXPECT_EQ(again.code, 0) << again.message;
}

TEST_F(UploadTransmitterTest, RefusedNamesAndSizesFailBeforeAnyRequest) {
    Configure* settings = context()->getConfigureMgr()->getConfigure();
    settings->MaxPartCount = 2;
    struct Case {
        const char* label;
        std::string name;
        int64_t size;
        int want;
    };
    const Case cases[] = {{"at the limit", "limit.bin", 2 * kMinPart, 0},
                          {"one byte over the limit", "over.bin", 2 * kMinPart + 1, -9407},
                          {"filtered name", "bad*name.bin", 10, resultcode::kInvalidName}};
    for (const auto& c : cases) {
        cloud().clearJournal();
        const auto result = run(upload(c.name, remotetest::patternBytes(static_cast<size_t>(c.size), 5)));
        EXPECT_EQ(result.code, c.want) << c.label;
        if (c.want != 0) {
            EXPECT_EQ(cloud().countRequests("/files/1001/"), 0) << c.label;
        }
    }
}

}  // namespace
