/*
 * Gives each session test a client set up against one test cloud that the whole program shares.
 * SharedCloud starts that cloud on first use with the JSON from seedText, and prepareClientFolders
 * writes the cloud's address and authority into a client's install folder. The fixture's
 * constructor sets the environment variables, then SetUp resets the cloud, fills the folders and
 * makes the first context, in that order. TearDown releases the contexts and undoes the
 * process-wide changes before the next test.
 */
#include "tools/testkit/session/SessionTestSupport.h"

#include <dirent.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "tools/testkit/session/TestUserInfoMgr.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace sessiontest {

std::string teamspaceName(int64_t id) { return "Team " + std::to_string(id); }

namespace {

std::string seedText() {
    Json::Value seed(Json::objectValue);
    seed["settings"]["tokenLifetimeSeconds"] = kTokenLifetimeSeconds;
    Json::Value users(Json::arrayValue);
    for (const char* name : {"alice", "bob", "carol"}) {
        Json::Value user(Json::objectValue);
        // The array's size before the append is the offset: alice gets 1001, bob 1002, carol 1003.
        // The order of the names must match kAlice, kBob and kCarol.
        user["id"] = static_cast<Json::Int64>(kAlice + static_cast<int64_t>(users.size()));
        user["loginName"] = name;
        // signIn builds the same "<name>-pass", so the two must change together.
        user["password"] = std::string(name) + "-pass";
        // Where sign-in codes go, and the directory account of the domain auto-login.
        user["mobile"] = "1380000" + std::to_string(kAlice + static_cast<int64_t>(users.size()));
        user["email"] = std::string(name) + "@example.com";
        user["domain"] = kDomain;
        users.append(user);
    }
    seed["users"] = users;
    Json::Value teams(Json::arrayValue);
    for (int i = 0; i < kTeamspaceCount; ++i) {
        const int64_t id = kFirstTeamspace + i;
        Json::Value team(Json::objectValue);
        team["id"] = static_cast<Json::Int64>(id);
        team["name"] = teamspaceName(id);
        // Every third one is bob's, with alice as a member; the others are alice's own.
        team["owner"] = i % 3 == 1 ? "bob" : "alice";
        Json::Value members(Json::arrayValue);
        Json::Value member(Json::objectValue);
        // Team 5001 (i = 0) is alice's with carol as member, 5002 (i = 1) is bob's with alice,
        // 5003 is alice's again. So alice belongs to every team, and bob only to those he owns.
        member["loginName"] = i % 3 == 1 ? "alice" : "carol";
        members.append(member);
        team["members"] = members;
        teams.append(team);
    }
    seed["teamspaces"] = teams;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, seed);
}

}  // namespace

// A failed start leaves started false, so the next call tries again. The static object lives until
// the process exits, when its destructor stops the cloud.
SharedCloud& SharedCloud::get() {
    static SharedCloud shared;
    if (!shared.started) {
        testcloud::TestCloud::Options options;
        options.seed = seedText();
        shared.started = shared.cloud.start(shared.dir.sub("cloud"), options);
    }
    return shared;
}

// root_ is declared before the variables, so its path is known when they are set. Mapping C to it
// makes C:\install the same folder as sub("install").
SessionTest::SessionTest()
    : drives_("ZIVRA_DRIVES", "C=" + root_.path()),
      localAppData_("ZIVRA_LOCALAPPDATA", root_.sub("local")),
      registryDir_("ZIVRA_REGISTRY_DIR", root_.sub("registry")),
      installDir_("ZIVRA_INSTALL_DIR", root_.sub("install")) {}

SessionTest::~SessionTest() = default;

void SessionTest::SetUp() {
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs
    // and must cope with a half-finished setup.
    ASSERT_TRUE(SharedCloud::get().started) << "the test cloud did not start";
    ASSERT_TRUE(cloud().reset());
    cloud().clearScripts();
    zplat::reopenRegistry();
    ASSERT_TRUE(prepareClientFolders(sub("install"), sub("local")));
    wchar_t old[1024] = {};
    GetCurrentDirectoryW(1024, old);
    oldCurrent_ = old;
    // The folder exists only after prepareClientFolders has made it, so this step cannot move up.
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\install"));

    registry_ = UserContextMgr::getInstance();
    ASSERT_NE(nullptr, registry_);
    first_ = registry_->createUserContext(kMainWindow);
    ASSERT_NE(nullptr, first_);
    // Cleared last, so the journal a test reads holds nothing from the setup itself.
    cloud().clearJournal();
}

void SessionTest::TearDown() {
    // This comes before the pointers are cleared: registry_ and first_ are not owned here and must
    // not be used afterwards.
    UserContextMgr::releaseInstance();
    zplat::setClockSpeed(1);
    registry_ = nullptr;
    first_ = nullptr;
    cloud().clearScripts();
    // Empty when SetUp stopped before noting the old directory. The process must leave C:\install
    // before root_ goes away with the fixture.
    if (!oldCurrent_.empty()) SetCurrentDirectoryW(oldCurrent_.c_str());
    zplat::reopenRegistry();
}

bool prepareClientFolders(const std::string& install, const std::string& localAppData) {
    SharedCloud& shared = SharedCloud::get();
    if (!shared.started) {
        ADD_FAILURE() << "the test cloud did not start";
        return false;
    }
    std::error_code error;
    // The results are not checked here: if a folder is missing, the copy into it fails and sets
    // error anew for the message.
    std::filesystem::create_directories(install, error);
    std::filesystem::create_directories(localAppData + "/Zivra", error);
    // The core library logs into the test's own folder, with the shipped properties.
    const bool copied =
        std::filesystem::copy_file(std::string(ZIVRA_SOURCE_DIR) + "/common/foundation/log4cpp.conf",
                                   localAppData + "/Zivra/log4cpp.conf",
                                   std::filesystem::copy_options::overwrite_existing, error) &&
        std::filesystem::copy_file(shared.cloud.caPath(), install + "/ca.pem",
                                   std::filesystem::copy_options::overwrite_existing, error);
    if (!copied) {
        ADD_FAILURE() << "the logging properties or the authority cannot be copied: " << error.message();
        return false;
    }
    // Nobody signs in without a device-information library in the install folder.
    if (!installQuilletInto(install, "scripted")) return false;
    // The transport opens the authority's file by the path as written.
    const std::string ini = "[NETWORK]\r\nStorageServerURL=" + shared.cloud.storageServerUrl() +
                            "\r\nCAPath=" + install + "/ca.pem\r\n";
    if (!testkit::writeFile(install + "/Config.ini", ini)) {
        ADD_FAILURE() << "Config.ini cannot be written";
        return false;
    }
    return true;
}

bool installQuilletInto(const std::string& install, const std::string& variant) {
    const std::string target = install + "/Quillet.dll";
    std::error_code error;
    // Removing the old library first is all that "none" needs, and it lets copy_file below
    // succeed, as without the overwrite option it refuses an existing target.
    std::filesystem::remove(target, error);
    // "noexport" becomes session-quillet-noexport/Quillet.dll under ZIVRA_TESTLIBS_DIR. "shipped"
    // has a source only in builds that define ZIVRA_QUILLET_DLL; elsewhere the path is empty and
    // the call fails the test.
    const std::string source = variant == "shipped"
#ifdef ZIVRA_QUILLET_DLL
                                   ? std::string(ZIVRA_QUILLET_DLL)
#else
                                   ? std::string()
#endif
                                   : std::string(ZIVRA_TESTLIBS_DIR) + "/session-quillet-" + variant + "/Quillet.dll";
    if (variant == "none") return true;
    if (source.empty() || !std::filesystem::copy_file(source, target, error)) {
        ADD_FAILURE() << "the device-information library " << variant << " cannot be installed";
        return false;
    }
    std::filesystem::permissions(target, std::filesystem::perms(0755), error);
    return true;
}

// EXPECT marks the test failed but lets it go on, so a caller that needs the session must check
// the result.
bool SessionTest::signIn(const std::string& name) {
    const int result = testAccountOf(first_)->signIn(name, name + "-pass");
    EXPECT_EQ(0, result) << "sign-in of " << name;
    return result == 0;
}

// The ASSERT returns only from this helper; after a refused script the test is marked failed but
// its body continues.
void SessionTest::script(const Json::Value& value) { ASSERT_TRUE(cloud().script(value)); }

void SessionTest::scriptReply(const std::string& method, const std::string& path, int status,
                              const std::string& body, int count) {
    Json::Value s(Json::objectValue);
    // An empty method leaves the field out of the script instead of sending an empty one.
    if (!method.empty()) s["method"] = method;
    s["path"] = path;
    s["status"] = status;
    s["body"] = body;
    s["count"] = count;
    script(s);
}

bool SessionTest::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // One last look at the deadline, so a condition that came true during the final sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Linux lists one entry per thread here, the caller's included; "." and ".." are skipped. The
// result is 0 when the folder cannot be opened.
int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(tasks);
    }
    return count;
}

}  // namespace sessiontest
