// Acceptance run of the account manager: sign-ins killed with kill -9 at random moments never
// leave a per-user file whose name and password do not belong together.
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "common/foundation/CInIHelper.h"
#include "common/foundation/Utility.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "tools/testkit/StressSize.h"

using namespace sessiontest;

namespace {

class UserInfoMgrStressTest : public SessionTest {};

TEST_F(UserInfoMgrStressTest, KilledSignInsLeaveTheOldOrTheNewWholeFile) {
    const int signIns = testkit::stressSize(100, 15);
    // Every sign-in is answered for alice, whatever account it names, so that both accounts write
    // one file and a torn write would pair one account's name with the other's password.
    Json::Value s(Json::objectValue);
    s["method"] = "POST";
    s["path"] = "/api/v2/login";
    s["status"] = 200;
    s["body"] = R"({"userId":1001,"cloudUserId":1001,"loginName":"alice","token":"scripted-token",)"
                R"("refreshToken":"scripted-refresh","timeout":3600})";
    s["count"] = signIns * 50;
    script(s);
    const std::map<std::wstring, std::wstring> pairs = {{L"first-account", L"first-secret"},
                                                        {L"second-account", L"second-secret"}};
    const std::string file = sub("local/Zivra/UserData/1001/1001/Config.ini");
    const std::wstring fileW = L"C:\\local\\Zivra\\UserData\\1001\\1001\\Config.ini";
    cloud().clearJournal();

    std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
    std::uniform_int_distribution<int> pause(5, 250);
    zplat::StartOptions options;
    options.workingDirectory = sub("install");
    int kills = 0, wholeFiles = 0;
    for (int round = 0; cloud().countRequests("/api/v2/login") < signIns; ++round) {
        ASSERT_LT(round, signIns * 20) << "the sign-ins do not get on";
        const int before = cloud().countRequests("/api/v2/login");
        DWORD pid = 0;
        HANDLE peer = zplat::startProcess(ZIVRA_SIGNIN_PEER,
                                          {std::to_string(signIns * 10), "first-account", "first-secret",
                                           "second-account", "second-secret"},
                                          options, &pid);
        ASSERT_NE(nullptr, peer);
        // The random moment counts from the peer's first sign-in: a loaded machine can take longer
        // than the whole pause to start the peer, and a peer killed before it signs in tests
        // nothing and gets the run no further.
        EXPECT_TRUE(waitFor([&] { return cloud().countRequests("/api/v2/login") > before; },
                            std::chrono::seconds(60)))
            << "round " << round << ": the peer does not sign in";
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(peer, 30000));
        CloseHandle(peer);
        ++kills;
        if (!std::filesystem::exists(file)) continue;
        struct stat st {};
        ASSERT_EQ(0, ::stat(file.c_str(), &st));
        EXPECT_EQ(0u, st.st_mode & 077) << "round " << round;
        CInIHelper ini(fileW);
        const std::wstring name = ini.readString(L"USERINFO", L"UserName", L"<absent>");
        const std::wstring password = unprotectPassword(ini.readString(L"USERINFO", L"PassWord", L""));
        if (name == L"<absent>" || name.empty()) {
            // Written before any sign-in got so far: no name, so no password either.
            EXPECT_TRUE(password.empty()) << "round " << round;
            continue;
        }
        ASSERT_EQ(1u, pairs.count(name)) << "round " << round << ": " << wstringToUtf8(name);
        EXPECT_EQ(pairs.at(name), password) << "round " << round << ": the name came without its password";
        EXPECT_EQ(0, ini.readInt(L"USERINFO", L"LoginType", -1));
        ++wholeFiles;
    }
    EXPECT_GT(wholeFiles, 0);
    std::printf("sign-ins %d, kills %d, files checked %d\n", cloud().countRequests("/api/v2/login"), kills,
                wholeFiles);
}

}  // namespace
