// Full-size runs of the UI kit (CTest label "stress"; ZIVRA_STRESS_FULL=1 for the full figures).
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/StressSize.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"
#include "zivra/ui_kit/tests/support/UiKitTestEnv.h"

namespace {

TEST(UiKitAcceptanceTest, TwoProcessesWriteOneUsersSettingsAtOnce) {
    uikit_test::UiKitEnvironment env;
    // This is 2 to the 33rd plus 1; cut to 32 bits it would become user 1 and lead to another
    // folder.
    const int64_t user = 8589934593LL;  // a 64-bit id
    env.userFolder(user);
    env.setUser(user);
    const int count = testkit::stressSize(1000, 150);
    testkit::ChildProcess first(UI_KIT_CONFIG_WRITER, {"first", std::to_string(count)});
    testkit::ChildProcess second(UI_KIT_CONFIG_WRITER, {"second", std::to_string(count)});
    std::string line;
    // Both children must report ready before either is told to go. Otherwise the first could
    // finish its writes while the second is still starting, and the two would never compete for
    // the file.
    ASSERT_TRUE(first.readLine(line, 60000));
    ASSERT_EQ("ready", line);
    ASSERT_TRUE(second.readLine(line, 60000));
    ASSERT_EQ("ready", line);
    first.writeLine("go");
    second.writeLine("go");
    for (testkit::ChildProcess* child : {&first, &second}) {
        ASSERT_TRUE(child->readLine(line, 600000));
        EXPECT_EQ("done", line);
        // An exit code of 0 is wanted as well as the word done, so a child that fails while
        // closing down is noticed. Both have ended before the reading below begins.
        EXPECT_EQ(0, child->wait());
    }
    // Each key of both writers is read back. If one process rewrote the file from a stale copy,
    // keys of the other would be gone, and the assertion stops at the first such key.
    for (const wchar_t* prefix : {L"first", L"second"}) {
        for (int i = 0; i < count; ++i) {
            const std::wstring key = std::wstring(prefix) + L"_" + std::to_wstring(i);
            ASSERT_EQ(L"value_" + key, Vessa::getUserConfigValue(L"SETTINGS", key, std::wstring())) << key;
        }
    }
}

TEST(UiKitAcceptanceTest, GuidsAndCodesNeverRepeatAcrossThreads) {
    const int perThread = testkit::stressSize(100000, 10000);
    std::mutex mutex;
    std::set<std::wstring> guids, codes;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread collects into its own vectors and takes the mutex just for the merge.
        // Holding it around the generators would make them run one after another, and the test
        // would no longer exercise them at the same time.
        threads.emplace_back([&] {
            std::vector<std::wstring> ownGuids, ownCodes;
            ownGuids.reserve(perThread);
            ownCodes.reserve(perThread);
            for (int i = 0; i < perThread; ++i) {
                ownGuids.push_back(Vessa::createGuid());
                ownCodes.push_back(Vessa::generateRandomString());
            }
            std::lock_guard<std::mutex> lock(mutex);
            guids.insert(ownGuids.begin(), ownGuids.end());
            codes.insert(ownCodes.begin(), ownCodes.end());
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The sets are read without the lock because all threads have been joined. One value repeated
    // within a thread or between two makes a set smaller than four times perThread.
    EXPECT_EQ(static_cast<size_t>(4 * perThread), guids.size());
    EXPECT_EQ(static_cast<size_t>(4 * perThread), codes.size());
}

TEST(UiKitAcceptanceTest, ShippedErrorFilesLoadInBothLanguagesForA64BitUser) {
    uikit_test::UiKitEnvironment env;
    env.installShippedLanguageFiles();
    // The low 32 bits of this id are all zero, so an id cut to 32 bits would look like 0.
    const int64_t user = 4294967296LL;
    env.userFolder(user);
    env.setUser(user);
    // The language has to be stored before the first getInstance below, as that call chooses the
    // file by it.
    Vessa::setUserConfigValue(L"SETTINGS", L"Language", 2052);
    EXPECT_EQ(2052, Vessa::getUserConfigValue(L"SETTINGS", L"Language", -1));
    // The first use picks the Chinese file through the user's own setting.
    Vessa::ErrorConfMgr* table = Vessa::ErrorConfMgr::getInstance();
    EXPECT_EQ(L"\u540d\u79f0\u5df2\u5b58\u5728\u3002", table->getDescription(-9008));
    // Loading by path replaces the text for a code that is already in the table: -9008 answers in
    // Chinese before this call and in English after it.
    ASSERT_EQ(0, table->load(L"C:\\Zivra\\Language\\EnglishError.ini"));
    EXPECT_EQ(L"An item with this name already exists.", table->getDescription(-9008));
}

}  // namespace
