// The menu extension in the file-manager host beside the running client's part (the relayhub test
// host signed in to the test cloud): where it registers, which selections get which items (and
// why the others get none, as its log tells), and what its backup verb does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "filemenu/tests/support/FilemenuTestSupport.h"
#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"

namespace filemenutest {
namespace {

using relayhubtest::NotificationWindow;

// The type library's id as the registry spells it, braces included. The registration test uses it
// twice: as the expected default value of the class's TypeLib key, and as the name of the
// library's own key below Classes\TypeLib.
const std::string kLibId = "{D75E7189-85D0-46F0-992C-DC1CCB03278E}";

// Opens the key or creates it with its missing parents, then sets one text value, replacing what
// was there. False means that either step failed; a key already created then stays.
bool writeMachineText(const std::wstring& keyName, const std::wstring& name, const std::wstring& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != 0)
        return false;
    // The size is in bytes and counts the terminating null. For "C:\kestro\" that is (10 + 1) *
    // sizeof(wchar_t): 22 bytes where a wide character takes two, 44 where it takes four.
    const LONG result = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    // Closed before the result is looked at, so a failed write leaks no key handle.
    RegCloseKey(key);
    return result == 0;
}

// Keeps the menu's order, so comparing the result with an expected list checks the items' sequence
// as well as their wording.
std::vector<std::string> texts(const std::vector<MenuItem>& items) {
    std::vector<std::string> all;
    for (const MenuItem& item : items) all.push_back(item.text);
    return all;
}

class ContextMenuExtTest : public FilemenuTest {
protected:
    void SetUp() override {
        FilemenuTest::SetUp();
        namespace fs = std::filesystem;
        // These folders stand for drive paths in the tests: "data" is reached as C:\data, "kestro"
        // as C:\kestro, and what lies below "ddrive" as D:\, so "ddrive/Work/Reports" is
        // D:\Work\Reports.
        for (const char* folder : {"data", "ddrive/Work/Reports", "ddrive/Work/Private", "kestro"})
            fs::create_directories(sub(folder));
        ASSERT_TRUE(testkit::writeFile(sub("data/report.txt"), relayhubtest::patternContent(1, 3000)));
        ASSERT_TRUE(testkit::writeFile(sub("ddrive/Work/Reports/q1.txt"), relayhubtest::patternContent(2, 5000)));
        // The server excludes one folder from the full backup for every request of the session.
        ASSERT_TRUE(relayhubtest::excludeFromBackup(cloud(), "D:\\Work\\Private"));
        // The other sync product watches C:\SyncRoot.
        ASSERT_TRUE(writeMachineText(L"SOFTWARE\\Wow6432Node\\Halvern\\KestroApp\\KestroMate\\Setting", L"AppPath",
                                     L"C:\\kestro\\"));
        // The second half of the sync product's set-up: the registry's AppPath leads to the
        // folder, and Config.ini in it names the watched root. The sync rows of the selection test
        // depend on both. C:\SyncRoot itself is not created here.
        ASSERT_TRUE(testkit::writeFile(sub("kestro/Config.ini"), "[CONFIGURE]\r\nMonitorRootPath=C:\\SyncRoot\r\n"));
    }
};

// Per user with "user" in any letter case, machine-wide otherwise; every key the handler needs,
// the type library beside it, and nothing left after the uninstall.
TEST_F(ContextMenuExtTest, RegistersPerUserOrMachineWideAndUnregistersWhole) {
    // "users" is there to show that the whole word counts: a mere prefix comparison with "user"
    // would register it per user and fail the third case.
    struct Case {
        const char* commandLine;
        const char* hive;
        const char* otherHive;
    } cases[] = {{"user", "HKCU", "HKLM"}, {"USER", "HKCU", "HKLM"}, {"users", "HKLM", "HKCU"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Declared inside the loop, so each command line is tried in a session of its own that
        // ends before the next case begins.
        HostSession host({"files"});
        ASSERT_TRUE(host.started());
        ASSERT_TRUE(host.send(std::string("install filemenu.dll ") + c.commandLine).ok) << host.lastLine();
        EXPECT_EQ(host.send("key HKCR x")["exists"], "0") << "nothing stray";
        const std::string classes = "Software\\Classes\\";
        const std::string clsidKey = classes + "CLSID\\" + kClsid;
        struct Value {
            std::string key;
            std::string name;
            std::string expected;  // "~x": holds x
        } values[] = {
            {clsidKey, "@", "ContextMenuExt Class"},
            {clsidKey + "\\InprocServer32", "@", "~filemenu.dll"},
            {clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
            {clsidKey + "\\TypeLib", "@", kLibId},
            {clsidKey + "\\Version", "@", "1.0"},
            {classes + "AllFilesystemObjects\\shellex\\ContextMenuHandlers\\VessaMate", "@", kClsid},
            {classes + "Directory\\ShellEx\\ContextMenuHandlers\\VessaMate", "@", kClsid},
        };
        // The name "@" asks for a key's default value.
        for (const Value& v : values) {
            const plughosts::AnswerLine key =
                host.send("key " + std::string(c.hive) + " " + plughosts::encode(v.key) + " " + v.name);
            EXPECT_EQ(key["hasValue"], "1") << v.key << " " << v.name;
            // With "~" the rest need only occur somewhere in the value. "~filemenu.dll" therefore
            // accepts a full path to the library, whose folder the test does not fix.
            if (v.expected[0] == '~')
                EXPECT_NE(key["value"].find(v.expected.substr(1)), std::string::npos) << v.key << ": " << key["value"];
            else
                EXPECT_EQ(key["value"], v.expected) << v.key << " " << v.name;
        }
        EXPECT_EQ(host.send("key " + std::string(c.hive) + " " + plughosts::encode(clsidKey + "\\Programmable"))["exists"],
                  "1");
        EXPECT_EQ(host.send("key " + std::string(c.hive) + " " + plughosts::encode(classes + "TypeLib\\" + kLibId))["exists"],
                  "1")
            << "the embedded type library is registered";
        // Catches a registration that writes to both hives. In the third case it also shows that
        // nothing of the class is left in HKCU from the two per-user rounds.
        EXPECT_EQ(host.send("key " + std::string(c.otherHive) + " " + plughosts::encode(clsidKey))["exists"], "0");
        // The keys alone do not prove that a file manager finds the handler, so the host's own
        // list for folders is searched too. Name and class id must match in the same entry.
        const plughosts::AnswerLine handlers = host.send("handlers folder");
        bool found = false;
        for (int i = 0; i < std::atoi(handlers["count"].c_str()); ++i)
            found = found || (handlers["name" + std::to_string(i)] == "VessaMate" &&
                              handlers["clsid" + std::to_string(i)] == kClsid);
        EXPECT_TRUE(found) << host.lastLine();

        // The uninstall gets the same word as the install, so that both work on the same hive.
        ASSERT_EQ(host.send(std::string("uninstall filemenu.dll ") + c.commandLine)["hr"], "0x00000000");
        // InprocServer32, TypeLib, Version and Programmable lie below the class key, so its
        // absence covers them as well.
        for (const std::string& gone : {clsidKey, classes + "TypeLib\\" + kLibId,
                                        classes + "AllFilesystemObjects\\shellex\\ContextMenuHandlers\\VessaMate",
                                        classes + "Directory\\ShellEx\\ContextMenuHandlers\\VessaMate"}) {
            EXPECT_EQ(host.send("key " + std::string(c.hive) + " " + plughosts::encode(gone))["exists"], "0") << gone;
        }
    }
}

// One right-click per row with the client online: the items the plug-in adds, each with its
// white-transparent bitmap, or none with the reason its log gives (some reasons are not logged).
TEST_F(ContextMenuExtTest, WhichSelectionsGetWhichItems) {
    // The client is signed in before the first menu is asked for. Without a session no selection
    // gets an item, as the end of this test shows, and the rows expecting items would fail.
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(online());
    std::unique_ptr<HostSession> files = startFileManager();
    ASSERT_TRUE(files);
    const std::string upload = "Upload to Zivra";
    const std::string backup = "Back up with Zivra";
    struct Case {
        const char* what;
        std::vector<std::wstring> paths;
        std::string flags;
        std::vector<std::string> items;
        std::string logged;  // the one line logged, "" for none
    } cases[] = {
        {"a file", {L"C:\\data\\report.txt"}, "", {upload}, ""},
        {"a folder to back up (as administrator)", {L"D:\\Work\\Reports"}, "", {upload, backup}, ""},
        {"a folder the server excludes from backup", {L"D:\\Work\\Private"}, "", {upload}, ""},
        {"two items", {L"C:\\data\\report.txt", L"D:\\Work\\Reports"}, "", {}, ""},
        {"a network path", {L"\\\\server\\share\\report.txt"}, "", {}, "The file is network file."},
        {"the sync root in other letter case", {L"C:\\SYNCROOT\\notes.txt"}, "", {}, "The file is sync file or dir."},
        {"a file below the sync root, first of two", {L"c:\\syncroot\\a.txt", L"C:\\data\\report.txt"}, "", {},
         "The file is sync file or dir."},
        {"verbs only", {L"C:\\data\\report.txt"}, "2", {}, ""},
        {"default only", {L"C:\\data\\report.txt"}, "1", {}, "The uFlags is CMF_DEFAULTONLY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log grows through all rows. The count taken before the query separates this row's
        // lines from the earlier ones.
        const size_t before = logLines().size();
        const plughosts::AnswerLine menu = files->send(menuCommand(c.paths, c.flags));
        ASSERT_TRUE(menu.ok) << files->lastLine();
        // A successful QueryContextMenu returns the highest item offset plus one in the low part
        // of its HRESULT. Two items give "0x00000002", none gives "0x00000000". Pasting the count
        // on as one digit holds for fewer than ten items.
        EXPECT_EQ(menu["queried0"], "0x0000000" + std::to_string(c.items.size()));
        const std::vector<MenuItem> items = pluginItems(menu);
        EXPECT_EQ(texts(items), c.items) << files->lastLine();
        for (const MenuItem& item : items) {
            // Only the 16 by 16 size is fixed; the text after the last "x" is left open.
            EXPECT_EQ(item.bitmap.rfind("16x16x", 0), 0u) << item.text << ": " << item.bitmap;
            EXPECT_EQ(item.white, "0") << item.text << ": white made transparent";
        }
        const std::vector<std::string> logged = logLinesAfter(before);
        if (c.logged.empty()) {
            // logged.front() is evaluated only when the check fails, and then there is a first
            // line, so an empty list is never read.
            EXPECT_TRUE(logged.empty()) << logged.front();
        } else {
            ASSERT_EQ(logged.size(), 1u);
            // The number in brackets follows the message directly, as in "The file is network
            // file.[0]". Refusals logged as errors carry [-1] instead, as the verb test shows.
            EXPECT_NE(logged[0].find(c.logged + "[0]"), std::string::npos) << logged[0];
            EXPECT_NE(logged[0].find("CContextMenuExt::QueryContextMenu"), std::string::npos) << logged[0];
            EXPECT_NE(logged[0].find("EVENT"), std::string::npos) << logged[0];
            EXPECT_NE(logged[0].find("ContextMenuExt"), std::string::npos) << logged[0];
        }
        ASSERT_TRUE(files->send("dismiss").ok);
    }

    // The client's session offline, then the client gone: no item, nothing logged.
    ASSERT_EQ(hostCommand("mode 1"), "mode 1 1");
    // Counted after the switch to offline, so lines that the switch itself may cause are not
    // charged to the menu.
    size_t before = logLines().size();
    EXPECT_TRUE(pluginItems(files->send(menuCommand({L"C:\\data\\report.txt"}))).empty()) << files->lastLine();
    EXPECT_TRUE(logLinesAfter(before).empty());
    ASSERT_TRUE(files->send("dismiss").ok);
    // The file manager keeps running with the plug-in while the client ends, so the next query has
    // to cope with a client that was there a moment ago.
    endHost();
    before = logLines().size();
    EXPECT_TRUE(pluginItems(files->send(menuCommand({L"C:\\data\\report.txt"}))).empty()) << files->lastLine();
    EXPECT_TRUE(logLinesAfter(before).empty());
    ASSERT_TRUE(files->send("dismiss").ok);
}

// The menu texts follow the language of the client's user.
TEST_F(ContextMenuExtTest, TextsInTheUsersLanguage) {
    // The settings are in place before either process starts, so it does not matter when the
    // language is read.
    std::filesystem::create_directories(sub("local/Zivra/UserData/1001/1001"));
    ASSERT_TRUE(testkit::writeFile(sub("local/Zivra/UserData/1001/1001/Config.ini"), "[SETTINGS]\r\nLanguage=2052\r\n"));
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(online());
    std::unique_ptr<HostSession> files = startFileManager();
    ASSERT_TRUE(files);
    // A folder on D: is chosen because it gets both items, so one query checks both texts.
    const std::vector<MenuItem> items = pluginItems(files->send(menuCommand({L"D:\\Work\\Reports"})));
    EXPECT_EQ(texts(items), (std::vector<std::string>{u8"上传到 Zivra", u8"用 Zivra 备份"})) << files->lastLine();
}

// A dropped path longer than any fixed buffer is taken whole: cut after 259 characters it would
// name a folder (and get the backup item), whole it names a file.
TEST_F(ContextMenuExtTest, ALongPathIsTakenWhole) {
    // "D:\" and 255 letters make 258 characters, and the backslash that follows is the 259th. A
    // cut there leaves exactly this existing folder, which is what makes truncation visible as a
    // second item.
    const std::string folder(255, 'f');
    std::string relative = "ddrive/" + folder;
    std::wstring path = L"D:\\" + std::wstring(folder.begin(), folder.end());
    // The real folder and the path given to the menu grow in step, 61 characters a round: 258
    // becomes 563 after five rounds. The file name adds 45 more, giving 608.
    while (path.size() < 560) {
        relative += "/" + std::string(60, 's');
        path += L"\\" + std::wstring(60, L's');
    }
    std::filesystem::create_directories(sub(relative));
    ASSERT_TRUE(testkit::writeFile(sub(relative + "/" + std::string(40, 'x') + ".txt"), "long"));
    path += L"\\" + std::wstring(40, L'x') + L".txt";
    ASSERT_GE(path.size(), 600u);
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(online());
    std::unique_ptr<HostSession> files = startFileManager();
    ASSERT_TRUE(files);
    const std::vector<MenuItem> items = pluginItems(files->send(menuCommand({path})));
    EXPECT_EQ(texts(items), std::vector<std::string>{"Upload to Zivra"}) << "a file: the upload item only";
}

// The backup verb: the folder goes to the client's full backup and 1001 reaches its main window;
// with the client gone meanwhile the verb answers -1 and nothing arrives. A verb as text and an
// offset the menu never had are refused.
TEST_F(ContextMenuExtTest, BackupVerbAndRefusedVerbs) {
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(online());
    NotificationWindow window;
    // Starts at -1 so that the 0 checked below can only come from addNotify.
    int32_t added = -1;
    ASSERT_TRUE(relayhubtest::callPlugin([&](auto& c) { added = c.addNotify(window.handle()); }));
    ASSERT_EQ(added, 0);
    std::unique_ptr<HostSession> files = startFileManager();
    ASSERT_TRUE(files);

    // The second item is the backup one; the first is the upload.
    std::vector<MenuItem> items = pluginItems(files->send(menuCommand({L"D:\\Work\\Reports"})));
    ASSERT_EQ(items.size(), 2u);
    // The host is told the item's position in its whole menu, while the plug-in gets the offset
    // from its own first id, here 1.
    const plughosts::AnswerLine chosen = files->send("choose " + std::to_string(items[1].index));
    EXPECT_EQ(chosen["offset"], "1");
    EXPECT_EQ(chosen["hr"], "0x00000000") << files->lastLine();
    EXPECT_TRUE(waitFor([&] { return window.has("1001||||||||"); })) << "1001 posted";

    const size_t before = logLines().size();
    ASSERT_EQ(pluginItems(files->send(menuCommand({L"C:\\data\\report.txt"}))).size(), 1u);
    // A verb passed as text is a pointer with a non-zero high word, which the handler refuses with
    // E_INVALIDARG. The menu was just seen to have its item, so a missing menu is not the cause.
    EXPECT_EQ(files->send("verb upload")["hr"], "0x80070057");
    std::vector<std::string> logged = logLinesAfter(before);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("The pCmdInfo  HIWORD not equal zero.[-1]"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("ERROR"), std::string::npos) << logged[0];
    ASSERT_EQ(pluginItems(files->send(menuCommand({L"C:\\data\\report.txt"}))).size(), 1u);
    EXPECT_EQ(files->send("invoke 1")["hr"], "0x80070057") << "a file's menu has no backup item";

    // The menu is built while the client still runs, so the backup item exists. The client ends
    // only between the menu and the click, which leaves the verb itself to notice it.
    items = pluginItems(files->send(menuCommand({L"D:\\Work\\Reports"})));
    ASSERT_EQ(items.size(), 2u);
    endHost();
    EXPECT_EQ(files->send("choose " + std::to_string(items[1].index))["hr"], "0xFFFFFFFF") << files->lastLine();
    EXPECT_EQ(window.count("1002||||||||"), 0);
    // The one 1001 is from the first choice; the failed one added none.
    EXPECT_EQ(window.count("1001||||||||"), 1);
}

}  // namespace
}  // namespace filemenutest
