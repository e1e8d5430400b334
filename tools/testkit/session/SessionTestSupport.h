#pragma once
// What the session tests share: one test cloud for the whole program (the REST library keeps the
// discovered service addresses for the life of the process, so every test talks to one address),
// seeded with the default accounts and, for alice, memberships of many team spaces; and a fixture
// that gives each test its own drives, settings, registry store and context registry, with the
// first context made as the main program makes it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"

namespace sessiontest {

constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;
constexpr int64_t kCarol = 1003;
// The DNS domain of the seeded directory accounts; each user's mobile number is "1380000" + the id.
constexpr char kDomain[] = "corp.example";
// Team spaces 5001 .. 5000 + kTeamspaceCount, alice a member of each.
constexpr int64_t kFirstTeamspace = 5001;
constexpr int kTeamspaceCount = 1050;
// Access tokens of this cloud last six minutes of its clock.
constexpr int kTokenLifetimeSeconds = 360;
// The handle the tests' main program passes as the first context's construction id.
constexpr int64_t kMainWindow = 0x7a11;

// The name of a seeded team space.
std::string teamspaceName(int64_t id);

struct SharedCloud {
    testkit::TempDir dir;
    testcloud::TestCloud cloud;
    bool started = false;

    static SharedCloud& get();
    ~SharedCloud() { cloud.stop(); }
};

// Readies a client's folders (Linux paths) for the shared cloud as the session fixture does: the
// shipped logging properties in "<localAppData>/Zivra", and in the install folder the cloud's
// authority, a Config.ini naming the cloud and that authority, and the scripted device-information
// library. Fails the test and returns false when a file cannot be put in place.
bool prepareClientFolders(const std::string& install, const std::string& localAppData);
// Puts a device-information library into the install folder: "scripted" (answers as
// ZIVRA_TEST_QUILLET says), "noexport", "shipped" (the product's own), or "none" (removes it).
bool installQuilletInto(const std::string& install, const std::string& variant);

class SessionTest : public ::testing::Test {
protected:
    SessionTest();
    ~SessionTest() override;
    void SetUp() override;
    void TearDown() override;

    testcloud::TestCloud& cloud() { return SharedCloud::get().cloud; }
    UserContextMgr* registry() { return registry_; }
    // The context the main program makes first (not signed in).
    UserContext* first() { return first_; }

    // The device-information library of the install folder (see installQuilletInto).
    bool installQuillet(const std::string& variant) { return installQuilletInto(sub("install"), variant); }
    // Signs the first context in as the account ("<name>-pass"); false when that fails.
    bool signIn(const std::string& name = "alice");

    // Scripts replies of the test cloud.
    void script(const Json::Value& script);
    void scriptReply(const std::string& method, const std::string& path, int status, const std::string& body,
                     int count = 1);

    // Waits up to the deadline (real time) for the condition; its last value.
    static bool waitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // The Linux folder behind C:.
    const std::string& root() const { return root_.path(); }
    std::string sub(const std::string& relative) const { return root_.sub(relative); }

private:
    testkit::TempDir root_;
    testkit::ScopedEnv drives_;
    testkit::ScopedEnv localAppData_;
    testkit::ScopedEnv registryDir_;
    testkit::ScopedEnv installDir_;
    std::wstring oldCurrent_;
    UserContextMgr* registry_ = nullptr;
    UserContext* first_ = nullptr;
};

// Threads of this process now.
int threadCount();

}  // namespace sessiontest
