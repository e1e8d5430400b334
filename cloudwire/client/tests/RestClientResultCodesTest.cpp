/*
 * Checks how HTTP statuses and error replies turn into the client's result codes, calling the
 * mapping functions directly with no client or server. Three table-driven suites cover the steps:
 * a status becomes a code, keywords in the reply text sharpen that code, and an exact server code
 * is looked up in the map that the code selects. The rows of the two later suites start from codes
 * such as -1404, the form the first step produces. A last test compares both server code maps as a
 * whole with the ranges they have to fill.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "cloudwire/client/ResultCodes.h"

namespace {

struct StatusCase {
    int status;
    int code;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing row would be shown as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.status << " -> " << c.code; }

class StatusMapping : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusMapping, MapsStatusToResultCode) {
    EXPECT_EQ(mapStatusCode(GetParam().status), GetParam().code);
}

// Mapped error statuses become -1000 minus the status, so 404 gives -1404. Success is not the
// whole 2xx range: 200, 204 and 206 give 0, but 201 gives -1005 and 202 comes back as 202.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusMapping,
    testing::Values(StatusCase{0, 0}, StatusCase{100, 0}, StatusCase{200, 0}, StatusCase{201, -1005},
                    StatusCase{204, 0}, StatusCase{206, 0}, StatusCase{400, -1400}, StatusCase{401, -1401},
                    StatusCase{403, -1403}, StatusCase{404, -1404}, StatusCase{405, -1405},
                    StatusCase{409, -1409}, StatusCase{412, -1412}, StatusCase{417, -1417},
                    StatusCase{423, -1423}, StatusCase{500, -1500}, StatusCase{502, -1502},
                    StatusCase{503, -1503}, StatusCase{507, -1507}, StatusCase{511, -1511},
                    // Statuses outside the map come back as themselves.
                    StatusCase{202, 202}, StatusCase{304, 304}, StatusCase{407, 407}, StatusCase{429, 429},
                    StatusCase{504, 504}));

struct KeywordCase {
    const char* name;
    // Selects the keyword set; the same result and reply can give different codes under the two
    // tables.
    ReplyKeywordTable table;
    // The code before refinement, which decides the keywords that apply. It is also the expected
    // answer when none of them matches.
    int result;
    std::string reply;
    int expected;
};

void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

class KeywordRefinement : public testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordRefinement, SharpensByReplyText) {
    const KeywordCase& c = GetParam();
    EXPECT_EQ(refineByReplyKeywords(c.result, c.reply, c.table), c.expected) << c.name;
}

const ReplyKeywordTable kOps = ReplyKeywordTable::Operations;
const ReplyKeywordTable kFault = ReplyKeywordTable::FaultReport;

// Several rows pin precedence, which follows the table and not the position in the text:
// "ExceedMaxMembers ExceedQuota" gives the quota code -1019 although the members keyword stands
// first. Matching is by substring, so "ClientUnauthorized" also contains "Unauthorized"; the fault
// form answers -1007 for it, the operations form -1021. Reordering the keywords can therefore
// change results without any keyword being added or removed.
INSTANTIATE_TEST_SUITE_P(
    Tables, KeywordRefinement,
    testing::Values(
        KeywordCase{"client unauthorized", kOps, -1401, R"({"code":"ClientUnauthorized"})", -1021},
        KeywordCase{"client unauthorized, fault form finds Unauthorized first", kFault, -1401,
                    R"({"code":"ClientUnauthorized"})", -1007},
        KeywordCase{"ip", kOps, -1401, "IPUnauthorized", -1022},
        KeywordCase{"declaration", kOps, -1401, "NeedSignDeclaration", -1020},
        KeywordCase{"declaration in fault form", kFault, -1401, "NeedSignDeclaration", -1020},
        KeywordCase{"email login", kOps, -1401, "UseEmailLogin", -1025},
        KeywordCase{"unauthorized operation", kOps, -1401, "UnauthorizedOperation", -1026},
        KeywordCase{"account or mobile login", kOps, -1401, "UseAccountMobileLoginException", -1030},
        KeywordCase{"401 without keyword", kOps, -1401, R"({"code":"Unauthorized"})", -1401},
        KeywordCase{"keywords are case-sensitive", kOps, -1401, "clientunauthorized", -1401},
        KeywordCase{"matrix before password", kOps, -1403, "SecurityMatrixForbidden PasswordError", -1006},
        KeywordCase{"password only", kOps, -1403, "PasswordError", -1024},
        KeywordCase{"password is not a fault form keyword", kFault, -1403, "PasswordError", -1403},
        KeywordCase{"matrix in fault form", kFault, -1403, "SecurityMatrixForbidden", -1006},
        KeywordCase{"verify code", kOps, -1400, "verifycodeError", -1023},
        KeywordCase{"email not active", kOps, -1400, "EmailNotActive", -1029},
        KeywordCase{"400 other", kOps, -1400, R"({"code":"InvalidParameter"})", -1400},
        KeywordCase{"node limit before quota", kOps, -1412, "ExceedUserMaxNodeNum ExceedQuota", -1012},
        KeywordCase{"quota before members", kOps, -1412, "ExceedMaxMembers ExceedQuota", -1019},
        KeywordCase{"link num", kOps, -1412, "ExceedMaxLinkNum", -1008},
        KeywordCase{"scanning", kOps, -1412, "FileScanning", -1009},
        KeywordCase{"too many", kOps, -1412, "TooManyRequests", -1010},
        KeywordCase{"email conflict", kOps, -1412, "EmailChangeConflict", -1011},
        KeywordCase{"members", kOps, -1412, "ExceedMaxMembers", -1013},
        KeywordCase{"converting", kOps, -1412, "FileConverting", -1014},
        KeywordCase{"convert not supported", kOps, -1412, "FileConvertNotSupport", -1015},
        KeywordCase{"convert failed", kOps, -1412, "FileConvertFailed", -1016},
        KeywordCase{"412 without keyword", kOps, -1412, "{}", -1412},
        KeywordCase{"precondition in fault form", kFault, -1412, "FileScanning", -1009},
        KeywordCase{"locked", kOps, -1423, "resLockedOperation", -1031},
        KeywordCase{"locked is not a fault form keyword", kFault, -1423, "resLockedOperation", -1423},
        KeywordCase{"cooperating web service", kOps, -1511, "cooperWebConnectionFail", -1032},
        KeywordCase{"511 without keyword", kOps, -1511, "{}", -1511},
        KeywordCase{"other codes are left alone", kOps, -1404, "SecurityMatrixForbidden", -1404},
        KeywordCase{"libcurl codes are left alone", kOps, -2028, "ClientUnauthorized", -2028},
        KeywordCase{"positive statuses are left alone", kOps, 429, "TooManyRequests", 429}));

struct ServerCodeCase {
    int httpResult;
    std::string serverCode;
    // The return value: 0 when the server code was found, -1 when it was not.
    int answer;
    int code;  // the out code after the call (starts at 12345)
};

void PrintTo(const ServerCodeCase& c, std::ostream* os) { *os << c.httpResult << " " << c.serverCode; }

class ServerCodes : public testing::TestWithParam<ServerCodeCase> {};

TEST_P(ServerCodes, MapsExactServerCodes) {
    const ServerCodeCase& c = GetParam();
    // A value found in neither map, so a miss that still writes to the out parameter shows up in
    // the second check.
    int code = 12345;
    EXPECT_EQ(serverErrorCode(c.httpResult, c.serverCode, code), c.answer) << c.serverCode;
    EXPECT_EQ(code, c.code) << c.serverCode;
}

// Unlike the keyword search, this lookup needs the whole code in its exact case: "nosuchfolder"
// and the empty text both miss. The HTTP result picks the map, and -1403 has none, so even a known
// code misses there.
INSTANTIATE_TEST_SUITE_P(
    Maps, ServerCodes,
    testing::Values(ServerCodeCase{-1400, "InvalidParameter", 0, -9501},
                    ServerCodeCase{-1400, "fileLocked_exist_error", 0, -9509},
                    ServerCodeCase{-1400, "UnmatchedDownloadUrl", 0, -9508},
                    ServerCodeCase{-1404, "NoSuchFolder", 0, -9513},
                    ServerCodeCase{-1404, "NoSuchClient", 0, -9537},
                    ServerCodeCase{-1404, "LinkExpired", 0, -9524},
                    // A 404 code looked up in the 400 map, and the other way round, is a miss.
                    ServerCodeCase{-1400, "NoSuchFolder", -1, 12345},
                    ServerCodeCase{-1404, "InvalidParameter", -1, 12345},
                    ServerCodeCase{-1404, "nosuchfolder", -1, 12345}, ServerCodeCase{-1404, "", -1, 12345},
                    ServerCodeCase{-1403, "NoSuchFolder", -1, 12345}));

// The ranges hold 9 codes (-9509 to -9501) and 27 codes (-9537 to -9511); -9510 lies in neither. A
// new map entry needs the matching range changed here as well.
TEST(ServerCodeTables, EveryCodeOfTheRangeBelongsToExactlyOneServerCode) {
    std::set<int> badRequest, notFound;
    for (const auto& entry : badRequestCodeMap()) badRequest.insert(entry.second);
    for (const auto& entry : notFoundCodeMap()) notFound.insert(entry.second);
    std::set<int> expectedBadRequest, expectedNotFound;
    for (int code = -9509; code <= -9501; ++code) expectedBadRequest.insert(code);
    for (int code = -9537; code <= -9511; ++code) expectedNotFound.insert(code);
    EXPECT_EQ(badRequest, expectedBadRequest);
    // Comparing sets alone would hide two server codes sharing one number, since a set drops
    // duplicates. The map would then have more entries than the range has codes, and this size
    // check fails.
    EXPECT_EQ(badRequestCodeMap().size(), expectedBadRequest.size());
    EXPECT_EQ(notFound, expectedNotFound);
    EXPECT_EQ(notFoundCodeMap().size(), expectedNotFound.size());
}

}  // namespace
