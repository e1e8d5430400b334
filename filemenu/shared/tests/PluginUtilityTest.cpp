// The plug-ins' utilities on a drive and registry of the test's own: the install folder from
// either hive, values longer than the first buffer, the user's settings by a 64-bit id, the menu
// texts in the language of the user the client reports, the client's sign of life, the sync-root
// test, and the text helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <string>

#include "common/foundation/Utility.h"
#include "filemenu/shared/PluginUtility.h"
#include "filemenu/shared/tests/support/FakeService.h"
#include "filemenu/shared/tests/support/PluginTestSupport.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/win/Handle.h"

namespace {

using plugintest::PluginTest;
using plugintest::writeRegistryText;

// Sets up registry values, ini files, a named event and a fake client service, then checks what
// the plugin:: helpers make of them. The tests write to the folders and registry of the PluginTest
// base before each call, so a helper sees the state a row describes. Where an answer depends on
// the running client, a FakeService around a StatusService has to be published first; removing the
// published port makes the client unreachable. Tables of cases clear or replace what the row
// before left behind.
const wchar_t kMachineSetting[] = L"SOFTWARE\\Wow6432Node\\Halvern\\ZivraApp\\Zivra\\Setting";
const wchar_t kUserSetting[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";
const wchar_t kSyncProduct[] = L"SOFTWARE\\Wow6432Node\\Halvern\\KestroApp\\KestroMate\\Setting";
// The event the running-client test creates under this name has to be the one isMainProgramRunning
// looks up, or the one row that expects true fails.
const wchar_t kMainProgramEvent[] = L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7";

class PluginUtilityTest : public PluginTest {};

// The client's answers that the utilities ask for.
class StatusService : public VessaThriftService::ThriftServiceNull {
public:
    StatusService(int status, int64_t user) : status_(status), user_(user) {}
    int32_t getServiceStatus() override { return status_; }
    int64_t getCurrentUserId() override {
        ++userAsked;
        return user_;
    }

    std::atomic<int> userAsked{0};

private:
    int status_;
    int64_t user_;
};

TEST_F(PluginUtilityTest, InstallFolderFromTheMachineBranchOfTheClientElseTheUsersKey) {
    // The rows fix three rules: a missing end backslash is added, forward slashes become
    // backslashes, and the machine's value wins whenever it exists. The last row shows how far
    // that goes: an empty machine value gives an empty path although the user's key holds
    // E:\Other\.
    const struct {
        const wchar_t* machine;  // null: no value
        const wchar_t* user;
        const wchar_t* expected;
    } cases[] = {
        {L"D:\\Zivra\\", L"E:\\Other\\", L"D:\\Zivra\\"},
        {L"D:\\Zivra", nullptr, L"D:\\Zivra\\"},
        {L"C:/App/", nullptr, L"C:\\App\\"},
        {L"C:/App", nullptr, L"C:\\App\\"},
        {nullptr, L"E:\\Other", L"E:\\Other\\"},
        {nullptr, nullptr, L""},
        {L"", L"E:\\Other\\", L""},
    };
    for (const auto& c : cases) {
        // Both values go first, so a null in this row means an absent value and not the one the
        // row before wrote.
        plugintest::deleteRegistryValue(HKEY_LOCAL_MACHINE, kMachineSetting, L"AppPath");
        plugintest::deleteRegistryValue(HKEY_CURRENT_USER, kUserSetting, L"AppPath");
        if (c.machine) writeRegistryText(HKEY_LOCAL_MACHINE, kMachineSetting, L"AppPath", c.machine);
        if (c.user) writeRegistryText(HKEY_CURRENT_USER, kUserSetting, L"AppPath", c.user);
        EXPECT_EQ(plugin::getInstallPath(), c.expected)
            << wstringToUtf8(c.machine ? c.machine : L"-") << " / " << wstringToUtf8(c.user ? c.user : L"-");
    }
}

TEST_F(PluginUtilityTest, RegistryValuesLongerThanTheFirstBufferAreReadWhole) {
    const std::wstring longText(700, L'x');
    writeRegistryText(HKEY_CURRENT_USER, kUserSetting, L"Long", longText);
    std::wstring read = L"<";
    EXPECT_EQ(plugin::readRegistryString(HKEY_CURRENT_USER, kUserSetting, L"Long", read), 0);
    EXPECT_EQ(read, L"<" + longText) << "appended, and whole";
    std::wstring untouched = L"kept";
    EXPECT_EQ(plugin::readRegistryString(HKEY_CURRENT_USER, kUserSetting, L"Missing", untouched), 2);
    EXPECT_EQ(untouched, L"kept");
    writeRegistryText(HKEY_CURRENT_USER, kUserSetting, L"Number", L"4096");
    DWORD number = 0;
    EXPECT_EQ(plugin::readRegistryDword(HKEY_CURRENT_USER, kUserSetting, L"Number", number), 0);
    EXPECT_EQ(number, 4096u);
}

TEST_F(PluginUtilityTest, UserSettingsByTheFull64BitUserId) {
    // 2^32 + 1 would be user 1 if the id were read as 32 bits.
    folders_.writeUserConfig(4294967297LL, "[SETTINGS]\r\nLanguage=2052\r\n");
    folders_.writeUserConfig(1, "[SETTINGS]\r\nLanguage=2057\r\n");
    EXPECT_EQ(plugin::getUserConfigValue(4294967297LL, L"SETTINGS", L"Language", -1), 2052);
    EXPECT_EQ(plugin::getUserConfigValue(1, L"settings", L"language", -1), 2057) << "names without case";
    EXPECT_EQ(plugin::getUserConfigValue(1, L"SETTINGS", L"Missing", 17), 17);
    EXPECT_EQ(plugin::getUserConfigValue(-1, L"SETTINGS", L"Language", -1), -1) << "nobody's file";
    // The fallback of 33 differs from the -1 above, so this shows that the caller's own default
    // comes back and not a fixed failure value.
    EXPECT_EQ(plugin::getUserConfigValue(0, L"SETTINGS", L"Language", 33), 33);
    // The overload without an id takes the user from this registry value, which is text and beyond
    // 32 bits. Once the value is deleted there is no user to look up and the default is returned.
    plugintest::writeSetting(L"UserID", L"4294967297");
    EXPECT_EQ(plugin::getUserId(), 4294967297LL);
    EXPECT_EQ(plugin::getUserConfigValue(L"SETTINGS", L"Language", -1), 2052);
    plugintest::deleteRegistryValue(HKEY_CURRENT_USER, kUserSetting, L"UserID");
    EXPECT_EQ(plugin::getUserConfigValue(L"SETTINGS", L"Language", 33), 33) << "no user recorded";
}

TEST_F(PluginUtilityTest, MenuTextsInTheLanguageOfTheUserTheClientReports) {
    ASSERT_TRUE(writeOnC("zivra/Language/Chinese.ini", u8"[FILEMENU]\r\nuploadtovessa=上传到云盘\r\n"));
    ASSERT_TRUE(writeOnC("zivra/Language/English.ini", "[FILEMENU]\r\nuploadtovessa=Upload to cloud\r\n"));
    folders_.writeUserConfig(5000000001LL, "[SETTINGS]\r\nLanguage=2052\r\n");
    folders_.writeUserConfig(7, "[SETTINGS]\r\nLanguage=1031\r\n");
    {
        auto service = std::make_shared<StatusService>(0, 5000000001LL);
        plugintest::FakeService client(service);
        client.publish();
        EXPECT_EQ(plugin::getMenuText(L"uploadtovessa"), L"上传到云盘");
        EXPECT_EQ(plugin::getMenuText(L"createbackup"), L"") << "a key the file lacks";
        // A menu's texts come from one question to the client.
        service->userAsked = 0;
        // The counter was set to zero because the getMenuText calls above may have asked too.
        // Building the object and reading both texts, even the lacking one, must leave it at 1.
        const plugin::MenuTexts texts;
        EXPECT_EQ(texts.get(L"uploadtovessa"), L"上传到云盘");
        EXPECT_EQ(texts.get(L"createbackup"), L"");
        EXPECT_EQ(service->userAsked, 1);
    }
    {
        plugintest::FakeService client(std::make_shared<StatusService>(0, 7));
        client.publish();
        EXPECT_EQ(plugin::getMenuText(L"uploadtovessa"), L"Upload to cloud")
            << "a language other than Chinese";
    }
    // The client cannot be asked: the system's language decides.
    plugintest::removePublishedPort();
    // With the port gone there is no user id, so the locale set here picks the file. The block
    // above ended with the English text, so a remembered answer would show.
    testkit::ScopedEnv chinese("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(plugin::getMenuText(L"uploadtovessa"), L"上传到云盘");
}

TEST_F(PluginUtilityTest, TheClientRunsWhileItsEventExistsAndItsSessionIsOnline) {
    // Both signs are needed: the first row has an online service but no event, the last an event
    // but no service, and status 0 is the one value here that counts as online.
    const struct {
        bool event;
        int status;  // -1: no server
        bool running;
    } cases[] = {
        {false, 0, false}, {true, 0, true},  {true, 1, false},
        {true, 2, false},  {true, 3, false}, {true, -1, false},
    };
    for (const auto& c : cases) {
        // The event is created unsignalled and never set, so its existence alone counts. The
        // handle stays open over the check because a named event vanishes with its last handle;
        // closing it afterwards lets the next row start without one.
        HANDLE event = c.event ? CreateEventW(nullptr, TRUE, FALSE, kMainProgramEvent) : nullptr;
        std::unique_ptr<plugintest::FakeService> client;
        if (c.status >= 0) {
            client = std::make_unique<plugintest::FakeService>(std::make_shared<StatusService>(c.status, 1));
            client->publish();
        } else {
            plugintest::removePublishedPort();
        }
        EXPECT_EQ(plugin::isMainProgramRunning(), c.running)
            << "event " << c.event << ", status " << c.status;
        if (event) CloseHandle(event);
    }
}

TEST_F(PluginUtilityTest, SyncRootIsFoundAnywhereInThePathWithoutRegardToCase) {
    // The answer needs two things in turn, the other product's AppPath in the registry and
    // MonitorRootPath in the Config.ini under that folder; with either lacking, the path is not in
    // the root.
    EXPECT_FALSE(plugin::isInSyncRoot(L"D:\\SYNC\\doc.txt")) << "without the other product";
    writeRegistryText(HKEY_LOCAL_MACHINE, kSyncProduct, L"AppPath", L"C:\\Kestro\\");
    EXPECT_FALSE(plugin::isInSyncRoot(L"D:\\SYNC\\doc.txt")) << "without its configuration";
    ASSERT_TRUE(writeOnC("Kestro/Config.ini", "[CONFIGURE]\r\nMonitorRootPath=D:\\SYNC\r\n"));
    const struct {
        const wchar_t* path;
        bool inRoot;
    } cases[] = {
        {L"d:\\Sync\\doc.txt", true},       {L"D:\\SYNC", true},
        {L"D:\\SYNCHRONISED\\a.txt", true},  // the root's text, not its folder
        {L"E:\\copies\\d:\\sync\\x", true}, {L"D:\\SYN", false},
        {L"C:\\Users\\me\\doc.txt", false},
    };
    // The root D:\SYNC is looked for as text at any position, so D:\SYNCHRONISED\a.txt matches by
    // its first seven characters, while D:\SYN is one character short.
    for (const auto& c : cases) EXPECT_EQ(plugin::isInSyncRoot(c.path), c.inRoot) << wstringToUtf8(c.path);
    // An empty text is contained in every string, so an empty root needs its own check or each
    // path would count as synchronised.
    ASSERT_TRUE(writeOnC("Kestro/Config.ini", "[CONFIGURE]\r\nMonitorRootPath=\r\n"));
    EXPECT_FALSE(plugin::isInSyncRoot(L"D:\\SYNC\\doc.txt")) << "an empty root";
}

TEST_F(PluginUtilityTest, TextAndPathHelpers) {
    const std::wstring longArgument(3000, L'a');
    EXPECT_EQ(plugin::formatString(L"<%ls> %d", longArgument.c_str(), 42), L"<" + longArgument + L"> 42");
    const std::wregex uuid(L"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::wstring> ids;
    for (int i = 0; i < 200; ++i) {
        const std::wstring id = plugin::createGuid();
        EXPECT_TRUE(std::regex_match(id, uuid)) << wstringToUtf8(id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(plugin::normalizeSlashes(L"C:/a/b\\c"), L"C:\\a\\b\\c");
    EXPECT_EQ(plugin::normalizeSlashes(L""), L"");
    EXPECT_EQ(plugin::toUpperCase(L"d:\\sync\\ä"), L"D:\\SYNC\\ä") << "only ASCII letters";
    EXPECT_EQ(plugin::toLowerCase(L"ABC\\Ä"), L"abc\\Ä");
    // Leading blanks are skipped and 2^32 + 1 keeps all its bits; a negative text gives 0 instead
    // of wrapping to a huge unsigned number.
    EXPECT_EQ(plugin::wstringToValue(L"  4294967297"), 4294967297ULL);
    EXPECT_EQ(plugin::wstringToValue(L"-5"), 0u);
    EXPECT_EQ(plugin::toWString(int64_t(-5000000001LL)), L"-5000000001");
    EXPECT_EQ(plugin::getFileExtension(L"a.b.docx"), L"docx");
    EXPECT_EQ(plugin::getFileExtension(L"README"), L"");
    EXPECT_TRUE(plugin::isPathExist(L"C:")) << "a bare drive is asked as its root";
    EXPECT_TRUE(plugin::isPathExist(L"C:\\"));
    EXPECT_FALSE(plugin::isPathExist(L"Q:"));
    EXPECT_TRUE(plugin::isDirectory(L"C:\\zivra"));
    EXPECT_FALSE(plugin::isDirectory(L""));
}

}  // namespace
