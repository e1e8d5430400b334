// Acceptance: open, change, store and close the settings window many times with random values
// while its process is killed with kill -9 at random moments. After every kill the user's
// Config.ini is whole, and each stored key holds what the window showed at the last store that
// returned, or at the store that was cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/ini/Ini.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "zivra/shell/tests/SettingsSnapshot.h"

namespace {

// Every line of the file is a section, a key with its value, or blank: nothing half written.
::testing::AssertionResult whole(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') continue;
        if (line.find('=') != std::string::npos) continue;
        return ::testing::AssertionFailure() << "line " << number << ": '" << line << "'";
    }
    if (!text.empty() && text.back() != '\n') return ::testing::AssertionFailure() << "no final line end";
    return ::testing::AssertionSuccess();
}

std::string stored(const std::wstring& file, const std::string& sectionKey) {
    const size_t slash = sectionKey.find('/');
    const std::wstring section = zplat::utf8ToWide(sectionKey.substr(0, slash));
    const std::wstring key = zplat::utf8ToWide(sectionKey.substr(slash + 1));
    wchar_t buffer[1024] = {};
    GetPrivateProfileStringW(section.c_str(), key.c_str(), L"<missing>", buffer, 1024, file.c_str());
    return zplat::wideToUtf8(buffer);
}

TEST(SettingsStressTest, StoredValuesSurviveKillsAtRandomMoments) {
    const int cycles = testkit::stressSize(500, 40);
    testkit::TempDir shared;
    testkit::TempDrives drives("C");
    const char* map = std::getenv("ZIVRA_DRIVES");
    testkit::ScopedEnv withShared("ZIVRA_DRIVES",
                                  std::string(map != nullptr ? map : "") + ";S=" + shared.path());
    testkit::ScopedEnv data("ZIVRA_SETTINGS_CYCLER_DATA", shared.path());
    const std::wstring config = std::wstring(L"S:\\local\\Zivra\\UserData\\") + settingsstress::kUserId +
                                L"\\" + settingsstress::kUserId + L"\\Config.ini";
    // The cyclers' own temporary folders, which a kill leaves behind, go with the shared one.
    std::filesystem::create_directories(shared.sub("tmp"));
    testkit::ScopedEnv temporary("TMPDIR", shared.sub("tmp"));
    std::mt19937 random(20261217u);
    settingsstress::Stored done;  // the last store that returned
    // The values of every store begun since then: a cut store may have written some of its keys.
    std::map<std::string, std::set<std::string>> pending;
    int stores = 0, kills = 0, runs = 0;
    settingsstress::Stored begun;
    const auto follow = [&](const std::string& line) {
        if (line.rfind("cycle: begin ", 0) == 0) {
            begun = settingsstress::parse(line.substr(13));
            for (const auto& entry : begun) pending[entry.first].insert(entry.second);
        } else if (line == "cycle: done") {
            done = begun;
            pending.clear();
            ++stores;
        }
    };
    while (stores < cycles) {
        testkit::ScopedEnv seed("ZIVRA_SETTINGS_CYCLER_SEED", std::to_string(runs++));
        testkit::ChildProcess cycler(ZIVRA_SETTINGS_CYCLER, {"--gtest_filter=SettingsCycler.*"});
        ASSERT_TRUE(cycler.started());
        // Killed after a random number of its lines, sometimes right after a store began.
        const int lines = 1 + static_cast<int>(random() % 12);
        std::string line;
        int seen = 0;
        while (seen < lines && cycler.readLine(line, 120000)) {
            if (line.rfind("cycle: ", 0) != 0) continue;
            ++seen;
            ASSERT_EQ(std::string::npos, line.find("mismatch")) << line;
            follow(line);
        }
        ASSERT_EQ(lines, seen) << "the cycler ended early: " << line;
        cycler.kill9();
        ++kills;
        // Lines written before the kill still count.
        while (cycler.readLine(line, 1000)) {
            if (line.rfind("cycle: ", 0) == 0) follow(line);
        }
        const std::string file = shared.sub("local/Zivra/UserData/4242/4242/Config.ini");
        if (done.empty()) continue;
        ASSERT_TRUE(std::filesystem::exists(file)) << "stored, but no settings file";
        ASSERT_TRUE(whole(testkit::readFile(file))) << "after kill " << kills;
        for (const auto& entry : done) {
            const std::string value = stored(config, entry.first);
            const bool asDone = value == entry.second;
            const bool asCut = pending.count(entry.first) && pending.at(entry.first).count(value);
            EXPECT_TRUE(asDone || asCut)
                << entry.first << " = " << value << ", shown " << entry.second << " (kill " << kills << ")";
        }
        if (HasFailure()) return;
    }
    std::cout << "stores " << stores << ", kills " << kills << std::endl;
}

}  // namespace
