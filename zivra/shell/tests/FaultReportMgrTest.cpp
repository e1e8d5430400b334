// Log collection and fault-report upload against the test cloud, through the tray manager of the
// signed-in main window, on a fast clock.
#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/clock/Clock.h"
#include "tools/testcloud/FaultReportSecret.h"
#include "tools/testkit/ProgramRun.h"
#include "zivra/shell/FaultReportMgr.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/shell/tests/TrayFixture.h"

namespace {

using zivratest::TrayTest;

// Checks how logs are picked, zipped, authorised and uploaded, from single helper functions up to
// whole runs against a test cloud. The first tests call static helpers directly, and decode and
// decrypt the upload value with OpenSSL instead of comparing fixed text. The fixture then signs in
// a main window, speeds up the clock and reaches the manager through the tray. A run puts files
// into the data folder, calls collectLogs and waits until the cloud has the report and the upload
// folder is empty. Only then does a test look at the zip and at what was deleted.
std::string decodeBase64(const std::string& text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::string();
    // EVP_DecodeBlock counts padding as zero bytes, so its length is a multiple of 3. A 16-byte
    // cipher text is 24 characters ending in two "=": 18 bytes come back, and 18 - 2 gives 16.
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

// Decrypts with the key and the key reversed as the IV; "" when it does not decrypt.
std::string decrypt(const std::string& cipherText, const std::string& key) {
    // OpenSSL reads 16 bytes from each pointer without knowing the string's length, so the key
    // must have 16 characters: 8 for the date and 8 for the suffix.
    const std::string iv(key.rbegin(), key.rend());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(),
                                                                           EVP_CIPHER_CTX_free);
    // Decryption may write up to one block more than it was given, hence the extra 16 bytes; the
    // real length is set at the end.
    std::string out(cipherText.size() + 16, '\0');
    int first = 0, last = 0;
    auto* target = reinterpret_cast<unsigned char*>(&out[0]);
    if (EVP_DecryptInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_DecryptUpdate(cipher.get(), target, &first,
                          reinterpret_cast<const unsigned char*>(cipherText.data()),
                          static_cast<int>(cipherText.size())) != 1 ||
        EVP_DecryptFinal_ex(cipher.get(), target + first, &last) != 1) {
        return std::string();
    }
    out.resize(static_cast<size_t>(first + last));
    return out;
}

TEST(FaultReportAuthTest, TheValueDecryptsUnderTheDaysKeyWithWholeBlocksOfPadding) {
    // CBC padding fills up to the next multiple of 16: 7 characters become 16 bytes, while 16
    // become 32. An empty plaintext, or a suffix that does not bring the key to 16 characters,
    // gives an empty value.
    const struct {
        const char* plaintext;
        const char* suffix;
        size_t cipherBytes;  // 0: no value
    } cases[] = {
        {"zvlogs7", "Kq4tWm9x", 16},
        {"exactly-16-bytes", "Kq4tWm9x", 32},  // a whole block of padding follows
        {"", "Kq4tWm9x", 0},
        {"zvlogs7", "", 0},
        {"zvlogs7", "too-long-suffix", 0},
    };
    for (const auto& c : cases) {
        const std::string value = Vessa::FaultReportMgr::makeUploadAuth(c.plaintext, c.suffix, "20261218");
        if (c.cipherBytes == 0) {
            EXPECT_EQ("", value) << c.plaintext << "/" << c.suffix;
            continue;
        }
        EXPECT_EQ(0u, value.size() % 4) << "padded Base64";
        const std::string cipherText = decodeBase64(value);
        EXPECT_EQ(c.cipherBytes, cipherText.size()) << c.plaintext;
        EXPECT_EQ(c.plaintext, decrypt(cipherText, std::string("20261218") + c.suffix));
        // Compared with the plaintext and not with "", because a wrong key can by chance leave
        // padding that looks valid.
        EXPECT_NE(c.plaintext, decrypt(cipherText, std::string("20261219") + c.suffix))
            << "another day's key";
    }
    // One case for each remainder of the length by 3: none left needs no "=", two bytes need one,
    // a single byte needs two.
    EXPECT_EQ("TWFu", Vessa::FaultReportMgr::base64Encode("Man"));
    EXPECT_EQ("TWE=", Vessa::FaultReportMgr::base64Encode("Ma"));
    EXPECT_EQ("TQ==", Vessa::FaultReportMgr::base64Encode("M"));
    // Only the lengths are checked, since the values follow the current time: 8 digits for a date,
    // 14 for a date with its time.
    EXPECT_EQ(8u, Vessa::FaultReportMgr::utcDateStamp().size());
    EXPECT_EQ(14u, Vessa::FaultReportMgr::localTimeStamp().size());
}

TEST(FaultReportDescriptionTest, SevenLinesOfValidJsonForAnyName) {
    // Quotes, a backslash and a line break must be escaped: a raw line break in the name would add
    // an eighth line and make the JSON invalid.
    for (const std::string& account :
         {std::string("Alice"), std::string("Al\"ice\\"), std::string("line\r\nbreak"),
          std::string("\xE5\xBC\xA0\xE4\xB8\x89"), std::string("")}) {
        const std::string text = Vessa::FaultReportMgr::descriptionText("20261218013000", "2.4.0.0", account);
        // Counts from 1 because the last line has no break: two braces and five fields give 7
        // lines with 6 breaks.
        size_t lines = 1, at = 0;
        while ((at = text.find("\r\n", at)) != std::string::npos) {
            ++lines;
            at += 2;
        }
        EXPECT_EQ(7u, lines) << account;
        EXPECT_EQ('}', text.back()) << "the last line ends without a line break";
        Json::Value parsed;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
            << account << errors;
        EXPECT_EQ(account, parsed["account"].asString());
        EXPECT_EQ("pc", parsed["osInfo"].asString());
        EXPECT_EQ("20261218013000", parsed["faultDate"].asString());
        EXPECT_EQ("2.4.0.0", parsed["clientVersion"].asString());
        EXPECT_EQ("", parsed["description"].asString());
    }
}

TEST(FaultReportNamesTest, OnlyLogsTheirArchivesDumpsAndTheDescriptionAreCollected) {
    // A log may end in a number in place of its archive's ".zip", in any letter case, but needs a
    // name before ".log". Archives are refused by this name rule; the collection test below shows
    // that the newest one still goes along.
    const struct {
        const wchar_t* name;
        bool collected;
    } cases[] = {
        {L"ZivraUI.log", true}, {L"ZivraUI.log.1", true},    {L"ZivraUI.LOG.12", true},
        {L"123456.dmp", true},  {L"discription.json", true}, {L"ZivraUI.log.01.zip", false},
        {L"Config.ini", false}, {L"cache.db", false},        {L"log4cpp.conf", false},
        {L".log", false},       {L"ZivraUI.log.bak", false}, {L"notes.txt", false},
        {L"UserData", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.collected, Vessa::isCollectedName(c.name))
            << std::string(c.name, c.name + wcslen(c.name));
}

class FaultReportMgrTest : public TrayTest {
protected:
    void SetUp() override {
        TrayTest::SetUp();
        // An ASSERT that fails in the base's SetUp only leaves that function, so without this
        // check the setup would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        // At 200 times the speed, the minute between two upload attempts passes in 0.3 s.
        zplat::setClockSpeed(200);
    }
    Vessa::FaultReportMgr& reports() {
        // The same arguments the tray itself holds, so the test works on the program's own manager
        // and not on one beside it.
        Vessa::NotifyIconMgr* tray = frame()->notifyIconMgr;
        return *Vessa::FaultReportMgr::getInstance(tray->userContext, tray, tray->paintManager);
    }
    void put(const std::string& relative, const std::string& bytes) {
        const std::string path = dataPath(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(testkit::writeFile(path, bytes));
    }
    // Waits until the cloud kept that many reports and the upload folder is empty.
    ::testing::AssertionResult allSent(size_t count) {
        // Both conditions are needed: the cloud can have the report a moment before the zip is
        // removed, and an empty folder alone would also hold before the zip is written.
        return waitFor([&] { return receivedReports().size() >= count && namesIn(uploadPath()).empty(); },
                       120000);
    }
};

TEST_F(FaultReportMgrTest, ACollectionSendsTheAllowedFilesAndDeletesOnlyWhatItSent) {
    createFrame();
    put("ZivraUI.log", "current log");
    put("ZivraUI.log.1", "rolled plain");
    put("ZivraUI.log.01.zip", "newest archive");
    put("ZivraUI.log.02.zip", "older archive");
    put("big.log", std::string(2000, 'b'));  // over the 1000-byte limit
    put("big.log.01.zip", "archive of the big log");
    put("4242.dmp", "dump");
    // Per-user data with a password line; the check of every zip entry below fails if it is ever
    // packed.
    put("UserData/1001/1001/Config.ini", "[USERINFO]\r\nPassword=secret\r\n");
    put("UserData/1001/1001/meta.db", "database");
    put("settings.ini", "settings");
    // These two lie in the install folder, not the data folder, and must still end up in the same
    // zip.
    ASSERT_TRUE(testkit::writeFile(installPath("install.log"), "installer"));
    ASSERT_TRUE(testkit::writeFile(installPath("cbb.log"), "cbb"));

    // 0 says that the collection went well, not that the report has arrived; the upload is waited
    // for separately.
    EXPECT_EQ(0, reports().collectLogs());
    ASSERT_TRUE(allSent(1));
    const Json::Value received = receivedReports();
    ASSERT_EQ(1u, received.size());
    const Json::Value& report = received[0];
    EXPECT_TRUE(report["authorised"].asBool());
    EXPECT_EQ("pc", report["osInfo"].asString());
    EXPECT_EQ("alice", report["account"].asString());
    EXPECT_FALSE(report["clientVersion"].asString().empty());
    // rfind with position 0 looks at the start only, so this checks a prefix.
    EXPECT_EQ(0u, report["fileName"].asString().rfind("Zivra_Log", 0)) << report["fileName"].asString();

    const std::string zip = report["path"].asString();
    const std::vector<std::string> entries = zipEntries(zip);
    auto holds = [&](const std::string& name) {
        return std::find(entries.begin(), entries.end(), name) != entries.end();
    };
    for (const char* wanted :
         {"logs/", "logs/4242.dmp", "logs/ZivraUI.log", "logs/ZivraUI.log.01.zip", "logs/ZivraUI.log.1",
          "logs/big.log", "logs/cbb.log", "logs/discription.json", "logs/install.log"}) {
        EXPECT_TRUE(holds(wanted)) << wanted;
    }
    // Beside them only the program's own logs; never the older archives, the archive of a log
    // over the limit, settings or per-user data.
    for (const std::string& entry : entries) {
        // Any ".log" entry is accepted because the running program writes logs of its own beside
        // those the test put there.
        const bool allowed =
            entry == "logs/" || (entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".log") == 0);
        if (!allowed) {
            EXPECT_TRUE(entry == "logs/4242.dmp" || entry == "logs/ZivraUI.log.01.zip" ||
                        entry == "logs/ZivraUI.log.1" || entry == "logs/discription.json")
                << entry;
        }
    }
    Json::Value description;
    std::string errors;
    const std::string text = zipEntry(zip, "logs/discription.json");
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &description, &errors)) << text;
    EXPECT_EQ("pc", description["osInfo"].asString());

    // Deleted: the dump, the rolled log and the archive that went along; kept: the current logs,
    // what was not sent and the per-user data.
    const std::vector<std::string> left = namesIn(dataPath());
    auto kept = [&](const std::string& name) {
        return std::find(left.begin(), left.end(), name) != left.end();
    };
    for (const char* name : {"UserData", "ZivraUI.log", "ZivraUI.log.02.zip", "big.log", "big.log.01.zip",
                             "log4cpp.conf", "settings.ini"}) {
        EXPECT_TRUE(kept(name)) << name;
    }
    // The description is made for the collection and must not stay behind in the data folder.
    for (const char* name : {"4242.dmp", "ZivraUI.log.1", "ZivraUI.log.01.zip", "discription.json"}) {
        EXPECT_FALSE(kept(name)) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(dataPath("UserData/1001/1001/meta.db")));
}

TEST_F(FaultReportMgrTest, AServerThatFailsThreeTimesKeepsTheZipForTheNextCollection) {
    createFrame();
    Json::Value failing(Json::objectValue);
    failing["method"] = "POST";
    failing["path"] = "/fault/report";
    failing["status"] = 503;
    failing["body"] = "{}";
    // As many failures as one round has attempts, so the first round uses them all up and the next
    // one meets a working server.
    failing["count"] = 3;
    ASSERT_TRUE(cloud().script(failing));
    put("ZivraUI.log", "first");
    EXPECT_EQ(0, reports().collectLogs());
    ASSERT_TRUE(waitFor([&] { return cloud().countRequests("/fault/report") >= 3; }, 120000));
    // The round has ended: the zip waits.
    EXPECT_EQ(1u, namesIn(uploadPath()).size());
    // The scripted 503 answers were not kept as reports, so the zip in the folder is the sole copy
    // of the first collection.
    EXPECT_EQ(0u, receivedReports().size());

    put("ZivraUI.log", "second");
    EXPECT_EQ(0, reports().collectLogs());
    // Two reports from one call: the zip left waiting and the new one.
    ASSERT_TRUE(allSent(2));
    // Three failed attempts and two successful ones.
    EXPECT_EQ(5, cloud().countRequests("/fault/report"));
}

TEST_F(FaultReportMgrTest, AZipThatCannotBeReadIsSetAsideOnceAndTheOthersGo) {
    createFrame();
    // A folder named like a zip cannot be read as one.
    std::filesystem::create_directories(uploadPath("broken.zip"));
    put("ZivraUI.log", "log");
    EXPECT_EQ(0, reports().collectLogs());
    ASSERT_TRUE(waitFor([&] { return receivedReports().size() == 1u; }, 120000));
    // The new name no longer ends in ".zip", which keeps later rounds from picking the entry up
    // again.
    ASSERT_TRUE(
        waitFor([&] { return namesIn(uploadPath()) == std::vector<std::string>{"broken.zip.unreadable"}; }));
    // A second round does not try it again.
    EXPECT_EQ(0, reports().collectLogs());
    ASSERT_TRUE(waitFor([&] { return receivedReports().size() == 2u; }, 120000));
    // One request for each good zip; the unreadable entry never reached the cloud.
    EXPECT_EQ(2, cloud().countRequests("/fault/report"));
}

TEST_F(FaultReportMgrTest, BothJobsMeetAtOneManager) {
    createFrame();
    Vessa::NotifyIconMgr* tray = frame()->notifyIconMgr;
    // Each thread writes its own slot, and the slots are compared after all have been joined. Two
    // managers created in a race would show as different pointers.
    std::atomic<Vessa::FaultReportMgr*> seen[8] = {};
    std::vector<std::thread> racers;
    for (auto& slot : seen) {
        racers.emplace_back([&slot, tray] {
            slot = Vessa::FaultReportMgr::getInstance(tray->userContext, tray, tray->paintManager);
        });
    }
    for (auto& racer : racers) racer.join();
    for (auto& slot : seen) EXPECT_EQ(seen[0].load(), slot.load());
}

TEST_F(FaultReportMgrTest, TheMenuAndTheMainWindowsJobCollectAndTheShutdownWaitsForThem) {
    createFrame();
    put("ZivraUI.log", "log");
    // The choice is prepared first, because the menu opens and is answered during the right click.
    menu().choose(3);
    ASSERT_TRUE(tray(dui::TrayClick::RightClick));
    ASSERT_TRUE(allSent(1));
    frame()->uploadCollectedLogs();
    ASSERT_TRUE(allSent(2));

    // A failing upload sleeps a minute between attempts; the shutdown does not wait it out.
    zplat::setClockSpeed(1);
    Json::Value failing(Json::objectValue);
    failing["path"] = "/fault/report";
    failing["status"] = 503;
    failing["body"] = "{}";
    // More failures than one round has attempts, so this upload cannot succeed before the
    // shutdown.
    failing["count"] = 10;
    ASSERT_TRUE(cloud().script(failing));
    frame()->uploadCollectedLogs();
    // The count runs on from the two uploads above, so the third request is the first failing
    // attempt, after which the upload sleeps.
    ASSERT_TRUE(waitFor([&] { return cloud().countRequests("/fault/report") >= 3; }, 60000));
    closeFrame();
    // Closing the window must have removed the manager even though its upload was still waiting to
    // try again.
    EXPECT_EQ(nullptr, Vessa::FaultReportMgr::current());
}

}  // namespace
