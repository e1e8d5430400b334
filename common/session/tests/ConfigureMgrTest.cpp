/*
 * Checks how ConfigureMgr turns a program-wide Config.ini and a per-user one into a Configure
 * record, and how it writes the per-user file back. The fixture maps drive C: onto a temporary
 * folder, so a test first writes its files with global() and user(), then calls create(), and
 * finally compares the record, the result codes or the text on disk. The order matters because a
 * manager reads its files as they stand when it is created or told to load. Later tests cover the
 * rewriting of a stored password, the permissions of the user file, failed writes, and copies
 * taken while another thread loads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CInIHelper.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"

namespace {

// Drive C: is a fresh folder: the install folder C:\install is the current folder, the local
// application data folder is C:\local.
class ConfigureMgrTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list, so root_ must stay
    // declared ahead of the three environment entries that take their paths from it.
    ConfigureMgrTest()
        : drives_("ZIVRA_DRIVES", "C=" + root_.path()),
          localAppData_("ZIVRA_LOCALAPPDATA", root_.sub("local")),
          registry_("ZIVRA_REGISTRY_DIR", root_.sub("registry")) {}

    // Runs after the constructor has set the environment, so the registry is reopened with
    // ZIVRA_REGISTRY_DIR already pointing into the temporary folder. The install folder has to
    // exist before it can become the current one.
    void SetUp() override {
        zplat::reopenRegistry();
        std::filesystem::create_directories(root_.sub("install"));
        std::filesystem::create_directories(root_.sub("local"));
        wchar_t old[1024] = {};
        GetCurrentDirectoryW(1024, old);
        oldCurrent_ = old;
        // The tests expect WorkPath and ConfigPath under C:\install, and the manager is given no
        // such path, so without this folder as the current one those expectations mean nothing.
        ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\install"));
    }
    // Runs before the members are destroyed, so the process leaves C:\install while the drive
    // mapping and the temporary folder are still there.
    void TearDown() override {
        SetCurrentDirectoryW(oldCurrent_.c_str());
        zplat::reopenRegistry();
    }

    // Replaces the whole global file, so nothing from an earlier text remains. It returns void
    // because the ASSERT macros require it; a failed ASSERT leaves this helper, not the calling
    // test.
    void global(const std::string& text) {
        ASSERT_TRUE(testkit::writeFile(root_.sub("install/Config.ini"), text));
    }
    // The per-user file of id 5 under parent 7.
    std::string userFile() const { return root_.sub("local/Zivra/UserData/7/5/Config.ini"); }
    // Takes the complete text of the per-user file; the folders for parent 7 and id 5 are made
    // first because a test may call this before any manager has created them.
    void user(const std::string& text) {
        std::filesystem::create_directories(root_.sub("local/Zivra/UserData/7/5"));
        ASSERT_TRUE(testkit::writeFile(userFile(), text));
    }
    // Takes ownership of the raw pointer the factory returns. An empty path means a manager
    // without a per-user file, which load() and save() answer with -1000 until init() has named
    // one.
    std::unique_ptr<ConfigureMgr> create(const std::wstring& path = L"") {
        return std::unique_ptr<ConfigureMgr>(ConfigureMgr::create(nullptr, path));
    }

    // The same file as userFile(), written as the code under test sees it: C:\local stands for the
    // local folder under root_. The two must be changed together.
    const std::wstring userPath_ = L"C:\\local\\Zivra\\UserData\\7\\5\\Config.ini";
    testkit::TempDir root_;
    testkit::ScopedEnv drives_;
    testkit::ScopedEnv localAppData_;
    testkit::ScopedEnv registry_;
    std::wstring oldCurrent_;
};

// The default for RetryTaskErrorCodes in both the global and the per-user load. The two literals
// join inside a number: the trailing minus sign and the 1009 form the last entry, -1009.
const std::wstring kRetryList =
    L"-1500;-2006;-2007;-2023;-2026;-2028;-2035;-2052;-2055;-2056;32;-103;-9002;-9003;-1401;-1403;-1007;-"
    L"1009";

// The defaults of the global keys apply only once a global file exists. Here RequestTimeOut and
// the thread count stay 0, where GlobalDefaults sees 180 and 3.
TEST_F(ConfigureMgrTest, WithoutGlobalFileOnlyThePathsAreSet) {
    user("[USERINFO]\nUserName=alice\n");
    auto mgr = create(userPath_);
    const Configure& c = *mgr->getConfigure();
    EXPECT_EQ(c.WorkPath, L"C:\\install");
    EXPECT_EQ(c.ConfigPath, L"C:\\install\\Config.ini");
    EXPECT_EQ(c.UserDataPath, L"C:\\local\\Zivra\\UserData");
    EXPECT_EQ(c.RequestTimeOut, 0);
    EXPECT_TRUE(c.UseSSL);
    EXPECT_EQ(c.UserName, L"");  // the per-user file is not read without a global one
    EXPECT_EQ(c.UserConfigPath, L"");
    EXPECT_EQ(c.MaxAsyncTransThread, 0);
}

// One key is enough to make the file exist, so every other expectation shows the value used when
// its key is absent.
TEST_F(ConfigureMgrTest, GlobalDefaults) {
    global("[NETWORK]\nStorageServerURL=https://cloud.example:443/api/v2\n");
    auto mgr = create();
    const Configure& c = *mgr->getConfigure();
    EXPECT_EQ(c.Version, L"1.0.0.0");
    EXPECT_EQ(c.StorageServerURL, L"https://cloud.example:443/api/v2");
    EXPECT_TRUE(c.UseSSL);
    EXPECT_FALSE(c.Proxy.UseProxy);
    EXPECT_EQ(c.Proxy.ProxyServerPort, 8080);
    EXPECT_EQ(c.RequestTimeOut, 180);
    EXPECT_EQ(c.RequestLowSpeedLimit, 3072);
    EXPECT_EQ(c.RequestConnectTimeOut, 20);
    EXPECT_EQ(c.CAPath, L"C:\\install\\default.crt");
    EXPECT_EQ(c.MaxAsyncTransThread, 3);
    EXPECT_EQ(c.MaxAsyncTransTask, 3);
    // The sizes are round multiples of 1024 x 1024: 100 of them here, then 500 and 5 for the
    // largest and smallest part.
    EXPECT_EQ(c.BigFileSize, 104857600);
    EXPECT_EQ(c.MaxPartSize, 524288000);
    EXPECT_EQ(c.MinPartSize, 5242880);
    EXPECT_EQ(c.MaxPartCount, 10000);
    EXPECT_EQ(c.RetryTaskErrorCodes, kRetryList);
    EXPECT_EQ(c.RetryTaskInterval, 30000);
    EXPECT_EQ(c.RetryTaskTimes, 5);
    EXPECT_EQ(c.UploadFilterPeriod, 10080);
    EXPECT_EQ(c.DelayLoading, 1000);
    EXPECT_EQ(c.DisableAttr, 6);
    EXPECT_EQ(c.BackupPeriod, 600);
    EXPECT_EQ(c.LogSize, 5242880);
    // Compares the first eight characters only, so the test does not depend on the rest of the
    // default address.
    EXPECT_EQ(c.FaultReportUrl.compare(0, 8, L"https://"), 0);
    EXPECT_TRUE(c.MFTMaxSize.empty());
    // This is the value held before any per-user load; a per-user file without the key brings it
    // to 1, as PerUserValuesAndTheirRules shows.
    EXPECT_EQ(c.Algorithm, 2);  // not a global key
}

TEST_F(ConfigureMgrTest, GlobalValuesAndTheirRules) {
    struct Case {
        const char* name;
        std::string ini;
        std::function<void(const Configure&)> check;
    };
    // Enciphered at run time, so the case depends on encryptString() and the loader agreeing with
    // each other and not on a fixed cipher text.
    const std::wstring cipher = encryptString(L"proxy-secret");
    // Each case is the full text of a global file plus the check of its outcome. For the port,
    // 70000 does not fit in 16 bits, and 70000 - 65536 leaves the expected 4464.
    const std::vector<Case> cases = {
        {"pair outside 1..5 becomes 3", "[TRANSTASK]\nMaxAsyncTransThread=9\nMaxAsyncTransTask=-2\n",
         [](const Configure& c) {
             // The two counts are judged against the range 1 to 5: 9 lies above it and -2 below
             // it, and both fall back to 3.
             EXPECT_EQ(c.MaxAsyncTransThread, 3);
             EXPECT_EQ(c.MaxAsyncTransTask, 3);
         }},
        {"pair inside is kept", "[TRANSTASK]\nMaxAsyncTransThread=5\nMaxAsyncTransTask=1\n",
         [](const Configure& c) {
             EXPECT_EQ(c.MaxAsyncTransThread, 5);
             EXPECT_EQ(c.MaxAsyncTransTask, 1);
         }},
        {"port keeps its low 16 bits", "[NETWORK]\nProxyServerPort=70000\n",
         [](const Configure& c) { EXPECT_EQ(c.Proxy.ProxyServerPort, 4464); }},
        {"negative numbers are taken as read", "[NETWORK]\nRequestTimeOut=-4\n[FAULTREPORT]\nLogSize=-9\n",
         [](const Configure& c) {
             EXPECT_EQ(c.RequestTimeOut, -4);
             EXPECT_EQ(c.LogSize, -9);
         }},
        {"drive sizes", "[CONFIGURE]\nMFTMaxSize=c:100|d:x|E:|F|c:300|g:12abc\n",
         [](const Configure& c) {
             // Entries are split at the bar and drive letters are raised to capitals. The later
             // c:300 replaces c:100, x and an empty number give 0, F is dropped because it has no
             // colon, and 12abc keeps its leading digits.
             const std::map<std::wstring, int64_t> expected = {{L"C", 300}, {L"D", 0}, {L"E", 0}, {L"G", 12}};
             EXPECT_EQ(c.MFTMaxSize, expected);
         }},
        {"proxy password is deciphered",
         "[NETWORK]\nUseProxy=1\nUseProxyAuthen=2\nProxyUsername=pu\nProxyPassword=" + wstringToAnsi(cipher) +
             "\n",
         [](const Configure& c) {
             EXPECT_TRUE(c.Proxy.UseProxy);
             // The file holds 2 here, so a value other than 1 also switches the flag on.
             EXPECT_TRUE(c.Proxy.UseProxyAuthen);
             EXPECT_EQ(c.Proxy.ProxyUsername, L"pu");
             EXPECT_EQ(c.Proxy.ProxyPassword, L"proxy-secret");
         }},
        {"a proxy password that does not decipher is empty", "[NETWORK]\nProxyPassword=NOTHEX\n",
         [](const Configure& c) { EXPECT_EQ(c.Proxy.ProxyPassword, L""); }},
        {"texts",
         "[VERSION]\nVersion=2.5.1.7\n[NETWORK]\nUseSSL=0\nCAPath=D:\\ca.pem\n[FAULTREPORT]\nFaultReportUrl="
         "https://f:1/x\n",
         [](const Configure& c) {
             EXPECT_EQ(c.Version, L"2.5.1.7");
             EXPECT_FALSE(c.UseSSL);
             EXPECT_EQ(c.CAPath, L"D:\\ca.pem");
             EXPECT_EQ(c.FaultReportUrl, L"https://f:1/x");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten before a new manager is created, so no case inherits a value from
        // the one before it.
        global(c.ini);
        auto mgr = create();
        c.check(*mgr->getConfigure());
    }
}

TEST_F(ConfigureMgrTest, PerUserValuesAndTheirRules) {
    struct Case {
        const char* name;
        std::string globalIni;
        std::string userIni;
        std::function<void(const Configure&)> check;
    };
    // Each case gives both files, since the outcome depends on how the per-user values are laid
    // over the global ones.
    const std::vector<Case> cases = {
        {"thread 9 with a task count becomes 1", "[TRANSTASK]\nMaxAsyncTransThread=4\nMaxAsyncTransTask=4\n",
         "[TRANSTASK]\nMaxAsyncTransThread=9\nMaxAsyncTransTask=2\n",
         [](const Configure& c) {
             // The per-user fallback is 1, not the 3 of the global file and not the global value
             // 4. The task count 2 is in range and is kept.
             EXPECT_EQ(c.MaxAsyncTransThread, 1);
             EXPECT_EQ(c.MaxAsyncTransTask, 2);
         }},
        {"a missing task count keeps the global pair",
         "[TRANSTASK]\nMaxAsyncTransThread=4\nMaxAsyncTransTask=2\n", "[TRANSTASK]\nMaxAsyncTransThread=2\n",
         [](const Configure& c) {
             // The two counts are taken over as a pair: the user's thread count of 2 is ignored
             // because no task count comes with it, and the global 4 and 2 stay.
             EXPECT_EQ(c.MaxAsyncTransThread, 4);
             EXPECT_EQ(c.MaxAsyncTransTask, 2);
         }},
        {"per-user defaults replace global values", "[TRANSTASK]\nRetryTaskTimes=8\nRetryTaskInterval=9\n",
         "",
         [](const Configure& c) {
             // The per-user file is empty, yet the global 8 and 9 are gone. A key missing there
             // takes its own default instead of leaving the global value in place.
             EXPECT_EQ(c.RetryTaskTimes, 5);
             EXPECT_EQ(c.RetryTaskInterval, 30000);
             EXPECT_EQ(c.RetryTaskErrorCodes, kRetryList);
             EXPECT_EQ(c.MultiThreadsSpeedLimit, 1048576);
             EXPECT_EQ(c.Algorithm, 1);
             EXPECT_EQ(c.LowMD5Size, 256);
             EXPECT_EQ(c.MiddleMD5Size, 262144);
             EXPECT_FALSE(c.SpeedLimit.UseSpeedLimit);
             EXPECT_EQ(c.BackupInterval, 600);
             // Only the start of the two long default lists is compared: 12 characters here and 9
             // for NameStart.
             EXPECT_EQ(c.Filter.Name.substr(0, 12), L"CON;PRN;AUX;");
             EXPECT_EQ(c.Filter.NameStart.substr(0, 9), L".;~;CON.;");
             EXPECT_EQ(c.Filter.NameEnd, L".");
             EXPECT_EQ(c.Filter.NameExt, L"tmp;lnk");
         }},
        {"user values", "[NETWORK]\n",
         "[NETWORK]\nUseSpeedLimit=1\nMaxUploadSpeed=100\nMaxDownloadSpeed=200\n"
         "[USERINFO]\nUserName=alice\nPassWord=ABCDEF\nAccountGuid=g\nUserDomain=d\nDeviceName=pc1\n"
         "StorageDomain=s\nLoginType=2\n[FILTER]\nName=a\nNameStart=b\nNameEnd=c\nNameExt=e\n"
         "[SETTINGS]\nBackupInterval=42\n",
         [](const Configure& c) {
             EXPECT_TRUE(c.SpeedLimit.UseSpeedLimit);
             EXPECT_EQ(c.SpeedLimit.MaxUploadSpeed, 100);
             EXPECT_EQ(c.SpeedLimit.MaxDownloadSpeed, 200);
             EXPECT_EQ(c.UserName, L"alice");
             EXPECT_EQ(c.PassWord, L"ABCDEF");  // stays as stored
             EXPECT_EQ(c.AccountGuid, L"g");
             EXPECT_EQ(c.UserDomain, L"d");
             EXPECT_EQ(c.DeviceName, L"pc1");
             EXPECT_EQ(c.StorageDomain, L"s");
             EXPECT_EQ(c.LoginType, 2);
             EXPECT_EQ(c.Filter.Name, L"a");
             EXPECT_EQ(c.Filter.NameStart, L"b");
             EXPECT_EQ(c.Filter.NameEnd, L"c");
             EXPECT_EQ(c.Filter.NameExt, L"e");
             EXPECT_EQ(c.BackupInterval, 42);
             EXPECT_EQ(c.UserConfigPath, L"C:\\local\\Zivra\\UserData\\7\\5\\Config.ini");
             // The folder is the path without its last component and without a closing backslash.
             EXPECT_EQ(c.UserConfigFolder, L"C:\\local\\Zivra\\UserData\\7\\5");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        global(c.globalIni);
        user(c.userIni);
        auto mgr = create(userPath_);
        c.check(*mgr->getConfigure());
    }
}

// A password stored in the older form (under the key every copy of the program holds) is read
// once and stored again sealed for the user, in the same value; later loads leave it as it is.
TEST_F(ConfigureMgrTest, AnOldFormPasswordIsRewrittenSealed) {
    // This text is both the input and, further down, the string that must no longer occur in the
    // file.
    const std::wstring old = encryptString(L"alice-pass");
    global("[NETWORK]\n");
    user("[USERINFO]\nUserName=alice\nPassWord=" + wstringToUtf8(old) + "\nLoginType=0\n");
    std::wstring sealed;
    {
        // The inner scope ends this manager before the file is read, so the text examined is what
        // it left behind.
        auto mgr = create(userPath_);
        sealed = mgr->getConfigure()->PassWord;
    }
    EXPECT_TRUE(isProtectedPassword(sealed)) << wstringToUtf8(sealed);
    EXPECT_EQ(L"alice-pass", unprotectPassword(sealed));
    const std::string text = testkit::readFile(userFile());
    EXPECT_EQ(std::string::npos, text.find(wstringToUtf8(old))) << "the older form is gone from the file";
    EXPECT_NE(std::string::npos, text.find("PassWord=" + wstringToUtf8(sealed)));
    EXPECT_NE(std::string::npos, text.find("UserName=alice")) << "the other values stay";
    auto again = create(userPath_);
    EXPECT_EQ(sealed, again->getConfigure()->PassWord);
    // Comparing the whole text, not just the password, shows that the second load changed nothing
    // else in the file either.
    EXPECT_EQ(text, testkit::readFile(userFile()));
    // The key the sealed form needs is the user's own, private file.
    EXPECT_TRUE(std::filesystem::exists(root_.sub("registry/protect/masterkey")));
}

// The path is given with forward slashes but reported with backslashes, so code comparing
// UserConfigPath can rely on one form.
TEST_F(ConfigureMgrTest, SlashesInTheGivenPathReachTheSameFile) {
    global("[NETWORK]\n");
    user("[USERINFO]\nUserName=bob\n");
    auto mgr = create(L"C:/local/Zivra/UserData/7/5/Config.ini");
    EXPECT_EQ(mgr->getConfigure()->UserName, L"bob");
    EXPECT_EQ(mgr->getConfigure()->UserConfigPath, userPath_);
}

TEST_F(ConfigureMgrTest, LoadAndSaveNeedAPerUserFile) {
    global("[NETWORK]\n");
    auto mgr = create();
    // No path is known, so the call is refused as an invalid argument. A known path whose file is
    // absent gives -9009 instead, as the last check shows.
    EXPECT_EQ(mgr->load(), -1000);
    EXPECT_EQ(mgr->save(), -1000);
    auto missing = create(L"C:\\local\\nobody\\Config.ini");
    EXPECT_EQ(missing->load(), -9009);
}

TEST_F(ConfigureMgrTest, InitWithoutAFileWritesExactlyTheFiveValues) {
    auto mgr = create();  // no global file: the pair is 0 and 0
    // The id comes first and the parent second, although the parent is the outer folder: init(5,
    // 7) leads to UserData\7\5. Ids of 0 and below are refused before any folder is made.
    EXPECT_EQ(mgr->init(0, 7), -1000);
    EXPECT_EQ(mgr->init(-3, 7), -1000);
    EXPECT_FALSE(std::filesystem::exists(root_.sub("local/Zivra")));

    Configure* c = mgr->getConfigure();
    c->UserName = L"carol";
    c->PassWord = encryptString(L"pw");
    c->LoginType = 1;
    // A marker value: if the first init() went through a load, the marker would be replaced by the
    // real path.
    c->UserConfigPath = L"earlier";
    EXPECT_EQ(mgr->init(5, 7), 0);
    EXPECT_EQ(c->UserConfigPath, L"earlier");  // only a load sets it

    CInIHelper ini(userPath_);
    EXPECT_EQ(ini.readInt(L"TRANSTASK", L"MaxAsyncTransThread", -1), 0);
    EXPECT_EQ(ini.readInt(L"TRANSTASK", L"MaxAsyncTransTask", -1), 0);
    EXPECT_EQ(ini.readString(L"USERINFO", L"UserName", L""), L"carol");
    EXPECT_EQ(ini.readString(L"USERINFO", L"PassWord", L""), c->PassWord);  // enciphered, as held
    EXPECT_EQ(ini.readInt(L"USERINFO", L"LoginType", -1), 1);
    const std::string text = testkit::readFile(userFile());
    // Counts keys by their equals signs, which works as long as no stored value contains one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '='), 5) << text;
    // A password stored in plain form would end its line, so the search includes the line break.
    EXPECT_EQ(text.find("pw\n"), std::string::npos);

    // A second init finds the file and loads it: the missing task count sets both to 1.
    EXPECT_EQ(mgr->init(5, 7), 0);
    EXPECT_EQ(c->MaxAsyncTransThread, 1);
    EXPECT_EQ(c->MaxAsyncTransTask, 1);
    EXPECT_EQ(c->UserConfigPath, userPath_);
}

TEST_F(ConfigureMgrTest, UserFileAndFolderAreForTheOwnerOnly) {
    auto mgr = create();
    ASSERT_EQ(mgr->init(5, 7), 0);
    namespace fs = std::filesystem;
    // Masking with perms::all keeps the nine read, write and execute bits and drops special ones
    // such as set-group-ID, so the folder must come out as 0700 and the file as 0600.
    EXPECT_EQ(fs::status(root_.sub("local/Zivra/UserData/7/5")).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(fs::status(userFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A file that an earlier build left readable is narrowed when it is loaded.
    fs::permissions(userFile(), fs::perms::all);
    // The manager was created without a path, so this load succeeds only because init(5, 7) has
    // settled which file is meant. It must bring the mode from 0777 back to 0600.
    ASSERT_EQ(mgr->load(), 0);
    EXPECT_EQ(fs::status(userFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The user file is made private before anything is written to it: a link planted in its place is
// refused, and what it points at is neither written nor opened up.
TEST_F(ConfigureMgrTest, ALinkPlantedForTheUserFileIsNotWrittenThrough) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(userFile()).parent_path());
    const std::string target = root_.sub("elsewhere.ini");
    ASSERT_TRUE(testkit::writeFile(target, "[USERINFO]\nUserName=someone\n"));
    // Mode 0644 differs from the 0600 given to a user file, so a change of permissions through the
    // link would show.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    fs::create_symlink(target, userFile());
    auto mgr = create();
    // The result is not checked here; what counts is that save() reports the failure and that the
    // target keeps its text and its mode.
    mgr->init(5, 7);
    EXPECT_EQ(mgr->save(), resultcode::kLocalWriteFailed);
    EXPECT_EQ(testkit::readFile(target), "[USERINFO]\nUserName=someone\n");
    EXPECT_EQ(
        fs::status(target).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(ConfigureMgrTest, SaveReportsWhatWasNotWritten) {
    auto mgr = create();
    // A file where the folder of parent 7 should be: the folder cannot be made.
    std::filesystem::create_directories(root_.sub("local/Zivra/UserData"));
    // A plain file cannot hold the folder 5, so init() fails while making the path and answers
    // -9019, not the write error -9003 used below.
    ASSERT_TRUE(testkit::writeFile(root_.sub("local/Zivra/UserData/7"), "x"));
    EXPECT_EQ(mgr->init(5, 7), -9019);
    // A folder where the file should be: nothing can be written.
    std::filesystem::create_directories(root_.sub("local/Zivra/UserData/8/5/Config.ini"));
    // Parent 8 is used because 7 is now blocked by a file. The folders down to this point exist,
    // so it is the write itself that fails.
    auto other = create(L"C:\\local\\Zivra\\UserData\\8\\5\\Config.ini");
    EXPECT_EQ(other->save(), -9003);
}

TEST_F(ConfigureMgrTest, ReadersNeverSeeAHalfLoadedRecord) {
    global("[NETWORK]\n");
    user("[USERINFO]\nUserName=alice\nLoginType=1\n");
    auto mgr = create(userPath_);
    std::atomic<bool> done(false);
    std::atomic<int> mixed(0);
    std::thread reader([&] {
        Configure copy;
        while (!done) {
            mgr->copyConfigure(copy);
            // Name and login type come from the same file, so a copy holding one user's name with
            // the other's type can only have been taken in the middle of a load.
            const bool alice = copy.UserName == L"alice" && copy.LoginType == 1;
            const bool bob = copy.UserName == L"bob" && copy.LoginType == 2;
            if (!alice && !bob) ++mixed;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // The manager starts with alice and round 0 writes bob, so every load changes the record.
        // Writing and loading share this thread, so load() does not meet a half-written file.
        user(i % 2 ? "[USERINFO]\nUserName=alice\nLoginType=1\n" : "[USERINFO]\nUserName=bob\nLoginType=2\n");
        ASSERT_EQ(mgr->load(), 0);
    }
    // The reader loops until this is set, so it must come before join(), which would otherwise
    // wait for ever.
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
