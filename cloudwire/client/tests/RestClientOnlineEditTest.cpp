/*
 * Drives the client's online-edit calls against the test cloud and compares the returned code, the
 * arguments a call fills, and the request the server saw, read back with lastRequest. Where a test
 * needs a particular answer it scripts one with scriptReply before the call; otherwise the test
 * cloud answers by itself. A refused request comes back as a negative code, and out-arguments are
 * often preset to recognisable values so that an unwanted write shows up.
 */
#include <string>

#include "platform/text/Text.h"
#include "tools/testkit/RestClientCloudTest.h"

namespace {

using testkit::RestClientCloudTest;

class RestClientOnlineEditTest : public RestClientCloudTest {};

TEST_F(RestClientOnlineEditTest, CapabilitiesComeFromTheServer) {
    std::wstring preview, edit;
    // Preset to a wrong value, so the check for 20971520 (20 * 1024 * 1024) can pass just when the
    // call has written the limit.
    int64_t sizeMax = 5;
    bool canEdit = false;
    ASSERT_EQ(client->getOnlineEditEnable(preview, edit, sizeMax, canEdit), 0);
    EXPECT_TRUE(canEdit);
    EXPECT_EQ(preview, L"doc,docx,xls,xlsx,ppt,pptx,pdf,txt");
    EXPECT_EQ(edit, L"docx,xlsx,pptx");
    EXPECT_EQ(sizeMax, 20971520);
    EXPECT_EQ(lastRequest("/fileOnline/filetype")["method"].asString(), "GET");
}

// "sizemax" in megabytes, computed in 64 bits; only an editing server sets the limit.
struct SizeCase {
    const char* reply;
    int64_t start;
    int64_t expected;
    bool canEdit;
};

class RestClientOnlineEditSize : public RestClientCloudTest,
                                 public ::testing::WithParamInterface<SizeCase> {};

// Runs once per SizeCase row. The preview list is expected in the rows without editing too, so an
// absent or false canEdit holds back the limit but not the list.
TEST_P(RestClientOnlineEditSize, IsReadInMegabytes) {
    scriptReply("GET", "/ufm/api/v2/fileOnline/filetype", 200, GetParam().reply);
    std::wstring preview, edit;
    int64_t sizeMax = GetParam().start;
    // Starts as the opposite of the expected flag, so a call that leaves it alone fails the row.
    bool canEdit = !GetParam().canEdit;
    ASSERT_EQ(client->getOnlineEditEnable(preview, edit, sizeMax, canEdit), 0);
    EXPECT_EQ(canEdit, GetParam().canEdit);
    EXPECT_EQ(sizeMax, GetParam().expected);
    EXPECT_EQ(preview, L"doc");
}

// "20" becomes 20 * 1048576 = 20971520, and "4096" becomes 4294967296, which no longer fits in 32
// bits. An empty or absent sizemax gives -1, and "30mb" counts by its leading digits. With canEdit
// false or absent the limit keeps its starting 7, although the reply names 20.
INSTANTIATE_TEST_SUITE_P(
    Replies, RestClientOnlineEditSize,
    ::testing::Values(
        SizeCase{R"({"canEdit":true,"preview":"doc","sizemax":"20"})", 7, 20971520, true},
        SizeCase{R"({"canEdit":true,"preview":"doc","sizemax":""})", 7, -1, true},
        SizeCase{R"({"canEdit":true,"preview":"doc"})", 7, -1, true},
        SizeCase{R"({"canEdit":true,"preview":"doc","sizemax":"4096"})", 7, int64_t(4096) << 20, true},
        SizeCase{R"({"canEdit":true,"preview":"doc","sizemax":"30mb"})", 7, int64_t(30) << 20, true},
        SizeCase{R"({"canEdit":false,"preview":"doc","sizemax":"20"})", 7, 7, false},
        SizeCase{R"({"preview":"doc","sizemax":"20"})", 7, 7, false}));

// Status 503 is returned as -(1000 + 503). The arguments hold values the reply could not produce,
// which shows that a failure overwrites none of them.
TEST_F(RestClientOnlineEditTest, AFailedCapabilityRequestLeavesTheArguments) {
    scriptReply("GET", "/ufm/api/v2/fileOnline/filetype", 503, "{}");
    std::wstring preview = L"p", edit = L"e";
    int64_t sizeMax = 3;
    bool canEdit = true;
    EXPECT_EQ(client->getOnlineEditEnable(preview, edit, sizeMax, canEdit), -1503);
    EXPECT_EQ(preview, L"p");
    EXPECT_EQ(edit, L"e");
    EXPECT_EQ(sizeMax, 3);
    EXPECT_TRUE(canEdit);
}

TEST_F(RestClientOnlineEditTest, PreviewAndEditAddressesByMode) {
    const int64_t file = makeFile(kAlice, 0, "report.docx", "words");
    // Mode 0 selects the preview; 1, 7 and -1 lead to preedit, so a value outside 0 and 1 is taken
    // as editing and not refused.
    struct {
        int mode;
        const char* segment;
    } cases[] = {{0, "preview"}, {1, "preedit"}, {7, "preedit"}, {-1, "preedit"}};
    for (const auto& c : cases) {
        std::wstring url;
        ASSERT_EQ(client->getOnLineEditUri(c.mode, kAlice, file, url), 0) << c.mode;
        EXPECT_EQ(lastRequest("/fileOnline/")["target"].asString(),
                  std::string("/ufm/api/v2/fileOnline/") + c.segment + "/" + std::to_string(kAlice) + "/" +
                      std::to_string(file));
        // The request path says preedit while the returned address says edit, so the two are
        // checked separately. Wrapping the segment in std::string compares its text; two plain
        // character pointers would be compared by address.
        EXPECT_NE(url.find(std::string(c.segment) == "preview" ? L"/office/view/" : L"/office/edit/"),
                  std::wstring::npos);
    }
    // An image has no office preview: the call gives -(1000 + 400) and the earlier url stays.
    const int64_t image = makeFile(kAlice, 0, "photo.png", "pixels");
    std::wstring url = L"kept";
    EXPECT_EQ(client->getOnLineEditUri(0, kAlice, image, url), -1400);
    EXPECT_EQ(url, L"kept");
}

TEST_F(RestClientOnlineEditTest, TheOfficeServiceAnswersTheTextOrItsMessage) {
    const int64_t file = makeFile(kAlice, 0, "plan.xlsx", "cells");
    std::string fileName = "plan.xlsx", user = "alice", refresh = "refresh-value";
    std::wstring url, message = L"untouched";
    // Unlike getOnLineEditUri, where 0 selects the preview, a first argument of 0 here goes with
    // the action preedit and an edit address.
    ASSERT_EQ(client->getOnLineEditUrl(0, kAlice, fileName, kAlice, file, 0, user, refresh, url, message), 0);
    EXPECT_EQ(zplat::wideToUtf8(url),
              cloud().baseUrl() + "/office/edit/" + std::to_string(kAlice) + "/" + std::to_string(file));
    EXPECT_EQ(message, L"untouched");
    const Json::Value body = parse(lastRequest("/office/checkIncrementService")["body"].asString());
    EXPECT_EQ(body["action"].asString(), "preedit");
    EXPECT_EQ(body["fileName"].asString(), "plan.xlsx");
    EXPECT_EQ(body["ownerName"].asString(), std::to_string(kAlice));
    EXPECT_EQ(body["refreshToken"].asString(), "refresh-value");

    // A refusal with a text code fills the message; one with a number code leaves it.
    scriptReply("POST", "/ufm/api/v2/office/checkIncrementService", 412,
                R"({"code":"FileConverting","message":"the file is being converted"})");
    // Cleared because the successful call above filled it; staying empty then proves that the
    // refusal wrote no address. The text code also decides the result: -1014 instead of the -1412
    // the status alone would give.
    url = L"";
    EXPECT_EQ(client->getOnLineEditUrl(0, kAlice, fileName, kAlice, file, 0, user, refresh, url, message),
              -1014);
    EXPECT_EQ(message, L"the file is being converted");
    EXPECT_TRUE(url.empty());
    // Must follow the refusal above, whose message is the value that has to survive here. With a
    // number as code the result falls back to the status, -(1000 + 500).
    scriptReply("POST", "/ufm/api/v2/office/checkIncrementService", 500, R"({"code":5,"message":"no"})");
    EXPECT_EQ(client->getOnLineEditUrl(0, kAlice, fileName, kAlice, file, 0, user, refresh, url, message),
              -1500);
    EXPECT_EQ(message, L"the file is being converted");
}

TEST_F(RestClientOnlineEditTest, ThePreviewSuffixRequestLeavesItsArguments) {
    std::wstring a = L"a", b = L"b";
    int size = 9;
    bool flag = true;
    // Success here means just that the request was accepted: the call returns 0 and hands nothing
    // back through its four arguments.
    EXPECT_EQ(client->getOnlineEditType(a, b, size, flag), 0);
    EXPECT_EQ(a, L"a");
    EXPECT_EQ(b, L"b");
    EXPECT_EQ(size, 9);
    EXPECT_TRUE(flag);
    const Json::Value sent = lastRequest("/office/getPreviewSuffixListPc");
    EXPECT_EQ(sent["method"].asString(), "PUT");
    EXPECT_EQ(parse(sent["body"].asString())["ownerBy"].asInt(), 777);
}

}  // namespace
