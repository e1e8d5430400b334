// The administrator's backup rule as the test cloud's configuration route answers it.
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <thread>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/registry/Registry.h"

using namespace sessiontest;

namespace {

// Runs a SysConfigureMgr against scripted replies from this route and checks what it makes of the
// rule text: excluded folders, an attribute mask and name filters. A test scripts the reply with
// serveRule, takes a manager of a new share context from freshManager, then queries it. The reply
// must be scripted before the first query, because that query fetches the rule and later ones
// reuse it. Request counts are compared with a count taken once the manager exists.
const char kConfigRoute[] = "/uam/api/v2/config";
const std::wstring kWindows = L"C:\\Windows";
const std::wstring kProgramFiles = L"C:\\Program Files";
const std::wstring kProgramFilesX86 = L"C:\\Program Files (x86)";

class SysConfigureMgrTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The install's settings name the monitored root; the machine's
        // registry names the install folder.
        const std::string ini =
            testkit::readFile(sub("install/Config.ini")) + "[CONFIGURE]\r\nMonitorRootPath=D:\\sync\\\\\r\n";
        // The existing settings are kept and the section is added at their end. The root is stored
        // as D:\sync followed by two backslashes, while the sync-folder case below expects plain
        // D:\sync.
        ASSERT_TRUE(testkit::writeFile(sub("install/Config.ini"), ini));
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting", 0,
                                  nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        const std::wstring appPath = L"C:\\install";
        // The size is in bytes and includes the closing null: C:\install has 10 characters, so 11
        // are stored, which is 22 bytes where wchar_t takes two.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key, L"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(appPath.c_str()),
                                 static_cast<DWORD>((appPath.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
        // Signing in comes last, so the settings and the registry value are in place when the
        // session starts.
        ASSERT_TRUE(signIn());
    }

    // The rule the server answers next, as a JSON text of the option list.
    void serveRule(const std::string& rule, int count = 1, int delayMs = 0) {
        // The body is an array with one object, for example
        // [{"option":"backupForbiddenRule","value":"BackupDisableAttr:6>"}].
        Json::Value option(Json::objectValue);
        option["option"] = "backupForbiddenRule";
        option["value"] = rule;
        Json::Value list(Json::arrayValue);
        list.append(option);
        Json::StreamWriterBuilder writer;
        Json::Value s(Json::objectValue);
        s["method"] = "GET";
        s["path"] = kConfigRoute;
        s["status"] = 200;
        s["body"] = Json::writeString(writer, list);
        // How many requests this reply serves; the retry test relies on a used-up script giving
        // way to the next one.
        s["count"] = count;
        s["delayMs"] = delayMs;
        script(s);
    }
    // A manager of a new context, so that each case loads afresh; its DisableAttr setting is 16.
    SysConfigureMgr* freshManager() {
        // Static, so that ids go on rising across the tests of one process. A repeated id would
        // give back the earlier context, whose manager may already hold another rule.
        static int64_t next = 30000;
        UserContext* share = registry()->createUserContext(first(), next++, UserContext_ShareUser, L"s");
        if (share == nullptr) return nullptr;
        // Set before the manager answers anything, so 16 is the mask a rule without
        // BackupDisableAttr falls back on.
        share->getConfigureMgr()->getConfigure()->DisableAttr = 16;
        return share->getSysConfigureMgr();
    }
    static std::vector<std::wstring> listOf(SysConfigureMgr* manager) {
        // The leftover entry shows that the call replaces the list's contents; if it appended,
        // each comparison would fail.
        std::list<std::wstring> paths{L"stale entry"};
        EXPECT_EQ(0, manager->getBackupDisableList(paths));
        return std::vector<std::wstring>(paths.begin(), paths.end());
    }
    int configRequests() { return cloud().countRequests(kConfigRoute); }
};

TEST_F(SysConfigureMgrTest, TheRuleGivesTheExcludedFoldersMaskAndFilters) {
    const std::vector<std::wstring> system = {kWindows, kProgramFiles, kProgramFilesX86};
    struct Case {
        const char* rule;
        std::vector<std::wstring> list;
        int mask;  // -1: the DisableAttr setting
        SysFilter filter;
    };
    // The system folders come first and the rule's own after them; the order counts, since whole
    // vectors are compared.
    auto with = [&](std::vector<std::wstring> extra) {
        std::vector<std::wstring> all = system;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // A missing key and an empty one differ: without BackupDisableSpecial the three system folders
    // stay, with an empty one none do, and an empty BackupDisableAttr means mask 0, not the
    // setting. A trailing bar adds an empty path to BackupDisablePath but nothing to
    // BackupDisableSpecial. Thus "BackupDisableSpecial:36|>BackupDisablePath:D:\x>" gives Windows,
    // then D:\x. The first separator may be "=" and the closing ">" may be left out.
    const Case cases[] = {
        {"", system, -1, {}},
        {"BackupDisableAttr:6>", system, 6, {}},
        {"BackupDisableAttr:>", system, 0, {}},
        {"BackupDisableAttr=17", system, 17, {}},
        {"BackupDisablePath:D:\\a|E:\\b>", with({L"D:\\a", L"E:\\b"}), -1, {}},
        {"BackupDisablePath:>", system, -1, {}},
        {"BackupDisablePath:D:\\a|>", with({L"D:\\a", L""}), -1, {}},
        {"BackupDisableSpecial:36|38>", {kWindows, kProgramFiles}, -1, {}},
        {"BackupDisableSpecial:>", {}, -1, {}},
        {"BackupDisableSpecial:36|>BackupDisablePath:D:\\x>", {kWindows, L"D:\\x"}, -1, {}},
        {"BackupDisableSyncDir:0>", system, -1, {}},
        {"BackupDisableSyncDir:1>", with({L"D:\\sync"}), -1, {}},
        {"NameFilter:a;b>NameStartWith:~>NameEndWith:.tmp>", system, -1, {L"a;b", L"~", L".tmp"}},
        {"NameFilter:>NameEndWith:.bak", system, -1, {L"", L"", L".bak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        serveRule(c.rule);
        SysConfigureMgr* manager = freshManager();
        ASSERT_NE(nullptr, manager);
        // This is the manager's first query, so it triggers the read; the mask and filter checks
        // below use the same rule.
        EXPECT_EQ(c.list, listOf(manager));
        const int mask = c.mask < 0 ? 16 : c.mask;
        // Tests the nine single bits from 1 to 0x100. Mask 6 must answer true for 2 and 4 only,
        // mask 17 for 1 and 16 only.
        for (uint32_t bit = 1; bit != 0 && bit <= 0x100; bit <<= 1) {
            EXPECT_EQ((mask & bit) != 0, manager->isBackupDisableAttr(bit)) << "bit " << bit;
        }
        const SysFilter filter = manager->getSysFilter();
        EXPECT_EQ(c.filter.nameFilter, filter.nameFilter);
        EXPECT_EQ(c.filter.nameStartWith, filter.nameStartWith);
        EXPECT_EQ(c.filter.nameEndWith, filter.nameEndWith);
    }
}

TEST_F(SysConfigureMgrTest, AFolderIsExcludedAsAWholePathInAnyLetterCase) {
    serveRule("BackupDisablePath:D:\\a|E:\\b>");
    SysConfigureMgr* manager = freshManager();
    struct Case {
        const wchar_t* path;
        bool excluded;
    };
    // Neither a subfolder nor a trailing backslash matches D:\a. The Windows folder is still
    // excluded because this rule does not name BackupDisableSpecial.
    for (const Case& c :
         {Case{L"D:\\a", true}, Case{L"d:\\A", true}, Case{L"e:\\B", true}, Case{L"D:\\a\\b", false},
          Case{L"D:\\a\\", false}, Case{L"D:\\", false}, Case{L"", false}, Case{L"c:\\windows", true}}) {
        EXPECT_EQ(c.excluded, manager->isBackupDisablePath(c.path)) << std::wstring(c.path).size();
    }
}

TEST_F(SysConfigureMgrTest, AFailedReadIsAskedAgainAtMostOnceAMinute) {
    Json::Value failing(Json::objectValue);
    failing["method"] = "GET";
    failing["path"] = kConfigRoute;
    failing["status"] = 500;
    failing["body"] = "{\"code\":\"InternalError\"}";
    // Three failures, one for each pass of the loop below; the fourth request reaches the rule
    // scripted after them.
    failing["count"] = 3;
    script(failing);
    std::string rule = "BackupDisableAttr:2>BackupDisablePath:";
    std::vector<std::wstring> expected = {kWindows, kProgramFiles, kProgramFilesX86};
    for (int i = 0; i < 50; ++i) {
        // The bar goes before each folder but the first, giving E:\folder0|E:\folder1 and so on,
        // because a trailing bar would add an empty path to the list.
        rule += (i ? "|" : "") + std::string("E:\\folder") + std::to_string(i);
        expected.push_back(L"E:\\folder" + std::to_wstring(i));
    }
    // Five replies are on offer though one should be used, so a needless repeat would still
    // succeed and show up only in the request count.
    serveRule(rule + ">", 5);
    SysConfigureMgr* manager = freshManager();
    const int before = configRequests();
    for (int read = 1; read <= 3; ++read) {
        SCOPED_TRACE(read);
        // The first query of each pass sends the request that fails; the two after it must be
        // answered without another.
        EXPECT_FALSE(manager->isBackupDisablePath(L"E:\\folder7"));
        EXPECT_TRUE(manager->isBackupDisableAttr(16)) << "the setting stands in for the rule";
        EXPECT_FALSE(manager->isBackupDisablePath(L"E:\\folder8")) << "not asked again within the minute";
        EXPECT_EQ(before + read, configRequests());
        // Moves the test clock past the minute, so the next pass may ask again without a real
        // wait.
        zplat::clockAdvance(zplat::ClockDuration(61000));
    }
    EXPECT_TRUE(manager->isBackupDisablePath(L"E:\\folder7"));
    EXPECT_EQ(expected, listOf(manager));
    // Once read, the rule's mask 2 replaces the setting's 16 altogether; the two are not combined.
    EXPECT_FALSE(manager->isBackupDisableAttr(16));
    EXPECT_TRUE(manager->isBackupDisableAttr(2));
    zplat::clockAdvance(zplat::ClockDuration(61000));
    EXPECT_TRUE(manager->isBackupDisablePath(L"E:\\folder49"));
    EXPECT_EQ(before + 4, configRequests()) << "a rule that was read is kept";
}

TEST_F(SysConfigureMgrTest, ConcurrentFirstCallsMakeOneRequest) {
    // The 300 ms delay holds the first request open while the other threads arrive.
    serveRule("BackupDisablePath:F:\\only>", 1, 300);
    SysConfigureMgr* manager = freshManager();
    const int before = configRequests();
    std::atomic<int> excluded{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 16; ++t) {
        askers.emplace_back([&] {
            if (manager->isBackupDisablePath(L"F:\\only")) ++excluded;
        });
    }
    for (auto& asker : askers) asker.join();
    // A thread that did not wait for the pending reply would answer from the defaults, which lack
    // F:\only, and the total would fall below 16.
    EXPECT_EQ(16, excluded.load());
    EXPECT_EQ(before + 1, configRequests());
}

TEST_F(SysConfigureMgrTest, TheSystemFolderSwitchReadsNothing) {
    SysConfigureMgr* manager = freshManager();
    const int before = configRequests();
    // No rule is scripted here, since the answer must come without a request.
    EXPECT_TRUE(manager->isExcludeWindowsFolder());
    EXPECT_EQ(before, configRequests());
}

}  // namespace
