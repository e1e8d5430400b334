/*
 * Runs RestClient's configuration, update, picture, declaration and region calls against the test
 * cloud of the shared fixture. Parameterized suites check the request each operation sends, the
 * options that are refused, the package checks and the mapping of error replies. Single tests
 * follow the data further, into the records filled from answers and the files written to a work
 * folder. Tests replace a server answer with scriptReply before the call and look at the recorded
 * requests afterwards. A recurring rule is that a failed call leaves the caller's record, flag or
 * existing file as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "tools/testkit/RestClientCloudTest.h"
#include "tools/testkit/TempDir.h"

namespace {

using testkit::RestClientCloudTest;

class RestClientServerConfigTest : public RestClientCloudTest {
protected:
    std::string seed() const override { return testkit::accountSeed(); }

    // The package exactly as the server hands it out.
    std::string serverPackage() {
        // Asks the cloud directly instead of going through the client, so the bytes used for
        // comparison do not depend on the download code under test.
        return cloud().request("GET", "/api/v2/client/download?type=rorevuz").body;
    }
    bool exists(const std::string& path) { return std::filesystem::exists(path); }
};

// Each operation sends its method, address and body; the scheme of the configured address
// (https) is kept for the update information and the package.
struct RequestCase {
    const char* name;
    // Makes the call on the fixture's client and returns its result code, which has to be 0 for
    // each row.
    std::function<int(RestClient&)> run;
    const char* method;
    const char* target;
    const char* body;  // the JSON body, compact, or null for none
};

// The fixture already derives from the GoogleTest base class, so only the parameter interface is
// added. TestWithParam would bring in that base a second time.
class RestClientServerConfigRequests : public RestClientServerConfigTest,
                                       public ::testing::WithParamInterface<RequestCase> {};

// Only the last request is compared, because an operation may send more than one: downloadClient
// first fetches the update information and then the package.
TEST_P(RestClientServerConfigRequests, SendTheirRequest) {
    const RequestCase& c = GetParam();
    expectSent({{c.name, [&] { return c.run(*client); }, 0, c.method, c.target,
                 c.body == nullptr ? SentBody::none() : SentBody::json(c.body)}},
               SentRule::LastRequest);
}

// Targets are compared as exact text, including the doubled slashes in the package and download
// centre addresses. Tidying up how the client joins addresses would fail these rows. The records
// filled inside the lambdas are dropped, as their contents are checked in a separate test.
INSTANTIATE_TEST_SUITE_P(
    Operations, RestClientServerConfigRequests,
    ::testing::Values(RequestCase{"all options",
                                  [](RestClient& c) {
                                      ServerSysConfig config;
                                      return c.getServerSysConfig(config, OPTION_ALL);
                                  },
                                  "GET", "/uam/api/v2/config?option=all", nullptr},
                      RequestCase{"max versions",
                                  [](RestClient& c) {
                                      ServerSysConfig config;
                                      return c.getServerSysConfig(config, OPTION_SYSTEM_MAX_VERSIONS);
                                  },
                                  "GET", "/uam/api/v2/config?option=systemMaxVersions", nullptr},
                      RequestCase{"forbidden rule",
                                  [](RestClient& c) {
                                      ServerSysConfig config;
                                      return c.getServerSysConfig(config, OPTION_BACKUP_FORBIDDEN_RULE);
                                  },
                                  "GET", "/uam/api/v2/config?option=backupForbiddenRule", nullptr},
                      RequestCase{"update info",
                                  [](RestClient& c) {
                                      UpdateInfo info;
                                      return c.getUpdateInfo(info);
                                  },
                                  "POST", "/api/v2/client/info", R"({"clientType":"rorevuz"})"},
                      RequestCase{"package",
                                  [](RestClient& c) {
                                      // The folder has to outlive the call, since the download
                                      // writes its file there. A missing folder would turn the
                                      // result into -9003.
                                      testkit::TempDir dir;
                                      return c.downloadClient(dir.sub("setup.exe"));
                                  },
                                  "GET", "/api/v2//client/download?type=rorevuz", nullptr},
                      RequestCase{"update info of the download centre",
                                  [](RestClient& c) {
                                      UpdateInfoNew info;
                                      return c.getupdateInfoNew(info);
                                  },
                                  "GET", "//downloadCenter/clientManage/getClientManageInfo/ROrevuz/zivra",
                                  nullptr},
                      RequestCase{"logo",
                                  [](RestClient& c) {
                                      testkit::TempDir dir;
                                      return c.downloadLogo(dir.sub("logo.png"));
                                  },
                                  "GET", "/uam/api/v2/accounts/logo?type=pc", nullptr},
                      RequestCase{"portrait",
                                  [](RestClient& c) {
                                      testkit::TempDir dir;
                                      return c.downloadUserHeadPortrail(1002, dir.sub("bob.png"));
                                  },
                                  "GET", "/uam/api/v2/users/image?id=1002", nullptr},
                      RequestCase{"feature code",
                                  [](RestClient& c) {
                                      std::string code;
                                      return c.getFeatureCode("abc", "42", code);
                                  },
                                  "GET", "/api/v2/client/featurecode/abc/42", nullptr},
                      RequestCase{"system config",
                                  [](RestClient& c) {
                                      SystemConfigInfo info;
                                      return c.getSystemConfig(info);
                                  },
                                  "GET", "/api/v2/systemConfig", nullptr},
                      RequestCase{"declaration",
                                  [](RestClient& c) {
                                      DeclarationInfo info;
                                      return c.getDeclaration("pc", info);
                                  },
                                  "GET", "/uam/api/v2/declaration/pc", nullptr},
                      RequestCase{"sign declaration",
                                  [](RestClient& c) {
                                      bool isSigned = false;
                                      // The id travels in the JSON body and not in the path,
                                      // unlike the client type that getDeclaration sends.
                                      return c.signDeclaration("declaration-2026-01", isSigned);
                                  },
                                  "PUT", "/uam/api/v2/declaration/sign", R"({"id":"declaration-2026-01"})"},
                      RequestCase{"regions",
                                  [](RestClient& c) {
                                      std::vector<RegionIdInfo> regions;
                                      return c.listRegionIdInfo(regions);
                                  },
                                  "GET", "/ufm/api/v2/regions", nullptr}));

// Each result is asserted before the fields are read, so a failed call stops the test instead of
// adding misleading field failures.
TEST_F(RestClientServerConfigTest, RecordsComeFromTheServersAnswers) {
    ServerSysConfig config;
    ASSERT_EQ(client->getServerSysConfig(config, OPTION_ALL), 0);
    EXPECT_TRUE(config.complexLinkAccessCode);
    EXPECT_EQ(config.allowedBackupRule, "*.docx;*.xlsx");
    EXPECT_EQ(config.forbiddenBackupRule, "*.tmp;~$*");

    UpdateInfo update;
    ASSERT_EQ(client->getUpdateInfo(update), 0);
    EXPECT_EQ(update.versionInfo, "2.5.0");
    // rfind with start position 0 can match only at the beginning, which makes this a test for the
    // https prefix.
    EXPECT_EQ(update.downloadUrl.rfind("https://", 0), 0u);

    UpdateInfoNew centre;
    ASSERT_EQ(client->getupdateInfoNew(centre), 0);
    const std::string package = serverPackage();
    // The announced size is held against the bytes the server really hands out, so the two cannot
    // drift apart when the test package changes. The cast avoids comparing a signed with an
    // unsigned number.
    EXPECT_EQ(centre.size, static_cast<int64_t>(package.size()));
    EXPECT_EQ(centre.checkCode.size(), 64u);
    EXPECT_EQ(centre.version, "2.5.0");

    SystemConfigInfo system;
    ASSERT_EQ(client->getSystemConfig(system), 0);
    EXPECT_EQ(system.isMobileOpen, 1);
    EXPECT_EQ(system.isMailOpen, 0);
    EXPECT_EQ(system.isAdDomainLoginOpen, 1);

    std::string feature;
    ASSERT_EQ(client->getFeatureCode("abc", "42", feature), 0);
    EXPECT_EQ(feature.size(), 16u);

    std::vector<RegionIdInfo> regions;
    ASSERT_EQ(client->listRegionIdInfo(regions), 0);
    // Must be an assertion that stops the test: the lines below index into the list and would read
    // past its end if fewer regions came back.
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].id, 1);
    EXPECT_EQ(regions[1].name, "backup");
}

// Caller text reaches the path as one encoded segment: it can neither add segments nor start a
// query of its own.
TEST_F(RestClientServerConfigTest, CallerTextInThePathIsOneEncodedSegment) {
    struct Case {
        const char* name;
        // The result code is ignored on purpose. These texts name nothing the server is expected
        // to know, and only the address that was sent matters here.
        std::function<void()> call;
        const char* targetPart;
        const char* target;
    };
    const std::vector<Case> cases = {
        {"feature code",
         [&] {
             std::string code;
             // The slashes become %2F, so the dots between them stay plain text and cannot climb
             // to another path. The question mark, equals sign and hash become %3F, %3D and %23,
             // which keeps a query or fragment from starting. The slash between the two arguments
             // is the client's own and stays unencoded.
             client->getFeatureCode("a/../b", "c?d=1#e", code);
         },
         "/featurecode/", "/api/v2/client/featurecode/a%2F..%2Fb/c%3Fd%3D1%23e"},
        {"declaration",
         [&] {
             DeclarationInfo info;
             client->getDeclaration("pc/../sign?x=1", info);
         },
         "/declaration/", "/uam/api/v2/declaration/pc%2F..%2Fsign%3Fx%3D1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // The request is found by a fragment of its address and then compared in full, so a stray
        // query or an additional segment is noticed too.
        EXPECT_EQ(lastRequest(c.targetPart)["target"].asString(), c.target);
    }
}

TEST_F(RestClientServerConfigTest, TheDeclarationIsReadAndSigned) {
    DeclarationInfo info;
    ASSERT_EQ(client->getDeclaration("pc", info), 0);
    EXPECT_EQ(info.id, "declaration-2026-01");
    EXPECT_EQ(info.clientType, "pc");
    EXPECT_FALSE(info.declaration.empty());

    // Starts as false, so the true expected below can come only from the call. The refused
    // signature further down uses the opposite start value for the same reason.
    bool isSigned = false;
    ASSERT_EQ(client->signDeclaration(info.id, isSigned), 0);
    EXPECT_TRUE(isSigned);
    DeclarationInfo other;
    other.id = "kept";
    // There is no declaration for this client type. The record is filled beforehand to show that
    // the 404 leaves its id in place.
    EXPECT_EQ(client->getDeclaration("mac", other), -1404);
    EXPECT_EQ(other.id, "kept");

    isSigned = true;
    EXPECT_EQ(client->signDeclaration("no-such-declaration", isSigned), -1404);
    EXPECT_TRUE(isSigned) << "a refused signature leaves the flag alone";
}

// Options without a request, and options without a text.
struct OptionCase {
    // A plain number rather than the enum type, so the table can also hold values such as -1 that
    // are cast only at the call.
    int option;
    int expected;
    bool requested;
};

class RestClientServerOptions : public RestClientServerConfigTest,
                                public ::testing::WithParamInterface<OptionCase> {};

TEST_P(RestClientServerOptions, AreAnsweredOrRefused) {
    ServerSysConfig config;
    config.allowedBackupRule = "kept";
    EXPECT_EQ(client->getServerSysConfig(config, static_cast<_OPTION_TYPE>(GetParam().option)),
              GetParam().expected);
    // Tells a local answer from one by the server. Option 0 returns success just as options 3 and
    // 4 do, and only the request count separates them.
    EXPECT_EQ(countRequests("/config?option=") > 0, GetParam().requested);
    // The record is compared only when nothing was sent; an answered option may overwrite the
    // rule.
    if (!GetParam().requested) {
        EXPECT_EQ(config.allowedBackupRule, "kept");
    }
}

// Option 0 succeeds without asking the server, while 2, 6 and -1 are refused with -1000 before a
// request goes out. Options 3 and 4 are sent.
INSTANTIATE_TEST_SUITE_P(Options, RestClientServerOptions,
                         ::testing::Values(OptionCase{0, 0, false}, OptionCase{2, -1000, false},
                                           OptionCase{6, -1000, false}, OptionCase{-1, -1000, false},
                                           OptionCase{3, 0, true}, OptionCase{4, 0, true}));

TEST_F(RestClientServerConfigTest, ThePackageArrivesWholeBinaryAndBeyondOneReplyBuffer) {
    const std::string package = serverPackage();
    // A precondition of the test rather than a check of the client: a package of 65536 bytes or
    // less would no longer show that a download is put together from several pieces.
    ASSERT_GT(package.size(), 65536u);
    const std::string path = work.sub("setup.exe");
    ASSERT_EQ(client->downloadClient(path), 0);
    // Comparing strings covers length and content, including zero bytes, so a write that stopped
    // at the first zero would be caught.
    EXPECT_EQ(testkit::readFile(path), package);
}

// Covers the overload without update information, which fetches that information itself. The order
// matters: the size and digest have to be known before the package can be judged, and a failure in
// the first step has to prevent the second.
TEST_F(RestClientServerConfigTest, ThePlainDownloadChecksAgainstTheServersUpdateInformation) {
    const std::string path = work.sub("setup.exe");
    ASSERT_EQ(client->downloadClient(path), 0);
    std::vector<std::string> targets;
    for (const Json::Value& e : cloud().journal()) targets.push_back(e["target"].asString());
    // Exactly two requests, asserted before the list is indexed. A repeated fetch of the update
    // information would fail here as well.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], "//downloadCenter/clientManage/getClientManageInfo/ROrevuz/zivra");
    EXPECT_EQ(targets[1], "/api/v2//client/download?type=rorevuz");

    // A package replaced on the way is not written; the one already there stays.
    testkit::writeFile(path, "installed before");
    // The reply is a normal 200, so only the comparison with the update information can reject it.
    // The file already at the path shows that the new bytes are not written over it before that
    // comparison.
    scriptReply("GET", "/api/v2//client/download", 200, "MZ-something-else");
    EXPECT_EQ(client->downloadClient(path), -1000);
    EXPECT_EQ(testkit::readFile(path), "installed before");

    // Without update information nothing is downloaded.
    cloud().clearJournal();
    scriptReply("GET", "//downloadCenter/*", 503, "");
    EXPECT_EQ(client->downloadClient(path), -1503);
    EXPECT_EQ(countRequests("/client/download"), 0);
    EXPECT_EQ(testkit::readFile(path), "installed before");
}

// The checked download puts the package at the path only when it is what the update information
// describes.
struct PackageCase {
    const char* name;
    // Alters the genuine update information before it goes back to the client, so each row differs
    // from a valid description in one point only.
    std::function<void(UpdateInfoNew&)> change;
    const char* scriptedBody;  // a reply in place of the real package, or null
    int expected;
};

class RestClientCheckedPackage : public RestClientServerConfigTest,
                                 public ::testing::WithParamInterface<PackageCase> {};

// Fetches real update information, lets the row change it or script another package, and then uses
// the overload that takes the information from the caller. The file has to exist exactly when the
// result is 0.
TEST_P(RestClientCheckedPackage, IsKeptOnlyWhenSizeAndDigestMatch) {
    UpdateInfoNew info;
    ASSERT_EQ(client->getupdateInfoNew(info), 0);
    GetParam().change(info);
    // Null and an empty text mean different things: null lets the real package through, while ""
    // scripts a reply with an empty body.
    if (GetParam().scriptedBody != nullptr) {
        scriptReply("GET", "/api/v2//client/download", 200, GetParam().scriptedBody);
    }
    const std::string path = work.sub("checked.exe");
    EXPECT_EQ(client->downloadClient(path, info), GetParam().expected) << GetParam().name;
    EXPECT_EQ(exists(path), GetParam().expected == 0);
    if (GetParam().expected == 0) {
        EXPECT_EQ(testkit::readFile(path), serverPackage());
    }
    // Holds for accepted and rejected packages alike: no partial file under this name may remain
    // beside the target.
    EXPECT_FALSE(exists(path + ".zivra-part"));
}

// A missing size or digest is a refusal, not a reason to skip the check. The size has to match to
// the byte, while the digest is compared without regard to case. The "other digest" row swaps the
// first character between 'a' and 'b', so it differs whatever the real digest starts with. The
// "unknown kind" row cuts the digest to 20 characters, and a length that fits no known digest has
// to be refused as well.
INSTANTIATE_TEST_SUITE_P(
    Packages, RestClientCheckedPackage,
    ::testing::Values(PackageCase{"as described", [](UpdateInfoNew&) {}, nullptr, 0},
                      PackageCase{"digest in capitals",
                                  [](UpdateInfoNew& i) {
                                      // Loops by reference to change the text in place. The cast
                                      // to unsigned char is needed because toupper is undefined
                                      // for negative values other than EOF.
                                      for (char& c : i.checkCode)
                                          c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                                  },
                                  nullptr, 0},
                      PackageCase{"other size", [](UpdateInfoNew& i) { i.size -= 1; }, nullptr, -1000},
                      PackageCase{
                          "other digest",
                          [](UpdateInfoNew& i) { i.checkCode[0] = i.checkCode[0] == 'a' ? 'b' : 'a'; },
                          nullptr, -1000},
                      PackageCase{"no digest", [](UpdateInfoNew& i) { i.checkCode.clear(); }, nullptr, -1000},
                      PackageCase{"digest of an unknown kind",
                                  [](UpdateInfoNew& i) { i.checkCode.resize(20); }, nullptr, -1000},
                      PackageCase{"no size", [](UpdateInfoNew& i) { i.size = 0; }, nullptr, -1000},
                      PackageCase{"replaced on the way", [](UpdateInfoNew&) {}, "MZ-not-the-package", -1000},
                      PackageCase{"cut short", [](UpdateInfoNew&) {}, "", -1000}));

TEST_F(RestClientServerConfigTest, EmptyRepliesAndUnwritablePaths) {
    // An empty picture leaves the path alone.
    scriptReply("GET", "/uam/api/v2/accounts/logo", 200, "");
    const std::string logo = work.sub("logo.png");
    // An empty picture counts as success with nothing to store, so the caller gets 0 and no file.
    // The empty package further down is an error instead, because it is checked against a size and
    // digest.
    EXPECT_EQ(client->downloadLogo(logo), 0);
    EXPECT_FALSE(exists(logo));

    scriptReply("GET", "/uam/api/v2/users/image", 200, "");
    const std::string portrait = work.sub("portrait.png");
    EXPECT_EQ(client->downloadUserHeadPortrail(kBob, portrait), 0);
    EXPECT_FALSE(exists(portrait));

    // An empty package is not the package the update information describes.
    scriptReply("GET", "/api/v2//client/download", 200, "");
    const std::string package = work.sub("empty.exe");
    EXPECT_EQ(client->downloadClient(package), -1000);
    EXPECT_FALSE(exists(package));

    // A folder that does not exist: the transfer succeeds, the write does not.
    EXPECT_EQ(client->downloadClient(work.sub("no/such/folder/setup.exe")), -9003);
    // A local write failure has its own code, -9003, which keeps it apart from the server's errors
    // and from the -1000 of a rejected package.
    EXPECT_EQ(client->downloadLogo(work.sub("no/such/folder/logo.png")), -9003);
    EXPECT_EQ(client->downloadUserHeadPortrail(kBob, work.sub("no/such/folder/bob.png")), -9003);

    // A real picture replaces what stood at the path; a refused one leaves it.
    testkit::writeFile(logo, "old picture");
    // The empty logo reply scripted at the start no longer applies here, so this call receives the
    // server's real picture.
    EXPECT_EQ(client->downloadLogo(logo), 0);
    EXPECT_NE(testkit::readFile(logo), "old picture");
    EXPECT_FALSE(testkit::readFile(logo).empty());
    struct stat st;
    ASSERT_EQ(0, stat(logo.c_str(), &st));
    // The mask strips the file type bits from the mode and leaves the permissions. The check comes
    // after replacing an existing file, so the restriction has to hold in that case too and not
    // just for a new file.
    EXPECT_EQ(0600u, st.st_mode & 0777u) << "what comes down into the user's data is the owner's alone";
    testkit::writeFile(portrait, "old portrait");
    // No user has this id, so the 404 becomes -1404. The error body must not end up in the
    // portrait file.
    EXPECT_EQ(client->downloadUserHeadPortrail(999999, portrait), -1404);
    EXPECT_EQ(testkit::readFile(portrait), "old portrait");
}

// Error replies: status and body in, result and record out.
class RestClientServerConfigErrors : public RestClientServerConfigTest,
                                     public ::testing::WithParamInterface<testkit::ErrorReplyRow> {};

// Each row gives a name, the method and address to script, the status and body of the reply, the
// call to make and the result code expected from it.
TEST_P(RestClientServerConfigErrors, MapToResultCodesAndLeaveTheRecord) { expectErrorReply(GetParam()); }

// Rows with the same status show how far a reply is refined. For update information, a 404 with
// NoSuchClient becomes -9537, while the unknown code Elsewhere stays at -1404. The package
// download keeps -1404 even for NoSuchClient, so this refinement belongs to the operation and not
// to the status alone. With an empty body the status alone decides, as in 503 to -1503.
INSTANTIATE_TEST_SUITE_P(
    Replies, RestClientServerConfigErrors,
    ::testing::Values(
        testkit::ErrorReplyRow{"update: no such client", "POST", "/api/v2/client/info", 404,
                               R"({"code":"NoSuchClient"})",
                               [](RestClient& c, std::string& f) {
                                   // The string is carried into one field of the record before the
                                   // call and copied back afterwards, which lets the shared check
                                   // see whether the failed call changed that field. The rows
                                   // below do the same with other records.
                                   UpdateInfo i;
                                   i.downloadUrl = f;
                                   const int r = c.getUpdateInfo(i);
                                   f = i.downloadUrl;
                                   return r;
                               },
                               -9537},
        testkit::ErrorReplyRow{"update: bad parameter", "POST", "/api/v2/client/info", 400,
                               R"({"code":"InvalidParameter"})",
                               [](RestClient& c, std::string& f) {
                                   UpdateInfo i;
                                   i.downloadUrl = f;
                                   const int r = c.getUpdateInfo(i);
                                   f = i.downloadUrl;
                                   return r;
                               },
                               -9501},
        testkit::ErrorReplyRow{"update: unknown 404 code", "POST", "/api/v2/client/info", 404,
                               R"({"code":"Elsewhere"})",
                               [](RestClient& c, std::string& f) {
                                   UpdateInfo i;
                                   i.downloadUrl = f;
                                   const int r = c.getUpdateInfo(i);
                                   f = i.downloadUrl;
                                   return r;
                               },
                               -1404},
        testkit::ErrorReplyRow{"update: server fault", "POST", "/api/v2/client/info", 500, "{}",
                               [](RestClient& c, std::string& f) {
                                   UpdateInfo i;
                                   i.downloadUrl = f;
                                   const int r = c.getUpdateInfo(i);
                                   f = i.downloadUrl;
                                   return r;
                               },
                               -1500},
        testkit::ErrorReplyRow{"centre: unavailable", "GET", "//downloadCenter/*", 503, "",
                               [](RestClient& c, std::string& f) {
                                   UpdateInfoNew i;
                                   i.checkCode = f;
                                   const int r = c.getupdateInfoNew(i);
                                   f = i.checkCode;
                                   return r;
                               },
                               -1503},
        testkit::ErrorReplyRow{
            "feature code: not found", "GET", "/api/v2/client/featurecode/*", 404, R"({"code":"NoSuchItem"})",
            [](RestClient& c, std::string& f) { return c.getFeatureCode("a", "b", f); }, -1404},
        testkit::ErrorReplyRow{
            "declaration: must sign", "GET",
            "/uam/api/v2/declaration/*", 401, R"({"code":"NeedSignDeclaration"})",
            [](RestClient& c, std::string& f) {
                // The 401 alone would give -1401; the keyword NeedSignDeclaration in the body
                // sharpens it to -1020, so a caller can tell a missing signature from a failed
                // login.
                DeclarationInfo i;
                i.id = f;
                const int r = c.getDeclaration("pc", i);
                f = i.id;
                return r;
            },
            -1020},
        testkit::ErrorReplyRow{
            "sign: forbidden",
            "PUT", "/uam/api/v2/declaration/sign", 403, R"({"code":"Forbidden"})",
            [](RestClient& c, std::string&) {
                bool s = false;
                return c.signDeclaration("declaration-2026-01", s);
            },
            -1403},
        testkit::ErrorReplyRow{
            "package: gone", "GET", "/api/v2//client/download", 404, R"({"code":"NoSuchClient"})",
            [](RestClient& c, std::string&) { return c.downloadClient(testkit::TempDir().sub("x.exe")); },
            -1404},
        testkit::ErrorReplyRow{"regions: server fault", "GET", "/ufm/api/v2/regions", 500, "",
                               [](RestClient& c, std::string&) {
                                   std::vector<RegionIdInfo> r;
                                   const int code = c.listRegionIdInfo(r);
                                   // A list cannot be carried through the string, so the row
                                   // checks it here. If entries were added despite the error, the
                                   // 1 returned would not match the expected -1500.
                                   return r.empty() ? code : 1;
                               },
                               -1500}));

// An empty client type or id is refused with -1000 before anything is sent. The shared fragment
// "/declaration" covers the read and the sign address, so a single count proves that neither was
// requested.
TEST_F(RestClientServerConfigTest, EmptyTextsAreRefusedWithoutARequest) {
    DeclarationInfo info;
    EXPECT_EQ(client->getDeclaration("", info), -1000);
    bool isSigned = true;
    EXPECT_EQ(client->signDeclaration("", isSigned), -1000);
    // Set to true beforehand, so a call that cleared the flag before checking its argument would
    // be noticed.
    EXPECT_TRUE(isSigned);
    EXPECT_EQ(countRequests("/declaration"), 0);
}

TEST_F(RestClientServerConfigTest, UpdateAddressesWithoutTheApiPathKeepTheirScheme) {
    // The configured address is https: both update requests reach the TLS server, so the scheme
    // was not turned into http on the way (plain http would not be answered at all).
    UpdateInfoNew info;
    ASSERT_EQ(client->getupdateInfoNew(info), 0);
    EXPECT_EQ(client->downloadClient(work.sub("setup.exe"), info), 0);
    // Exactly one request, the explicit one above: when the caller passes the update information,
    // downloadClient does not fetch it again. The overload without that argument would raise this
    // count to 2.
    EXPECT_EQ(countRequests("//downloadCenter/clientManage/getClientManageInfo/ROrevuz/zivra"), 1);
    EXPECT_EQ(countRequests("/api/v2//client/download?type=rorevuz"), 1);
}

}  // namespace
